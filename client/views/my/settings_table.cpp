/*
 * Holds the constant rows from which the settings panel builds its lists and check boxes, and
 * converts between a list's item index and its stored value. The panel pairs the rows with its own
 * arrays by position, so the order and number of rows have to match there. Each list row also
 * carries the functions that read its value from a settings record and store it through the
 * account context.
 */
#include "client/views/my/settings_table.h"

#include "logic/store/config_file.h"
#include "logic/account/context/user_context.h"

namespace Client {
namespace {

// Stored in milliseconds, so 10 seconds is 10000.
constexpr SettingsItem DisplayTimes[] = {
    {L"10 sec", 10000}, {L"20 sec", 20000}, {L"30 sec", 30000}};
constexpr SettingsItem Orders[] = {{L"Ordered", 0}, {L"Random", 1}};
constexpr SettingsItem Effects[] = {{L"Fade-In / Fade-Out", 1}, {L"Ken Burns", 2}};
constexpr SettingsItem Frequencies[] = {
    {L"Every other photo", 0}, {L"Every third photo", 1}, {L"Every fourth photo", 2}};

// The ids repeat those of the panel's Control enum. The first number after the items is an index,
// the next two are stored values: for the effect, index 1 and value 2 both mean Ken Burns.
const SettingsList Lists[] = {
    {127, L"Display photo", DisplayTimes, 0, 10000, 10000,
     [](const Logic::ConfigSection& r) { return static_cast<int>(r.Delay); },
     [](Logic::UserContext& c, int v) { c.SetDelay(static_cast<std::uint32_t>(v)); }, true},
    {128, L"Order", Orders, 0, 1, 0,
     [](const Logic::ConfigSection& r) { return static_cast<int>(r.PlaylistOrder); },
     [](Logic::UserContext& c, int v) { c.SetPlaylistOrder(v); }, false},
    {182, L"Effect", Effects, 1, 2, 2,
     [](const Logic::ConfigSection& r) { return static_cast<int>(r.TransitionEffect); },
     [](Logic::UserContext& c, int v) { c.SetTransitionEffect(v); }, true},
    {196, L"My Photo Frequency", Frequencies, 1, 1, 0,
     [](const Logic::ConfigSection& r) { return static_cast<int>(r.PhotoFrequency); },
     [](Logic::UserContext& c, int v) { c.SetPhotoFrequency(v); }, false},
};

// The rows' order matters as well as their ids: LoadSettings fills the boxes by position, with
// start-up first, the screensaver second and photo fitting third.
constexpr SettingsCheck Checks[] = {
    {171, 133, CheckKind::AutoStart, L"Unable to change whether Lumivale starts when you log in."},
    {172, 134, CheckKind::Saver,
     L"Unable to change the screensaver. Is a screensaver (XScreenSaver) installed?"},
    {203, 135, CheckKind::Fit, L""},
};

}  // namespace

// For the display times 20000 gives 1, while 15000 matches no item and gives the Fallback, 0.
int SettingsList::Selection(int value) const {
    for (std::size_t i = 0; i < Items.size(); ++i) {
        if (Items[i].Value == value) {
            return static_cast<int>(i);
        }
    }
    return Fallback;
}

// Takes any int, including the -1 a combo box reports when nothing is selected: for the effects -1
// leads to item 1 and so to the value 2.
int SettingsList::Value(int selection) const {
    const bool inside = selection >= 0 && static_cast<std::size_t>(selection) < Items.size();
    return Items[inside ? static_cast<std::size_t>(selection) : static_cast<std::size_t>(Fallback)]
        .Value;
}

// The span looks into static storage. The panel keeps references to the rows in its signal
// handlers and works out a row's index from its address, so this has to stay one lasting array.
std::span<const SettingsList> SettingsLists() {
    return Lists;
}

std::span<const SettingsCheck> SettingsChecks() {
    return Checks;
}

}  // namespace Client
