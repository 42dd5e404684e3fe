#pragma once
// Which account's settings file keeps its credential: only the remembered account's (and the
// guest's, whose credential is the built-in one every program knows). The remembered account is
// read from the settings store the programs share as it is at that moment, so that a program
// that read it earlier does not write back a credential another program's choice made stale.
// Nothing here throws: a file that cannot be read or written is logged and left as it is.
#include <cstddef>
#include <string>

namespace Logic {

// Whether the account's settings file may keep its credential now.
bool KeepsCredential(const std::wstring& uid);

// Empties the credential of every account's settings file but the remembered account's and the
// guest's (left by a program that was killed during a session, or written by an earlier version),
// keeping their settings; no file is removed. Nothing when the settings store cannot be read, as
// the remembered account is then not known. Looks at most `limit` files; answers how many it
// cleared.
std::size_t ForgetStaleCredentials(std::size_t limit = 4096);

}  // namespace Logic
