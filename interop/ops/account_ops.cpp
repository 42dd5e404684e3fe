/*
 * Runs the account operations, each as a constant row plus a reader lambda. exchange sends the
 * row's document, parses the reply with AccountReplyHandler and reports whether the reply element
 * was met; the handler passes that element's attributes to the lambda, which stores its findings
 * in locals captured by reference. That works because exchange parses before it returns. The
 * Invoke and DoInvoke bodies run inside guarded, so their failures follow RunGuarded's rules.
 */
#include "interop/ops/account_ops.h"

#include <climits>
#include <functional>
#include <initializer_list>
#include <utility>

#include "core/exceptions.h"
#include "core/log/logger.h"
#include "core/text.h"
#include "interop/exchange.h"
#include "interop/item_request.h"
#include "interop/ops/operations.h"
#include "interop/protocol.h"
#include "interop/reply_handler.h"

namespace Interop {

namespace {

// One row per account operation: where it goes, the root of its document (none for a GET), the
// reply element it reads and whether the reply may carry the service's error elements only.
struct AccountOperation {
    const Operation& operation;
    const wchar_t* request_root;
    const wchar_t* reply_element;
    bool strict;
};

// clang-format off
const AccountOperation kIsAlive        {Operations::IsAlive,           nullptr,                        L"is-alive-response",          false};
const AccountOperation kAccountExists  {Operations::IsAccountExists,   L"is-account-exists-request",   L"is-account-exists-response", false};
const AccountOperation kRegister       {Operations::RegisterAccount,   L"register-account-request",    L"register-account-response",  true};
const AccountOperation kProfile        {Operations::GetAccountProfile, nullptr,                        L"accountprofile",             false};
const AccountOperation kRenewPassword  {Operations::RenewPassword,     L"renew-password-request",      L"renew-password-response",    false};
const AccountOperation kResetPassword  {Operations::ResetPassword,     L"reset-password-request",      L"reset-password-response",    false};
// clang-format on

using DocumentAttributes = std::initializer_list<std::pair<const wchar_t*, std::wstring>>;
using Reader = std::function<void(const core::xml_attributes&)>;
using ErrorSink = std::function<void(const std::shared_ptr<MessageError>&)>;

// The one-element document of an account operation: the root as an empty-element tag.
std::wstring document_of(const AccountOperation& row, DocumentAttributes attrs,
                         const wchar_t* prolog_end = L"") {
    if (row.request_root == nullptr) {
        return std::wstring();
    }
    // For kResetPassword and uid 'u1' this gives the prolog, the reset-password-request root, its
    // uid attribute and ' />'. prolog_end falls between prolog and root; registration passes a
    // line break there, the others nothing.
    std::wstring doc = std::wstring(kXmlProlog) + prolog_end + RootStart(row.request_root);
    for (const auto& [name, value] : attrs) {
        doc += Attr(name, value);
    }
    return doc + L" />";
}

// Reads the row's reply element wherever it stands (as the root or inside it); errors inside
// the reply go to the error sink when there is one, and otherwise fail the exchange.
class AccountReplyHandler : public ReplyHandler {
public:
    AccountReplyHandler(const AccountOperation& row, Reader read, ErrorSink errors)
        : ReplyHandler(ReplyRules{row.reply_element, {}, row.strict, row.reply_element}),
          read_(std::move(read)),
          errors_(std::move(errors)) {}

    bool Seen() const noexcept { return seen_; }

protected:
    // Covers a reply whose root is the reply element itself. A root of another name is passed
    // over, since a nested reply element is read through OpenItem.
    void OnRoot(const std::wstring& name, const core::xml_attributes& attrs) override {
        if (name != Rules().item) {
            return;
        }
        try {
            Read(attrs);
        } catch (const core::core_exception& e) {
            core::log::write(1, core::utf8_to_wide(std::string(e.what())));
            throw;
        }
    }

    bool OpenItem(const core::xml_attributes& attrs) override {
        Read(attrs);
        return true;
    }

    void CloseItem(const std::shared_ptr<MessageError>& error) override {
        if (error) {
            OnReplyError(error);
        }
    }

    void OnReplyError(const std::shared_ptr<MessageError>& error) override {
        if (!errors_) {
            ReplyHandler::OnReplyError(error);
            return;
        }
        errors_(error);
    }

private:
    // seen_ is set after the reader returns, so a reader that throws leaves it false. Should the
    // element occur more than once, the reader runs for each, so readers must cope with repeated
    // calls.
    void Read(const core::xml_attributes& attrs) {
        read_(attrs);
        seen_ = true;
    }

    Reader read_;
    ErrorSink errors_;
    bool seen_ = false;
};

// Sends the row's document and reads the reply; true when the reply element was there.
bool exchange(const AccountOperation& row, const std::wstring& token, const std::wstring& doc,
              Reader read, ErrorSink errors = {}) {
    const std::string reply = Send(row.operation, token, doc);
    AccountReplyHandler handler(row, std::move(read), std::move(errors));
    ParseReply(reply, handler);
    // Registration uses this to tell a missing element from a read one; the flag operations ignore
    // it and keep their initial false, and the profile request checks its own pointer.
    return handler.Seen();
}

const std::wstring& required(const AccountOperation& row, const core::xml_attributes& attrs,
                             const wchar_t* name) {
    return RequireAttribute(attrs, row.reply_element, name);
}

// The flag operations whose reply carries a status: "success" is true.
bool status_flag(const AccountOperation& row, const std::wstring& token, const std::wstring& doc) {
    bool success = false;
    exchange(row, token, doc, [&](const core::xml_attributes& attrs) {
        success = Status::Parse(required(row, attrs, L"status")) == Status::Success();
    });
    return success;
}

// RunGuarded takes a body without a result, so the value travels out through a captured local. T
// starts as false or null, but a throwing body returns nothing, as the failure is rethrown.
// Callers name T, since it cannot be deduced from a lambda.
template <class T>
T guarded(const std::function<T()>& body) {
    T result{};
    RunGuarded([&] { result = body(); });
    return result;
}

}  // namespace

// Accepts one optional sign followed by at least one digit and nothing else: '+5' gives 5 and '-0'
// gives 0, while an empty text, '-', ' 5' and '5a' throw core::xml_exception with the attribute's
// name.
std::int32_t ParseStrictInt32(const std::wstring& name, const std::wstring& text) {
    std::size_t at = 0;
    const bool negative = !text.empty() && text[0] == L'-';
    if (!text.empty() && (text[0] == L'-' || text[0] == L'+')) {
        at = 1;
    }
    long long value = 0;
    bool valid = at < text.size();
    for (; valid && at < text.size(); ++at) {
        const wchar_t c = text[at];
        valid = c >= L'0' && c <= L'9';
        value = value * 10 + (c - L'0');
        // Stopping past INT_MAX + 1 keeps value far from overflowing a long long, however long the
        // text. 2147483648 itself must pass here because '-2147483648' is a valid INT_MIN; without
        // the minus the check after the loop refuses it.
        valid = valid && value <= static_cast<long long>(INT_MAX) + 1;
    }
    value = negative ? -value : value;
    if (!valid || value > INT_MAX || value < INT_MIN) {
        throw core::xml_exception(core::wide_to_utf8(L"The reply attribute '" + name +
                                                     L"' is not a whole number: '" + text + L"'."));
    }
    return static_cast<std::int32_t>(value);
}

bool IsAliveRequest::Invoke() {
    return guarded<bool>([] {
        bool alive = false;
        exchange(kIsAlive, std::wstring(), std::wstring(), [&](const core::xml_attributes& attrs) {
            // Only the exact text 'true' counts; 'True' or '1' leaves false. Once set, the flag is
            // not taken back by a later element.
            if (required(kIsAlive, attrs, L"alive") == L"true") {
                alive = true;
            }
        });
        return alive;
    });
}

bool IsAccountExistsRequest::Invoke() {
    return guarded<bool>([this] {
        bool exists = false;
        const std::wstring doc = document_of(kAccountExists, {{L"uid", uid_}});
        exchange(kAccountExists, std::wstring(), doc, [&](const core::xml_attributes& attrs) {
            // An answer for another uid is logged and skipped, so the result stays false unless a
            // matching element also comes. Registration treats the same mismatch as a failure.
            if (required(kAccountExists, attrs, L"uid") != uid_) {
                core::log::write(1, L"IsAccountExists: We've got response for a different user.");
                return;
            }
            if (required(kAccountExists, attrs, L"exists") == L"true") {
                exists = true;
            }
        });
        return exists;
    });
}

std::shared_ptr<RegisterAccountResponse> RegisterAccountRequest::DoInvoke() {
    using Result = std::shared_ptr<RegisterAccountResponse>;
    return guarded<Result>([this] {
        if (!account_ || account_->GetUid().empty() || account_->GetHash().empty()) {
            throw core::argument_exception(
                "RegisterAccountRequest: the account has no uid or no password.");
        }
        auto result = std::make_shared<RegisterAccountResponse>(account_);
        const std::wstring uid = account_->GetUid();
        const std::wstring doc =
            document_of(kRegister, {{L"uid", uid}, {L"hash", account_->GetHash()}}, L"\r\n");
        bool error_seen = false;
        const bool seen = exchange(
            kRegister, std::wstring(), doc,
            [&](const core::xml_attributes& attrs) {
                if (required(kRegister, attrs, L"uid") != uid) {
                    throw core::invalid_operation_exception(
                        "The Uid returned from the server differs from the Uid in the request. "
                        "The Server Response is corrupted.");
                }
                result->SetStatus(Status::Parse(required(kRegister, attrs, L"status")));
            },
            [&](const std::shared_ptr<MessageError>& error) {
                // A service error does not throw here: the caller receives a response that carries
                // it, so a normal return does not by itself mean that the account was registered.
                result->SetError(error);
                error_seen = true;
            });
        // Either the element or an error is enough; a well-formed reply with neither would
        // otherwise pass as a result with no status read.
        if (!seen && !error_seen) {
            throw core::xml_exception("The reply holds no 'register-account-response' element.");
        }
        return result;
    });
}

std::shared_ptr<AccountProfile> GetAccountProfileRequest::Invoke() {
    using Result = std::shared_ptr<AccountProfile>;
    return guarded<Result>([this] {
        Result profile;
        exchange(kProfile, token_, std::wstring(), [&](const core::xml_attributes& attrs) {
            const std::wstring& uid = required(kProfile, attrs, L"uid");
            const std::wstring& type = required(kProfile, attrs, L"type");
            const std::int32_t max =
                ParseStrictInt32(L"maxMedia", required(kProfile, attrs, L"maxMedia"));
            const std::int32_t total =
                ParseStrictInt32(L"totalMedia", required(kProfile, attrs, L"totalMedia"));
            // Built only after all four attributes were read and both numbers parsed, so profile
            // is either null or complete. A later accountprofile element would replace it.
            profile = std::make_shared<AccountProfile>(uid, type, max, total);
        });
        if (!profile) {
            throw core::xml_exception("The reply holds no 'accountprofile' element.");
        }
        return profile;
    });
}

bool RenewPasswordRequest::Invoke() {
    return guarded<bool>([this] {
        // Hashed exactly as an account hashes its own password; the uid only has to be there.
        const std::wstring hash = Account(L"dummy_username", new_password_).GetHash();
        // An empty hash is answered with false and nothing is sent, so false does not always mean
        // that the service refused.
        if (hash.empty()) {
            return false;
        }
        return status_flag(kRenewPassword, token_,
                           document_of(kRenewPassword, {{L"new-password", hash}}));
    });
}

bool ResetPasswordRequest::Invoke() {
    return guarded<bool>([this] {
        // The token is empty: the account is named by the uid in the document alone. A false
        // result also covers a reply without the reply element.
        return status_flag(kResetPassword, std::wstring(),
                           document_of(kResetPassword, {{L"uid", uid_}}));
    });
}

}  // namespace Interop
