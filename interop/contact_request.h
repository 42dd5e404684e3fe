#pragma once
// The contact family: ContactRequest is the base of the contact operations (token and shared
// contacts); ContactResponse is their result. Invoking a result refuses. One thread at a time;
// FindByUid throws core::argument_exception.
#include "interop/item_request.h"
#include "interop/values/contact.h"

namespace Interop {

class ContactResponse;

// The base of the contact operations: a token and the contacts it works on.
class ContactRequest : public ItemRequest<Contact, ContactResponse> {
public:
    using ItemRequest::ItemRequest;

    Collection GetContacts() const { return Items(); }
    std::shared_ptr<Contact> GetContactAt(std::size_t index) const { return At(index); }
    std::shared_ptr<Contact> FindByUid(const std::wstring& uid) const {
        return FindBy(&Contact::GetUid, uid, L"There's no contact with the provided Uid: '");
    }
};

// The contacts a contact operation gives back; invoking it refuses.
class ContactResponse : public ContactRequest {
public:
    explicit ContactResponse(Collection items) : ContactRequest(std::wstring(), std::move(items)) {}
};

}  // namespace Interop
