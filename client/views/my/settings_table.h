#pragma once
// The tables that drive the settings panel's controls: the four lists (their items, the stored
// values behind them, where each value is read and stored) and the three check boxes. Plain
// constant data and pure functions; any thread.
#include <cstdint>
#include <span>

namespace Logic {
class ConfigSection;
class UserContext;
}  // namespace Logic

namespace Client {

// One item of a settings list: its text and the stored value it stands for.
struct SettingsItem {
    const wchar_t* Text;
    int Value;
};

// One settings list: its items and where its value is read and stored.
struct SettingsList {
    int Id;
    const wchar_t* Label;
    std::span<const SettingsItem> Items;
    // The item shown for a value not in the list, and whose value no selection stands for.
    int Fallback;
    // The value shown without an account context, and without a settings record.
    int NoContext;
    int NoRecord;
    int (*Read)(const Logic::ConfigSection& record);
    // Stores through the context's setters (the settings file is written; may throw).
    void (*Store)(Logic::UserContext& context, int value);
    // The running scene takes the stored value (display time, effect) through ApplyTransition.
    bool Retransition;

    int Selection(int value) const;
    int Value(int selection) const;
};

enum class CheckKind { AutoStart, Saver, Fit };

// One settings check box: its texts and the setting it switches.
struct SettingsCheck {
    int Id;
    int TextId;
    CheckKind Kind;
    // Shown in the status strip when the change cannot be stored (the box flips back).
    const wchar_t* Failure;
};

// In the panel's order: display time, order, effect, frequency.
std::span<const SettingsList> SettingsLists();
// In the panel's order: start at log-in, screensaver, photo fitting.
std::span<const SettingsCheck> SettingsChecks();

}  // namespace Client
