// Whether the program can keep its files: each of its three folders (data, pictures, settings) is
// judged where it is or would be made, without making anything; the first that cannot be written
// is named with the system's reason, and the user's text says where and what to do. The case of a
// folder without write permission runs as an unprivileged user, also when the tests run as root.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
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
    EXPECT_FALSE(Logic::FindUnwritableFolder());
}

// What one run of the locked-folder case saw, as "name=value" lines: "uid" (the effective user it
// ran as), then either "problem" (why it could not run) or "locked" (the folder made without write
// permission), "found" and "reason" (what the check named while it was locked) and "after" (what
// it named once the folder was writable again).
using Seen = std::map<std::string, std::string>;

std::string SeenText(const Seen& seen) {
    std::string text;
    for (const auto& [name, value] : seen) {
        text += name + "=" + value + "\n";
    }
    return text;
}

Seen ParseSeen(const std::string& text) {
    Seen seen;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const auto equals = line.find('=');
        if (equals != std::string::npos) {
            seen[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return seen;
}

// In this process: the three folders inside the scratch folder, the data folder under one made
// without write permission. Needs a process that the permission binds.
Seen LockedFolderCase(const fs::path& scratch) {
    Seen seen{{"uid", std::to_string(::geteuid())}};
    const fs::path locked = scratch / "locked";
    std::error_code error;
    fs::create_directories(locked, error);
    if (!error) {
        fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec, error);
    }
    if (error) {
        seen["problem"] = "cannot make " + locked.string() + ": " + error.message();
        return seen;
    }
    if (::access(locked.c_str(), W_OK) == 0) {
        seen["problem"] =
            "uid " + seen["uid"] + " may write into a folder without write permission";
    } else {
        const ScopedVariable home("HOME", scratch);
        const ScopedVariable config("XDG_CONFIG_HOME", scratch / "config");
        const ScopedVariable data("XDG_DATA_HOME", locked / "share");
        seen["locked"] = locked.string();
        if (const auto found = Logic::FindUnwritableFolder()) {
            seen["found"] = core::wide_to_utf8(found->Path);
            seen["reason"] = core::wide_to_utf8(found->Reason);
        }
        fs::permissions(locked, fs::perms::owner_all);
        if (const auto found = Logic::FindUnwritableFolder()) {
            seen["after"] = core::wide_to_utf8(found->Path);
        }
    }
    fs::permissions(locked, fs::perms::owner_all, error);
    return seen;
}

// The case in a child process that gives up root for the user "nobody" (uid and gid 65534 where
// there is no such user) and all groups, over a scratch folder handed to that user.
Seen LockedFolderCaseUnprivileged(const fs::path& scratch) {
    const passwd* nobody = ::getpwnam("nobody");
    const uid_t uid = nobody != nullptr ? nobody->pw_uid : 65534;
    const gid_t gid = nobody != nullptr ? nobody->pw_gid : 65534;
    if (::chown(scratch.c_str(), uid, gid) != 0) {
        return {{"uid", "0"},
                {"problem", "cannot hand " + scratch.string() + " to uid " + std::to_string(uid) +
                                ": " + std::strerror(errno)}};
    }
    int pipe[2];
    if (::pipe(pipe) != 0) {
        return {{"uid", "0"}, {"problem", std::string("no pipe: ") + std::strerror(errno)}};
    }
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipe[0]);
        ::close(pipe[1]);
        return {{"uid", "0"}, {"problem", std::string("no child: ") + std::strerror(errno)}};
    }
    if (child == 0) {
        ::close(pipe[0]);
        Seen seen;
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
            seen = {{"uid", std::to_string(::geteuid())},
                    {"problem", "running as root and cannot become uid " + std::to_string(uid) +
                                    ": " + std::strerror(errno)}};
        } else {
            seen = LockedFolderCase(scratch);
        }
        const std::string text = SeenText(seen);
        const bool sent =
            ::write(pipe[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(pipe[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t got = 0; (got = ::read(pipe[0], buffer, sizeof buffer)) != 0;) {
        if (got > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
        } else if (errno != EINTR) {
            break;
        }
    }
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child ended with " << status;
    return ParseSeen(text);
}

// A folder without write permission: the nearest existing folder above the missing ones is named
// with the system's reason, and once it is writable nothing is. Root may write anywhere, so as
// root the case runs in a child that gives root up; it is skipped, saying why, only where no
// process here is bound by the permission.
TEST(WritableFoldersTest, AFolderWithoutWritePermissionIsNamed) {
    lumivale_test::TestHome();
    std::string pattern = (fs::temp_directory_path() / "lumivale-locked-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
    const fs::path scratch(pattern);
    Seen seen =
        ::geteuid() == 0 ? LockedFolderCaseUnprivileged(scratch) : LockedFolderCase(scratch);
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    std::printf("The locked-folder case ran as uid %s.\n", seen["uid"].c_str());
    RecordProperty("uid", seen["uid"]);
    if (seen.count("problem") != 0) {
        GTEST_SKIP() << "The locked-folder case cannot run unprivileged here: " << seen["problem"];
    }
    EXPECT_NE(seen["uid"], "0");
    EXPECT_EQ(seen["found"], seen["locked"]);
    EXPECT_EQ(seen["reason"], "Permission denied");
    EXPECT_EQ(seen["after"], "") << "writable again";
}

}  // namespace
