#pragma once
// Private working folders under the temporary folder that a crash may leave behind: each is made
// by mkdtemp (mode 0700) as "<prefix>XXXXXX" and held, while its maker lives, by an exclusive
// flock on an open descriptor of the folder. The clean-up removes only this user's folders of the
// prefix that no live process holds: a folder another run is filling stays. Safe from any thread;
// the maker throws core::invalid_operation_exception when no folder can be made, the clean-up
// logs its failures and never throws.
#include <cstddef>
#include <filesystem>

namespace Logic {

// A held folder of the prefix that goes, with everything in it, with the object; one thread.
class HeldTempFolder {
public:
    explicit HeldTempFolder(const char* prefix);
    ~HeldTempFolder();
    HeldTempFolder(const HeldTempFolder&) = delete;
    HeldTempFolder& operator=(const HeldTempFolder&) = delete;

    const std::filesystem::path& Path() const { return Folder; }

private:
    int LockFd = -1;
    std::filesystem::path Folder;
};

// Removes the folders of the prefix that no live process holds; how many were removed.
std::size_t RemoveLeftoverTempFolders(const char* prefix);

}  // namespace Logic
