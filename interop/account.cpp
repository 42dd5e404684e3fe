/*
 * Builds the credentials for Basic authorization. The password's UTF-8 bytes are hashed with SHA-1
 * and Base64 coded; uid, colon and that text are then Base64 coded again into the token. AdoptHash
 * joins at the second step with a ready hash. Empty input leaves both token and hash empty.
 */
#include "interop/account.h"

#include <openssl/sha.h>

#include "core/text.h"
#include "interop/base64.h"

namespace Interop {

namespace {

std::vector<unsigned char> utf8_bytes(const std::wstring& text) {
    const std::string narrow = core::wide_to_utf8(text);
    return std::vector<unsigned char>(narrow.begin(), narrow.end());
}

// Widens byte by byte, which is right only for ASCII such as Base64 text.
std::wstring widen(const std::string& ascii) {
    return std::wstring(ascii.begin(), ascii.end());
}

}  // namespace

Account::Account(std::wstring uid, std::wstring password)
    : uid_(std::move(uid)), password_(std::move(password)) {
    MakeCredentials();
}

void Account::MakeCredentials() {
    token_.clear();
    hash_.clear();
    if (uid_.empty() || password_.empty()) {
        return;
    }
    const std::vector<unsigned char> password = utf8_bytes(password_);
    if (password.empty()) {
        return;
    }
    const std::wstring hash = widen(Base64Encode(ComputeSha1(password)));
    const std::wstring token = widen(Base64Encode(utf8_bytes(uid_ + L":" + hash)));
    hash_ = hash;
    token_ = token;
}

void Account::AdoptHash(const std::wstring& hash) {
    // Cleared even when the new hash is empty, so no password stays beside a hash it may not
    // match.
    password_.clear();
    token_.clear();
    hash_.clear();
    if (uid_.empty() || hash.empty()) {
        return;
    }
    token_ = widen(Base64Encode(utf8_bytes(uid_ + L":" + hash)));
    hash_ = hash;
}

std::vector<unsigned char> ComputeSha1(const std::vector<unsigned char>& bytes) {
    std::vector<unsigned char> digest(SHA_DIGEST_LENGTH);
    SHA1(bytes.data(), bytes.size(), digest.data());
    return digest;
}

std::wstring AuthorizationValue(const std::wstring& token) {
    return L"Basic " + token;
}

}  // namespace Interop
