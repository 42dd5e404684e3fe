/*
 * Keeps the run's account and scratch folder unmade until a command asks for them, so a command
 * that needs neither prompts for no password and makes no folder. token() and uid() go through
 * account(), and what was made once is kept for later calls. The free functions turn failures into
 * terminal lines, with the user's and the service's text passed through Printable.
 */
#include "tools/cli/session.h"

#include <string>
#include <utility>

#include "core/exceptions.h"
#include "core/text.h"
#include "tools/cli/password.h"

namespace lumivale::cli {

namespace {

constexpr char ScratchPrefix[] = "lumivale-cli-";

}  // namespace

Session::Session(std::wstring user, std::ostream& out) : user_(std::move(user)), out_(out) {
    Logic::RemoveLeftoverTempFolders(ScratchPrefix);
}

// The member is set only once the prompt and the construction have both succeeded, so a throw
// leaves it empty and the next call asks again.
const Interop::Account& Session::account() {
    if (!account_) {
        if (user_.empty()) {
            throw core::invalid_operation_exception("This command needs --user EMAIL.");
        }
        const std::wstring password =
            ReadPassword("Password for " + core::wide_to_utf8(user_) + ": ");
        account_ = std::make_unique<Interop::Account>(user_, password);
    }
    return *account_;
}

std::wstring Session::cache_folder() {
    if (!scratch_) {
        scratch_.emplace(ScratchPrefix);
    }
    return core::from_path(scratch_->Path() / "metadata");
}

bool IsRefusedCredential(const std::exception& failure) {
    const auto* http = dynamic_cast<const core::http_exception*>(&failure);
    return http != nullptr && (http->status() == 403 || http->status() == 401);
}

std::string RefusedCredentialText(const std::wstring& user, const core::http_exception& failure) {
    return "The service did not accept the address or password of " + Printable(user) + " (HTTP " +
           std::to_string(failure.status()) + ").";
}

std::string Printable(const std::wstring& text) {
    std::wstring safe = text;
    for (auto& c : safe) {
        // Covers C0, DEL and C1: ESC (0x1b) and the one-character CSI (0x9b) both become "?", and
        // so do line breaks and tabs, which keeps the text on one line.
        if (c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0)) {
            c = L'?';
        }
    }
    return core::wide_to_utf8(safe);
}

std::string ErrorText(const std::shared_ptr<Interop::MessageError>& error,
                      const std::string& fallback) {
    if (!error) {
        return fallback;
    }
    if (!error->GetMessage().empty()) {
        return Printable(error->GetMessage());
    }
    if (!error->GetCode().Text().empty()) {
        return Printable(error->GetCode().Text());
    }
    return fallback;
}

}  // namespace lumivale::cli
