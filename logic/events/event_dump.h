#pragma once
// Helpers of the event dumps: placeholder texts for bools and secrets, the entry lines of list
// payloads and the writer that sends each entry to the log at severity 4. None of them throws
// except for memory exhaustion.
#include <memory>
#include <string>

#include "core/log/logger.h"
#include "interop/values/event.h"
#include "logic/model/friend.h"
#include "logic/model/gallery.h"
#include "logic/model/notify_event.h"

namespace Logic::Event {

// "TRUE" or "FALSE".
inline const wchar_t* Upper(bool value) {
    return value ? L"TRUE" : L"FALSE";
}
// "true" or "false".
inline const wchar_t* Lower(bool value) {
    return value ? L"true" : L"false";
}
// The fixed text that stands in the log for a password or token.
const wchar_t* Masked(const std::wstring& secret);
// The text between `before` and `after`, or nothing at all when the text is empty: a dump's
// optional part keeps the dump's plain form when there is nothing to add.
inline std::wstring WhenGiven(const wchar_t* before, const std::wstring& text,
                              const wchar_t* after) {
    return text.empty() ? std::wstring() : before + text + after;
}

// The severity of every dump line; a dispatch builds the dump only while the log admits it.
inline constexpr int DumpSeverity = 4;

inline void WriteDump(const std::wstring& entry) {
    core::log::write(DumpSeverity, entry);
}

std::wstring FriendLine(const Logic::Friend& item);
std::wstring GalleryLine(const std::shared_ptr<Logic::Gallery>& item);
std::wstring NotifyEventLine(const Logic::NotifyEvent& item);
std::wstring ServerEventLine(const std::shared_ptr<Interop::Event>& item);

// One entry per element in order; the fixed entry instead when there are none and one is given.
template <class Items, class Line>
void DumpElements(const Items& items, Line line, const wchar_t* when_empty = nullptr) {
    if (items.empty()) {
        if (when_empty != nullptr) {
            WriteDump(when_empty);
        }
        return;
    }
    for (const auto& item : items) {
        WriteDump(line(item));
    }
}

}  // namespace Logic::Event
