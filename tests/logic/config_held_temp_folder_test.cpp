// Held temporary folders: while its holder lives, a folder is locked against every other open of
// it and the clean-up of leftovers leaves it; once the holder ends, the folder is gone, its lock
// is let go and none of the holder's descriptors stays open. A folder nobody holds is a leftover.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "config_test_home.h"
#include "logic/store/held_temp_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr char Prefix[] = "lumivale-held-test-";

// The descriptors this process has open.
std::size_t OpenDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

// TMPDIR points at a private folder for the life of the object.
class PrivateTemp {
public:
    PrivateTemp() : folder_(lumivale_test::TestHome() / "held-tmp") {
        fs::create_directories(folder_);
        if (const char* old = std::getenv("TMPDIR")) {
            old_ = old;
        }
        ::setenv("TMPDIR", folder_.c_str(), 1);
    }
    ~PrivateTemp() {
        if (old_.empty()) {
            ::unsetenv("TMPDIR");
        } else {
            ::setenv("TMPDIR", old_.c_str(), 1);
        }
        fs::remove_all(folder_);
    }
    PrivateTemp(const PrivateTemp&) = delete;
    PrivateTemp& operator=(const PrivateTemp&) = delete;
    const fs::path& Folder() const { return folder_; }

private:
    fs::path folder_;
    std::string old_;
};

TEST(HeldTempFolder, HeldWhileItsHolderLivesAndLetGoAfter) {
    const PrivateTemp temp;
    const std::size_t descriptors = OpenDescriptors();
    fs::path folder;
    int other = -1;
    {
        const Logic::HeldTempFolder held(Prefix);
        folder = held.Path();
        EXPECT_EQ(folder.parent_path(), temp.Folder());
        EXPECT_EQ(lumivale_test::Mode(folder), 0700U);
        // Another open of the folder cannot take its lock, and the clean-up leaves it.
        other = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(other, 0);
        EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), -1);
        EXPECT_EQ(errno, EWOULDBLOCK);
        EXPECT_EQ(Logic::RemoveLeftoverTempFolders(Prefix), 0U);
        EXPECT_TRUE(fs::is_directory(folder));
    }
    EXPECT_FALSE(fs::exists(folder));
    // The holder let its lock go: the folder, still open here, can be locked.
    EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0) << std::strerror(errno);
    ::close(other);
    EXPECT_EQ(OpenDescriptors(), descriptors);

    // A folder of the prefix that nobody holds is removed; another prefix's stays.
    fs::create_directory(temp.Folder() / (std::string(Prefix) + "Left01"));
    fs::create_directory(temp.Folder() / "lumivale-other-Keep01");
    EXPECT_EQ(Logic::RemoveLeftoverTempFolders(Prefix), 1U);
    EXPECT_FALSE(fs::exists(temp.Folder() / (std::string(Prefix) + "Left01")));
    EXPECT_TRUE(fs::exists(temp.Folder() / "lumivale-other-Keep01"));
}

}  // namespace
