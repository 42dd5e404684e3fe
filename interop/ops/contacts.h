#pragma once
// The friend list of the signed-in account: listing the contacts (new contacts in reply order;
// the reply is kept as "contacts.xml" in the account's metadata folder), adding and removing
// contacts by uid (the results share the caller's contacts, which get the reply's status, the
// contact status on a successful add, and their own error). Every request sends
// "Authorization". One Invoke per object, on the caller's thread; failures are core exceptions,
// logged once at severity 1 by the exchange; a failed listing saves nothing.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "interop/contact_request.h"

namespace Interop {

// The results of the three contact operations; invoking one refuses.
class GetContactsResponse : public ContactResponse {
public:
    using ContactResponse::ContactResponse;
};

// The result of adding contacts; shares the caller's contacts.
class AddContactsResponse : public ContactResponse {
public:
    using ContactResponse::ContactResponse;
};

// The result of removing contacts; shares the caller's contacts.
class RemoveContactsResponse : public ContactResponse {
public:
    using ContactResponse::ContactResponse;
};

// The kept contact list of a metadata folder: the bytes of its "contacts.xml" and the contacts
// read from them (none when there is no such file, or it could not be read).
struct KeptContacts {
    std::string bytes;
    std::shared_ptr<ContactResponse> contacts;
    std::size_t charged = 0;  // what reading them charged, as a reply's values
};

// Called with each contact of a kept list as soon as it is read, on the reading thread; what it
// throws ends the reading, as a malformed file would.
using KeptContactHook = std::function<void(const std::shared_ptr<Contact>&)>;

// Reads and parses the folder's "contacts.xml" (a metadata folder's only, as the listing keeps
// it), on any thread; a missing, oversized or malformed file gives no contacts, and nothing throws.
KeptContacts ReadKeptContacts(const std::wstring& cache_folder,
                              const KeptContactHook& each = {}) noexcept;

// Lists the account's contacts (new objects) and keeps the reply as "contacts.xml"; save
// failures are warnings and never fail the listing.
class GetContactsRequest : public ContactRequest {
public:
    // The cache folder must be an absolute path whose last element is "metadata"; any other
    // folder is refused (a warning) and nothing is saved.
    GetContactsRequest(std::wstring token, std::wstring cache_folder)
        : ContactRequest(std::move(token), {}), cache_folder_(std::move(cache_folder)) {}

    // Where the kept list comes from (it may be read meanwhile): asked once the reply is in. A
    // reply of the very same bytes answers with the kept contacts, without reading the reply
    // again (the file holds those bytes already). They are charged to the calling thread's
    // budget as the reply would be; a budget that refuses them reads the reply, which then says
    // why.
    void UseKept(std::function<KeptContacts()> kept) { kept_ = std::move(kept); }

protected:
    std::shared_ptr<ContactResponse> DoInvoke() override;

private:
    std::wstring cache_folder_;
    std::function<KeptContacts()> kept_;
};

// Adds the contacts by uid; a successful one takes the reply's contact status.
class AddContactsRequest : public ContactRequest {
public:
    AddContactsRequest(std::wstring token, Collection contacts)
        : ContactRequest(std::move(token), std::move(contacts)) {}

protected:
    std::shared_ptr<ContactResponse> DoInvoke() override;
};

// Removes the contacts by uid; their contact status is never changed.
class RemoveContactsRequest : public ContactRequest {
public:
    RemoveContactsRequest(std::wstring token, Collection contacts)
        : ContactRequest(std::move(token), std::move(contacts)) {}

protected:
    std::shared_ptr<ContactResponse> DoInvoke() override;
};

// The name of the contact list's reply cache inside the account's metadata folder.
inline constexpr const wchar_t* kContactsCacheFile = L"contacts.xml";

}  // namespace Interop
