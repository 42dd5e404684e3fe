// Whether the program can keep its files: each of its three folders (data, pictures, settings) is
// judged where it is or would be made, without making anything; the first that cannot be written
// is named with the system's reason, and the user's text says where and what to do.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "config_test_home.h"
#include "core/text.h"
#include "logic/store/writable_folders.h"

namespace {

namespace fs = std::filesystem;

// Sets a variable for the life of the object, then restores it.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const fs::path& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() { ::setenv(name_, old_.c_str(), 1); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::string old_;
};

TEST(WritableFoldersTest, TheFirstFolderThatCannotBeWrittenIsNamed) {
    const fs::path home = lumivale_test::TestHome();
    // Nothing is made by asking, and folders that do not exist yet can be made.
    EXPECT_FALSE(Logic::FindUnwritableFolder());
    EXPECT_FALSE(fs::exists(home / "data" / "Lumivale"));

    // A file where a folder of the path would go: that file is named.
    const fs::path file = home / "a-file";
    lumivale_test::WriteBytes(file, "x");
    for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
        ScopedVariable blocked(variable, file / "deeper");
        const auto found = Logic::FindUnwritableFolder();
        ASSERT_TRUE(found) << variable;
        EXPECT_EQ(found->Path, core::from_path(file)) << variable;
        EXPECT_EQ(found->Reason, L"Not a directory") << variable;
        EXPECT_EQ(Logic::UnwritableFolderText(*found),
                  L"Cannot save files (Not a directory) in:\n" + core::from_path(file) +
                      L"\nMake it writable, then try again.");
    }

    // A folder without write permission (root may write anywhere, so only for other users): the
    // nearest existing folder above the missing ones is named.
    if (::geteuid() != 0) {
        const fs::path locked = home / "locked";
        fs::create_directories(locked);
        fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
        {
            ScopedVariable blocked("XDG_DATA_HOME", locked / "share");
            const auto found = Logic::FindUnwritableFolder();
            ASSERT_TRUE(found);
            EXPECT_EQ(found->Path, core::from_path(locked));
            EXPECT_EQ(found->Reason, L"Permission denied");
        }
        fs::permissions(locked, fs::perms::owner_all);
    }
    EXPECT_FALSE(Logic::FindUnwritableFolder());
}

}  // namespace
