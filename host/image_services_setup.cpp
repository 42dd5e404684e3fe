/*
 * Gives the shared logic its screen size source and installs the image scaler. The size lives in
 * two atomics that the application's thread refreshes on each request, while other threads get the
 * values last stored, since QScreen is not theirs to touch.
 */
#include "host/image_services_setup.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <atomic>
#include <cmath>
#include <memory>

#include "logic/store/image_services.h"
#include "engine/graphics/image_services/image_scaler.h"

namespace Client {
namespace {

// The primary screen in device pixels, read afresh on the interface thread and kept for others.
class PrimaryScreen : public Logic::IScreenInfo {
public:
    Logic::ScreenSize GetPrimaryScreenSize() override {
        // Without an application object, or on another thread, the stored values are returned as
        // they are.
        if (QCoreApplication::instance() != nullptr &&
            QThread::currentThread() == QCoreApplication::instance()->thread()) {
            Read();
        }
        return {width_.load(std::memory_order_acquire), height_.load(std::memory_order_acquire)};
    }

    void Read() {
        const QScreen* screen = QGuiApplication::primaryScreen();
        // With no screen the last known size stays.
        if (screen == nullptr) {
            return;
        }
        const qreal ratio = screen->devicePixelRatio();
        const QSize size = screen->size();
        // Qt's size is in logical pixels: 1280 wide at a ratio of 1.5 is stored as 1920.
        width_.store(static_cast<int>(std::lround(size.width() * ratio)),
                     std::memory_order_release);
        height_.store(static_cast<int>(std::lround(size.height() * ratio)),
                      std::memory_order_release);
    }

private:
    std::atomic<int> width_{0};
    std::atomic<int> height_{0};
};

}  // namespace

void InstallImageServices() {
    auto screen = std::make_shared<PrimaryScreen>();
    // Read before it is handed over, so that a first request from another thread already finds a
    // size.
    screen->Read();
    Logic::SetScreenInfo(std::move(screen));
    lumivale::imaging::InstallImageScaler();
}

}  // namespace Client
