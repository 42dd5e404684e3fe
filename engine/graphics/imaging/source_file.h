#pragma once
// A whole file mapped read-only into memory for the length of one decode. Owns the mapping and
// closes it when destroyed; belongs to the thread that made it. Failures are not thrown: error()
// holds the system's error number (0 when the file is mapped; an empty file maps to no bytes).
#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace Engine::Graphics::Imaging {

class MappedFile {
public:
    explicit MappedFile(const std::filesystem::path& path);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    int error() const { return error_; }

private:
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    int error_ = 0;
};

}  // namespace Engine::Graphics::Imaging
