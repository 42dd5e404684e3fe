/*
 * Opens a path read-only, records why it cannot be used, and reads at explicit offsets, so that
 * reads neither use nor move the descriptor's file position.
 */
#include "engine/graphics/imaging/source_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace Engine::Graphics::Imaging {

SourceFile::SourceFile(const std::filesystem::path& path)
    : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd_ < 0) {
        error_ = errno;
        return;
    }
    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
        error_ = errno;
    } else if (!S_ISREG(info.st_mode)) {
        // The descriptor stays open until the destructor, so error(), not fd(), tells whether the
        // file is usable.
        error_ = EISDIR;
    }
}

SourceFile::~SourceFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

ssize_t SourceFile::ReadAt(std::uint64_t offset, void* out, std::size_t size) const {
    auto* bytes = static_cast<char*>(out);
    std::size_t done = 0;
    while (done < size) {
        // pread may deliver less than asked: with 60 of 100 bytes read, the next turn asks for 40
        // at offset + 60. An interrupted call is repeated.
        const ssize_t got =
            ::pread(fd_, bytes + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // A failure after some bytes also gives -1; the partial count is lost.
        if (got < 0) {
            return -1;
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

}  // namespace Engine::Graphics::Imaging
