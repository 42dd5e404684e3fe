#pragma once
// A service account: uid (e-mail) and password, and the two texts derived from them once per
// password change: the password hash (Base64 of SHA-1 of the UTF-8 password) and the
// authorization token (Base64 of uid ":" hash). Neither the password nor the derived texts are
// ever logged. No locks: one thread changes an account at a time. Nothing here throws on ordinary
// input; an empty uid or password leaves hash and token empty.
#include <string>
#include <vector>

namespace Interop {

class Account {
public:
    Account(std::wstring uid, std::wstring password);
    virtual ~Account() = default;

    // Derives hash and token again from the current uid and password.
    void MakeCredentials();

    std::wstring GetUid() const { return uid_; }
    std::wstring GetPassword() const { return password_; }
    std::wstring GetToken() const { return token_; }
    std::wstring GetHash() const { return hash_; }

protected:
    void SetUid(std::wstring uid) { uid_ = std::move(uid); }
    void SetPassword(std::wstring password) { password_ = std::move(password); }
    // Takes a stored password hash in place of the password (which is left empty) and derives the
    // token from it; an empty uid or hash leaves hash and token empty.
    void AdoptHash(const std::wstring& hash);

private:
    std::wstring uid_;
    std::wstring password_;
    std::wstring token_;
    std::wstring hash_;
};

// The 20-byte SHA-1 digest of the bytes.
std::vector<unsigned char> ComputeSha1(const std::vector<unsigned char>& bytes);

// "Basic " + token: the value of the header "Authorization".
std::wstring AuthorizationValue(const std::wstring& token);

}  // namespace Interop
