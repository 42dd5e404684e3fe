#pragma once
// The built-in guest account's login and password: the same fixed text in e-mail form in both
// programs, kept as the settings "GuestLogin" and "GuestPassword" of the program key in the
// settings store, which fall back to the built-in text when absent, empty, unreadable or not
// usable as a file name. Read once per process on first use (thread-safe) and kept; never throws.
#include <string>

namespace Logic {

inline constexpr wchar_t BuiltInGuestLogin[] = L"guest@lumivale.com";

const std::wstring& GetGuestLogin();
const std::wstring& GetGuestPassword();

}  // namespace Logic
