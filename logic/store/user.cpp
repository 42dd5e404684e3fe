/*
 * Builds accounts from a password or from a stored hash, and tells whether a text can be such a
 * hash.
 */
#include "logic/store/user.h"

namespace Logic {

User::User(std::wstring login, std::wstring password)
    : Interop::Account(std::move(login), std::move(password)) {}

User::~User() = default;

std::shared_ptr<User> User::FromHash(std::wstring login, const std::wstring& hash) {
    auto user = std::make_shared<User>(std::move(login), std::wstring());
    user->AdoptHash(hash);
    return user;
}

bool IsPasswordHash(const std::wstring& text) {
    if (text.size() != 28 || text.back() != L'=') {
        return false;
    }
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        const wchar_t c = text[i];
        const bool base64 = (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') ||
                            (c >= L'0' && c <= L'9') || c == L'+' || c == L'/';
        if (!base64) {
            return false;
        }
    }
    // The last digit before the padding carries only the digest's final 4 bits.
    const wchar_t last = text[26];
    const std::wstring alphabet =
        L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // 27 digits of 6 bits hold 162 bits for a digest of 160, so the last digit ends in two zero
    // bits and its index is a multiple of 4: "E" (4) passes, "B" (1) does not.
    return alphabet.find(last) % 4 == 0;
}

}  // namespace Logic
