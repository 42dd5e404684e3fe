// The lumivale-service program: starts with demo data, prints where it listens, changes the
// certificate it presents on SIGUSR1 and SIGUSR2, ends on SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/tools/http_probe.h"
#include "tools/service/credentials.h"
#include "tools/service/demo.h"

namespace lumivale::test {
namespace {

// Runs the service binary as a real child process and judges it from outside: by the lines on its
// output pipe, its HTTPS replies, the files in its data directory and its exit status. The order
// matters. The address must be read before the first call, and after each certificate signal the
// matching output line is awaited before the next call.
TEST(ServiceProgram, ServesTheDemoAccountUntilTerminated) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("lumivale-program-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    const std::string data = dir.string();
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::execl(LUMIVALE_SERVICE_BINARY, LUMIVALE_SERVICE_BINARY, "--data", data.c_str(),
                "--seed-demo", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    // Only the child still holds a write end, so fgets returns null once the child has ended. A
    // failed execl (exit 127) therefore ends the loop below instead of blocking it.
    FILE* lines = ::fdopen(out[0], "r");
    char buffer[512];
    std::string service_url;
    while (service_url.empty() && std::fgets(buffer, sizeof buffer, lines) != nullptr) {
        const std::string line = buffer;
        if (line.rfind("Service: ", 0) == 0) {
            service_url = line.substr(9, line.find_last_not_of("\r\n") - 8);
        }
    }
    ASSERT_FALSE(service_url.empty());
    const std::string ca = data + "/ca.pem";
    const std::string authorization =
        "Basic " +
        service::make_token(service::kDemoUser, service::password_hash(service::kDemoPassword));
    const ProbeReply profile = call(service_url, ca, "/getaccountprofile", authorization);
    EXPECT_EQ(profile.status, 200);
    EXPECT_NE(profile.body.find("totalMedia=\"6\""), std::string::npos) << profile.body;

    // SIGUSR1 makes it present a certificate nobody trusts, SIGUSR2 its own again; each change is
    // said on its output once it is made.
    const auto next_change = [&] {
        while (std::fgets(buffer, sizeof buffer, lines) != nullptr) {
            if (std::string(buffer).rfind("Certificate: ", 0) == 0) {
                return std::string(buffer);
            }
        }
        // At the end of the output the empty string makes the comparison fail instead of waiting
        // for a line that cannot come.
        return std::string();
    };
    ::kill(child, SIGUSR1);
    EXPECT_EQ(next_change(), "Certificate: of an unrelated CA\n");
    EXPECT_EQ(call(service_url, ca, "/getaccountprofile", authorization).code,
              CURLE_PEER_FAILED_VERIFICATION);
    ::kill(child, SIGUSR2);
    EXPECT_EQ(next_change(), "Certificate: as chosen at the start\n");
    EXPECT_EQ(call(service_url, ca, "/getaccountprofile", authorization).status, 200);

    // Every private key the service keeps (TLS and update signing) is its owner's alone.
    std::size_t keys = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(entry.path());
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        if (text.find("PRIVATE KEY") != std::string::npos) {
            ++keys;
            // The whole mode is compared, so one extra bit for group or others fails it.
            // symlink_status looks at the entry itself, not at a link's target.
            EXPECT_EQ(entry.symlink_status().permissions(),
                      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
                << entry.path();
        }
    }
    EXPECT_GE(keys, 2U);

    ::kill(child, SIGTERM);
    int status = 0;
    // The pipe stays open until the child has ended, since a write to a pipe without a reader
    // would raise SIGPIPE in it.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    std::fclose(lines);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace lumivale::test
