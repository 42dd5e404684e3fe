#pragma once
// The cached-reply rule of the listings: after a reply has been parsed, its UTF-8 bytes are
// written to a file inside the caller's cache folder (created with its parents when missing). The
// save never fails its caller: folder errors and other failures are logged at severity 2 with
// the caller's text exactly (the system's reason follows at severity 4) and ignored, and a file
// that cannot be opened is skipped. Runs on the caller's thread, no locks.
#include <cstddef>
#include <filesystem>
#include <string>

namespace Interop {

// A file name made safe from outside text: separators, drive colons, wildcard and control
// characters become "_", and no ".." remains, so the name cannot leave its folder.
std::wstring SafeFileName(const std::wstring& name);

// The bytes of a kept reply inside the folder: false, and `bytes` empty, when the file is missing,
// unreadable or longer than `most` bytes (a reply can never be longer).
bool ReadCachedReply(const std::wstring& folder, const std::wstring& file_name, std::size_t most,
                     std::string& bytes);

void SaveCachedReply(const std::wstring& folder, const std::wstring& file_name,
                     const std::string& reply, const std::wstring& path_failure,
                     const std::wstring& save_failure);

// Removes the new files of kept replies (".<name>.<id>.part") that no writer holds any more,
// left in the folder by a program that was killed while it wrote one; a file that another
// program is writing now is held by it and stays. Logs what it removes; never fails its caller.
void RemoveAbandonedParts(const std::wstring& folder) noexcept;

// Removes the file when it is a regular file (a symbolic link is never followed) that no program
// holds: its writer holds it (flock) from its creation until it has its final name, and this
// holds it while it goes. True when it was removed; nothing is logged and nothing thrown.
bool RemoveUnheldFile(const std::filesystem::path& file) noexcept;

// A reply kept in the cache folder as it arrives: its bytes go to a new file beside the kept one
// (the folder made when missing), which takes the kept one's place only when the whole reply was
// read (Commit); one not committed removes its new file and leaves the kept one as it was. The
// new file is held (flock) while it is written, so that RemoveAbandonedParts leaves it. It never
// fails its caller: a failure is logged as SaveCachedReply logs it, and the reply is then not
// kept. One reply, on one thread.
class KeptReplyFile {
public:
    KeptReplyFile(std::wstring folder, std::wstring file_name, std::wstring path_failure,
                  std::wstring save_failure);
    ~KeptReplyFile();
    KeptReplyFile(const KeptReplyFile&) = delete;
    KeptReplyFile& operator=(const KeptReplyFile&) = delete;

    void Write(const char* data, std::size_t size) noexcept;
    // Puts the new file in the kept one's place; nothing when no byte came.
    void Commit() noexcept;

private:
    bool Open() noexcept;
    void Drop() noexcept;

    std::wstring folder_;
    std::wstring file_name_;
    std::wstring path_failure_;
    std::wstring save_failure_;
    std::filesystem::path part_;
    int fd_ = -1;
    bool failed_ = false;
};

}  // namespace Interop
