/*
 * Writes the bytes to a uniquely named file beside the target, closes it, and renames it over the
 * target only if every step before succeeded; the first error is the one returned.
 */
#include "engine/graphics/imaging/atomic_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace Engine::Graphics::Imaging {

namespace {

// A write may take only part of the data, so the loop goes on from where it stopped, and a call
// interrupted by a signal is repeated.
int WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

}  // namespace

int WriteFileAtomically(const std::filesystem::path& target, const void* data, std::size_t size) {
    std::string temporary = target.native() + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    int error = WriteAll(fd, static_cast<const char*>(data), size);
    // Closing can report a late write error, which must stop the rename; it does not replace an
    // earlier error.
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && std::rename(temporary.c_str(), target.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(temporary.c_str());
    }
    return error;
}

}  // namespace Engine::Graphics::Imaging
