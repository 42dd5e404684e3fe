#include "host/service_wait.h"

#include <QTimerEvent>

#include "core/log/logger.h"
#include "host/provider_model.h"
#include "host/startup.h"
#include "logic/account/jobs/controller.h"
#include "logic/store/guest_account.h"

namespace Client {

ServiceWait::ServiceWait(std::weak_ptr<ProviderModel> model,
                         std::weak_ptr<Logic::Controller> controller)
    : model_(std::move(model)), controller_(std::move(controller)) {}

bool ServiceWait::OnSignInFailed(const std::wstring& login) {
    const auto model = model_.lock();
    if (!model || model->IsConnected() || !model->IsContextEmpty() ||
        (login != StartupLogin() && login != Logic::GetGuestLogin())) {
        return IsWaiting();
    }
    if (!IsWaiting()) {
        core::log::write(4, L"ServiceWait: the sign-in waits for the service.");
    }
    timer_.start(pollMs_, this);
    return true;
}

bool ServiceWait::OnConnectionChanged(bool connected) {
    asked_.invalidate();
    if (!connected || !IsWaiting()) {
        return false;
    }
    Stop();
    const auto model = model_.lock();
    const auto controller = controller_.lock();
    if (!model || !controller || !model->IsContextEmpty()) {
        return false;
    }
    core::log::write(4, L"ServiceWait: the service is there again; signing in again.");
    QueueStartupSignIn(model, controller);
    return true;
}

void ServiceWait::Stop() {
    timer_.stop();
    asked_.invalidate();
}

void ServiceWait::SetPollMs(int ms) {
    pollMs_ = ms;
    if (IsWaiting()) {
        timer_.start(pollMs_, this);
    }
}

void ServiceWait::timerEvent(QTimerEvent* event) {
    if (event->timerId() != timer_.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    const auto model = model_.lock();
    const auto controller = controller_.lock();
    // Without an account context nothing else asks for the service; a signed-in account's own
    // poll asks in its place.
    if (!model || !controller || !model->IsContextEmpty()) {
        return;
    }
    if (asked_.isValid() && !asked_.hasExpired(UnansweredMs)) {
        return;
    }
    asked_.start();
    controller->IsAlive();
}

}  // namespace Client
