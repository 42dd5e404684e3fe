/*
 * Exercises the client's settings on top of a registry kept in a file. An AppRegistry takes its
 * texts from the store, answers its getters from its own copy and writes back on explicit calls,
 * so many checks look twice: through the object and straight into the store. A key has to exist
 * before a value can be set in it, which is why tests create the program key first. Further tests
 * cover autostart, where a run value and a desktop file change together, screensaver registration
 * with its remembered predecessor, the guest account and the user's folders. The test home and the
 * environment variables are shared by the whole process.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/process.h"
#include "core/text.h"
#include "core/version.h"
#include "logic/store/app_folders.h"
#include "logic/store/app_registry.h"
#include "logic/store/autostart_entry.h"
#include "logic/store/guest_account.h"
#include "logic/store/registry_names.h"
#include "tests/logic/config_test_home.h"

namespace {

namespace Registry = Logic::Registry;
using Logic::AppRegistry;
using Logic::RegistryStore;
using Logic::RegistryValue;

// Gives each test a store of its own, in a folder named after the test below the shared test home.
class AppRegistryTest : public ::testing::Test {
protected:
    // Also called by hand from the screensaver test, which needs an empty store for each of its
    // cases, so it has to work when run repeatedly within one test.
    void SetUp() override {
        const auto folder = lumivale_test::TestHome() /
                            ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // A folder left by an earlier run would bring its stored values along. The new store is
        // only pointed at a path here; the file appears with the first write.
        std::filesystem::remove_all(folder);
        store_ = std::make_shared<RegistryStore>(folder / "registry");
        // The screensaver daemon's settings file, with a programs list and no idle time.
        lumivale_test::WriteBytes(lumivale_test::TestHome() / ".xscreensaver",
                                  "programs:\t\\\n\t\tmaze -root \\n\\\n\n");
    }

    void TearDown() override {
        // This file lies in the shared home and not in the test's own folder, so the next SetUp
        // would not clear it away.
        std::filesystem::remove(lumivale_test::TestHome() / ".xscreensaver");
    }

    // A store whose program key exists, as the client's start-up leaves it; with the program's
    // values already in place, the construction does not need the version record.
    void CreateProgramKey(bool filled = true) {
        store_->CreateKey(Registry::ProgramKey);
        if (filled) {
            // The recent user is not among the filled values, so a test that needs one has to
            // store it itself.
            for (const wchar_t* name :
                 {Registry::PathValue, Registry::SpecialBuildValue, Registry::VersionValue}) {
                store_->SetValue(Registry::ProgramKey, name, RegistryValue::FromString(L"set"));
            }
        }
    }

    // Reads the store without going through AppRegistry, which shows whether a change was saved or
    // is just held in memory. A missing value gives nullopt, while a stored empty text gives L"".
    std::optional<std::wstring> Text(const wchar_t* key, const wchar_t* name) const {
        const auto value = store_->QueryValue(key, name);
        return value ? std::optional<std::wstring>(value->Text) : std::nullopt;
    }

    std::shared_ptr<RegistryStore> store_;
};

TEST_F(AppRegistryTest, WithoutTheProgramKeyNothingIsReadOrWritten) {
    const AppRegistry registry(store_);
    EXPECT_EQ(registry.GetPath(), L"");
    EXPECT_EQ(registry.GetRecentUser(), L"");
    EXPECT_EQ(registry.GetSpecialBuild(), L"");
    EXPECT_EQ(registry.GetVersion(), L"");
    // Neither building the object nor calling its getters may create the store's file.
    EXPECT_FALSE(std::filesystem::exists(store_->GetPath()));
}

TEST_F(AppRegistryTest, EmptyProgramKeyIsFilledFromTheProgram) {
    // The key is created with no values, so the construction has to supply them itself.
    CreateProgramKey(false);
    const AppRegistry registry(store_);
    const auto info = core::get_module_version_info(core::module_handle{});
    const std::wstring version = core::utf8_to_wide(core::format_version(info.product_version()));

    EXPECT_EQ(registry.GetPath(), Logic::Application::instance()->CurrentFolder);
    EXPECT_EQ(registry.GetVersion(), version);
    EXPECT_EQ(registry.GetSpecialBuild(), core::utf8_to_wide(info.special_build()));
    EXPECT_EQ(registry.GetRecentUser(), L"");
    // What the construction filled in is also written to the store, not just held by the object.
    EXPECT_EQ(Text(Registry::ProgramKey, Registry::PathValue), registry.GetPath());
    EXPECT_EQ(Text(Registry::ProgramKey, Registry::VersionValue), version);
    // The recent user has no default to record: the getter answers with empty text, yet no value
    // is stored.
    EXPECT_FALSE(Text(Registry::ProgramKey, Registry::RecentUserValue).has_value());
}

TEST_F(AppRegistryTest, AFirstStartRecordsTheProgramsVersionWhenItMakesTheProgramKey) {
    AppRegistry registry(store_);
    ASSERT_EQ(registry.GetVersion(), L"");
    // Set before the program key exists, so it can only be held in memory. The check after
    // CreateKey makes sure that filling in the other values does not wipe it.
    registry.SetRecentUser(L"chosen@example.com");
    ASSERT_TRUE(registry.CreateKey(Registry::ProgramKey));
    const auto info = core::get_module_version_info(core::module_handle{});
    const std::wstring version = core::utf8_to_wide(core::format_version(info.product_version()));
    EXPECT_EQ(registry.GetVersion(), version);
    // The recorded text must be one that the version parser accepts, or a later reader of the
    // value could not use it.
    EXPECT_NO_THROW(core::parse_version(registry.GetVersion()));
    EXPECT_EQ(Text(Registry::ProgramKey, Registry::VersionValue), version);
    EXPECT_EQ(Text(Registry::ProgramKey, Registry::PathValue), registry.GetPath());
    EXPECT_EQ(registry.GetRecentUser(), L"chosen@example.com");
    // An existing key is left as it is.
    store_->SetValue(Registry::ProgramKey, Registry::VersionValue,
                     RegistryValue::FromString(L"9.9.9.9"));
    ASSERT_TRUE(registry.CreateKey(Registry::ProgramKey));
    EXPECT_EQ(registry.GetVersion(), version);
}

TEST_F(AppRegistryTest, StoredValuesWinAndTheRecentUserIsSavedForTheNextStart) {
    CreateProgramKey(false);
    for (const auto& [name, text] : std::vector<std::pair<const wchar_t*, std::wstring>>{
             {Registry::PathValue, L"/opt/lumivale"},
             {Registry::RecentUserValue, L"first@example.com"},
             {Registry::SpecialBuildValue, L"beta"},
             {Registry::VersionValue, L"2.3.4.5"}}) {
        store_->SetValue(Registry::ProgramKey, name, RegistryValue::FromString(text));
    }
    // Built after the values are stored, because the object picks them up at construction.
    AppRegistry registry(store_);
    EXPECT_EQ(registry.GetPath(), L"/opt/lumivale");
    EXPECT_EQ(registry.GetSpecialBuild(), L"beta");
    EXPECT_EQ(registry.GetVersion(), L"2.3.4.5");
    EXPECT_EQ(registry.GetRecentUser(), L"first@example.com");

    registry.SetRecentUser(L"second@example.com");
    // SetRecentUser changes the object's copy alone; the store keeps the first user until
    // SaveRecentUser is called.
    EXPECT_EQ(Text(Registry::ProgramKey, Registry::RecentUserValue), L"first@example.com");
    registry.SaveRecentUser();
    // A second AppRegistry on the same store stands for the next start of the client.
    EXPECT_EQ(AppRegistry(store_).GetRecentUser(), L"second@example.com");
}

TEST_F(AppRegistryTest, TextReadsRefuseOtherTypesAndOverlongTexts) {
    CreateProgramKey();
    // The AppRegistry is a temporary that ends with this statement, so the opened key has to stay
    // usable without it.
    const auto key = AppRegistry(store_).OpenKey(Registry::ProgramKey);
    ASSERT_TRUE(key.has_value());
    EXPECT_FALSE(AppRegistry(store_).OpenKey(L"Software\\Missing").has_value());

    struct Case {
        const char* label;
        RegistryValue value;
        bool readable;
    };
    // The two long texts sit on either side of the limit: exactly MaxTextLength characters are
    // read, one more is refused. The expandable text must come back as stored, with %HOME% left in
    // place.
    const std::vector<Case> cases = {
        {"text", RegistryValue::FromString(L"abc"), true},
        {"expandable text",
         RegistryValue::FromString(L"%HOME%", Logic::RegistryValueType::ExpandString), true},
        {"longest text", RegistryValue::FromString(std::wstring(AppRegistry::MaxTextLength, L'x')),
         true},
        {"overlong text",
         RegistryValue::FromString(std::wstring(AppRegistry::MaxTextLength + 1, L'x')), false},
        {"number", RegistryValue::FromNumber(7), false},
        {"binary", RegistryValue::FromBytes({1, 2}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        store_->SetValue(Registry::ProgramKey, L"Probe", c.value);
        // A refused read must leave the caller's text alone; the marker shows whether it was
        // touched.
        std::wstring text = L"unchanged";
        EXPECT_EQ(AppRegistry::ReadString(*key, L"Probe", text), c.readable);
        EXPECT_EQ(text, c.readable ? c.value.Text : L"unchanged");
    }
}

TEST_F(AppRegistryTest, WindowPlacementReadsOnlyAWholeBinaryRecord) {
    CreateProgramKey();
    const auto key = AppRegistry(store_).OpenKey(Registry::ProgramKey);
    ASSERT_TRUE(key.has_value());
    AppRegistry::WindowPlacement written{};
    for (std::size_t i = 0; i < written.size(); ++i) {
        // The cast keeps the low 8 bits, so 37 * 7 = 259 would be stored as 3. Since 7 is odd, no
        // two of the first 256 positions share a value, and a shifted or swapped byte shows up in
        // the comparison.
        written[i] = static_cast<std::uint8_t>(i * 7);
    }
    ASSERT_TRUE(AppRegistry::WriteWindowPlacement(written, *key));
    AppRegistry::WindowPlacement read{};
    ASSERT_TRUE(AppRegistry::ReadWindowPlacement(*key, read));
    EXPECT_EQ(read, written);

    // A value of the right type but the wrong length is refused first, then a value of the wrong
    // type; both would otherwise leave the placement partly filled or meaningless.
    store_->SetValue(Registry::ProgramKey, Registry::WindowPlacementValue,
                     RegistryValue::FromBytes(std::vector<std::uint8_t>(43, 1)));
    EXPECT_FALSE(AppRegistry::ReadWindowPlacement(*key, read));
    store_->SetValue(Registry::ProgramKey, Registry::WindowPlacementValue,
                     RegistryValue::FromString(L"44 bytes?"));
    EXPECT_FALSE(AppRegistry::ReadWindowPlacement(*key, read));
}

TEST_F(AppRegistryTest, AutostartWritesTheRunValueAndTheDesktopEntry) {
    AppRegistry registry(store_);
    const std::wstring program = core::get_module_file_name_w(core::module_handle{});
    const auto entry = Logic::GetAutostartEntryPath();
    // XDG_CONFIG_HOME has to be set at this point, since a path cannot be built from a null
    // pointer.
    EXPECT_EQ(entry, std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "autostart" /
                         "Lumivale.desktop");

    ASSERT_TRUE(registry.SetAutoStart(true));
    EXPECT_TRUE(registry.IsAutoStart());
    // The run value holds the program path bare, while the Exec line of the desktop entry puts it
    // in quotes.
    EXPECT_EQ(Text(Registry::RunKey, Registry::AutoStartValue), program + L" -tray");
    EXPECT_EQ(lumivale_test::ReadBytes(entry),
              "[Desktop Entry]\nType=Application\nName=Lumivale\nExec=\"" +
                  core::wide_to_utf8(program) + "\" -tray\nX-GNOME-Autostart-enabled=true\n");

    // Switching off has to remove both the run value and the desktop file; either one left behind
    // would disagree with the other.
    EXPECT_TRUE(registry.SetAutoStart(false));
    EXPECT_FALSE(registry.IsAutoStart());
    EXPECT_FALSE(Text(Registry::RunKey, Registry::AutoStartValue).has_value());
    EXPECT_FALSE(std::filesystem::exists(entry));

    // Started through a start-up program, the client stores the start-up program.
    ::setenv(core::program_path_variable, "/bin/sh", 1);
    // Changing the variable is followed by this call each time, so that the program path is taken
    // from it anew.
    core::adopt_program_path();
    ASSERT_TRUE(registry.SetAutoStart(true));
    EXPECT_EQ(Text(Registry::RunKey, Registry::AutoStartValue), L"/bin/sh -tray");
    EXPECT_TRUE(registry.SetAutoStart(false));
    ::setenv(core::program_path_variable, "", 1);
    // With the variable empty the program's own file name applies again. Without this reset, later
    // tests in the same process would still see /bin/sh as the program.
    core::adopt_program_path();
    EXPECT_EQ(core::get_program_file_name_w(), program);
    // Nothing left to delete.
    EXPECT_FALSE(registry.SetAutoStart(false));

    // Any non-empty run value counts, whatever program it names.
    store_->SetValue(Registry::RunKey, Registry::AutoStartValue,
                     RegistryValue::FromString(L"/usr/bin/other"));
    EXPECT_TRUE(registry.IsAutoStart());
}

TEST_F(AppRegistryTest, DamagedStoreFailsEveryOperationSoftlyAndStaysAsItIs) {
    // The header and the key are well formed, but the last line stops after the type, with no text
    // field and no line end.
    const std::string damaged = "LumivaleRegistry 1\nK\tSoftware\\Lumivale\nV\tPath\tsz";
    lumivale_test::WriteBytes(store_->GetPath(), damaged);
    AppRegistry registry(store_);
    EXPECT_EQ(registry.GetPath(), L"");
    EXPECT_EQ(registry.GetVersion(), L"");
    // The new user is held in memory, and saving it must neither throw nor replace the damaged
    // file.
    registry.SetRecentUser(L"x@y.z");
    registry.SaveRecentUser();
    EXPECT_FALSE(registry.SetAutoStart(true));
    EXPECT_FALSE(registry.IsAutoStart());
    // The screensaver calls report failure with -1 and the others with false or empty text; an
    // exception from the store must not get through to the caller.
    EXPECT_EQ(registry.DoRegisterSaver(5), -1);
    EXPECT_EQ(registry.DoUnregisterSaver(), -1);
    EXPECT_FALSE(registry.IsSaverRegistered());
    EXPECT_EQ(registry.LoadPreviousSaver(), L"");
    // The bytes are compared after all the writing calls, so a single one that rewrote the file
    // would be noticed.
    EXPECT_EQ(lumivale_test::ReadBytes(store_->GetPath()), damaged);
}

TEST(AutostartEntryTest, ExecQuotesThePathByTheDesktopEntryRules) {
    // Two layers of escaping add up, one for the quoted argument and one for the entry's string
    // value. A quote in the path becomes two backslashes and the quote, and a single backslash
    // becomes four. A percent sign is doubled because Exec uses it for field codes. A path with a
    // line break and an empty path have no valid form and give nullopt.
    const std::vector<std::pair<std::wstring, std::optional<std::string>>> cases = {
        {L"/usr/bin/Lumivale", "\"/usr/bin/Lumivale\" -tray"},
        {L"/opt/My Programs/Lumivale", "\"/opt/My Programs/Lumivale\" -tray"},
        {L"/opt/a\"b/Lumivale", "\"/opt/a\\\\\"b/Lumivale\" -tray"},
        {L"/opt/$HOME`x`/L", "\"/opt/\\\\$HOME\\\\`x\\\\`/L\" -tray"},
        {L"/opt/back\\slash", "\"/opt/back\\\\\\\\slash\" -tray"},
        {L"/opt/100%/L", "\"/opt/100%%/L\" -tray"},
        {L"/opt/\u00e9t\u00e9/L", "\"/opt/\xC3\xA9t\xC3\xA9/L\" -tray"},
        {L"/opt/line\nbreak", std::nullopt},
        {L"", std::nullopt},
    };
    for (const auto& [program, exec] : cases) {
        SCOPED_TRACE(core::wide_to_utf8(program));
        EXPECT_EQ(Logic::MakeAutostartExec(program), exec);
    }
}

// One action together with both stored values expected right after it. An empty optional means
// that the value is missing, L"" that it is stored but empty.
struct SaverStep {
    enum Kind { Register, Unregister, ChooseOther } kind;
    std::optional<std::wstring> saver;     // SCRNSAVE.EXE afterwards
    std::optional<std::wstring> previous;  // SCRNSAVE.EXE.PREV afterwards
};

// Without an initial screensaver the value is left out of the desktop key altogether, which
// differs from storing an empty text.
struct SaverCase {
    const char* label;
    std::optional<std::wstring> initial;  // SCRNSAVE.EXE before the first step
    std::vector<SaverStep> steps;
};

TEST_F(AppRegistryTest, ScreensaverRegistrationRestoresThePreviousOneOnlyFromOurs) {
    const std::wstring ours = AppRegistry::GetSaverFilePath();
    EXPECT_EQ(core::to_path(ours).filename(), "saver");
    const std::wstring other = L"/usr/lib/xscreensaver/other";
    const std::wstring later = L"/usr/lib/xscreensaver/later";
    // In the first case the second install finds our own saver active and must not record it as
    // the previous one; otherwise the uninstall would restore ours. In the last case the user's
    // later choice is active at the second install, so it replaces the older one as the text to
    // restore.
    const std::vector<SaverCase> cases = {
        {"install twice keeps the first previous screensaver",
         other,
         {{SaverStep::Register, ours, other},
          {SaverStep::Register, ours, other},
          {SaverStep::Unregister, other, other}}},
        {"no screensaver before: uninstall leaves none",
         std::nullopt,
         {{SaverStep::Register, ours, L""}, {SaverStep::Unregister, L"", L""}}},
        {"another screensaver chosen since is left alone",
         other,
         {{SaverStep::Register, ours, other},
          {SaverStep::ChooseOther, later, other},
          {SaverStep::Unregister, later, other}}},
        {"a new install after a change keeps the newer choice",
         other,
         {{SaverStep::Register, ours, other},
          {SaverStep::ChooseOther, later, other},
          {SaverStep::Register, ours, later},
          {SaverStep::Unregister, later, later}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The framework calls SetUp once per test and not per case, so it is repeated here to drop
        // the store of the case before.
        SetUp();
        CreateProgramKey();
        store_->CreateKey(Registry::DesktopKey);
        if (c.initial) {
            store_->SetValue(Registry::DesktopKey, Registry::SaverValue,
                             RegistryValue::FromString(*c.initial));
        }
        // One object serves all steps of the case, and it is built once the keys and the initial
        // screensaver are in place.
        AppRegistry registry(store_);
        for (const auto& step : c.steps) {
            switch (step.kind) {
                case SaverStep::Register:
                    EXPECT_EQ(registry.DoRegisterSaver(5), 0);
                    EXPECT_TRUE(registry.IsSaverRegistered());
                    // The timeout is passed in minutes and stored as text in seconds: 5 * 60 =
                    // 300.
                    EXPECT_EQ(Text(Registry::DesktopKey, Registry::SaverTimeoutValue), L"300");
                    break;
                case SaverStep::Unregister:
                    EXPECT_EQ(registry.DoUnregisterSaver(), 0);
                    EXPECT_FALSE(registry.IsSaverRegistered());
                    break;
                case SaverStep::ChooseOther:
                    // Written straight to the store, as another program would do it, so the
                    // AppRegistry is not told of the change.
                    store_->SetValue(Registry::DesktopKey, Registry::SaverValue,
                                     RegistryValue::FromString(later));
                    break;
            }
            // Both values are checked after each step, since a wrong previous screensaver would
            // otherwise come to light only at the uninstall, or not at all.
            EXPECT_EQ(Text(Registry::DesktopKey, Registry::SaverValue), step.saver);
            EXPECT_EQ(Text(Registry::ProgramKey, Registry::PreviousSaverValue), step.previous);
        }
    }
}

TEST_F(AppRegistryTest, ScreensaverTimeoutMustBePositive) {
    AppRegistry registry(store_);
    // Zero and negative times are refused before anything is registered, as the check that no
    // saver is registered confirms.
    EXPECT_EQ(registry.DoRegisterSaver(0), -1);
    EXPECT_EQ(registry.DoRegisterSaver(-5), -1);
    EXPECT_FALSE(registry.IsSaverRegistered());
    // The test has created no keys, so a successful registration must bring the desktop key into
    // being by itself. The smallest time, 1, is stored as 60.
    EXPECT_EQ(registry.DoRegisterSaver(1), 0);
    EXPECT_EQ(Text(Registry::DesktopKey, Registry::SaverTimeoutValue), L"60");
}

TEST(OwnSaverTest, OwnScreensaverIsTheSaverProgramsExactPath) {
    const std::wstring ours = AppRegistry::GetSaverFilePath();
    // The whole path must match, letter case included: an added suffix, a capital S in the file
    // name or the client's name in another folder is not enough.
    const std::vector<std::pair<std::wstring, bool>> cases = {
        {ours, true},
        {ours + L".old", false},
        {core::from_path(core::to_path(ours).parent_path() / "Saver"), false},
        {L"/usr/bin/Lumivale.scr", false},
        {L"/somewhere/else/Lumivale", false},
        {L"", false},
    };
    for (const auto& [path, own] : cases) {
        EXPECT_EQ(AppRegistry::IsOwnSaver(path), own) << core::wide_to_utf8(path);
    }
}

TEST_F(AppRegistryTest, GuestAccountIsTheBuiltInTextUnlessTheStoreNamesAnother) {
    // Nothing is stored yet, not even the program key, and reading must still give a usable
    // account.
    EXPECT_EQ(Logic::ReadGuestAccount(*store_).Login, L"guest@lumivale.com");
    EXPECT_EQ(Logic::ReadGuestAccount(*store_).Password, L"guest@lumivale.com");
    EXPECT_EQ(std::wstring(Logic::BuiltInGuestLogin).size(), 18U);

    CreateProgramKey();
    store_->SetValue(Registry::ProgramKey, Registry::GuestLoginValue,
                     RegistryValue::FromString(L"visitor@lumivale.com"));
    store_->SetValue(Registry::ProgramKey, Registry::GuestPasswordValue,
                     RegistryValue::FromString(L"visitor-pass"));
    // Each call reads the store again, so values set after the first read take effect at once.
    EXPECT_EQ(Logic::ReadGuestAccount(*store_).Login, L"visitor@lumivale.com");
    EXPECT_EQ(Logic::ReadGuestAccount(*store_).Password, L"visitor-pass");

    // A login that could not name its settings file falls back to the built-in one.
    store_->SetValue(Registry::ProgramKey, Registry::GuestLoginValue,
                     RegistryValue::FromString(L"../escape"));
    EXPECT_EQ(Logic::ReadGuestAccount(*store_).Login, L"guest@lumivale.com");
}

TEST(AppRegistrySingletonTest, TheProcessWideInstanceReadsTheUsersStore) {
    // The result is dropped: the call is made for its effect on the environment, before the
    // default path is worked out from it.
    lumivale_test::TestHome();
    RegistryStore store(RegistryStore::GetDefaultPath());
    store.CreateKey(Registry::ProgramKey);
    for (const auto& [name, text] : std::vector<std::pair<const wchar_t*, std::wstring>>{
             {Registry::PathValue, L"/opt/lumivale"},
             {Registry::RecentUserValue, L"recent@example.com"},
             {Registry::SpecialBuildValue, L"beta"},
             {Registry::VersionValue, L"2.3.4.5"}}) {
        store.SetValue(Registry::ProgramKey, name, RegistryValue::FromString(text));
    }
    // The values are stored before this call because an AppRegistry loads its texts when it is
    // built, and the shared instance is built once.
    EXPECT_EQ(AppRegistry::instance()->GetRecentUser(), L"recent@example.com");
    EXPECT_EQ(AppRegistry::instance()->GetStore()->GetPath(), store.GetPath());
}

// The shared Application must place its data and pictures folders below the test home; its current
// folder is the process's working directory, which also serves as the default for the stored
// program path.
TEST(ApplicationFoldersTest, FoldersLieInTheUsersXdgFolders) {
    const auto& home = lumivale_test::TestHome();
    const auto& app = *Logic::Application::instance();
    EXPECT_EQ(app.LocalAppDataFolder, core::from_path(home / "data" / "Lumivale"));
    EXPECT_EQ(app.PicturesFolder, core::from_path(home / "Pictures" / "Lumivale"));
    // The parent folder has to exist; nothing is asked here about the Lumivale folder inside it.
    EXPECT_TRUE(std::filesystem::is_directory(home / "Pictures"));
    EXPECT_EQ(app.CurrentFolder, core::from_path(std::filesystem::current_path()));
}

}  // namespace
