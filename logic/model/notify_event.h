#pragma once
// A server notification as the account holds it: one protocol event kept by value. A copyable
// value without a lock; two notifications are equal when their eids are. Nothing here fails
// except for memory exhaustion.
#include <string>

#include "interop/values/event.h"

namespace Logic {

class NotifyEvent {
public:
    NotifyEvent() = default;
    explicit NotifyEvent(const Interop::Event& event) : event_(event) {}
    NotifyEvent(const NotifyEvent&) = default;
    NotifyEvent& operator=(const NotifyEvent&) = default;
    virtual ~NotifyEvent();

    std::wstring GetEid() const { return event_.GetEid(); }
    // The account the notification comes from.
    std::wstring GetOwner() const { return event_.GetUid(); }
    std::wstring GetType() const { return event_.GetType(); }
    // The meta-data attribute's value, an empty text when absent.
    std::wstring GetAttribute(const std::wstring& name) const { return event_.GetAttribute(name); }
    const Interop::Event& GetEvent() const { return event_; }

    bool operator==(const NotifyEvent& other) const { return GetEid() == other.GetEid(); }
    bool operator!=(const NotifyEvent& other) const { return !(*this == other); }

private:
    Interop::Event event_;
};

}  // namespace Logic
