#include "host/service_wait.h"

#include <QMetaObject>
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

void ServiceWait::HoldWhile(std::function<bool()> held) {
    held_ = std::move(held);
}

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
    sinceAsked_ = -1;
    if (!connected || !IsWaiting()) {
        return false;
    }
    if (Held()) {
        core::log::write(4,
                         L"ServiceWait: the service is there; the sign-in waits for the view "
                         L"the user works in.");
        return false;
    }
    return SignIn();
}

void ServiceWait::OnViewClosed() {
    if (!IsWaiting()) {
        return;
    }
    // A view that closes as it starts a sign-in of its own (the guest standing in) queues that
    // one first; the sign-in queued here then finds it and leaves it alone.
    QMetaObject::invokeMethod(
        this,
        [this] {
            const auto model = model_.lock();
            if (IsWaiting() && model && model->IsConnected() && !Held()) {
                SignIn();
            }
        },
        Qt::QueuedConnection);
}

bool ServiceWait::HoldsSignIn() const {
    const auto model = model_.lock();
    return IsWaiting() && model && model->IsConnected();
}

bool ServiceWait::Held() const {
    return held_ && held_();
}

bool ServiceWait::SignIn() {
    Stop();
    const auto model = model_.lock();
    const auto controller = controller_.lock();
    if (!model || !controller || !model->IsContextEmpty()) {
        return false;
    }
    core::log::write(4, L"ServiceWait: the service is there again; signing in again.");
    QueueStartupSignInUnlessTaken(model, controller);
    return true;
}

void ServiceWait::Stop() {
    timer_.stop();
    sinceAsked_ = -1;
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
    // The service is there and the hold kept the sign-in: nothing to ask, only whether the user
    // is done with the view.
    if (model->IsConnected()) {
        if (!Held()) {
            SignIn();
        }
        return;
    }
    if (sinceAsked_ >= 0 && ++sinceAsked_ < UnansweredTicks) {
        return;
    }
    sinceAsked_ = 0;
    controller->IsAlive();
}

}  // namespace Client
