#include "interop/ops/contacts.h"

#include <filesystem>
#include <set>
#include <utility>

#include "core/exceptions.h"
#include "core/log/logger.h"
#include "core/text.h"
#include "engine/net/http_web_request.h"
#include "interop/cached_reply.h"
#include "interop/exchange.h"
#include "interop/ops/operations.h"
#include "interop/protocol.h"
#include "interop/reply_handler.h"

namespace Interop {

namespace {

const std::wstring kContact = L"contact";
const wchar_t* const kPathFailure = L"GetContactsRequest::DoInvoke, Path Operation Failed.";
const wchar_t* const kSaveFailure = L"GetContactsRequest::DoInvoke, File Save Operation Failed.";

// One row per contact operation: where it goes, the root of its document (none for the list)
// and what a reply `contact` element carries.
struct ContactOperation {
    const Operation& operation;
    const wchar_t* request_root;
    bool listing;               // a new contact from uid and contact-status; lenient
    bool contact_status;        // on "success" the contact status is taken from the reply
    const wchar_t* reply_root;  // the reply's root; only a strict reply is held to it
};

// clang-format off
const ContactOperation kList  {Operations::GetContacts,    nullptr,                    true,  false, L"get-contacts-response"};
const ContactOperation kAdd   {Operations::AddContacts,    L"add-contacts-request",    false, true,  L"add-contacts-response"};
const ContactOperation kRemove{Operations::RemoveContacts, L"remove-contacts-request", false, false, L"remove-contacts-response"};
// clang-format on

// Reads a contact reply into the result: new contacts for the list, the result's own (the
// caller's) contacts, found by uid, for adding and removing.
class ContactReplyHandler : public ReplyHandler {
public:
    ContactReplyHandler(const ContactOperation& row, std::shared_ptr<ContactResponse> result)
        : ReplyHandler(ReplyRules{kContact, {}, !row.listing, row.reply_root}),
          row_(row),
          result_(std::move(result)) {}

    const std::shared_ptr<ContactResponse>& GetResult() const noexcept { return result_; }
    // Hands each new contact of a listing over as soon as it is read.
    void OnEach(const KeptContactHook* each) noexcept { each_ = each; }
    bool Answered(const std::wstring& uid) const { return answered_.count(uid) != 0; }

protected:
    bool OpenItem(const core::xml_attributes& attrs) override {
        const std::wstring& uid = RequireAttribute(attrs, kContact, L"uid");
        if (row_.listing) {
            const std::wstring& status = RequireAttribute(attrs, kContact, L"contact-status");
            auto contact = std::make_shared<Contact>(uid, ContactStatus::Parse(status));
            if (each_ != nullptr && *each_) {
                (*each_)(contact);
            }
            result_->Add(std::move(contact));
            return true;
        }
        auto contact = result_->FindByUid(uid);
        const Status& status = Status::Parse(RequireAttribute(attrs, kContact, L"status"));
        contact->SetStatus(status);
        if (row_.contact_status && status == Status::Success()) {
            contact->SetContactStatus(
                ContactStatus::Parse(RequireAttribute(attrs, kContact, L"contact-status")));
        }
        contact->SetError(std::make_shared<MessageError>());
        current_ = contact;
        answered_.insert(uid);
        return true;
    }

    void CloseItem(const std::shared_ptr<MessageError>& error) override {
        if (current_) {
            current_->SetError(error);
        }
        current_.reset();
    }

private:
    const ContactOperation& row_;
    std::shared_ptr<ContactResponse> result_;
    std::shared_ptr<Contact> current_;
    std::set<std::wstring> answered_;
    const KeptContactHook* each_ = nullptr;
};

// Adding and removing: one `contact` element per contact, then every sent uid must be answered.
std::shared_ptr<ContactResponse> change_contacts(const ContactOperation& row,
                                                 const ContactRequest& request,
                                                 std::shared_ptr<ContactResponse> result) {
    std::wstring doc = std::wstring(kXmlProlog) + RootStart(row.request_root) + L">";
    for (std::size_t i = 0; i < request.GetCount(); ++i) {
        const auto contact = request.GetContactAt(i);
        if (!contact) {
            throw core::argument_exception("The request holds an empty contact entry.");
        }
        doc += L"  <lv:contact" + Attr(L"uid", contact->GetUid()) + L"/>";
    }
    doc += std::wstring(L"</lv:") + row.request_root + L">";
    const std::string reply = Send(row.operation, request.GetToken(), doc);
    ContactReplyHandler handler(row, std::move(result));
    ParseReply(reply, handler);
    for (const auto& contact : request.GetContacts()) {
        if (!handler.Answered(contact->GetUid())) {
            throw core::invalid_operation_exception(core::wide_to_utf8(
                L"The service did not answer for the contact '" + contact->GetUid() + L"'."));
        }
    }
    return handler.GetResult();
}

// The reply cache lives in the account's metadata folder and nowhere else.
bool is_metadata_folder(const std::wstring& folder) {
    if (folder.empty()) {
        return false;
    }
    const std::filesystem::path path = core::to_path(folder);
    if (!path.is_absolute()) {
        return false;
    }
    for (const auto& part : path) {
        if (part == "..") {
            return false;
        }
    }
    const std::filesystem::path name =
        path.has_filename() ? path.filename() : path.parent_path().filename();
    return name == "metadata";
}

// A contact list's reply read into new contacts; `charged` takes what reading them charged.
std::shared_ptr<ContactResponse> read_list(const std::string& reply, std::size_t* charged,
                                           const KeptContactHook* each = nullptr) {
    ContactReplyHandler handler(
        kList, std::make_shared<GetContactsResponse>(GetContactsResponse::Collection()));
    handler.OnEach(each);
    ParseReply(reply, handler);
    if (charged != nullptr) {
        *charged = handler.Charged();
    }
    return handler.GetResult();
}

// The kept contacts, when the reply has their very bytes and the thread's budget takes them.
bool take_kept(KeptContacts& kept, const std::string& reply) {
    if (!kept.contacts || reply != kept.bytes) {
        return false;
    }
    const auto& budget = ValuesBudget::Current();
    return !budget || budget->Take(kept.charged);
}

}  // namespace

KeptContacts ReadKeptContacts(const std::wstring& cache_folder,
                              const KeptContactHook& each) noexcept {
    KeptContacts kept;
    try {
        if (is_metadata_folder(cache_folder) &&
            ReadCachedReply(cache_folder, kContactsCacheFile, Engine::Net::kDefaultMaxReplyLength,
                            kept.bytes)) {
            kept.contacts = read_list(kept.bytes, &kept.charged, &each);
        }
    } catch (...) {
        // A kept list that cannot be read is only not used.
        kept = KeptContacts();
    }
    return kept;
}

std::shared_ptr<ContactResponse> GetContactsRequest::DoInvoke() {
    const std::string reply = Send(kList.operation, GetToken(), std::wstring());
    if (kept_) {
        KeptContacts kept = kept_();
        if (take_kept(kept, reply)) {
            return std::move(kept.contacts);
        }
    }
    auto contacts = read_list(reply, nullptr);
    if (is_metadata_folder(cache_folder_)) {
        SaveCachedReply(cache_folder_, kContactsCacheFile, reply, kPathFailure, kSaveFailure);
    } else {
        core::log::write(2, kPathFailure);
    }
    return contacts;
}

std::shared_ptr<ContactResponse> AddContactsRequest::DoInvoke() {
    return change_contacts(kAdd, *this, std::make_shared<AddContactsResponse>(Items()));
}

std::shared_ptr<ContactResponse> RemoveContactsRequest::DoInvoke() {
    return change_contacts(kRemove, *this, std::make_shared<RemoveContactsResponse>(Items()));
}

}  // namespace Interop
