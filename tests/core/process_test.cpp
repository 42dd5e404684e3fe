/*
 * Exercises the process helpers against the real system: special folders, holders of an open file,
 * the program's own path, the temporary folder, GUIDs, environment references and child processes.
 * Several of them take their answer from environment variables, which belong to the whole process,
 * so each test sets or clears the ones it relies on before it calls the helper. Tests that touch
 * the home folder use a fixture that points HOME at an empty one.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <set>

#include "core/exceptions.h"
#include "core/file_holders.h"
#include "core/process.h"
#include "core/text.h"

namespace {

// Points HOME and the XDG variables at a fresh folder for the length of a test.
class HomeFixture : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = std::filesystem::temp_directory_path() /
                ("lv-home-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Leftovers under the same name would break the tests that count on an empty home.
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
        ::setenv("HOME", root_.c_str(), 1);
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
    }
    void TearDown() override { std::filesystem::remove_all(root_); }
    std::filesystem::path root_;
};

TEST_F(HomeFixture, SpecialFoldersFollowXdg) {
    // With XDG_DATA_HOME unset the path falls back to .local/share under HOME, and asking for it
    // also creates the folder.
    EXPECT_EQ(core::get_local_app_data_path(), core::from_path(root_ / ".local/share"));
    EXPECT_TRUE(std::filesystem::is_directory(root_ / ".local/share"));

    // This name differs from the default Pictures, so a match shows that the user-dirs file was
    // read and its $HOME replaced.
    const auto pictures = root_ / "Bilder";
    std::filesystem::create_directories(root_ / ".config");
    {
        std::FILE* f = std::fopen((root_ / ".config/user-dirs.dirs").c_str(), "w");
        std::fputs("# written by xdg-user-dirs-update\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n", f);
        std::fclose(f);
    }
    // The folder doesn't exist yet; the create flag makes the call add it.
    EXPECT_EQ(core::get_special_folder_path(core::CSIDL_MYPICTURES | core::CSIDL_FLAG_CREATE),
              core::from_path(pictures));
    EXPECT_TRUE(std::filesystem::is_directory(pictures));

    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    // Once set, the variable takes precedence over the fallback in HOME.
    EXPECT_EQ(core::get_local_app_data_path(), core::from_path(root_ / "data"));
}

TEST_F(HomeFixture, PicturesDefaultToHomePictures) {
    // The fresh home has no user-dirs file, so the built-in name applies.
    EXPECT_EQ(core::get_special_folder_path(core::CSIDL_MYPICTURES),
              core::from_path(root_ / "Pictures"));
}

// The holders named are the other processes with the file open, never this one, which has it open
// too.
TEST_F(HomeFixture, TheHoldersOfAFileAreTheOtherProcessesThatHaveItOpen) {
    const auto file = root_ / "store.db";
    std::FILE* own = std::fopen(file.c_str(), "w");
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(core::find_file_holders({file}).empty());

    // Two pipes keep the processes in step: the child reports on ready that it has opened the
    // file, then waits on go, so it still holds the file while the holders are looked up.
    int ready[2];
    int go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // The child also inherits the parent's descriptor through fork. It has the file open twice
        // and must still be listed once.
        const int fd = ::open(file.c_str(), O_RDONLY);
        char byte = fd >= 0 ? 'h' : 'x';
        if (::write(ready[1], &byte, 1) == 1) {
            static_cast<void>(::read(go[0], &byte, 1));
        }
        ::_exit(0);
    }
    char byte = 0;
    // Blocks until the child has tried to open the file; an x instead of an h means that its open
    // failed.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    EXPECT_EQ(byte, 'h');
    // The result is only kept here and checked at the end. A failed ASSERT leaves the test at
    // once, which would skip releasing and reaping the child.
    const auto holders = core::find_file_holders({file});
    static_cast<void>(::write(go[1], "g", 1));
    int status = 0;
    ::waitpid(child, &status, 0);
    for (const int fd : {ready[0], ready[1], go[0], go[1]}) {
        ::close(fd);
    }
    std::fclose(own);
    ASSERT_EQ(holders.size(), 1U);
    EXPECT_EQ(holders[0].pid, static_cast<int>(child));
}

TEST(Process, TheProgramIsTheStartUpProgramThatNamesItself) {
    const std::wstring own = core::get_module_file_name_w(core::module_handle{});
    EXPECT_EQ(core::get_program_file_name_w(), own);
    // A valid name first; each one after it that is not a program gives the own file back.
    const struct {
        const char* value;
        std::wstring program;
    } cases[] = {
        {"/bin/sh", L"/bin/sh"}, {"bin/sh", own},      {"/no/such/Lumivale", own},
        {"/bin/sh", L"/bin/sh"}, {"/etc/passwd", own}, {"/bin/sh", L"/bin/sh"},
        {"/tmp", own},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ::setenv(core::program_path_variable, c.value, 1);
        core::adopt_program_path();
        EXPECT_EQ(core::get_program_file_name_w(), c.program);
        // Adopting the path removes the variable, so children started later don't inherit it.
        EXPECT_EQ(std::getenv(core::program_path_variable), nullptr);
    }
}

TEST(Process, TemporaryFolderEndsInSeparator) {
    ::setenv("TMPDIR", "/var/tmp", 1);
    // The separator is added when the variable lacks it, so callers can append a file name
    // directly.
    EXPECT_EQ(core::get_temp_directory(), L"/var/tmp/");
    ::unsetenv("TMPDIR");
    EXPECT_EQ(core::get_temp_directory(), L"/tmp/");
}

TEST(Process, GuidsAreVersionFourText) {
    EXPECT_EQ(core::guid_to_string(core::guid{}), L"00000000-0000-0000-0000-000000000000");
    // The third group starts with the version, 4, and the fourth with 8, 9, a or b, the variant
    // bits of a random GUID.
    const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::set<std::wstring> seen;
    for (int i = 0; i < 50; ++i) {
        const std::wstring text = core::guid_to_string(core::create_guid());
        EXPECT_TRUE(std::regex_match(core::wide_to_utf8(text), form)) << core::wide_to_utf8(text);
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 50U);
}

TEST(Process, ExpandsEnvironmentReferences) {
    ::setenv("LV_TEST_FOLDER", "/srv/photos", 1);
    ::unsetenv("LV_TEST_UNDEFINED");
    // An undefined name stays as written, and its closing percent sign may open the next
    // reference. In %LV_TEST_UNDEFINED%LV_TEST_FOLDER% the second sign therefore starts the
    // defined name, and only the first one is left in the result.
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"no variables", L"no variables"},
        {L"%LV_TEST_FOLDER%/a.jpg", L"/srv/photos/a.jpg"},
        {L"%LV_TEST_UNDEFINED%/a", L"%LV_TEST_UNDEFINED%/a"},
        {L"100% sure", L"100% sure"},
        {L"%LV_TEST_UNDEFINED%LV_TEST_FOLDER%", L"%LV_TEST_UNDEFINED/srv/photos"},
        {L"%%", L"%%"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(core::expand_environment_strings(in), out) << core::wide_to_utf8(in);
    }
}

TEST(Process, StartsChildProcesses) {
    // An empty program name gives 0 and doesn't throw, unlike the missing program at the end.
    EXPECT_EQ(core::create_child_process(L"", L"-x", L""), 0U);
    const auto marker =
        std::filesystem::temp_directory_path() / ("lv-child-" + std::to_string(::getpid()));
    // A marker left from before would let the test pass without any child having run.
    std::filesystem::remove(marker);
    const std::uint32_t code =
        core::create_child_process(L"/usr/bin/touch", core::from_path(marker), L"/");
    EXPECT_TRUE(code == 0 || code == 259) << code;
    // The call may return before touch has done its work, so the file is awaited for up to 6000
    // steps of 10 ms, about a minute.
    for (int i = 0; i < 6000 && !std::filesystem::exists(marker); ++i) {
        ::usleep(10000);
    }
    EXPECT_TRUE(std::filesystem::exists(marker));
    std::filesystem::remove(marker);
    EXPECT_THROW(core::create_child_process(L"/nonexistent/program", L"", L""),
                 core::core_exception);
}

}  // namespace
