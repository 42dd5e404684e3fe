#pragma once
// Declarations of every event class, for headers that only name them.

namespace Logic::Event {

#define LUMIVALE_EVENT(id, name, ...) class name;
#include "logic/events/event_table.inc"
#undef LUMIVALE_EVENT

}  // namespace Logic::Event
