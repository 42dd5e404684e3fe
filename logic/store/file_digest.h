#pragma once
// The SHA-256 digest of a file's bytes, as 64 lower-case hexadecimal digits: what tells one copy
// of a photo from another without keeping the copy (an upload's trace keeps the digest of the
// copy it sends). The file is read in pieces of 64 KiB, so memory stays small for any file. Any
// thread; a file that cannot be read gives an empty text (never throws).
#include <filesystem>
#include <string>

namespace Logic {

std::wstring FileDigest(const std::filesystem::path& file);

}  // namespace Logic
