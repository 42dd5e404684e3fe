#pragma once
// The notifications pop-up: one notification of the service at a time, in list order, with the
// actions its type allows (accept or deny a request to share, view a friend's new photos,
// dismiss). It never fades and a click on it does nothing; its close button dismisses the
// notification on display (with an empty list it closes the pop-up); it leaves when its
// last notification is dealt with or at sign-out. Accepting deletes the request once the two
// share: at once when the friend is already an accepted one, else after the friend add has
// succeeded or answered that they already share; another failure keeps the request. New photos
// that turn out to be gone when viewed end their notifications and the pop-up. Interface
// thread; the list is also guarded by a recursive lock.
#include <QLabel>
#include <memory>
#include <mutex>
#include <vector>

#include "client/notify_window.h"
#include "logic/model/notify_event.h"

namespace Logic {
class Controller;
}

namespace Client {

class Model;

// The text of a notification ("%s has shared %d new photos." ...); empty for an unknown type.
std::wstring NotificationText(const Logic::NotifyEvent& event);
// The notifications that have a text, in order; the others are logged and left out.
std::vector<Logic::NotifyEvent> ShowableNotifications(
    const std::vector<Logic::NotifyEvent>& events);

class NotifyEventsWindow : public CNotifyWindow {
    Q_OBJECT
public:
    NotifyEventsWindow(std::weak_ptr<Model> model, std::weak_ptr<Logic::Controller> controller);

    void SetEvents(const std::vector<Logic::NotifyEvent>& events);
    void ShowCurrent();
    void RemoveCurrent();

    // The controls' commands (141 close, 178 deny, 142 accept, 145 view new photos).
    void OnClose() override;
    void OnAccept();
    void OnViewNewPhotos();
    // The friend add of an accepted request succeeded: the request is deleted now.
    void OnFriendAdded(const std::wstring& owner);
    // The friend add of an accepted request failed: done when they already share, otherwise
    // the request stays to be answered again.
    void OnFriendAddFailed(const std::wstring& owner, const std::wstring& message);
    // The owner's new photos, asked for, are no longer on the service: that owner's new-photo
    // notifications are deleted and the pop-up closes.
    void OnNewPhotosGone(const std::wstring& owner);

    std::size_t Count() const;
    QString MessageText() const { return message_->text(); }
    bool AnswerShown() const { return showAnswer_; }
    bool PhotosShown() const { return showPhotos_; }

protected:
    bool HidesOnClick() const override { return false; }
    bool MayFade() const override { return false; }
    void LayoutControls() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void DeleteAndRemove(const Logic::NotifyEvent& event);
    // The accepted requests of that owner, taken out of the waiting list.
    std::vector<Logic::NotifyEvent> TakeAccepted(const std::wstring& owner);
    // The owner is an accepted friend of the signed-in account.
    bool IsSharingWith(const std::wstring& owner) const;

    std::weak_ptr<Model> model_;
    std::weak_ptr<Logic::Controller> controller_;
    QLabel* message_;
    QLabel* accept_;
    QLabel* deny_;
    QLabel* photos_;
    bool showAnswer_ = false;
    bool showPhotos_ = false;
    std::vector<Logic::NotifyEvent> events_;
    std::vector<Logic::NotifyEvent> accepted_;
    std::size_t current_ = 0;
    mutable std::recursive_mutex lock_;
};

}  // namespace Client
