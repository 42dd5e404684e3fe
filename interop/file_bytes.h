#pragma once
// A whole regular file read at once, for the files the protocol sends or keeps (a photo to upload,
// a kept reply). The file is opened without waiting, so that a pipe or a device in its place is
// refused instead of holding the reader; its size is taken once and the file read to it. Any
// thread; only memory exhaustion throws (std::bad_alloc).
#include <cstdint>
#include <filesystem>

namespace Interop {

enum class FileBytes {
    Read,
    NotOpened,   // missing, not to be opened, or a folder
    NotSized,    // not a regular file, or more than `most` bytes
    Unreadable,  // a read failed
    Changed,     // shorter than its size said when read
};

// Reads the whole file into `bytes` (std::string or std::vector<char>), replacing what they held.
template <class Bytes>
FileBytes ReadFileBytes(const std::filesystem::path& file, std::uint64_t most, Bytes& bytes);

}  // namespace Interop
