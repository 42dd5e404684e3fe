/*
 * Expands the event table twice: first into a list of ids that is checked while compiling, then
 * into the Dump and Deliver bodies of each event class.
 */
#include "logic/events/events.h"

#include <cstddef>
#include <iterator>

#include "core/format.h"
#include "logic/events/event_dump.h"
#include "logic/events/event_observer.h"

namespace Logic::Event {

namespace {

// The ids travel with posted copies and name the class again on arrival: each is used once.
constexpr int kEventIds[] = {
#define LUMIVALE_EVENT(id, ...) id,
#include "logic/events/event_table.inc"
#undef LUMIVALE_EVENT
};

constexpr bool IdsAreUniqueAndInRange() {
    for (std::size_t i = 0; i < std::size(kEventIds); ++i) {
        if (kEventIds[i] < 1 || kEventIds[i] > 107 || kEventIds[i] == 10) {
            return false;
        }
        // Starting after i compares each pair once: ids 4, 7, 7 fail at i = 1, j = 2.
        for (std::size_t j = i + 1; j < std::size(kEventIds); ++j) {
            if (kEventIds[i] == kEventIds[j]) {
                return false;
            }
        }
    }
    return true;
}

static_assert(IdsAreUniqueAndInRange());

}  // namespace

EventBase::~EventBase() = default;

// The dump column must be a string literal, since it is joined to the format text, and its
// placeholders must match the values that follow the id. The elements statement runs after that
// heading line. In Deliver, *this has the concrete class, so overload resolution picks that
// class's handler.
#define LUMIVALE_EVENT(id, name, text, fields, dump, values, elements) \
    static_assert(name::EventId == (id));                              \
    void name::Dump() const {                                          \
        WriteDump(core::format(L"DUMP EVENT: " #name "(%d)" dump,      \
                               GetId() LUMIVALE_EVENT_VALUES values)); \
        LUMIVALE_EVENT_UNPAREN elements;                               \
    }                                                                  \
    void name::Deliver(IEventObserver& observer) const {               \
        observer.OnEvent(*this);                                       \
    }
#include "logic/events/event_table.inc"
#undef LUMIVALE_EVENT

}  // namespace Logic::Event

namespace Logic {

IEventObserver::~IEventObserver() = default;

}  // namespace Logic
