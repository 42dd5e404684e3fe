#pragma once
// The built-in guest account's login and password: the same fixed text in e-mail form in both
// programs, kept as the settings "GuestLogin" and "GuestPassword" of the program key in the
// settings store, which fall back to the built-in text when absent, empty, unreadable or (for
// the login) not usable as a file name. The process reads them once on first use (thread-safe)
// and keeps them; nothing here throws.
#include <string>

namespace Logic {

class RegistryStore;

inline constexpr wchar_t BuiltInGuestLogin[] = L"guest@lumivale.com";

struct GuestAccount {
    std::wstring Login = BuiltInGuestLogin;
    std::wstring Password = BuiltInGuestLogin;
};

// The guest account as the store holds it.
GuestAccount ReadGuestAccount(const RegistryStore& store);

// The process's guest account, read from the user's settings store on first use.
const std::wstring& GetGuestLogin();
const std::wstring& GetGuestPassword();

}  // namespace Logic
