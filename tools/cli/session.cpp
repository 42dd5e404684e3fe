#include "tools/cli/session.h"

#include <cstdlib>
#include <system_error>

#include "core/exceptions.h"
#include "core/process.h"
#include "core/text.h"
#include "tools/cli/password.h"

namespace lumivale::cli {

Session::~Session() {
    if (!scratch_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(scratch_, ignored);
    }
}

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
    if (scratch_.empty()) {
        std::string pattern =
            core::wide_to_utf8(core::get_temp_directory()) + "lumivale-cli-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw core::invalid_operation_exception("Cannot make a temporary folder in '" +
                                                    core::wide_to_utf8(core::get_temp_directory()) +
                                                    "'.");
        }
        scratch_ = pattern;
    }
    return core::from_path(scratch_ / "metadata");
}

std::string Printable(const std::wstring& text) {
    std::wstring safe = text;
    for (auto& c : safe) {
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
