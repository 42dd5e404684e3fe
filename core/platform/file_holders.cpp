// The /proc form of the file holder search: each process's "fd" links compared with the files.
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <system_error>

#include "core/file_holders.h"

namespace core {

namespace fs = std::filesystem;

// Looks through the numeric folders of /proc for processes, other than this one, that have one of
// the files open. A process appears once however many of its links match.
std::vector<file_holder> find_file_holders(const std::vector<fs::path>& files) {
    std::vector<fs::path> wanted;
    for (const auto& file : files) {
        std::error_code error;
        const fs::path canonical = fs::weakly_canonical(file, error);
        // The links hold resolved absolute paths, so a name given through a symlink or a relative
        // path would never match as it stands. If resolving fails, the given path is used.
        wanted.push_back(error ? file : canonical);
    }
    std::vector<file_holder> holders;
    const int self = static_cast<int>(::getpid());
    std::error_code error;
    for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.empty() ||
            !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            continue;
        }
        const int pid = std::stoi(name);
        if (pid == self) {
            continue;
        }
        bool holds = false;
        std::error_code listing;
        // A listing that fails, because the process ended or access is denied, counts as not
        // holding. Its own error variable keeps that failure from ending the outer scan.
        for (fs::directory_iterator fd(it->path() / "fd", listing), none;
             !listing && fd != none && !holds; fd.increment(listing)) {
            std::error_code link;
            const fs::path target = fs::read_symlink(fd->path(), link);
            holds = !link && std::find(wanted.begin(), wanted.end(), target) != wanted.end();
        }
        if (holds) {
            std::string command;
            std::getline(std::ifstream(it->path() / "comm"), command);
            holders.push_back({pid, command});
        }
    }
    std::sort(holders.begin(), holders.end(),
              [](const file_holder& a, const file_holder& b) { return a.pid < b.pid; });
    return holders;
}

}  // namespace core
