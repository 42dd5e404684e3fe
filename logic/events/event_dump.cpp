/*
 * Builds the text that event dumps write for list elements and in place of secrets.
 */
#include "logic/events/event_dump.h"

#include "core/format.h"

namespace Logic::Event {

// The parameter is left unnamed because the result must not depend on it: an empty secret and a
// long one both give the same eight asterisks, so not even the length reaches the log.
const wchar_t* Masked(const std::wstring& /*secret*/) {
    return L"********";
}

std::wstring FriendLine(const Logic::Friend& item) {
    return core::format(L"DUMP EVENT: #Friend: [Name: %s, Status: %s]", item.GetName(),
                        item.GetStatusText());
}

std::wstring GalleryLine(const std::shared_ptr<Logic::Gallery>& item) {
    const Logic::Gallery empty{std::wstring()};
    const Logic::Gallery& gallery = item ? *item : empty;
    return core::format(L"DUMP EVENT: #Gallery: [Id: %s, Title: %s, Description: %s]", gallery.Id,
                        gallery.Title, gallery.Description);
}

std::wstring NotifyEventLine(const Logic::NotifyEvent& item) {
    return core::format(L"DUMP EVENT: #NotifyEvent: [Eid: %s, Owner: %s, Type: %s]", item.GetEid(),
                        item.GetOwner(), item.GetType());
}

std::wstring ServerEventLine(const std::shared_ptr<Interop::Event>& item) {
    const Interop::Event empty;
    const Interop::Event& event = item ? *item : empty;
    return core::format(L"#Event [Eid: %s, Uid: %s, Type: %s]", event.GetEid(), event.GetUid(),
                        event.GetType());
}

}  // namespace Logic::Event
