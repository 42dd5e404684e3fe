// The start-up program Lumivale. While a client runs (another process holds the client's instance
// lock), a start only asks it to show itself: with "-debug" it logs the version as the client
// does, writes "show" to the running client's socket and, once the client answers, ends with -1.
// A client that does not answer yet is waited for while its process runs (ShowRunningInstance):
// one that answers is shown, one that ends meanwhile gives way to a new client; one that is
// stopped, or silent past the bound, is said to be not responding, on standard error and in a
// window, which the client program shows alone (its -notresponding option), as this program
// loads no graphical library; the client program likewise says in a window why no lock could be
// had. Any other start becomes the client program (execv:
// the same process, arguments and environment, plus the start-up program's own path in
// core::program_path_variable), which takes the lock itself and so still settles a race between
// two starts. It loads no graphical or network library, so a second start costs little more than
// starting a bare program. Errors go to standard error.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/process.h"
#include "host/instance/client_log.h"
#include "host/instance/instance_guard.h"
#include "host/instance/instance_message.h"
#include "host/instance/running_instance.h"

namespace {

// Executes the client program found beside this program or in the client's installed folder;
// returns only when neither can be executed.
int StartClient(char** argv) {
    core::module_handle self;
    core::get_module_handle(self);
    if (self.path.empty()) {
        std::fprintf(stderr, "Lumivale: cannot find its own program file: %s\n",
                     std::strerror(errno));
        return 127;
    }
    const std::filesystem::path folder = std::filesystem::path(self.path).parent_path();
    std::string tried;
    for (const std::filesystem::path& place : {folder, folder / LUMIVALE_CLIENT_FOLDER}) {
        const std::string program = (place / LUMIVALE_CLIENT_PROGRAM).lexically_normal().string();
        if (::access(program.c_str(), X_OK) != 0) {
            tried += (tried.empty() ? "" : ", ") + program;
            continue;
        }
        ::setenv(core::program_path_variable, self.path.c_str(), 1);
        ::execv(program.c_str(), argv);
        std::fprintf(stderr, "Lumivale: cannot start the client program %s: %s\n", program.c_str(),
                     std::strerror(errno));
        return 127;
    }
    std::fprintf(stderr, "Lumivale: the client program is missing (looked for %s)\n",
                 tried.c_str());
    return 127;
}

// The client program with the same arguments and its option that only says that the running
// client does not answer.
int SayNotResponding(int argc, char** argv) {
    std::vector<char*> arguments(argv, argv + argc);
    std::string option = std::string("-") + Client::NotRespondingOption;
    arguments.push_back(option.data());
    arguments.push_back(nullptr);
    return StartClient(arguments.data());
}

}  // namespace

int main(int argc, char** argv) {
    // The client's instance name, the same lock and socket as the client's own title names.
    const std::string name = Client::ClientInstanceName;
    // A command line that cannot be read neither shows a running client nor starts one.
    if (!Client::ReadableCommandLine(core::command_line(argc, argv))) {
        return 2;
    }
    Client::InstanceGuard probe = Client::InstanceGuard::Acquire(name);
    if (probe.IsBusy()) {
        // A second start: the client's own start-up lines, then "show" to the running client.
        Client::StartClientLog(argc, argv);
        Client::RunningInstance found = Client::RunningInstance::Shown;
        probe = Client::ShowRunningInstance(name, found);
        if (found == Client::RunningInstance::Shown) {
            return -1;
        }
        if (found == Client::RunningInstance::NotResponding) {
            Client::WriteNotResponding();
            return SayNotResponding(argc, argv);
        }
    }
    // The probe's lock is given back at once (and its file is closed on exec): the client takes
    // the lock itself, and acts as a second start when it loses it to a start in between.
    probe.Release();
    return StartClient(argv);
}
