#pragma once
// One notification that the service keeps for the account: its eid, the uid it is about, the
// service's type text, the error and status of the last delete reply and its meta-data. A plain
// value without a lock, used by one thread at a time; copies share the error object. Nothing here
// fails except for memory exhaustion.
#include <map>
#include <memory>
#include <string>

#include "interop/values/message_error.h"

namespace Interop {

class Event {
public:
    using MetaData = std::map<std::wstring, std::wstring>;

    Event() = default;
    Event(const Event&) = default;
    Event(Event&&) = default;
    Event& operator=(const Event&) = default;
    Event& operator=(Event&&) = default;
    virtual ~Event();

    const std::wstring& GetEid() const { return eid_; }
    void SetEid(const std::wstring& eid) { eid_ = eid; }

    const std::wstring& GetUid() const { return uid_; }
    void SetUid(const std::wstring& uid) { uid_ = uid; }

    const std::wstring& GetType() const { return type_; }
    void SetType(const std::wstring& type) { type_ = type; }

    const std::shared_ptr<MessageError>& GetError() const { return error_; }
    void SetError(const std::shared_ptr<MessageError>& error) { error_ = error; }

    std::wstring GetStatus() const { return status_; }
    void SetStatus(const std::wstring& status) { status_ = status; }

    const MetaData& GetMetaData() const { return meta_data_; }
    // Inserts the attribute or overwrites its value.
    void SetAttribute(const std::wstring& name, const std::wstring& value);
    // The attribute's value, an empty text when it is absent.
    std::wstring GetAttribute(const std::wstring& name) const;

private:
    std::wstring eid_;
    std::wstring uid_;
    std::wstring type_;
    std::shared_ptr<MessageError> error_;
    std::wstring status_;
    MetaData meta_data_;
};

}  // namespace Interop
