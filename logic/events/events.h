#pragma once
// Every application event class (ids 1 to 106, 10 unused), generated from event_table.inc. Each
// class derives from Event<itself> through Payload, takes its payload (and its text, where it has
// one) in its constructor, reads it through Get<Field> accessors and dumps itself to the log.
// Values without a lock; copies share the objects that shared pointers point to.
#include "logic/events/event.h"
#include "logic/events/event_fields.h"
#include "logic/events/event_macros.h"

namespace Logic::Event {

#define LUMIVALE_EVENT(id, name, text, fields, dump, values, elements)                            \
    class name final : public Payload<name, id, Text::text LUMIVALE_EVENT_FIELD_CLASSES fields> { \
    public:                                                                                       \
        using Payload::Payload;                                                                   \
        static constexpr const wchar_t* Name = L"" #name;                                         \
        const wchar_t* GetName() const override { return Name; }                                  \
        void Dump() const override;                                                               \
        void Deliver(IEventObserver& observer) const override;                                    \
    };
#include "logic/events/event_table.inc"
#undef LUMIVALE_EVENT

}  // namespace Logic::Event
