// The screensaver's entry in the daemon's settings file: the text edits (one line at the head of
// the programs list, an old or disabled entry of ours replaced where it stands, every other byte
// kept, the list well formed after a removal, the idle time, the entries counted as the daemon
// counts them), and the registration of both programs on the test's HOME: the daemon made to run
// ours and its choice before put back, a file made for an installed daemon without one, through a
// symbolic link, refused without a programs list with no stored value written, and undone byte
// for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/text.h"
#include "logic/store/app_registry.h"
#include "logic/store/registry_names.h"
#include "logic/store/xscreensaver_file.h"
#include "tests/logic/config_test_home.h"

namespace {

namespace Registry = Logic::Registry;
using Logic::AppRegistry;

const std::string Head =
    "# XScreenSaver Preferences File\n"
    "timeout:\t0:10:00\n"
    "programs:\t\t\t\t\t\t\t      \\\n";
const std::string Tail =
    "\t\t\t\tmaze -root\t\t\t\t    \\n\\\n"
    "  -\t\t\t\tqix -root -solid\t\t\t    \\n\\\n"
    "\n"
    "pointerHysteresis:\t10\n";
const std::string Settings = Head + Tail;

std::string Line(const std::string& program) {
    return Logic::XScreenSaverLine(program).value_or("?");
}

// The text with the daemon running the entry at that index alone, its lines where the daemon
// would have none: before the programs list.
std::string Chosen(const std::string& text, int index) {
    std::string chosen = text;
    chosen.insert(chosen.find("programs:"),
                  "mode:\t\tone\nselected:\t" + std::to_string(index) + "\n");
    return chosen;
}

// Sets a variable for one scope and puts the old value back.
class ScopedPath {
public:
    explicit ScopedPath(const std::string& value) { ::setenv("PATH", value.c_str(), 1); }
    ~ScopedPath() { old_ ? ::setenv("PATH", old_->c_str(), 1) : ::unsetenv("PATH"); }
    ScopedPath(const ScopedPath&) = delete;
    ScopedPath& operator=(const ScopedPath&) = delete;

private:
    static std::optional<std::string> Copy(const char* text) {
        return text ? std::optional<std::string>(text) : std::nullopt;
    }
    std::optional<std::string> old_ = Copy(std::getenv("PATH"));
};

TEST(XScreenSaverTextTest, EntryLinesAreAddedReplacedInPlaceAndRemovedAlone) {
    const std::string ours = Line("/opt/lumivale/saver");
    EXPECT_EQ(ours, "\t\t\"Lumivale\"  /opt/lumivale/saver -root\t\t\t\t    \\n\\\n");
    EXPECT_EQ(Line("/my apps/it's/saver"),
              "\t\t\"Lumivale\"  '/my apps/it'\\''s/saver' -root\t\t\t\t    \\n\\\n");
    EXPECT_FALSE(Logic::XScreenSaverLine("/opt/back\\slash/saver"));
    EXPECT_FALSE(Logic::XScreenSaverLine("/opt/line\nbreak/saver"));
    EXPECT_FALSE(Logic::XScreenSaverLine(""));

    const std::string stale = "  -\t\"Lumivale\"  /old/place/saver -root \\n\\\n";
    const std::string lastEntry = "\t\"Lumivale\"  /old/place/saver -root \\n\n";
    struct Case {
        const char* label;
        std::string text;
        std::optional<std::string> added;  // AddXScreenSaverLine
        std::string removed;               // RemoveXScreenSaverLine of the text
    };
    const std::vector<Case> cases = {
        {"added at the head of the list", Settings, Head + ours + Tail, Settings},
        {"already the only entry: unchanged", Head + ours + Tail, Head + ours + Tail, Settings},
        {"a disabled entry of another path is replaced where it stands",
         Head + "\tmaze -root \\n\\\n" + stale + Tail, Head + "\tmaze -root \\n\\\n" + ours + Tail,
         Head + "\tmaze -root \\n\\\n" + Tail},
        {"further entries of ours are dropped",
         Head + stale + "\tmaze -root \\n\\\n" + stale + Tail,
         Head + ours + "\tmaze -root \\n\\\n" + Tail, Head + "\tmaze -root \\n\\\n" + Tail},
        {"the list's last entry stays the last",
         Head + "\tmaze -root \\n\\\n" + lastEntry + "\npointerHysteresis:\t10\n",
         Head + "\tmaze -root \\n\\\n" + ours.substr(0, ours.size() - 2) + "\n" +
             "\npointerHysteresis:\t10\n",
         Head + "\tmaze -root \\n\n" + "\npointerHysteresis:\t10\n"},
        {"no programs list", "timeout: 0:10:00\n", std::nullopt, "timeout: 0:10:00\n"},
        {"a programs list that is not continued", "programs: maze -root\n", std::nullopt,
         "programs: maze -root\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto added = Logic::AddXScreenSaverLine(c.text, ours);
        EXPECT_EQ(added, c.added);
        EXPECT_EQ(Logic::RemoveXScreenSaverLine(c.text), c.removed);
        if (added) {
            EXPECT_TRUE(Logic::ListsXScreenSaverProgram(*added, "/opt/lumivale/saver"));
            EXPECT_FALSE(Logic::ListsXScreenSaverProgram(*added, "/opt/lumivale/sav"));
            EXPECT_EQ(Logic::AddXScreenSaverLine(*added, ours), added) << "added once";
        }
    }
    EXPECT_FALSE(Logic::ListsXScreenSaverProgram(Head + stale + Tail, "/old/place/saver"))
        << "a disabled entry does not count";
}

// The daemon counts every entry of the list, a disabled one and one whose command goes on over
// two lines each once; blank pieces are no entries.
TEST(XScreenSaverTextTest, EntriesAreCountedAsTheDaemonCountsThem) {
    const std::string ours = Line("/opt/lumivale/saver");
    const std::string list =
        "programs:\t\t\\\n"
        "\t\tmaze -root \\n\\\n"
        "  -\t\tqix -root -solid \\n\\\n"
        "\t\tapple2 -root -text \\\n"
        "\t\t  -program 'fortune' \\n\\\n"
        "\t\t\\n\\\n";
    EXPECT_EQ(Logic::XScreenSaverEntryIndex(list + ours + "\n"), 3);
    EXPECT_EQ(Logic::XScreenSaverEntryIndex(list + "\n"), std::nullopt);
    EXPECT_EQ(Logic::XScreenSaverEntryIndex("programs:\t\\\n" + ours + "\n"), 0);
    EXPECT_EQ(Logic::XScreenSaverEntryIndex("programs: \\\n  -" + ours + "\n"), std::nullopt)
        << "a disabled entry of ours is not run";

    struct Case {
        std::string text;
        bool runsOurs;
        std::optional<std::string> withoutOurs;  // XScreenSaverSelectedWithoutOurs
    };
    const std::string two = "programs: \\\n\tmaze \\n\\\n" + ours + "\tqix \\n\\\n\n";
    const std::vector<Case> cases = {
        {"mode:\t\tone\nselected:\t1\n" + two, true, "1"},
        {"mode:\t\tone\nselected:\t2\n" + two, false, "1"},
        {"mode:\t\tone\nselected:\t0\n" + two, false, "0"},
        {"mode:\t\trandom\nselected:\t1\n" + two, false, "1"},
        {"selected:\t-1\n" + two, false, "-1"},
        {"selected:\t7\n" + two, false, "7"},
        {two, false, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Logic::XScreenSaverRunsOurs(c.text), c.runsOurs) << c.text;
        EXPECT_EQ(Logic::XScreenSaverSelectedWithoutOurs(c.text), c.withoutOurs) << c.text;
    }
    EXPECT_EQ(Logic::SetXScreenSaverValue("mode:  random \nprograms: \\\n", "mode:", "one"),
              "mode:  one \nprograms: \\\n");
    EXPECT_EQ(Logic::SetXScreenSaverValue("a: 1\nmode: one\nb: 2\n", "mode:", std::nullopt),
              "a: 1\nb: 2\n");
    EXPECT_EQ(Logic::SetXScreenSaverValue("a: 1\n", "selected:", "4"), "a: 1\nselected:\t4\n");
}

TEST(XScreenSaverTextTest, IdleTimeIsReadAndWrittenInTheDaemonsForm) {
    const std::vector<std::pair<std::string, std::optional<int>>> reads = {
        {"timeout:\t0:10:00\n", 600},
        {"timeout: 1:00:30\n", 3630},
        {"timeout: 5:30\n", 330},
        {"timeout: 7\n", 420},
        {"timeout: 0:00:00\n", std::nullopt},
        {"timeout: abc\n", std::nullopt},
        {"lockTimeout: 0:01:00\n", std::nullopt},
        {"timeout: 99999999999\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, seconds] : reads) {
        EXPECT_EQ(Logic::XScreenSaverTimeout(text), seconds) << text;
    }
    std::string shorter = Settings;
    shorter.replace(shorter.find("0:10:00"), 7, "0:01:00");
    EXPECT_EQ(Logic::SetXScreenSaverTimeout(Settings, 60), shorter);
    EXPECT_EQ(Logic::SetXScreenSaverTimeout("a: 1\nprograms: \\\n", 3700),
              "a: 1\ntimeout:\t1:01:40\nprograms: \\\n");
    EXPECT_EQ(Logic::SetXScreenSaverTimeout("a: 1", 60), "a: 1\ntimeout:\t0:01:00\n");
}

// The registration of both programs over a private settings store and the test's HOME.
class XScreenSaverRegistrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = lumivale_test::TestHome();
        folder_ = home_ / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        std::filesystem::remove(File());
        store_ = std::make_shared<Logic::RegistryStore>(folder_ / "registry");
        registry_ = std::make_unique<AppRegistry>(store_);
        program_ = core::wide_to_utf8(AppRegistry::GetSaverFilePath());
    }
    void TearDown() override { std::filesystem::remove(File()); }

    std::filesystem::path File() const { return home_ / ".xscreensaver"; }
    std::optional<std::wstring> Stored(const wchar_t* key, const wchar_t* name) const {
        const auto value = store_->QueryValue(key, name);
        return value ? std::optional<std::wstring>(value->Text) : std::nullopt;
    }
    std::size_t Entries(const std::filesystem::path& folder) const {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                                      std::filesystem::directory_iterator()));
    }

    std::filesystem::path home_;
    std::filesystem::path folder_;
    std::shared_ptr<Logic::RegistryStore> store_;
    std::unique_ptr<AppRegistry> registry_;
    std::string program_;
};

TEST_F(XScreenSaverRegistrationTest, OneLineIsAddedAndRemovedAndEveryOtherByteKept) {
    lumivale_test::WriteBytes(File(), Settings);
    std::filesystem::permissions(
        File(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_FALSE(registry_->IsSaverRegistered());

    ASSERT_EQ(registry_->DoRegisterSaver(1), 0);
    EXPECT_EQ(lumivale_test::ReadBytes(File()), Chosen(Head + Line(program_) + Tail, 0))
        << "one line added and chosen, the user's 10 minutes kept";
    EXPECT_EQ(lumivale_test::Mode(File()), 0600U);
    EXPECT_TRUE(registry_->IsSaverRegistered());
    EXPECT_EQ(Stored(Registry::DesktopKey, Registry::SaverValue), core::utf8_to_wide(program_));
    EXPECT_EQ(Stored(Registry::DesktopKey, Registry::SaverTimeoutValue), L"600");

    ASSERT_EQ(registry_->DoUnregisterSaver(), 0);
    EXPECT_EQ(lumivale_test::ReadBytes(File()), Settings);
    EXPECT_FALSE(registry_->IsSaverRegistered());
    EXPECT_EQ(Stored(Registry::DesktopKey, Registry::SaverValue), L"");
    for (const auto& entry : std::filesystem::directory_iterator(home_)) {
        EXPECT_EQ(entry.path().filename().string().find(".xscreensaver."), std::string::npos)
            << "no temporary left: " << entry.path();
    }
}

TEST_F(XScreenSaverRegistrationTest, TheIdleTimeIsSetOnlyWhenNoneIsOrWhenOneIsAskedFor) {
    const std::string withoutTimeout = "programs:\t\\\n\t\tmaze -root \\n\\\n\n";
    lumivale_test::WriteBytes(File(), withoutTimeout);
    ASSERT_EQ(registry_->DoRegisterSaver(1), 0);
    EXPECT_EQ(lumivale_test::ReadBytes(File()),
              "timeout:\t0:01:00\nmode:\t\tone\nselected:\t0\nprograms:\t\\\n" + Line(program_) +
                  "\t\tmaze -root \\n\\\n\n");
    ASSERT_EQ(registry_->DoRegisterSaver(5, AppRegistry::SaverTimeout::Replace), 0);
    EXPECT_EQ(Logic::XScreenSaverTimeout(lumivale_test::ReadBytes(File())), 300);
    EXPECT_EQ(Stored(Registry::DesktopKey, Registry::SaverTimeoutValue), L"300");
    ASSERT_EQ(registry_->DoRegisterSaver(1), 0);
    EXPECT_EQ(Stored(Registry::DesktopKey, Registry::SaverTimeoutValue), L"300");
}

TEST_F(XScreenSaverRegistrationTest, ALinkedSettingsFileIsWrittenThroughTheLink) {
    const auto dotfiles = folder_ / "dotfiles";
    const auto target = dotfiles / "xscreensaver";
    lumivale_test::WriteBytes(target, Settings);
    std::filesystem::create_symlink(target, File());

    ASSERT_EQ(registry_->DoRegisterSaver(1), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(File())) << "the link stays a link";
    EXPECT_EQ(std::filesystem::read_symlink(File()), target);
    EXPECT_EQ(lumivale_test::ReadBytes(target), Chosen(Head + Line(program_) + Tail, 0));
    EXPECT_EQ(Entries(dotfiles), 1U) << "no temporary left beside the target";
    EXPECT_TRUE(registry_->IsSaverRegistered());

    ASSERT_EQ(registry_->DoUnregisterSaver(), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(File()));
    EXPECT_EQ(lumivale_test::ReadBytes(target), Settings);
}

TEST_F(XScreenSaverRegistrationTest, ADisabledOldEntryIsReplacedWhereItStands) {
    const std::string before = Head + "\tmaze -root \\n\\\n";
    const std::string after = "\tqix -root \\n\\\n\n";
    lumivale_test::WriteBytes(File(), before + "-\t\"Lumivale\"  /old/saver -root \\n\\\n" + after);
    ASSERT_EQ(registry_->DoRegisterSaver(1), 0);
    EXPECT_EQ(lumivale_test::ReadBytes(File()), Chosen(before + Line(program_) + after, 1));
    EXPECT_TRUE(registry_->IsSaverRegistered());
}

// Ticking makes the daemon run our entry ("mode: one", "selected:" its index), every other byte
// kept; a second install keeps the choice from before the first; unticking puts that choice back
// byte for byte, and a choice the user made since stays, naming the same entry.
TEST_F(XScreenSaverRegistrationTest, TheDaemonRunsOursAndTheChoiceBeforeComesBack) {
    const std::string before = "timeout:\t0:10:00\nmode:\t\trandom\nselected:\t1\n" +
                               Settings.substr(Settings.find("programs:"));
    lumivale_test::WriteBytes(File(), before);
    ASSERT_EQ(registry_->DoRegisterSaver(1), 0);
    const std::string chosen = "timeout:\t0:10:00\nmode:\t\tone\nselected:\t0\n" +
                               Head.substr(Head.find("programs:")) + Line(program_) + Tail;
    EXPECT_EQ(lumivale_test::ReadBytes(File()), chosen);
    EXPECT_TRUE(Logic::XScreenSaverRunsOurs(lumivale_test::ReadBytes(File())));
    ASSERT_EQ(registry_->DoRegisterSaver(1), 0);
    EXPECT_EQ(lumivale_test::ReadBytes(File()), chosen) << "installed again: nothing changes";
    ASSERT_EQ(registry_->DoUnregisterSaver(), 0);
    EXPECT_EQ(lumivale_test::ReadBytes(File()), before);

    // The user picks qix (index 2 with ours at the head) after the install: it stays picked.
    ASSERT_EQ(registry_->DoRegisterSaver(1), 0);
    std::string picked = lumivale_test::ReadBytes(File());
    picked.replace(picked.find("selected:\t0"), 11, "selected:\t2");
    lumivale_test::WriteBytes(File(), picked);
    ASSERT_EQ(registry_->DoUnregisterSaver(), 0);
    std::string kept = before;
    kept.replace(kept.find("mode:\t\trandom"), 13, "mode:\t\tone");
    EXPECT_EQ(lumivale_test::ReadBytes(File()), kept);
}

// With the daemon installed but its settings never saved, ticking makes the settings file as the
// daemon would (idle time, mode, selected and the list with our line), readable by the user only;
// unticking takes an unchanged one away again, and only our part out of one changed since.
TEST_F(XScreenSaverRegistrationTest, AnInstalledDaemonWithoutSettingsGetsAFileOfItsOwn) {
    const auto bin = folder_ / "bin";
    lumivale_test::WriteBytes(bin / "xscreensaver", "#!/bin/sh\n");
    std::filesystem::permissions(bin / "xscreensaver", std::filesystem::perms::owner_all);
    const ScopedPath path("/nonexistent:" + bin.string());
    ASSERT_EQ(registry_->DoRegisterSaver(1), 0);
    const std::string made = lumivale_test::ReadBytes(File());
    EXPECT_EQ(made,
              "# XScreenSaver Preferences File\n"
              "# Written by Lumivale: \"Make Lumivale your screensaver\".\n"
              "\n"
              "timeout:\t0:01:00\n"
              "mode:\t\tone\n"
              "selected:\t0\n"
              "programs:\t\t\t\t\t\t\t\t      \\\n" +
                  Line(program_) + "\n");
    EXPECT_EQ(lumivale_test::Mode(File()), 0600U);
    EXPECT_TRUE(registry_->IsSaverRegistered());
    ASSERT_EQ(registry_->DoUnregisterSaver(), 0);
    EXPECT_FALSE(std::filesystem::exists(File())) << "an unchanged file of ours goes again";

    ASSERT_EQ(registry_->DoRegisterSaver(1), 0);
    lumivale_test::WriteBytes(File(), made + "lock:\t\tTrue\n");
    ASSERT_EQ(registry_->DoUnregisterSaver(), 0);
    EXPECT_EQ(lumivale_test::ReadBytes(File()),
              "# XScreenSaver Preferences File\n"
              "# Written by Lumivale: \"Make Lumivale your screensaver\".\n"
              "\n"
              "timeout:\t0:01:00\n"
              "programs:\t\t\t\t\t\t\t\t      \\\n"
              "\n"
              "lock:\t\tTrue\n");
}

TEST_F(XScreenSaverRegistrationTest, WithoutADaemonsListNothingIsWrittenAndItFails) {
    const std::string noList = "timeout:\t0:10:00\nlock:\tFalse\n";
    lumivale_test::WriteBytes(File(), noList);
    EXPECT_EQ(registry_->DoRegisterSaver(1), -1);
    EXPECT_EQ(lumivale_test::ReadBytes(File()), noList);
    std::filesystem::remove(File());
    const ScopedPath path((folder_ / "no-programs").string());
    EXPECT_EQ(registry_->DoRegisterSaver(1), -1);
    EXPECT_FALSE(std::filesystem::exists(File())) << "no daemon installed: nothing made";
    // A link to nowhere is no settings file either.
    std::filesystem::create_symlink(folder_ / "missing", File());
    EXPECT_EQ(registry_->DoRegisterSaver(1), -1);
    EXPECT_FALSE(registry_->IsSaverRegistered());
    EXPECT_FALSE(Stored(Registry::DesktopKey, Registry::SaverValue));
    EXPECT_FALSE(Stored(Registry::DesktopKey, Registry::SaverTimeoutValue));
    EXPECT_FALSE(Stored(Registry::ProgramKey, Registry::PreviousSaverValue));
    // Nothing to take out: the stored values are restored all the same.
    EXPECT_EQ(registry_->DoUnregisterSaver(), 0);
}

}  // namespace
