#pragma once
// The wait of a sign-in that failed for want of the service, shared by the client and the
// screensaver. A sign-in of the start-up's account, or of the guest standing in for it, that
// failed while nobody is signed in and the service is not connected (it could not be reached, or
// its identity could not be verified) starts it; another account's, which the user typed, does
// not: that one is theirs to try again. Meanwhile it asks every few seconds whether the service
// is there (Controller::IsAlive), and the first "connected" report signs in again
// (QueueStartupSignIn: the remembered account, or the guest when only it has local data). A
// sign-in started meanwhile (the user's, or the one it queued) ends the wait, and so does the
// owner's end. Bounded: one ask at a time, asked again only once the last was answered (a
// connection report) or a minute went by, so a service that trickles never piles asks up. Owns
// its timer; interface thread only (its owner's re-posted event handlers call it); throws
// nothing; an expired model or controller makes it do nothing.
#include <QBasicTimer>
#include <QElapsedTimer>
#include <QObject>
#include <memory>
#include <string>

namespace Logic {
class Controller;
}

namespace Client {

class ProviderModel;

class ServiceWait : public QObject {
public:
    // How often it asks while waiting.
    static constexpr int PollMs = 5000;
    // How long an ask may stay unanswered before the next is queued beside it.
    static constexpr int UnansweredMs = 60000;

    ServiceWait(std::weak_ptr<ProviderModel> model, std::weak_ptr<Logic::Controller> controller);

    // A sign-in of the login failed: the wait starts as said above. True while waiting.
    bool OnSignInFailed(const std::wstring& login);
    // A connection report: answers the last ask; "connected" while waiting ends the wait and
    // queues the sign-in. True when it queued one.
    bool OnConnectionChanged(bool connected);
    // A sign-in started, or the owner ends: no more asks.
    void Stop();
    bool IsWaiting() const { return timer_.isActive(); }
    // Another interval for the asks, at once when waiting.
    void SetPollMs(int ms);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    std::weak_ptr<ProviderModel> model_;
    std::weak_ptr<Logic::Controller> controller_;
    QBasicTimer timer_;
    int pollMs_ = PollMs;
    // Started at an ask, invalid once it was answered.
    QElapsedTimer asked_;
};

}  // namespace Client
