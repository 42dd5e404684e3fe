#pragma once
// Another program's window the screensaver draws in: the preview's parent, the daemon's window or
// the root window. It owns its size and depth, read once when opened, and a watch for its
// destruction:
// Qt's X connection is asked for the window's structure events, and a DestroyNotify for it calls
// OnDestroyed once (the host's end is the screensaver's end). Main thread only; nothing throws;
// Open gives nothing when the window cannot be read.
#include <QAbstractNativeEventFilter>
#include <QSize>
#include <cstdint>
#include <functional>
#include <memory>

namespace Saver {

class HostWindow : public QAbstractNativeEventFilter {
public:
    // The window of that id (0: the root window), or nothing when it is not there.
    static std::unique_ptr<HostWindow> Open(std::uint64_t id);
    ~HostWindow() override;
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    std::uint32_t Id() const { return id_; }
    QSize Size() const { return size_; }
    int Depth() const { return depth_; }
    bool IsRoot() const { return root_; }

    // Called on the main thread when the window is destroyed.
    std::function<void()> OnDestroyed;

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
