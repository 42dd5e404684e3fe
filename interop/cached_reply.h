#pragma once
// The cached-reply rule of the listings: after a reply has been parsed, its UTF-8 bytes are
// written to a file inside the caller's cache folder (created with its parents when missing). The
// save never fails its caller: folder errors and other failures are logged at severity 2 with
// the caller's text exactly (the system's reason follows at severity 4) and ignored, and a file
// that cannot be opened is skipped. Runs on the caller's thread, no locks.
#include <cstddef>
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

}  // namespace Interop
