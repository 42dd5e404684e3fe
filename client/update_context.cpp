/*
 * Turns the results of update jobs into controller calls and keeps the little state that others
 * ask for. A check that finds a version stores its package and mandatory flag under the lock; the
 * download events switch the atomic flag on and off. Every handler locks the weak controller first
 * and, without one, leaves the stored state alone too.
 */
#include "client/update_context.h"

#include "client/model.h"
#include "logic/events/events.h"
#include "logic/account/jobs/controller.h"

namespace Client {

UpdateContext::UpdateContext(std::weak_ptr<Model> model,
                             std::weak_ptr<Logic::Controller> controller)
    : model_(std::move(model)), controller_(std::move(controller)) {
    // Subscribing comes last: the members are initialised by now, so an event raised at once on
    // another thread finds them ready. The model is handed a plain pointer, which the destructor
    // must withdraw.
    if (auto m = model_.lock()) {
        m->Subscribe(this);
    }
}

UpdateContext::~UpdateContext() {
    if (auto m = model_.lock()) {
        m->Unsubscribe(this);
    }
}

std::wstring UpdateContext::GetPackage() const {
    // The copy is made under the lock. GetPackage and IsRequired lock separately, so two calls in
    // a row can straddle a newer check.
    std::lock_guard<std::mutex> guard(lock_);
    return package_;
}

bool UpdateContext::IsRequired() const {
    std::lock_guard<std::mutex> guard(lock_);
    return required_;
}

void UpdateContext::OnEvent(const Logic::Event::UpdateCheckSucceeded& event) {
    auto controller = controller_.lock();
    if (!controller) {
        return;
    }
    if (event.GetIsNewAvailable()) {
        {
            // Both values change under one lock, which is released before the controller is
            // called: the mutex is not recursive, so a getter called from there on this thread
            // would deadlock.
            std::lock_guard<std::mutex> guard(lock_);
            package_ = event.GetPackage();
            required_ = event.GetIsMandatory();
        }
        controller->OpenUpdateNotification(event.GetPackage(), event.GetIsMandatory());
    } else if (!event.GetIsBackground()) {
        // Only a check the user asked for reports that nothing is new; a background one ends
        // silently.
        controller->OpenMessageNotification(
            L"The latest version of Lumivale is already installed.");
    }
}

void UpdateContext::OnEvent(const Logic::Event::UpdateCheckFailed& event) {
    auto controller = controller_.lock();
    if (controller && !event.GetIsBackground()) {
        controller->OpenMessageNotification(L"The update has failed. Please, try again later.");
    }
}

void UpdateContext::OnEvent(const Logic::Event::UpdateDownloadStarted& /*event*/) {
    if (auto controller = controller_.lock()) {
        downloading_ = true;
        controller->OpenUpdateNotification(L"", false);
    }
}

void UpdateContext::OnEvent(const Logic::Event::UpdateDownloadSucceeded& event) {
    if (auto controller = controller_.lock()) {
        // Cleared before the installation starts, so IsDownloading covers the download alone.
        downloading_ = false;
        controller->UpdateInstallNow(event.GetLocalPath());
    }
}

void UpdateContext::OnEvent(const Logic::Event::UpdateDownloadFailed& /*event*/) {
    if (auto controller = controller_.lock()) {
        downloading_ = false;
        controller->OpenMessageNotification(
            L"The update download failed. Please, try again later.");
    }
}

void UpdateContext::OnEvent(const Logic::Event::UpdateInstallSucceeded& /*event*/) {
    if (auto controller = controller_.lock()) {
        controller->ApplicationExit();
    }
}

void UpdateContext::OnEvent(const Logic::Event::UpdateInstallFailed& /*event*/) {
    if (auto controller = controller_.lock()) {
        downloading_ = false;
        controller->OpenMessageNotification(
            L"The automatic update is unavailable at this time. You can get the most recent "
            L"version of Lumivale from our website.");
    }
}

}  // namespace Client
