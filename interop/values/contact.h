#pragma once
// One friend relation of the signed-in account: the friend's uid, the relation's state, and the
// per-item status and error of the last add or remove reply. A plain value used by one thread at
// a time; nothing here throws.
#include <memory>
#include <string>

#include "interop/values/coded_values.h"
#include "interop/values/message_error.h"

namespace Interop {

class Contact {
public:
    Contact(std::wstring uid, const ContactStatus& contact_status)
        : uid_(std::move(uid)), contact_status_(contact_status), status_(Status::Failure()) {}
    virtual ~Contact() = default;

    const std::wstring& GetUid() const noexcept { return uid_; }
    void SetUid(std::wstring uid) { uid_ = std::move(uid); }
    // Hands the uid over to the caller, who owns the contact, and leaves it empty.
    std::wstring TakeUid() noexcept { return std::move(uid_); }
    std::shared_ptr<MessageError> GetError() const { return error_; }
    void SetError(std::shared_ptr<MessageError> error) { error_ = std::move(error); }
    const ContactStatus& GetContactStatus() const noexcept { return contact_status_; }
    void SetContactStatus(const ContactStatus& status) { contact_status_ = status; }
    Status GetStatus() const { return status_; }
    void SetStatus(const Status& status) { status_ = status; }

private:
    std::wstring uid_;
    std::shared_ptr<MessageError> error_;
    ContactStatus contact_status_;
    Status status_;
};

}  // namespace Interop
