#pragma once
// Files and folders that belong to the current user alone: folders are made with mode 0700 and
// files are replaced as a whole (written to a locked temporary file ".<name>.XXXXXX" in the same
// folder, flushed to disk, then renamed over the old one), so that a reader sees either the old or
// the new content and a failed write leaves the old file in place; temporaries that a killed
// writer left behind are removed by the next replacement. Also the file lock that programs share.
// Stateless; safe from any thread. Failures throw core::invalid_operation_exception naming the
// path and the system's reason.
#include <sys/types.h>
#include <filesystem>
#include <string>

namespace Logic {

// $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config; throws when neither is set.
std::filesystem::path GetConfigHome();

// Creates the folder (and, with parents, its missing parents) with mode 0700; an existing folder
// is left as it is. Returns true when the folder was created here.
bool CreatePrivateFolder(const std::filesystem::path& folder, bool parents);

// Makes the folder and its missing parents with mode 0700 (CreatePrivateFolder) and shuts other
// users out of it when it was there already (a folder of another owner keeps its mode): the
// account's store folders.
void MakePrivateFolder(const std::filesystem::path& folder);

// Logs a warning naming the file when its old mode let other users write it and the new one
// does not.
void WarnIfOthersCouldWrite(const std::filesystem::path& file, mode_t old_mode, mode_t new_mode);

// Gives the open file the mode, with the warning above when that shuts other users out.
void RestrictFileMode(int fd, const std::filesystem::path& file, mode_t mode);

// Replaces the file's content with the bytes; the new file gets the given mode (with the warning
// above when the old file could be written by other users). Temporaries of
// the file that no live writer holds and that are older than a few seconds are removed first.
void ReplaceFile(const std::filesystem::path& file, const std::string& bytes, mode_t mode = 0600);

// The longest file name (in UTF-8 bytes) that ReplaceFile can write: its temporary's name is
// ".<name>.XXXXXX", and a name holds at most 255 bytes.
inline constexpr std::size_t LongestReplacedName = 255 - 8;

// A path element that keeps a file inside its folder: not empty, not "." or "..", no "..", no
// "/" or "\", no control characters, no text that UTF-8 cannot carry, and at most
// LongestReplacedName UTF-8 bytes together with the suffix.
bool IsSafePathElement(const std::wstring& name, const std::wstring& suffix = std::wstring());

// An flock (LOCK_SH or LOCK_EX) on a lock file made with mode 0600, waited for and held for the
// object's life; the system releases it when the process ends in any way.
class FileLock {
public:
    FileLock(const std::filesystem::path& path, int operation);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_;
};

}  // namespace Logic
