#pragma once
// The wait of a sign-in that failed for want of the service, shared by the client and the
// screensaver. A sign-in of the start-up's account, or of the guest standing in for it, that
// failed while nobody is signed in and the service is not connected (it could not be reached, or
// its identity could not be verified) starts it; another account's, which the user typed, does
// not: that one is theirs to try again. Meanwhile it asks every few seconds whether the service
// is there (Controller::IsAlive), and once it is, signs in again (QueueStartupSignInUnlessTaken:
// the remembered account, or the guest when only it has local data) — unless the owner's hold
// says the user works in a view that sign-in would close: then it asks no more and signs in at
// the first tick, or view closed, that finds the hold gone. A sign-in started meanwhile (the
// user's, or the one it queued) ends the wait, and so does the owner's end. Bounded: one ask at a
// time, asked again only once the last was answered (a connection report) or UnansweredTicks
// went by, so a service that trickles never piles asks up. Owns its timer; interface thread only
// (its owner's re-posted event handlers call it); throws nothing; an expired model or controller
// makes it do nothing.
#include <QBasicTimer>
#include <QObject>
#include <functional>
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
    // How many ticks an ask may stay unanswered before the next is queued beside it: a minute
    // at the usual interval.
    static constexpr int UnansweredTicks = 60000 / PollMs;

    ServiceWait(std::weak_ptr<ProviderModel> model, std::weak_ptr<Logic::Controller> controller);

    // Whether the user works in a view the sign-in would close (the owner's views); none by
    // default. Called at the service's return, at each tick and when a view closed.
    void HoldWhile(std::function<bool()> held);
    // A sign-in of the login failed: the wait starts as said above. True while waiting.
    bool OnSignInFailed(const std::wstring& login);
    // A connection report: answers the last ask; "connected" while waiting queues the sign-in
    // and ends the wait, unless the hold keeps it. True when it queued one.
    bool OnConnectionChanged(bool connected);
    // A view closed: once the closing view's own commands ran, the sign-in the hold kept goes
    // ahead when nothing holds it any more.
    void OnViewClosed();
    // A sign-in started, or the owner ends: no more asks.
    void Stop();
    bool IsWaiting() const { return timer_.isActive(); }
    // Waiting while the service is there: the sign-in goes ahead once nothing holds it.
    bool HoldsSignIn() const;
    // Another interval for the asks, at once when waiting.
    void SetPollMs(int ms);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    bool Held() const;
    // The service is there: the wait ends and the sign-in is queued (true) unless an account
    // signed in meanwhile.
    bool SignIn();

    std::weak_ptr<ProviderModel> model_;
    std::weak_ptr<Logic::Controller> controller_;
    std::function<bool()> held_;
    QBasicTimer timer_;
    int pollMs_ = PollMs;
    // Ticks since the last ask; -1 once it was answered (or none was made).
    int sinceAsked_ = -1;
};

}  // namespace Client
