/*
 * Tests the file behind the registry store: its text format, its permissions and its behaviour
 * when several writers or a damaged file are involved. A write is a change to the file's whole
 * content, so it has to read what is there, apply the change and put the result back without
 * losing what others wrote in between. Tests therefore often write through one store and read
 * through another, or parse the file's bytes directly. Content that cannot be understood raises an
 * exception on reads and writes alike and stays on disk unchanged.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/exceptions.h"
#include "core/text.h"
#include "logic/store/registry_store.h"
#include "tests/logic/config_test_home.h"
#include "tests/support/log_capture.h"

namespace {

using Logic::RegistryStore;
using Logic::RegistryValue;
using Logic::RegistryValueType;
using lumivale_test::Mode;
using lumivale_test::ReadBytes;
using lumivale_test::WriteBytes;

// Mixed case on purpose: Parse files the key under its lower-case form, which is how the
// concurrency tests look it up.
const std::wstring kKey = L"Software\\Lumivale";

class RegistryStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = lumivale_test::TestHome() /
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(folder_);
        // Neither the test's folder nor the one inside it exists after SetUp, so the first write
        // has to create both.
        file_ = folder_ / "lumivale" / "registry";
    }

    std::filesystem::path folder_;
    std::filesystem::path file_;
};

struct ValueCase {
    const char* label;
    std::wstring name;
    RegistryValue value;
};

TEST_F(RegistryStoreTest, EveryKindOfValueReadsBackAsWritten) {
    // The values are picked to clash with the format: tabs and line ends separate its fields and
    // lines, and % starts an escape. The name containing %41 must come back with those three
    // characters and not as an A, so the percent sign needs escaping as well. The empty text and
    // the empty binary must stay distinct from a missing value.
    const std::vector<ValueCase> cases = {
        {"plain text", L"Path", RegistryValue::FromString(L"/home/a b/Lumivale")},
        {"empty text", L"RecentUser", RegistryValue::FromString(L"")},
        {"text with separators of the file", L"odd\tname=%41",
         RegistryValue::FromString(L"line1\nline2\r\t%25 \\ end")},
        {"text outside ASCII", L"Ünïcödé", RegistryValue::FromString(L"\u00e9\u4e2d\U0001F600")},
        {"expandable text", L"Expand",
         RegistryValue::FromString(L"%TEMP%\\x", RegistryValueType::ExpandString)},
        {"binary with zero bytes", L"WindowPlacement",
         RegistryValue::FromBytes({0, 1, 0x7F, 0x80, 0xFF, 0})},
        {"empty binary", L"Empty", RegistryValue::FromBytes({})},
        {"largest number", L"Fullscreen", RegistryValue::FromNumber(0xFFFFFFFFU)},
        {"zero", L"HideWhenMinimized", RegistryValue::FromNumber(0)},
    };
    RegistryStore store(file_);
    store.CreateKey(kKey);
    for (const auto& c : cases) {
        store.SetValue(kKey, c.name, c.value);
    }
    // A second store on the same file, so the answers come from what was written and not from the
    // writer's memory.
    const RegistryStore reader(file_);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto read = reader.QueryValue(kKey, c.name);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(*read, c.value);
    }
    // The file's text parses back to the same content.
    const std::string text = ReadBytes(file_);
    // Formatting the parsed content gives the same bytes, so order and escaping are fixed and a
    // rewrite without a change leaves the text as it was.
    EXPECT_EQ(RegistryStore::Format(RegistryStore::Parse(text)), text);
}

TEST_F(RegistryStoreTest, NamesIgnoreLetterCaseAndKeysMustExist) {
    RegistryStore store(file_);
    EXPECT_FALSE(store.KeyExists(kKey));
    EXPECT_FALSE(store.QueryValue(kKey, L"Path").has_value());
    // A value cannot bring its key into being: the call throws, and no file is created on the way.
    EXPECT_THROW(store.SetValue(kKey, L"Path", RegistryValue::FromString(L"x")),
                 core::invalid_operation_exception);
    EXPECT_FALSE(std::filesystem::exists(file_));

    store.CreateKey(kKey);
    store.SetValue(L"SOFTWARE\\lumivale", L"path", RegistryValue::FromString(L"first"));
    // Replaces the value stored as path a line earlier; a second entry differing just in letter
    // case would make the file invalid.
    store.SetValue(kKey, L"PATH", RegistryValue::FromString(L"second"));
    EXPECT_TRUE(store.KeyExists(L"software\\LUMIVALE"));
    EXPECT_EQ(store.QueryValue(kKey, L"Path")->Text, L"second");
    EXPECT_TRUE(store.DeleteValue(kKey, L"pAtH"));
    // The return value tells whether there was something to delete, so a repeated delete gives
    // false and does not throw.
    EXPECT_FALSE(store.DeleteValue(kKey, L"Path"));
    EXPECT_FALSE(store.QueryValue(kKey, L"Path").has_value());
}

TEST_F(RegistryStoreTest, FileAndFolderBelongToTheUserAlone) {
    RegistryStore store(file_);
    store.CreateKey(kKey);
    store.SetValue(kKey, L"RecentUser", RegistryValue::FromString(L"a@b.c"));
    EXPECT_EQ(Mode(file_), 0600U);
    EXPECT_EQ(Mode(file_.parent_path()), 0700U);
    // Nothing but the store and its lock is left in the folder.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(file_.parent_path())) {
        names.push_back(entry.path().filename().string());
    }
    // A directory is listed in no particular order, so the names are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"registry", "registry.lock"}));

    // A file that others could write is made private again at the next write, with a word.
    std::filesystem::permissions(file_, std::filesystem::perms(0666));
    // Capture starts before the write, because it is the write that notices the loose mode and
    // logs it.
    lumivale_test::LogCapture log;
    store.SetValue(kKey, L"RecentUser", RegistryValue::FromString(L"d@e.f"));
    EXPECT_EQ(Mode(file_), 0600U);
    EXPECT_TRUE(log.HasLine(2, L"The file '" + core::from_path(file_) +
                                   L"' could be changed by other users (mode 0666; it is now "
                                   L"0600)."))
        << core::wide_to_utf8(log.Text());
    store.SetValue(kKey, L"RecentUser", RegistryValue::FromString(L"g@h.i"));
    // Looks for the phrase again from just behind its first occurrence; finding none means that
    // the second write, which met a file already private, logged nothing more.
    EXPECT_EQ(log.Text().find(L"other users", log.Text().find(L"other users") + 1),
              std::wstring::npos)
        << "said once";
}

// Each read sees the file as it is now: an edit in place that keeps the size and the
// modification time is still seen.
TEST_F(RegistryStoreTest, AFileChangedInPlaceIsReadAgain) {
    RegistryStore store(file_);
    store.CreateKey(kKey);
    store.SetValue(kKey, L"Version", RegistryValue::FromString(L"1.0.0.1"));
    ASSERT_EQ(store.QueryValue(kKey, L"Version")->Text, L"1.0.0.1");
    struct stat before {};
    ASSERT_EQ(::stat(file_.c_str(), &before), 0);
    std::string text = ReadBytes(file_);
    // Both versions are 7 characters long, so the file keeps its size.
    text.replace(text.find("1.0.0.1"), 7, "1.0.0.2");
    {
        // Opening for input and output does not truncate or replace the file, so it stays the same
        // file with one byte changed.
        std::fstream out(file_, std::ios::in | std::ios::out | std::ios::binary);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    // Puts back the old access and modification times. With size and times as before, a store that
    // relied on them to spot changes would still answer 1.0.0.1.
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, file_.c_str(), times, 0), 0);
    EXPECT_EQ(store.QueryValue(kKey, L"Version")->Text, L"1.0.0.2");
    // A damaged file is reported at every read, never answered from what was read before.
    WriteBytes(file_, "damaged\n");
    // The store has read this value successfully before; answering from that memory would hide the
    // damage.
    EXPECT_THROW(store.QueryValue(kKey, L"Version"), core::invalid_operation_exception);
    EXPECT_THROW(store.KeyExists(kKey), core::invalid_operation_exception);
}

TEST_F(RegistryStoreTest, TextThatUtf8CannotCarryIsRefusedAndLosesNothing) {
    RegistryStore store(file_);
    store.CreateKey(kKey);
    store.SetValue(kKey, L"RecentUser", RegistryValue::FromString(L"a@b.c"));
    const std::string before = ReadBytes(file_);
    // 0xDC00 is half of a surrogate pair and 0x110000 is one past the last code point, 0x10FFFF;
    // UTF-8 has no valid form for either.
    const std::wstring surrogate(1, static_cast<wchar_t>(0xDC00));
    const std::wstring beyond = L"x" + std::wstring(1, static_cast<wchar_t>(0x110000));
    // Each bad text is tried as part of a key name, as a value name and as a value's text in both
    // text types, since any of these would end up in the file.
    for (const std::wstring& bad : {surrogate, beyond}) {
        EXPECT_THROW(store.CreateKey(L"Software\\" + bad), core::invalid_operation_exception);
        EXPECT_THROW(store.SetValue(kKey, bad, RegistryValue::FromString(L"v")),
                     core::invalid_operation_exception);
        for (const auto type : {RegistryValueType::String, RegistryValueType::ExpandString}) {
            EXPECT_THROW(store.SetValue(kKey, L"Name", RegistryValue::FromString(bad, type)),
                         core::invalid_operation_exception);
        }
    }
    // The refusal has to come before the file is touched: it keeps its exact bytes, and the
    // earlier value can still be read.
    EXPECT_EQ(ReadBytes(file_), before);
    EXPECT_EQ(store.QueryValue(kKey, L"RecentUser")->Text, L"a@b.c");
    // A key of such a name exists nowhere, so looking it up finds nothing.
    EXPECT_FALSE(store.KeyExists(surrogate));
    EXPECT_FALSE(store.QueryValue(kKey, surrogate).has_value());
}

TEST_F(RegistryStoreTest, DamagedFileIsReportedAndNeverOverwritten) {
    // Each text breaks one rule. 4294967296 is 2^32, one above the largest dword. %4 lacks its
    // second hex digit. The byte C3 needs a continuation byte, which 28 is not. A and a count as
    // the same key, because names ignore letter case. The garbage is given its length of 8 because
    // a zero byte would end the text early, and its literal is split so that the E is not read as
    // part of the hex escape.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"unknown header", "Registry 2\n"},
        {"cut-off last line", "LumivaleRegistry 1\nK\tSoftware\\Lumivale"},
        {"value before any key", "LumivaleRegistry 1\nV\tPath\tsz\tx\n"},
        {"unknown type", "LumivaleRegistry 1\nK\tA\nV\tPath\tqword\t1\n"},
        {"odd binary", "LumivaleRegistry 1\nK\tA\nV\tP\tbinary\tabc\n"},
        {"number out of range", "LumivaleRegistry 1\nK\tA\nV\tP\tdword\t4294967296\n"},
        {"negative number", "LumivaleRegistry 1\nK\tA\nV\tP\tdword\t-1\n"},
        {"bad escape", "LumivaleRegistry 1\nK\tA\nV\tP\tsz\t%4\n"},
        {"not UTF-8", "LumivaleRegistry 1\nK\tA\nV\tP\tsz\t\xC3\x28\n"},
        {"repeated key", "LumivaleRegistry 1\nK\tA\nK\ta\n"},
        {"repeated value", "LumivaleRegistry 1\nK\tA\nV\tP\tsz\tx\nV\tp\tsz\ty\n"},
        {"missing field", "LumivaleRegistry 1\nK\tA\nV\tP\tsz\n"},
        {"binary garbage", std::string("\x7F"
                                       "ELF\x01\x02\x00\x00",
                                       8)},
    };
    for (const auto& [label, text] : cases) {
        SCOPED_TRACE(label);
        WriteBytes(file_, text);
        RegistryStore store(file_);
        EXPECT_THROW(store.QueryValue(L"A", L"P"), core::invalid_operation_exception);
        EXPECT_THROW(store.CreateKey(L"B"), core::invalid_operation_exception);
        EXPECT_THROW(store.SetValue(L"A", L"P", RegistryValue::FromNumber(1)),
                     core::invalid_operation_exception);
        // Writing would replace the content with whatever could be parsed, so both writes must
        // fail before that, leaving the bytes for someone to recover.
        EXPECT_EQ(ReadBytes(file_), text);
    }
}

TEST_F(RegistryStoreTest, EmptyFileIsAnEmptyStore) {
    // A file of zero length has no header either, yet it counts as a new store and not as a
    // damaged one.
    WriteBytes(file_, "");
    RegistryStore store(file_);
    EXPECT_FALSE(store.KeyExists(kKey));
    store.CreateKey(kKey);
    EXPECT_TRUE(store.KeyExists(kKey));
}

// Runs the body in a child process and returns its exit status.
template <class Body>
int InChild(Body body) {
    // Output still in the buffers would be copied into the child by fork and could be printed
    // twice.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        int code = 0;
        // An exception must not leave this branch: the child would unwind into its copy of the
        // test runner and carry on with the remaining tests. It becomes exit status 2, apart from
        // the body's own 0 and 1. The child then leaves through _exit, which skips the exit
        // handlers and static destructors inherited from the parent.
        try {
            code = body();
        } catch (...) {
            code = 2;
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal has no exit status; -1 keeps it apart from every status a body can
    // return.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(RegistryStoreTest, OneProgramSeesTheOtherProgramsWrites) {
    RegistryStore store(file_);
    store.CreateKey(kKey);
    store.SetValue(kKey, L"Version", RegistryValue::FromString(L"1.0.0.1"));
    ASSERT_EQ(InChild([&] {
                  // The child opens a store of its own and must find the parent's value; its
                  // result travels back as the exit status.
                  RegistryStore other(file_);
                  other.SetValue(kKey, L"RecentUser", RegistryValue::FromString(L"child@x.y"));
                  return other.QueryValue(kKey, L"Version")->Text == L"1.0.0.1" ? 0 : 1;
              }),
              0);
    // The parent's store was opened before the child wrote, so it has to look at the file again to
    // find the new value. The older value must have survived the child's write.
    EXPECT_EQ(store.QueryValue(kKey, L"RecentUser")->Text, L"child@x.y");
    EXPECT_EQ(store.QueryValue(kKey, L"Version")->Text, L"1.0.0.1");
}

TEST_F(RegistryStoreTest, ConcurrentWritersFromSeveralProcessesLoseNoValue) {
    constexpr int kWriters = 4;
    constexpr int kValuesEach = 25;
    // The key is created up front, since SetValue throws on a missing one and the writers do not
    // create it.
    RegistryStore(file_).CreateKey(kKey);
    std::vector<pid_t> children;
    std::fflush(nullptr);
    for (int w = 0; w < kWriters; ++w) {
        const pid_t child = ::fork();
        if (child == 0) {
            int code = 0;
            try {
                // Opened after the fork, so each child has its own store and shares no open
                // descriptor of it with its siblings.
                RegistryStore store(file_);
                for (int i = 0; i < kValuesEach; ++i) {
                    // The names are unique across writers, such as w0_0 or w3_24, so no write
                    // replaces another and a lost update shows as a missing value.
                    store.SetValue(kKey, L"w" + std::to_wstring(w) + L"_" + std::to_wstring(i),
                                   RegistryValue::FromNumber(static_cast<std::uint32_t>(i)));
                }
            } catch (...) {
                code = 2;
            }
            ::_exit(code);
        }
        // Reached by the parent alone. The children are collected after the loop, so that they all
        // get to run at the same time.
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    const auto contents = RegistryStore::Parse(ReadBytes(file_));
    // 4 * 25 = 100 values must be there. Two writers that read the same old content and then each
    // wrote it back would leave fewer.
    EXPECT_EQ(contents.at(L"software\\lumivale").Values.size(),
              static_cast<std::size_t>(kWriters * kValuesEach));
}

TEST_F(RegistryStoreTest, ConcurrentWritersFromSeveralThreadsLoseNoValue) {
    constexpr int kWriters = 4;
    constexpr int kValuesEach = 20;
    RegistryStore(file_).CreateKey(kKey);
    std::vector<std::thread> threads;
    // Elements are int and not bool because vector<bool> packs its elements into shared bits, and
    // threads setting neighbouring ones would race.
    std::vector<int> failures(kWriters, 0);
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([&, w] {
            // An exception that escaped a thread's function would end the whole process, so it is
            // noted in the writer's own slot and checked after the join.
            try {
                // Each thread has its own store on the one file. A lock that belongs to the
                // process as a whole, as fcntl record locks do, would not keep these writers
                // apart.
                RegistryStore store(file_);
                for (int i = 0; i < kValuesEach; ++i) {
                    store.SetValue(kKey, L"t" + std::to_wstring(w) + L"_" + std::to_wstring(i),
                                   RegistryValue::FromString(std::to_wstring(i)));
                }
            } catch (...) {
                failures[static_cast<std::size_t>(w)] = 1;
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(failures, std::vector<int>(kWriters, 0));
    const auto contents = RegistryStore::Parse(ReadBytes(file_));
    EXPECT_EQ(contents.at(L"software\\lumivale").Values.size(),
              static_cast<std::size_t>(kWriters * kValuesEach));
}

TEST_F(RegistryStoreTest, DefaultPathFollowsTheConfigHome) {
    // Called first for its effect: the variable read below must already point into the test home.
    lumivale_test::TestHome();
    EXPECT_EQ(RegistryStore::GetDefaultPath(),
              std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "lumivale" / "registry");
}

}  // namespace
