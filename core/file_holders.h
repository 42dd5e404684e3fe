#pragma once
// Which other processes have a file open, as far as this user may look (the descriptor lists
// under /proc of its own processes): what the user is told when another program holds a shared
// file. Safe from any thread; never throws except for memory exhaustion; a process that cannot be
// read is left out.
#include <filesystem>
#include <string>
#include <vector>

namespace core {

struct file_holder {
    int pid = 0;
    std::string name;  // the process's command name ("sqlite3")
};

// The processes other than this one with a descriptor open on one of the files, in process order.
std::vector<file_holder> find_file_holders(const std::vector<std::filesystem::path>& files);

}  // namespace core
