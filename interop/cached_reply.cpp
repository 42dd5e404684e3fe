#include "interop/cached_reply.h"

#include <filesystem>
#include <fstream>

#include "core/log/logger.h"
#include "core/text.h"

namespace Interop {

namespace {

// The caller's warning text exactly as given; the system's reason follows at debug level.
void log_failure(const std::wstring& warning, const std::exception& e) {
    core::log::write(2, warning);
    core::log::write(4, core::utf8_to_wide(std::string(e.what())));
}

}  // namespace

std::wstring SafeFileName(const std::wstring& name) {
    std::wstring safe;
    safe.reserve(name.size());
    for (const wchar_t c : name) {
        const bool bad = c < 0x20 || c == 0x7F || c == L'/' || c == L'\\' || c == L':' ||
                         c == L'*' || c == L'?' || c == L'"' || c == L'<' || c == L'>' ||
                         c == L'|' || (c == L'.' && !safe.empty() && safe.back() == L'.');
        safe += bad ? L'_' : c;
    }
    if (safe.empty() || safe == L".") {
        safe = L"_";
    }
    return safe;
}

void SaveCachedReply(const std::wstring& folder, const std::wstring& file_name,
                     const std::wstring& reply, const std::wstring& path_failure,
                     const std::wstring& save_failure) {
    try {
        const std::filesystem::path dir = core::to_path(folder);
        bool exists = false;
        try {
            if (!std::filesystem::exists(dir)) {
                std::filesystem::create_directories(dir);
            }
            exists = std::filesystem::exists(dir);
        } catch (const std::filesystem::filesystem_error& e) {
            log_failure(path_failure, e);
            return;
        }
        if (!exists || reply.empty()) {
            return;
        }
        const std::string bytes = core::wide_to_utf8(reply);
        std::ofstream out(dir / core::to_path(SafeFileName(file_name)),
                          std::ios::binary | std::ios::trunc);
        if (!out) {
            return;
        }
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    } catch (const std::exception& e) {
        log_failure(save_failure, e);
    }
}

}  // namespace Interop
