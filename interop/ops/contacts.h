#pragma once
// The friend list of the signed-in account: listing the contacts (new contacts in reply order;
// the reply is kept as "contacts.xml" in the account's metadata folder), adding and removing
// contacts by uid (the results share the caller's contacts, which get the reply's status, the
// contact status on a successful add, and their own error). Every request sends
// "Authorization". One Invoke per object, on the caller's thread; failures are core exceptions,
// logged once at severity 1 by the exchange; a failed listing saves nothing.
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

// Lists the account's contacts (new objects) and keeps the reply as "contacts.xml"; save
// failures are warnings and never fail the listing.
class GetContactsRequest : public ContactRequest {
public:
    // The cache folder must be an absolute path whose last element is "metadata"; any other
    // folder is refused (a warning) and nothing is saved.
    GetContactsRequest(std::wstring token, std::wstring cache_folder)
        : ContactRequest(std::move(token), {}), cache_folder_(std::move(cache_folder)) {}

protected:
    std::shared_ptr<ContactResponse> DoInvoke() override;

private:
    std::wstring cache_folder_;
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
