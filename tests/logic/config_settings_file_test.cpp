/*
 * Drives the settings file through its whole life: records built from an account are saved, the
 * bytes on disk are compared with expected text, and the file is loaded back into a new record.
 * The file tests share one folder that the fixture deletes before each test, so they do not depend
 * on order. Further tests feed hand-written, damaged and badly named files to Load, and leftover
 * temporaries or failing writes to Save. The last two tests need no file: they pin down record
 * equality and the form that counts as a password hash.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/exceptions.h"
#include "core/text.h"
#include "logic/store/app_folders.h"
#include "logic/store/config_file.h"
#include "logic/store/guest_account.h"
#include "logic/store/user.h"
#include "tests/logic/config_test_home.h"

namespace {

using Logic::ConfigSection;
using lumivale_test::Mode;
using lumivale_test::ReadBytes;
using lumivale_test::WriteBytes;

// SHA-1 of "secret", Base64.
const std::string kSecretHash = "5ee5B1HluIufM5RQsiaJInF/CgC=";

class SettingsFileTest : public ::testing::Test {
protected:
    // Deletes the folder without making it again. Tests that expect no folder after a refused save
    // rely on this; in the others the first Save or WriteBytes creates it.
    void SetUp() override {
        // TestHome() runs here before a test body reaches Application::instance(). A test outside
        // this fixture has to call it first itself, as SettingsRecordTest does.
        folder_ = lumivale_test::TestHome() / "data" / "Lumivale";
        std::filesystem::remove_all(folder_);
    }

    // Gives a record in memory with default settings; nothing reaches the disk until Save.
    static std::shared_ptr<ConfigSection> Record(const std::wstring& uid,
                                                 const std::wstring& password) {
        return std::make_shared<ConfigSection>(std::make_shared<Logic::User>(uid, password));
    }

    // Joins the name without any check and independently of GetConfigFilePath, so a wrong location
    // in the tested code shows up as a missing file. Use it for plain ASCII uids; the round-trip
    // test asks GetConfigFilePath instead.
    std::filesystem::path File(const std::string& uid) const { return folder_ / (uid + ".config"); }

    std::filesystem::path folder_;
};

// Inserts its arguments as they are, with no XML escaping, so it fits only values without markup
// characters. The fixed numbers are the defaults of a new record; the order is an argument because
// the guest account starts with 0 and an ordinary one with 1.
std::string ExpectedText(const std::string& uid, const std::string& hash, const std::string& media,
                         const std::string& order) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"
           "<config>\n"
           "  <user email=\"" +
           uid + "\" password=\"" + hash +
           "\" />\n"
           "  <settings>\n"
           "    <mediafolder path=\"" +
           media +
           "\" />\n"
           "    <delay>20000</delay>\n"
           "    <playlistOrder>" +
           order +
           "</playlistOrder>\n"
           "    <transitionEffect>2</transitionEffect>\n"
           "    <photofreq>1</photofreq>\n"
           "    <photofit>1</photofit>\n"
           "  </settings>\n"
           "</config>\n";
}

TEST_F(SettingsFileTest, NewAccountIsSavedByteExactWithTheHashInPlaceOfThePassword) {
    const std::string media = core::wide_to_utf8(Logic::Application::instance()->PicturesFolder);
    Record(L"ann@example.com", L"secret")->Save();
    const std::string text = ReadBytes(File("ann@example.com"));
    EXPECT_EQ(text, ExpectedText("ann@example.com", kSecretHash, media, "1"));
    // The quotes are part of the search, so it looks for the clear password as a complete
    // attribute value.
    EXPECT_EQ(text.find("\"secret\""), std::string::npos);
    // File and folder are open to their owner alone, whatever the content says.
    EXPECT_EQ(Mode(File("ann@example.com")), 0600U);
    EXPECT_EQ(Mode(folder_), 0700U);

    const std::wstring guest = Logic::GetGuestLogin();
    Record(guest, Logic::GetGuestPassword())->Save();
    EXPECT_EQ(ReadBytes(File(core::wide_to_utf8(guest))),
              ExpectedText(core::wide_to_utf8(guest), "EJzuDJ7VJzCNviCX8VGO5k1DqfA=", media, "0"));
}

struct RoundTripCase {
    const char* label;
    std::wstring uid;
    std::wstring media;
    // Unsigned over the full 32 bits: 4294967295 has to survive the trip through text, while order
    // and frequency are signed and are tried at both ends of int.
    std::uint32_t delay;
    int order;
    int frequency;
    bool fit;
};

TEST_F(SettingsFileTest, EverySettingReadsBackAsSaved) {
    // XML parsers turn a raw tab or line break inside an attribute into a blank, so the path with
    // \t, \n and \r comes back intact only if Save writes them as character references. The lowest
    // int is spelled -2147483647 - 1 because 2147483648 alone does not fit an int.
    const std::vector<RoundTripCase> cases = {
        {"defaults changed", L"bob@example.com", L"/home/bob/Pictures/Lumivale", 5000, 0, 2, false},
        {"markup characters", L"o'neil&co@example.com", L"/media/<a> & \"b\" > c", 1, -1, 0, true},
        {"blanks and breaks", L"tab@example.com", L"/x\ty\nz\r/ end ", 0, 7, -3, false},
        {"outside ASCII", L"\u00e9l\u00e8ve@example.com", L"/m/\u4e2d\U0001F600", 4294967295U,
         2147483647, -2147483647 - 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto saved = Record(c.uid, L"p\u00e4ss \"word\"");
        saved->MediaFolder = c.media;
        saved->Delay = c.delay;
        saved->PlaylistOrder = c.order;
        saved->PhotoFrequency = c.frequency;
        saved->PhotoFit = c.fit;
        // Differs from the default 2, so a value lost on the way cannot pass unnoticed.
        saved->TransitionEffect = 5;
        saved->Save();
        const std::string text = ReadBytes(core::to_path(ConfigSection::GetConfigFilePath(c.uid)));

        const auto loaded = ConfigSection::Load(c.uid);
        // Ends the whole test on a null result, since the lines below dereference it.
        ASSERT_TRUE(loaded);
        EXPECT_TRUE(*loaded == *saved);
        EXPECT_EQ(loaded->MediaFolder, c.media);
        // Needs its own check: operator== leaves the transition effect out, so the comparison
        // above would pass with any value.
        EXPECT_EQ(loaded->TransitionEffect, 5);
        // The account comes back from its hash: no password, the same credentials.
        EXPECT_EQ(loaded->User->GetUid(), c.uid);
        EXPECT_EQ(loaded->User->GetPassword(), L"");
        EXPECT_EQ(loaded->User->GetHash(), saved->User->GetHash());
        EXPECT_EQ(loaded->User->GetToken(), saved->User->GetToken());
        // Without this, two empty tokens would satisfy the comparison before it.
        EXPECT_FALSE(loaded->User->GetToken().empty());
        // Saving the loaded record writes the same bytes.
        loaded->Save();
        EXPECT_EQ(ReadBytes(core::to_path(ConfigSection::GetConfigFilePath(c.uid))), text);
    }
}

TEST_F(SettingsFileTest, AFileWithAPasswordIsReadAndRewrittenWithItsHash) {
    WriteBytes(File("old@example.com"),
               "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<config>\n"
               "  <user email=\"old@example.com\" password=\"secret\" />\n</config>\n");
    // The attribute "secret" does not have the form of a hash, so it is taken as the password
    // itself and hashed on loading.
    const auto loaded = ConfigSection::Load(L"old@example.com");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(core::wide_to_utf8(loaded->User->GetHash()), kSecretHash);
    // Also shows that a file with no settings element yields the same defaults as a new record.
    EXPECT_TRUE(*loaded == *Record(L"old@example.com", L"secret"));
    loaded->Save();
    const std::string text = ReadBytes(File("old@example.com"));
    EXPECT_NE(text.find("password=\"" + kSecretHash + "\""), std::string::npos);
    EXPECT_EQ(text.find("\"secret\""), std::string::npos);
}

struct LoadCase {
    const char* label;
    std::string body;  // inside <config>
    std::uint32_t delay;
    int order;
    bool fit;
    // The uid expected in the loaded record, which can differ from the one in the file name.
    std::wstring uid;
};

TEST_F(SettingsFileTest, MissingAndUnknownPartsKeepTheirDefaults) {
    const std::string user = "<user email=\"u@x.y\" password=\"" + kSecretHash + "\" />";
    const std::vector<LoadCase> cases = {
        {"no settings element", user, 20000, 1, true, L"u@x.y"},
        {"photofit 2 is false", user + "<settings><photofit>2</photofit></settings>", 20000, 1,
         false, L"u@x.y"},
        {"photofit 1 is true", user + "<settings><photofit>1</photofit></settings>", 20000, 1, true,
         L"u@x.y"},
        {"any order, unknown names, prefixes",
         "<x:user email=\"u@x.y\" password=\"" + kSecretHash +
             "\" extra=\"1\" /><other>9</other><settings><a:delay>42</a:delay>"
             "<playlistOrder>0</playlistOrder></settings>",
         42, 0, true, L"u@x.y"},
        {"values before the user element are ignored",
         "<settings><delay>7</delay></settings>" + user, 20000, 1, true, L"u@x.y"},
        {"a second user element starts over",
         user + "<settings><delay>7</delay></settings><user email=\"v@x.y\" password=\"" +
             kSecretHash + "\" /><playlistOrder>0</playlistOrder>",
         20000, 0, true, L"v@x.y"},
        {"empty value keeps the default", user + "<settings><delay></delay></settings>", 20000, 1,
         true, L"u@x.y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        WriteBytes(File("u@x.y"), "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<config>" + c.body +
                                      "</config>\n");
        const auto loaded = ConfigSection::Load(L"u@x.y");
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->User->GetUid(), c.uid);
        EXPECT_EQ(loaded->Delay, c.delay);
        EXPECT_EQ(loaded->PlaylistOrder, c.order);
        EXPECT_EQ(loaded->PhotoFit, c.fit);
        // No case body mentions these last three settings, so their defaults must hold throughout.
        EXPECT_EQ(loaded->TransitionEffect, 2);
        EXPECT_EQ(loaded->PhotoFrequency, 1);
        EXPECT_EQ(loaded->MediaFolder, Logic::Application::instance()->PicturesFolder);
    }
}

TEST_F(SettingsFileTest, AbsentFileOrAFileWithoutUserGivesNothing) {
    EXPECT_EQ(ConfigSection::Load(L"nobody@x.y"), nullptr);
    // Well-formed XML without a user counts as no record and gives null, unlike the damaged files
    // of the next test, which throw.
    WriteBytes(File("empty@x.y"), "<config><settings><delay>1</delay></settings></config>");
    EXPECT_EQ(ConfigSection::Load(L"empty@x.y"), nullptr);
}

TEST_F(SettingsFileTest, DamagedFileGivesAClearErrorAndStaysAsItIs) {
    const std::string head = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<config>";
    const std::string user = "<user email=\"d@x.y\" password=\"" + kSecretHash + "\" />";
    // The binary text needs its explicit length because it starts with a NUL, which would
    // otherwise end it at once; 12 is its 11 characters plus the literal's closing NUL. 4294967296
    // is one more than the largest 32-bit delay. Blanks around a number are an error, whereas an
    // empty element keeps the default.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"not well-formed", head + user + "<settings>"},
        {"empty file", ""},
        {"not XML at all", std::string("\x00\x01\xFF garbage", 12)},
        {"blanks around a number", head + user + "<delay> 5 </delay></config>"},
        {"no number", head + user + "<playlistOrder>abc</playlistOrder></config>"},
        {"hexadecimal number", head + user + "<photofreq>0x10</photofreq></config>"},
        {"number out of range", head + user + "<photofreq>99999999999</photofreq></config>"},
        {"negative delay", head + user + "<delay>-1</delay></config>"},
        {"delay out of range", head + user + "<delay>4294967296</delay></config>"},
        {"user without password", head + "<user email=\"d@x.y\" /></config>"},
        {"user without email", head + "<user password=\"x\" /></config>"},
        {"media folder without path", head + user + "<mediafolder /></config>"},
        {"external entity",
         "<?xml version=\"1.0\"?><!DOCTYPE config [<!ENTITY e SYSTEM \"/etc/passwd\">]>"
         "<config><user email=\"&e;\" password=\"x\" /></config>"},
    };
    const std::string path = core::wide_to_utf8(ConfigSection::GetConfigFilePath(L"d@x.y"));
    for (const auto& [label, text] : cases) {
        SCOPED_TRACE(label);
        WriteBytes(File("d@x.y"), text);
        try {
            ConfigSection::Load(L"d@x.y");
            ADD_FAILURE() << "loaded";
        } catch (const core::invalid_operation_exception& e) {
            // The message is the same for every cause and ends with the full path, so the whole
            // string is compared.
            EXPECT_EQ(std::string(e.what()), "Cannot load the config file: " + path);
        }
        // Load must leave the bytes alone: no repair, truncation or deletion after a failure.
        EXPECT_EQ(ReadBytes(File("d@x.y")), text);
    }

    // A folder in the file's place.
    std::filesystem::remove(File("d@x.y"));
    // On Linux a directory can be opened for reading and fails only when read, so this reaches a
    // different point than an absent file.
    std::filesystem::create_directories(File("d@x.y"));
    EXPECT_THROW(ConfigSection::Load(L"d@x.y"), core::invalid_operation_exception);
}

TEST_F(SettingsFileTest, NamesThatWouldLeaveTheFolderAreRefused) {
    const std::vector<std::wstring> uids = {
        L"../escape", L"..",          L".",
        L"a/b@x.y",   L"a\\b@x.y",    L"/abs@x.y",
        L"a..b@x.y",  L"line\nbreak", std::wstring(L"nul\0x", 5),
        L"\x01@x.y",  L"del\x7F@x.y", std::wstring(300, L'a'),
    };
    const auto data = lumivale_test::TestHome() / "data";
    for (const auto& uid : uids) {
        SCOPED_TRACE(core::wide_to_utf8(uid));
        EXPECT_THROW(ConfigSection::GetConfigFilePath(uid), core::invalid_operation_exception);
        try {
            ConfigSection::Load(uid);
            ADD_FAILURE() << "loaded";
        } catch (const core::invalid_operation_exception& e) {
            // rfind with position 0 tests for a prefix; the rest of the message varies with the
            // uid.
            EXPECT_EQ(
                std::string(e.what()).rfind("Cannot get the path to the config file for: '", 0),
                0U);
        }
        try {
            Record(uid, L"secret")->Save();
            ADD_FAILURE() << "saved";
        } catch (const core::invalid_operation_exception& e) {
            // Save reports a refused name with its own general text, not with the path message
            // that Load passes on.
            EXPECT_STREQ(e.what(), "Filesystem error.");
        }
    }
    // Nothing was written anywhere.
    EXPECT_FALSE(std::filesystem::exists(folder_));
    // Where "../escape" would have landed: one level above the settings folder.
    EXPECT_FALSE(std::filesystem::exists(data / "escape.config"));
    EXPECT_FALSE(std::filesystem::exists(data / ".config"));
}

TEST_F(SettingsFileTest, EveryAcceptedUidCanBeSavedWhateverItsLength) {
    // The longest accepted uid leaves room for the temporary name of a save.
    EXPECT_NO_THROW(ConfigSection::GetConfigFilePath(std::wstring(240, L'a')));
    // The limit counts UTF-8 bytes, not characters: 120 letters of two bytes make 240. A temporary
    // name adds a leading dot, ".config", another dot and six characters, so 1 + 240 + 7 + 7 =
    // 255, the usual limit for a file name; 241 would exceed it.
    EXPECT_NO_THROW(ConfigSection::GetConfigFilePath(std::wstring(120, L'\u00e9')));
    EXPECT_THROW(ConfigSection::GetConfigFilePath(std::wstring(241, L'a')),
                 core::invalid_operation_exception);
    // Runs across the limit without naming it: whatever GetConfigFilePath accepts must also save
    // and load. The length includes the four characters of "@x.y".
    for (std::size_t length = 230; length <= 256; ++length) {
        const std::wstring uid = std::wstring(length - 4, L'u') + L"@x.y";
        SCOPED_TRACE(length);
        try {
            ConfigSection::GetConfigFilePath(uid);
        } catch (const core::invalid_operation_exception&) {
            continue;  // refused up front
        }
        EXPECT_NO_THROW(Record(uid, L"secret")->Save());
        const auto loaded = ConfigSection::Load(uid);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->User->GetUid(), uid);
    }
}

TEST_F(SettingsFileTest, TemporariesOfAKilledSaveAreRemovedByTheNextSave) {
    auto record = Record(L"kill@x.y", L"secret");
    record->Save();
    // The time is set after the content, because writing would move it back to now.
    const auto aged = [this](const std::string& name) {
        const auto path = folder_ / name;
        WriteBytes(path, ReadBytes(File("kill@x.y")));
        std::filesystem::last_write_time(
            path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
        return path;
    };
    // What a save killed before its rename leaves: the whole text, hash included.
    const auto stale = aged(".kill@x.y.config.Ab3dE9");
    // Not stale: a temporary a live writer holds, one just made, and names of other files.
    const auto held = aged(".kill@x.y.config.Zz9yX8");
    // flock locks belong to the open file description, so the lock held through this descriptor
    // also blocks a Save in the same process that opens the file anew.
    const int fd = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    // Unlocked and correctly named, so its recent time alone protects it.
    const auto young = folder_ / ".kill@x.y.config.Yy1111";
    WriteBytes(young, "partly written");
    // All an hour old and unlocked, so only the name spares them: another uid, a suffix of seven
    // characters, and a suffix with a hyphen.
    const std::vector<std::filesystem::path> others = {aged(".other@x.y.config.Ab3dE9"),
                                                       aged(".kill@x.y.config.Ab3dE9x"),
                                                       aged(".kill@x.y.config.Ab-dE9")};

    record->Save();
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(held));
    EXPECT_TRUE(std::filesystem::exists(young));
    for (const auto& other : others) {
        EXPECT_TRUE(std::filesystem::exists(other)) << other;
    }
    ::close(fd);
    EXPECT_NE(ConfigSection::Load(L"kill@x.y"), nullptr);
}

TEST_F(SettingsFileTest, EmptyUidWritesNothing) {
    // An empty uid or a null user makes Save return quietly, without an exception and without
    // creating the folder, unlike the refused names above.
    Record(L"", L"secret")->Save();
    ConfigSection(nullptr).Save();
    EXPECT_FALSE(std::filesystem::exists(folder_));
}

TEST_F(SettingsFileTest, FailedWriteIsReportedAndKeepsTheOldFile) {
    auto record = Record(L"keep@x.y", L"secret");
    record->Save();
    const std::string before = ReadBytes(File("keep@x.y"));

    // A text that an XML file cannot hold.
    record->MediaFolder = std::wstring(L"/bad\x01path");
    EXPECT_THROW(record->Save(), core::invalid_operation_exception);
    EXPECT_EQ(ReadBytes(File("keep@x.y")), before);

    // A folder where the file should go.
    std::filesystem::create_directories(File("dir@x.y"));
    EXPECT_THROW(Record(L"dir@x.y", L"secret")->Save(), core::invalid_operation_exception);
    EXPECT_TRUE(std::filesystem::is_directory(File("dir@x.y")));
    // No temporary file is left behind.
    std::size_t entries = 0;
    // The iterator also lists names that begin with a dot, so a forgotten temporary would be
    // counted.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder_)) {
        ++entries;
    }
    EXPECT_EQ(entries, 2U);
}

TEST(SettingsRecordTest, EqualityIgnoresOnlyTheTransitionEffect) {
    // Must come before the first record, whose default media folder is taken from the Application
    // singleton.
    lumivale_test::TestHome();
    // Each call creates its own User, so equal results prove that accounts are compared by value
    // and not by pointer.
    const auto make = [] {
        return ConfigSection(std::make_shared<Logic::User>(L"e@x.y", L"secret"));
    };
    // Each entry changes one field to something other than its default; a new entry that repeats
    // the default would fail. Resetting the user also covers a null account on one side.
    const std::vector<std::pair<const char*, void (*)(ConfigSection&)>> changes = {
        {"delay", [](ConfigSection& c) { c.Delay = 1; }},
        {"media folder", [](ConfigSection& c) { c.MediaFolder = L"/other"; }},
        {"playlist order", [](ConfigSection& c) { c.PlaylistOrder = 0; }},
        {"photo frequency", [](ConfigSection& c) { c.PhotoFrequency = 2; }},
        {"photo fit", [](ConfigSection& c) { c.PhotoFit = false; }},
        {"password",
         [](ConfigSection& c) { c.User = std::make_shared<Logic::User>(L"e@x.y", L"x"); }},
        {"uid",
         [](ConfigSection& c) { c.User = std::make_shared<Logic::User>(L"f@x.y", L"secret"); }},
        {"no user", [](ConfigSection& c) { c.User.reset(); }},
    };
    for (const auto& [label, change] : changes) {
        SCOPED_TRACE(label);
        ConfigSection changed = make();
        change(changed);
        // Both directions are compared, so the null user is met once on the left and once on the
        // right.
        EXPECT_FALSE(changed == make());
        EXPECT_FALSE(make() == changed);
    }
    ConfigSection effect = make();
    effect.TransitionEffect = 0;
    EXPECT_TRUE(effect == make());
    // An account known by its hash is the same account.
    ConfigSection hashed(Logic::User::FromHash(L"e@x.y", L"5ee5B1HluIufM5RQsiaJInF/CgC="));
    EXPECT_TRUE(hashed == make());
}

TEST(PasswordHashFormTest, OnlyTheDigestsBase64FormCountsAsAHash) {
    // A digest of 20 bytes has 160 bits; 27 Base64 characters carry 162, so the last two bits must
    // be zero. "Q" is 16, binary 010000, and passes; "R" is 17, binary 010001, and does not. The
    // form with "==" would decode to 19 bytes, and the one without "=" lacks its padding.
    const std::vector<std::pair<std::wstring, bool>> cases = {
        {L"5ee5B1HluIufM5RQsiaJInF/CgC=", true},
        {L"EJzuDJ7VJzCNviCX8VGO5k1DqfA=", true},
        {L"5en6G6MezRroT3XKqkdPOmY/BfR=", false},  // bits beyond the digest
        {L"5en6G6MezRroT3XKqkdPOmY/BfQ", false},
        {L"5en6G6MezRroT3XKqkdPOmY/Bf==", false},
        {L"5en6G6MezRroT3XKqkdPOmY BfQ=", false},
        {L"secret", false},
        {L"", false},
    };
    for (const auto& [text, hash] : cases) {
        EXPECT_EQ(Logic::IsPasswordHash(text), hash) << core::wide_to_utf8(text);
    }
}

}  // namespace
