#pragma once
// The media type registry: file extension (lower case, no dot) to media type. Created on first use
// through core::singleton and only read afterwards, so any thread may query it. GetMediaMimeType
// throws core::argument_exception for a path whose extension is not registered.
#include <map>
#include <string>

#include "core/singleton.h"
#include "interop/values/coded_values.h"

namespace Interop {

class MediaManager : public core::singleton<MediaManager> {
public:
    MediaManager();

    bool IsSupported(const std::wstring& path) const;
    MediaMimeType GetMediaMimeType(const std::wstring& path) const;

private:
    // The registered extension's map entry, or end() when none applies.
    std::map<std::wstring, std::wstring>::const_iterator Find(const std::wstring& path) const;

    std::map<std::wstring, std::wstring> types_;
};

// The file name of a path: the part after its last "/" (a backslash is an ordinary character of
// a file name here).
std::wstring ExtractFileName(const std::wstring& path);

}  // namespace Interop
