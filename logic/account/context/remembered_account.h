#pragma once
// Choosing the remembered account, the one the programs sign in at their start: the settings store
// gets its uid, and the credential on disk follows the choice at once, so that only the remembered
// account's settings file keeps one. Any thread; nothing here throws: a settings file that cannot
// be read or written is logged and left as it is.
#include <memory>
#include <string>

namespace Logic {

class UserContext;

// Makes `uid` the remembered account (an empty text: none) and writes it to the settings store.
// The account remembered before, when another one, keeps no credential in its settings file any
// more; `signedIn`, the context of the session that made the choice (or none), writes its settings
// file again, with its credential only when it is now the remembered account.
void RememberAccount(const std::wstring& uid, const std::shared_ptr<UserContext>& signedIn);

}  // namespace Logic
