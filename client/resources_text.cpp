/*
 * Answers lookups by scanning small constant tables from the front, the first match winning. The
 * views and spans returned point into these tables and literals, so they stay valid for the whole
 * run and nobody frees them. An unknown id gives an empty result, not an error, so a caller has to
 * check for emptiness itself.
 */
#include "client/resources_text.h"

#include <Qt>
#include <iterator>

namespace Client::Resources {
namespace {

struct StringEntry {
    int Id;
    const wchar_t* Text;
};

// Grouped by where the texts appear, not sorted by id, so String has to scan. These ids are
// separate from menu commands: 133 here is a check box caption, while command 133 of PhotoMenu is
// "Delete".
constexpr StringEntry Strings[] = {
    {103, L"Lumivale"},
    {107, L"Lumivale"},
    {128, L"Install Now"},
    {139, L"What's new"},
    // The action bar of My Photos.
    {121, L"Add Photos"},
    {132, L"Delete"},
    // The bars around the slideshow.
    {104, L"Close"},
    {106, L"Settings"},
    {108, L"Previous Image"},
    {110, L"Next Image"},
    {111, L"Slideshow"},
    {112, L"Pause Slideshow"},
    {125, L"Wallpaper"},
    {126, L"My Lumivale"},
    {136, L"View My Photos"},
    // The overlays over the slideshow.
    {113, L"Remember Me"},
    {114, L"New Account"},
    {115, L"Sign In"},
    {116, L"Submit"},
    {117, L"Cancel"},
    {123, L"Existing User? Sign-In"},
    {127, L"Invite"},
    {130, L"Retry"},
    {131, L"Password Reset"},
    // The overlays of the photo list and the Friends section of My Lumivale.
    {119, L"Add"},
    {122, L"Finished"},
    {129, L"Upload Photos Now"},
    // The settings panel's check boxes.
    {133, L"Start automatically when I log in"},
    {134, L"Make Lumivale your screensaver"},
    {135, L"Resize photos to fill screen"},
};

// Tray menu 156 (its first submenu "Tray"), in resource order.
constexpr MenuItem TrayMenu[] = {
    {OpenLumivale, L"Open Lumivale", false},
    {0, nullptr, false},
    {ViewNotifications, L"View Notifications", false},
    {DisableNotifications, L"Disable Notifications", true},
    {0, nullptr, false},
    {AddRemoveFriends, L"Add or Remove Friends", false},
    {AddRemovePhotos, L"Add or Remove Photos", false},
    {0, nullptr, false},
    {CheckForUpdates, L"Check for Updates", false},
    {0, nullptr, false},
    {SignOut, L"Sign Out", false},
    {SignIn, L"Sign In", false},
    {Settings, L"Settings", false},
    {0, nullptr, false},
    {About, L"About...", false},
    {Exit, L"Exit", false},
};

// Photo menu 153 of the photo list.
constexpr MenuItem PhotoMenu[] = {
    {134, L"Select All", false},      {0, nullptr, false},
    {32800, L"90° clockwise", false}, {32801, L"90° counter-clockwise", false},
    {32802, L"180°", false},          {0, nullptr, false},
    {133, L"Delete", false},
};

// Accelerators 109 (the photo list's).
constexpr Accelerator PhotoAccelerators[] = {
    {Qt::Key_A, Qt::ControlModifier, 32806},
    {Qt::Key_Delete, Qt::NoModifier, 32808},
};

}  // namespace

std::wstring_view String(int id) {
    for (const auto& entry : Strings) {
        if (entry.Id == id) {
            return entry.Text;
        }
    }
    return {};
}

// The id names a whole menu, not a command in it. Separators are part of the span, so a caller has
// to handle rows with command 0 and a null text.
std::span<const MenuItem> Menu(int id) {
    switch (id) {
        case 156:
            return TrayMenu;
        case 153:
            return PhotoMenu;
        default:
            return {};
    }
}

std::span<const Accelerator> Accelerators(int id) {
    return id == 109 ? std::span<const Accelerator>(PhotoAccelerators)
                     : std::span<const Accelerator>();
}

// Searches the tray menu before the photo menu. The accelerator commands 32806 and 32808 are in
// neither, so they give an empty text.
std::wstring_view CommandText(int command) {
    // The two arrays differ in length and therefore in type; as spans they can share one list.
    for (const auto& menu :
         {std::span<const MenuItem>(TrayMenu), std::span<const MenuItem>(PhotoMenu)}) {
        for (const auto& item : menu) {
            // Separators carry a null text, and a string view must not be built from a null
            // pointer. The check makes command 0 fall through to the empty result.
            if (item.Command == command && item.Text != nullptr) {
                return item.Text;
            }
        }
    }
    return {};
}

}  // namespace Client::Resources
