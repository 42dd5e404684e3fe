#pragma once
// The account itself: login (e-mail), password and the service credentials derived from them
// (password hash and authorization token, Interop::Account). An account restored from its
// settings file has no password, only the stored hash, from which the token is derived; the
// password is never written anywhere. No lock: one thread changes an account at a time.
// Nothing here throws on ordinary input.
#include <memory>
#include <string>

#include "interop/account.h"

namespace Logic {

class User : public Interop::Account {
public:
    User(std::wstring login, std::wstring password);
    ~User() override;

    // An account known by its stored password hash; its password stays empty.
    static std::shared_ptr<User> FromHash(std::wstring login, const std::wstring& hash);

    // Stores a new password (the caller derives the credentials again with MakeCredentials).
    void SetPassword(std::wstring password) { Interop::Account::SetPassword(std::move(password)); }
};

// True for a text of the password hash's form: 28 characters of the Base64 alphabet, the last
// one "=" (the Base64 text of a 20-byte digest).
bool IsPasswordHash(const std::wstring& text);

}  // namespace Logic
