#pragma once
// Delivers a tick of a view's quiet timer when the test chooses, as a late or bunched tick of
// the real timer would come.
#include <QCoreApplication>
#include <QTimerEvent>

#include "client/quiet_timer.h"

namespace lumivale::test {

// A tick of the running ticks; none once they stopped (a real tick may have come first on a
// loaded machine).
inline void DeliverTick(Client::QuietTimer& quiet) {
    if (quiet.IsPending()) {
        QTimerEvent event(quiet.Ticks()->timerId());
        QCoreApplication::sendEvent(quiet.Ticks(), &event);
    }
}

}  // namespace lumivale::test
