#pragma once
// Another program's window the screensaver draws in: the preview's parent, the daemon's window or
// the root window. It owns its size and depth, read once when opened, and a watch for its
// destruction and exposure: Qt's X connection is asked for the window's structure and exposure
// events; a DestroyNotify for it calls OnDestroyed once (the host's end is the screensaver's end),
// an Expose calls OnExposed (what was drawn there is lost). Main thread only; nothing throws;
// Open gives nothing, and says why, when the window cannot be read.
#include <QAbstractNativeEventFilter>
#include <QSize>
#include <cstdint>
#include <functional>
#include <memory>

namespace Saver {

class HostWindow : public QAbstractNativeEventFilter {
public:
    // Why Open gave nothing.
    enum class Failure {
        NoServer,  // no X server to ask
        Gone,      // no such window: it was destroyed before it could be read
    };
    // The window of that id (0: the root window), or nothing (and why in failure).
    static std::unique_ptr<HostWindow> Open(std::uint64_t id, Failure* failure = nullptr);
    ~HostWindow() override;
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    std::uint32_t Id() const { return id_; }
    QSize Size() const { return size_; }
    int Depth() const { return depth_; }
    bool IsRoot() const { return root_; }

    // Called on the main thread when the window is destroyed.
    std::function<void()> OnDestroyed;
    // Called on the main thread when part of the window was exposed (until it is destroyed).
    std::function<void()> OnExposed;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    HostWindow(std::uint32_t id, QSize size, int depth, bool root);

    std::uint32_t id_;
    QSize size_;
    int depth_;
    bool root_;
    bool destroyed_ = false;
};

}  // namespace Saver
