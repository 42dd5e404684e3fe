#pragma once
// A source image file opened for reading for the length of one decode. Owns the descriptor and
// closes it when destroyed; belongs to the thread that made it. Failures are not thrown: error()
// holds the system's error number (0 when a regular file is open; EISDIR for anything else).
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace Engine::Graphics::Imaging {

class SourceFile {
public:
    explicit SourceFile(const std::filesystem::path& path);
    ~SourceFile();
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    int fd() const { return fd_; }
    int error() const { return error_; }

    // Up to size bytes from offset (fewer at the end of the file); -1 when the read fails.
    ssize_t ReadAt(std::uint64_t offset, void* out, std::size_t size) const;

private:
    int fd_ = -1;
    int error_ = 0;
};

}  // namespace Engine::Graphics::Imaging
