/*
 * Alternates event delivery with drawing on one thread: each turn of RunOnce first delivers
 * pending events and deferred deletions, then either blocks for the next event or has the handler
 * draw. Run repeats such turns until one of them sees the quit flag.
 */
#include "host/game_loop.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>

#include "core/log/logger.h"
#include "engine/graphics/render_center.h"

namespace Client {

int CGameLoop::Run() {
    while (RunOnce()) {
    }
    core::log::write(4, quitLine_);
    return code_;
}

bool CGameLoop::RunOnce() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Objects handed to deleteLater go now: this loop stands in for the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (quit_) {
        return false;
    }
    if (handler_ == nullptr || handler_->IsPaused()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    } else {
        handler_->Tick();
    }
    return !quit_;
}

void CGameLoop::Quit(int code) {
    // The first call fixes the code: Quit(3) followed by Quit(0) makes Run return 3.
    if (!quit_) {
        quit_ = true;
        code_ = code;
    }
    // Wakes a turn blocked in WaitForMoreEvents, which would otherwise sleep on until another
    // event came.
    if (auto* dispatcher = QAbstractEventDispatcher::instance()) {
        dispatcher->wakeUp();
    }
}

void PaceFrame(Engine::Graphics::Render::RenderCenter& center, const FrameSleep& sleep,
               const std::function<void()>& draw) {
    const std::int32_t wait = center.ScheduleFrame();
    if (wait > 0) {
        sleep(wait);
    }
    draw();
}

}  // namespace Client
