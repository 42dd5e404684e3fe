#pragma once
// Writes a whole file so that its path names either the old content or the complete new one:
// the bytes go to a new private file in the same folder, which is then renamed over the target.
// Any thread; returns 0 or the system's error number, and leaves no temporary file behind.
#include <cstddef>
#include <filesystem>

namespace Engine::Graphics::Imaging {

int WriteFileAtomically(const std::filesystem::path& target, const void* data, std::size_t size);

}  // namespace Engine::Graphics::Imaging
