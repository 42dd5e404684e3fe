/*
 * Defines the virtual destructor of the notification value out of line.
 */
#include "logic/model/notify_event.h"

namespace Logic {

NotifyEvent::~NotifyEvent() = default;

}  // namespace Logic
