/*
 * Keeps one process-wide tick of the last input and a list of calls waiting for the next one. The
 * event filter and outside callers both go through Touch, which stores the tick and then empties
 * the list; IsUserIdle only compares that tick with the clock.
 */
#include "client/user_idle.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <atomic>
#include <utility>
#include <vector>

#include "engine/graphics/render_center.h"

namespace Client {
namespace {

std::atomic<std::uint32_t> g_lastInput{0};
std::atomic<bool> g_installed{false};

using Waiter = std::pair<QPointer<QObject>, std::function<void()>>;

std::vector<Waiter>& Waiters() {
    static std::vector<Waiter> waiters;
    return waiters;
}

std::uint32_t Now() {
    return Engine::Graphics::Render::RenderCenter::instance()->TickCount();
}

}  // namespace

void InputActivity::Install() {
    if (!g_installed.exchange(true) && QCoreApplication::instance() != nullptr) {
        // Starts the idle time at installation; with the initial 0 and a clock at 500000 the user
        // would seem 500 seconds idle.
        Touch();
        auto* filter = new InputActivity;
        filter->setParent(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(filter);
    }
}

void InputActivity::Touch() {
    g_lastInput = Now();
    if (Waiters().empty()) {
        return;
    }
    // A call may ask to wait again: it waits for the next input, not this one.
    std::vector<Waiter> waiting = std::exchange(Waiters(), {});
    for (auto& [receiver, call] : waiting) {
        // The pointer turns null when its receiver is destroyed, even by an earlier call in this
        // same loop.
        if (receiver) {
            call();
        }
    }
}

void InputActivity::OnNextInput(QObject* receiver, std::function<void()> call) {
    Waiters().emplace_back(receiver, std::move(call));
}

std::uint32_t InputActivity::LastInputTick() {
    return g_lastInput;
}

bool InputActivity::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
        case QEvent::Wheel:
            Touch();
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

bool IsUserIdle(unsigned seconds) {
    // Unsigned subtraction survives the clock's wrap: from 0xFFFFFF00 to 0x100 gives 512. Division
    // rounds down, so 2999 ticks are 2 seconds, not 3.
    const std::uint32_t idle = Now() - g_lastInput.load();
    return idle / 1000 >= seconds;
}

}  // namespace Client
