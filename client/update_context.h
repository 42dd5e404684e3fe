#pragma once
// Follows the update jobs for the client: offers a new version through the update pop-up,
// reports results the user asked for in the message pop-up, tracks whether a download runs,
// starts the installation when the download is done and ends the program when it has started.
// An observer without a window: its handlers run on the raising thread (the job worker thread)
// and touch no window; the downloading flag is atomic because the tray reads it on the
// interface thread. An expired controller makes every handler do nothing.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "logic/events/event_observer.h"

namespace Logic {
class Controller;
}

namespace Client {

class Model;

class UpdateContext : public Logic::IEventObserver {
public:
    // Subscribes itself to the model's dispatcher.
    UpdateContext(std::weak_ptr<Model> model, std::weak_ptr<Logic::Controller> controller);
    ~UpdateContext() override;
    UpdateContext(const UpdateContext&) = delete;
    UpdateContext& operator=(const UpdateContext&) = delete;

    bool IsDownloading() const { return downloading_.load(); }
    std::wstring GetPackage() const;
    bool IsRequired() const;

    using IEventObserver::OnEvent;
    void OnEvent(const Logic::Event::UpdateCheckSucceeded& event) override;
    void OnEvent(const Logic::Event::UpdateCheckFailed& event) override;
    void OnEvent(const Logic::Event::UpdateDownloadStarted& event) override;
    void OnEvent(const Logic::Event::UpdateDownloadSucceeded& event) override;
    void OnEvent(const Logic::Event::UpdateDownloadFailed& event) override;
    void OnEvent(const Logic::Event::UpdateInstallSucceeded& event) override;
    void OnEvent(const Logic::Event::UpdateInstallFailed& event) override;

private:
    std::weak_ptr<Model> model_;
    std::weak_ptr<Logic::Controller> controller_;
    std::atomic<bool> downloading_{false};
    mutable std::mutex lock_;
    std::wstring package_;
    bool required_ = false;
};

}  // namespace Client
