#pragma once
// The client's texts, menus and accelerators, one table each, keyed by the resource ids the
// program's parts name them by: strings (titles, the bars' and the overlays' captions), the tray
// menu 156, the photo menu 153 and the accelerator table 109. Constant data, any thread.
#include <span>
#include <string_view>

namespace Client::Resources {

// Menu and command ids of the tray menu 156.
enum TrayCommand : int {
    OpenLumivale = 32780,
    ViewNotifications = 32788,
    DisableNotifications = 32789,
    AddRemoveFriends = 32803,
    AddRemovePhotos = 32804,
    CheckForUpdates = 32790,
    SignOut = 32787,
    SignIn = 32811,
    Settings = 32805,
    About = 32784,
    Exit = 32785,
};

// One row of a menu resource: its command (0 for a separator), text and disabled flag.
struct MenuItem {
    int Command;  // 0: a separator
    const wchar_t* Text;
    bool Disabled;  // disabled in the resource itself
};

// One key of an accelerator table and the command it sends.
struct Accelerator {
    int Key;        // a Qt::Key
    int Modifiers;  // Qt::KeyboardModifiers
    int Command;
};

// A string of the program's string table; empty when there is none.
std::wstring_view String(int id);
// The items of a menu resource in resource order; empty for an unknown id.
std::span<const MenuItem> Menu(int id);
// The entries of an accelerator table; empty for an unknown id.
std::span<const Accelerator> Accelerators(int id);
// The text of a menu command of any menu; empty when unknown.
std::wstring_view CommandText(int command);

}  // namespace Client::Resources
