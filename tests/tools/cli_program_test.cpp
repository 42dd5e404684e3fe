// The lumivale-cli program against the local service: it runs as a child process with the
// service's environment, its output and exit code are what the user sees.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/service_fixture.h"

extern char** environ;

namespace lumivale::test {
namespace {

struct CliRun {
    int exit_code = -1;
    std::string out;
    std::string err;
};

std::string read_all(const std::filesystem::path& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    std::string bytes(error ? 0 : size, '\0');
    std::ifstream(path, std::ios::binary)
        .read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

class CliProgram : public ServiceTest {
protected:
    // Runs lumivale-cli with the arguments; LUMIVALE_PASSWORD is the given text. The child has no
    // controlling terminal, so a missing password can never wait for typing.
    CliRun cli(const std::vector<std::string>& args, const std::string& password) {
        std::vector<std::string> env_text;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            if (std::strncmp(*entry, "LUMIVALE_PASSWORD=", 18) != 0) {
                env_text.emplace_back(*entry);
            }
        }
        env_text.push_back("LUMIVALE_PASSWORD=" + password);
        std::vector<char*> envp;
        for (auto& text : env_text) {
            envp.push_back(text.data());
        }
        envp.push_back(nullptr);

        std::vector<std::string> argv_text{LUMIVALE_CLI_BINARY};
        argv_text.insert(argv_text.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& text : argv_text) {
            argv.push_back(text.data());
        }
        argv.push_back(nullptr);

        const auto out_path = service.temp_dir() / "cli-out.txt";
        const auto err_path = service.temp_dir() / "cli-err.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
        pid_t child = 0;
        const int spawned =
            posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        CliRun run;
        EXPECT_EQ(spawned, 0) << std::strerror(spawned);
        if (spawned != 0) {
            return run;
        }
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        run.out = read_all(out_path);
        run.err = read_all(err_path);
        return run;
    }

    std::filesystem::path write_jpeg(const std::string& name, const std::string& bytes) {
        const auto path = service.temp_dir() / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
};

TEST_F(CliProgram, AliveNeedsNoAccount) {
    const CliRun run = cli({"alive"}, "");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, "The service is alive.\n");
}

// A new account registers, uploads a photo with a title, and sees it in its listing; the
// service holds the scaled copy and the thumbnail.
TEST_F(CliProgram, RegisteredAccountUploadsAndListsAPhoto) {
    const CliRun registered = cli({"register", "new@example.org"}, "pa55");
    ASSERT_EQ(registered.exit_code, 0) << registered.err;
    ASSERT_TRUE(service.store().account("new@example.org").has_value());

    const std::string bytes = Service::jpeg(2000, 1000, 7);
    const auto file = write_jpeg("beach.jpg", bytes);
    const CliRun uploaded =
        cli({"--user", "new@example.org", "upload", file.string(), "Beach"}, "pa55");
#ifndef LUMIVALE_CLI_IMAGING
    // Built without the graphical layers: no copies can be made, so nothing is sent.
    EXPECT_EQ(uploaded.exit_code, 1);
    EXPECT_NE(uploaded.err.find("No image processor is available."), std::string::npos);
    EXPECT_TRUE(service.store().media_of("new@example.org").empty());
    return;
#endif
    ASSERT_EQ(uploaded.exit_code, 0) << uploaded.err;
    const auto stored = service.store().media_of("new@example.org");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_TRUE(stored[0].committed);
    EXPECT_EQ(stored[0].description, "Beach");
    EXPECT_EQ(Service::jpeg_size(stored[0].files.at("original")),
              (lumivale::service::JpegSize{1600, 800}));
    EXPECT_EQ(Service::jpeg_size(stored[0].files.at("thumb")),
              (lumivale::service::JpegSize{100, 50}));
    EXPECT_EQ(uploaded.out, "Uploaded beach.jpg as " + stored[0].guid + "\n");

    const CliRun listed = cli({"--user", "new@example.org", "photos"}, "pa55");
    ASSERT_EQ(listed.exit_code, 0) << listed.err;
    EXPECT_EQ(listed.out,
              "1 photo of new@example.org\n  " + stored[0].guid + "  beach.jpg  \"Beach\"\n");
}

// A title is cleaned and limited as the client's are; a title that still does not go through
// fails the upload, names that step and takes the photo back, so a second try makes no duplicate.
TEST_F(CliProgram, UploadTitlesAreCleanedAndARefusedTitleLeavesNoPhoto) {
    service.add_account("ann@example.org", "pa55");
    const auto file = write_jpeg("sea.JPEG", Service::jpeg(400, 300, 3));
    // U+FFFE, U+2028 and U+FFFF, then more than the 70 characters a title holds.
    const std::string pasted =
        "Sea\xEF\xBF\xBE"
        "side\xE2\x80\xA8"
        "at\xEF\xBF\xBF" +
        std::string(80, 'x');
    const CliRun uploaded =
        cli({"--user", "ann@example.org", "upload", file.string(), pasted}, "pa55");
#ifndef LUMIVALE_CLI_IMAGING
    EXPECT_EQ(uploaded.exit_code, 1);
    return;
#endif
    ASSERT_EQ(uploaded.exit_code, 0) << uploaded.err;
    auto stored = service.store().media_of("ann@example.org");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].description, "Sea side at " + std::string(58, 'x'));

    service.fail_with_status(500, "/xml/1.0/updatedescription");
    const CliRun refused =
        cli({"--user", "ann@example.org", "upload", file.string(), "Dunes"}, "pa55");
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find("Setting the title failed"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("The uploaded photo was deleted again."), std::string::npos)
        << refused.err;
    stored = service.store().media_of("ann@example.org");
    ASSERT_EQ(stored.size(), 1u) << "only the first photo is left";
    EXPECT_EQ(stored[0].description, "Sea side at " + std::string(58, 'x'));
}

// A refused password ends with 1 and the transport's text; the password shows up nowhere.
TEST_F(CliProgram, WrongPasswordFailsWithTheErrorText) {
    service.add_account("alice@example.org", "secret");
    const CliRun run = cli({"--user", "alice@example.org", "profile"}, "not-her-password");
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("StatusCode: 403"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("not-her-password"), std::string::npos) << run.err;
}

TEST_F(CliProgram, APasswordArgumentIsRefusedUnread) {
    const CliRun run = cli({"--user", "alice@example.org", "--password=hunter2", "profile"}, "");
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.err.find("hunter2"), std::string::npos) << run.err;
    EXPECT_TRUE(service.requests().empty());
}

}  // namespace
}  // namespace lumivale::test
