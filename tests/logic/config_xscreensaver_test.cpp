// The screensaver's entry in the daemon's settings file: the text edits (one line at the head of
// the programs list, an old or disabled entry of ours replaced where it stands, every other byte
// kept, the list well formed after a removal, the idle time), and the registration of both
// programs on the test's HOME: through a symbolic link, refused without a programs list with no
// stored value written, and undone byte for byte.
#include <gtest/gtest.h>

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
    EXPECT_EQ(lumivale_test::ReadBytes(File()), Head + Line(program_) + Tail)
        << "one line added, the user's 10 minutes kept";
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
              "timeout:\t0:01:00\nprograms:\t\\\n" + Line(program_) + "\t\tmaze -root \\n\\\n\n");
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
    EXPECT_EQ(lumivale_test::ReadBytes(target), Head + Line(program_) + Tail);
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
    EXPECT_EQ(lumivale_test::ReadBytes(File()), before + Line(program_) + after);
    EXPECT_TRUE(registry_->IsSaverRegistered());
}

TEST_F(XScreenSaverRegistrationTest, WithoutADaemonsListNothingIsWrittenAndItFails) {
    const std::string noList = "timeout:\t0:10:00\nlock:\tFalse\n";
    lumivale_test::WriteBytes(File(), noList);
    EXPECT_EQ(registry_->DoRegisterSaver(1), -1);
    EXPECT_EQ(lumivale_test::ReadBytes(File()), noList);
    std::filesystem::remove(File());
    EXPECT_EQ(registry_->DoRegisterSaver(1), -1);
    EXPECT_FALSE(std::filesystem::exists(File())) << "no daemon in use: nothing made";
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
