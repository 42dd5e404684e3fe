/*
 * Opens the file, checks its kind and size on the open descriptor, then reads until the buffer of
 * that size is full, turning each way this can fail into its own FileBytes value for the caller to
 * word.
 */
#include "interop/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace Interop {

template <class Bytes>
FileBytes ReadFileBytes(const std::filesystem::path& file, std::uint64_t most, Bytes& bytes) {
    bytes.clear();
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return FileBytes::NotOpened;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        return FileBytes::NotOpened;
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
        static_cast<std::uint64_t>(info.st_size) > most) {
        return FileBytes::NotSized;
    }
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    // One read may return fewer bytes than asked, so the loop goes on until the size is reached. A
    // return of 0 means the file ended early (Changed); bytes added after fstat are not read.
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            bytes.clear();
            return got < 0 ? FileBytes::Unreadable : FileBytes::Changed;
        }
        done += static_cast<std::size_t>(got);
    }
    return FileBytes::Read;
}

template FileBytes ReadFileBytes(const std::filesystem::path&, std::uint64_t, std::string&);
template FileBytes ReadFileBytes(const std::filesystem::path&, std::uint64_t, std::vector<char>&);

}  // namespace Interop
