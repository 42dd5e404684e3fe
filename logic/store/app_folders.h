#pragma once
// The program's three folders: its folder under the user's local application data
// ($XDG_DATA_HOME/Lumivale), its default media folder under the user's pictures
// (XDG Pictures/Lumivale) and the working folder the process started in. Set once by the
// constructor (on first use of the singleton) and only read afterwards, from any thread. A
// folder that cannot be determined makes the construction throw (core::core_exception, or
// core::win32_exception for the working folder), and the singleton is not created.
#include <string>

#include "core/singleton.h"

namespace Logic {

class Application : public core::singleton<Application> {
public:
    Application();

    const std::wstring LocalAppDataFolder;
    const std::wstring PicturesFolder;
    const std::wstring CurrentFolder;
};

}  // namespace Logic
