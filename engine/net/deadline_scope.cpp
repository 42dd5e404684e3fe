/*
 * Keeps one end time per thread that a scope can only bring forward and its destructor puts back,
 * so nested scopes must end in reverse order.
 */
#include "engine/net/deadline_scope.h"

#include <algorithm>

namespace Engine::Net {

namespace {

thread_local std::optional<DeadlineScope::Clock::time_point> current_until;

}  // namespace

DeadlineScope::DeadlineScope(Clock::time_point until) : previous_(current_until) {
    current_until = previous_ ? std::min(*previous_, until) : until;
}

DeadlineScope::~DeadlineScope() {
    current_until = previous_;
}

std::optional<DeadlineScope::Clock::time_point> DeadlineScope::Current() {
    return current_until;
}

}  // namespace Engine::Net
