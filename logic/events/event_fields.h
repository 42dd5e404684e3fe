#pragma once
// The payload fields that events carry, each declared once: a field class holds one value and
// offers its accessor Get<Name>, which returns a copy (the friend list, shared, is read in place).
// Constructing a field from an empty shared pointer throws core::argument_exception: an event never
// carries an empty payload object.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/exceptions.h"
#include "interop/values/event.h"
#include "logic/model/friend.h"
#include "logic/model/gallery.h"
#include "logic/model/notify_event.h"
#include "logic/model/record.h"
#include "logic/model/record_stream.h"
#include "logic/model/record_stream_filter.h"
#include "logic/model/user_profile.h"

namespace Logic::Event {

template <class T>
const T& RequirePayload(const T& value) {
    return value;
}

template <class T>
const std::shared_ptr<T>& RequirePayload(const std::shared_ptr<T>& value) {
    if (!value) {
        throw core::argument_exception("An event cannot carry an empty payload object.");
    }
    return value;
}

#define LUMIVALE_EVENT_FIELD(type, name)                                                    \
    class name##Field {                                                                     \
    public:                                                                                 \
        using Type = type;                                                                  \
        explicit name##Field(Type value) : name(std::move(value)) { RequirePayload(name); } \
        Type Get##name() const { return name; }                                             \
                                                                                            \
    protected:                                                                              \
        Type name;                                                                          \
    };

LUMIVALE_EVENT_FIELD(std::wstring, Login)
LUMIVALE_EVENT_FIELD(std::wstring, Password)
LUMIVALE_EVENT_FIELD(std::wstring, Account)
LUMIVALE_EVENT_FIELD(std::wstring, NewPassword)
LUMIVALE_EVENT_FIELD(std::shared_ptr<Logic::UserProfile>, Profile)
LUMIVALE_EVENT_FIELD(bool, IsPaused)
LUMIVALE_EVENT_FIELD(bool, IsConnected)
LUMIVALE_EVENT_FIELD(bool, IsKeeping)
LUMIVALE_EVENT_FIELD(bool, IsExists)
LUMIVALE_EVENT_FIELD(bool, IsReset)
LUMIVALE_EVENT_FIELD(bool, IsRenew)
LUMIVALE_EVENT_FIELD(std::shared_ptr<Logic::RecordStreamFilter>, Filter)
LUMIVALE_EVENT_FIELD(int, WindowId)
LUMIVALE_EVENT_FIELD(std::wstring, Package)
LUMIVALE_EVENT_FIELD(bool, IsMandatory)
LUMIVALE_EVENT_FIELD(std::vector<Logic::NotifyEvent>, NotifyEvents)
LUMIVALE_EVENT_FIELD(std::wstring, File)
LUMIVALE_EVENT_FIELD(std::shared_ptr<Logic::Record>, Record)
LUMIVALE_EVENT_FIELD(std::vector<std::shared_ptr<Logic::Record>>, Records)
LUMIVALE_EVENT_FIELD(std::wstring, Guid)
LUMIVALE_EVENT_FIELD(int, Generation)
LUMIVALE_EVENT_FIELD(bool, IsInvokedByUser)
LUMIVALE_EVENT_FIELD(std::shared_ptr<Logic::RecordStream>, Stream)
LUMIVALE_EVENT_FIELD(std::wstring, Description)
LUMIVALE_EVENT_FIELD(Logic::Friend, Friend)
LUMIVALE_EVENT_FIELD(std::vector<std::shared_ptr<Logic::Gallery>>, Galleries)
LUMIVALE_EVENT_FIELD(std::wstring, GalleryId)
LUMIVALE_EVENT_FIELD(std::vector<std::shared_ptr<Interop::Event>>, Events)
LUMIVALE_EVENT_FIELD(std::wstring, Eid)
LUMIVALE_EVENT_FIELD(bool, IsNewAvailable)
LUMIVALE_EVENT_FIELD(std::wstring, LocalPath)

#undef LUMIVALE_EVENT_FIELD

// The account's whole friend list, which may hold tens of thousands of friends: it is moved in
// when the event is made, and every copy of the event (one for each thread it reaches) shares it
// instead of copying it again; observers read it in place.
class FriendsField {
public:
    using Type = std::vector<Logic::Friend>;
    explicit FriendsField(Type value) : Friends(std::make_shared<const Type>(std::move(value))) {}
    const Type& GetFriends() const { return *Friends; }

private:
    std::shared_ptr<const Type> Friends;
};

}  // namespace Logic::Event
