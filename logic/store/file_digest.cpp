/*
 * Feeds a file through OpenSSL's SHA-256 piece by piece and spells the result in hexadecimal,
 * giving up with an empty text at the first step that fails.
 */
#include "logic/store/file_digest.h"

#include <openssl/evp.h>

#include <array>
#include <fstream>
#include <memory>

namespace Logic {

std::wstring FileDigest(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return {};
    }
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                          &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        return {};
    }
    std::array<char, 64 * 1024> piece{};
    // The last read usually comes up short and sets the fail flag, yet its bytes count: 100000
    // bytes arrive as 65536 and then 34464.
    while (in) {
        in.read(piece.data(), piece.size());
        const auto got = in.gcount();
        if (got > 0 &&
            EVP_DigestUpdate(context.get(), piece.data(), static_cast<std::size_t>(got)) != 1) {
            return {};
        }
    }
    // A normal end also sets the fail flag, so only bad() marks a read error.
    if (in.bad()) {
        return {};
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1) {
        return {};
    }
    constexpr wchar_t Digits[] = L"0123456789abcdef";
    std::wstring text;
    text.reserve(length * 2U);
    for (unsigned int index = 0; index < length; ++index) {
        // High half first: 0xA7 gives "a7".
        text += Digits[digest[index] >> 4U];
        text += Digits[digest[index] & 0x0fU];
    }
    return text;
}

}  // namespace Logic
