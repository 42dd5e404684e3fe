#pragma once
// What every command of the command-line program runs with: where its lines go, the account
// named by --user (its password read on first use, see password.h) and a scratch folder for the
// reply caches of the listings, made on first use and removed with the session; the session holds
// it (see held_temp_folder.h), so a later run removes it when a kill left it. One session per
// run, on the main thread. Asking for the account without --user throws
// core::invalid_operation_exception; a scratch folder that cannot be made throws the same.
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "core/exceptions.h"
#include "interop/account.h"
#include "interop/values/message_error.h"
#include "logic/store/held_temp_folder.h"

namespace lumivale::cli {

class Session {
public:
    // Removes the scratch folders that killed runs left (no live run holds them).
    Session(std::wstring user, std::ostream& out);

    std::ostream& out() { return out_; }
    const Interop::Account& account();
    std::wstring token() { return account().GetToken(); }
    std::wstring uid() { return account().GetUid(); }
    // An absolute folder named "metadata", private to this run.
    std::wstring cache_folder();

private:
    std::wstring user_;
    std::ostream& out_;
    std::unique_ptr<Interop::Account> account_;
    std::optional<Logic::HeldTempFolder> scratch_;
};

// True when the service refused the account's credential: it answers a request of an account whose
// address or password it does not take with 403 (401 from a proxy in front of it).
bool IsRefusedCredential(const std::exception& failure);
// What the user is told then: "The service did not accept the address or password of USER
// (HTTP 403)."
std::string RefusedCredentialText(const std::wstring& user, const core::http_exception& failure);

// Text from the service or the user made safe for a terminal: control characters become "?".
std::string Printable(const std::wstring& text);

// The service's message of an item error (its code when the message is empty), or the fallback
// when there is no error.
std::string ErrorText(const std::shared_ptr<Interop::MessageError>& error,
                      const std::string& fallback);

}  // namespace lumivale::cli
