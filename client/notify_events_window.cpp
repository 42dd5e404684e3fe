/*
 * Turns account notifications into sentences and shows them one at a time in a pop-up, with links
 * to accept or deny a sharing request or to view new photos. SetEvents fills the list, ShowCurrent
 * displays the entry at current_, and removals go through DeleteAndRemove, which also asks the
 * controller to delete the event. An accepted request stays listed and is remembered in accepted_
 * until OnFriendAdded or OnFriendAddFailed brings the answer. A recursive lock guards the lists,
 * since the methods call one another while holding it.
 */
#include "client/notify_events_window.h"

#include <algorithm>
#include <cwctype>

#include "client/model.h"
#include "client/notify_popups.h"
#include "core/format.h"
#include "core/log/logger.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/controller.h"
#include "logic/account/jobs/friend_jobs.h"

namespace Client {
namespace {

// Friends with another status are in the list too but do not count as sharing.
constexpr int AuthorizedStatus = 1;

// Nine digits at most keep the value within 999999999, which fits a 32-bit int, so stoi cannot
// throw. Signs, blanks and empty text are refused, and count is then left untouched.
bool ReadCount(const std::wstring& text, int& count) {
    if (text.empty() || text.size() > 9 ||
        !std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; })) {
        return false;
    }
    count = std::stoi(text);
    return true;
}

// Owner names are compared in this form, so that case makes no difference between an event and a
// friend.
std::wstring Lower(std::wstring text) {
    for (auto& c : text) {
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    }
    return text;
}

}  // namespace

// An empty result means the type is unknown, and ShowableNotifications relies on that. For
// MediaAdded a number of "3" gives "3 new photos", "1" gives "1 new photo", and a missing or
// unreadable number gives the sentence without a count.
std::wstring NotificationText(const Logic::NotifyEvent& event) {
    const std::wstring type = event.GetType();
    const std::wstring owner = event.GetOwner();
    if (type == L"MediaAdded") {
        int n = 0;
        if (!ReadCount(event.GetAttribute(L"number"), n)) {
            return core::format(L"%s has shared new photos.", owner);
        }
        return core::format(
            n > 1 ? L"%s has shared %d new photos." : L"%s has shared %d new photo.", owner, n);
    }
    if (type == L"YouWereAdded") {
        return core::format(L"%s would like to share photos with you.", owner);
    }
    if (type == L"YouWereAuthorized") {
        return core::format(L"You are now sharing photos with %s.", owner);
    }
    if (type == L"YouWereRemoved") {
        return core::format(L"%s has stopped sharing photos.", owner);
    }
    return {};
}

// The order of the events is kept; those without a text are logged and left out, so the pop-up
// never has to show a blank entry from this list.
std::vector<Logic::NotifyEvent> ShowableNotifications(
    const std::vector<Logic::NotifyEvent>& events) {
    std::vector<Logic::NotifyEvent> shown;
    for (const auto& event : events) {
        if (NotificationText(event).empty()) {
            core::log::write(3, core::format(L"NotifyEventsWindow, no text for the notification "
                                             L"'%s' of type '%s' from '%s': not shown.",
                                             event.GetEid(), event.GetType(), event.GetOwner()));
        } else {
            shown.push_back(event);
        }
    }
    return shown;
}

// Model and controller are held weakly, so the pop-up does not keep them alive; each method locks
// them anew and copes with their absence.
NotifyEventsWindow::NotifyEventsWindow(std::weak_ptr<Model> model,
                                       std::weak_ptr<Logic::Controller> controller)
    : model_(std::move(model)), controller_(std::move(controller)) {
    message_ = MakeText(this, Qt::AlignLeft | Qt::AlignTop);
    accept_ = MakeLink(this, QStringLiteral("Accept"));
    deny_ = MakeLink(this, QStringLiteral("Deny"));
    photos_ = MakeLink(this, QStringLiteral("View New Photos"));
    for (auto* link : {accept_, deny_, photos_}) {
        link->setAlignment(Qt::AlignCenter);
        link->hide();
    }
    // Deny has no request of its own: OnClose deletes the notification and leaves the friend list
    // alone.
    connect(deny_, &QLabel::linkActivated, this, &NotifyEventsWindow::OnClose);
    connect(accept_, &QLabel::linkActivated, this, &NotifyEventsWindow::OnAccept);
    connect(photos_, &QLabel::linkActivated, this, &NotifyEventsWindow::OnViewNewPhotos);
    LayoutControls();
}

std::size_t NotifyEventsWindow::Count() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return events_.size();
}

// accepted_ is deliberately not touched here: an answer to a request accepted from the previous
// list can still arrive and find its entry.
void NotifyEventsWindow::SetEvents(const std::vector<Logic::NotifyEvent>& events) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    events_ = events;
    current_ = 0;
    ShowCurrent();
}

void NotifyEventsWindow::ShowCurrent() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // Both flags are cleared first, so an empty list or a type without links shows none.
    showAnswer_ = false;
    showPhotos_ = false;
    std::wstring text;
    if (current_ < events_.size()) {
        const Logic::NotifyEvent& event = events_[current_];
        text = NotificationText(event);
        showPhotos_ = event.GetType() == L"MediaAdded";
        showAnswer_ = event.GetType() == L"YouWereAdded";
    }
    message_->setText(QString::fromStdWString(text));
    LayoutControls();
}

void NotifyEventsWindow::RemoveCurrent() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (events_.empty() || current_ >= events_.size()) {
        return;
    }
    const std::size_t index = current_;
    events_.erase(events_.begin() + static_cast<std::ptrdiff_t>(index));
    if (events_.empty()) {
        Dismiss();
        return;
    }
    // The next entry moves into the freed place. Removing index 0 of 3 stays at 0, while removing
    // index 2 of 3 steps back to min(2, 1) = 1.
    current_ = std::min(index, events_.size() - 1);
    ShowCurrent();
}

// The argument may refer into events_ itself, as OnClose passes the current element, so it must
// not be read after an erase. Without a controller nothing is removed, and the entry stays to be
// answered later.
void NotifyEventsWindow::DeleteAndRemove(const Logic::NotifyEvent& event) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    auto controller = controller_.lock();
    if (!controller) {
        return;
    }
    controller->EventDelete(event.GetEid());
    // An event no longer listed, for instance after SetEvents, has still been deleted through the
    // controller by now.
    const auto found = std::find(events_.begin(), events_.end(), event);
    if (found == events_.end()) {
        return;
    }
    const auto index = static_cast<std::size_t>(found - events_.begin());
    if (index == current_) {
        RemoveCurrent();
        return;
    }
    events_.erase(found);
    // Keeps the same entry on display: with current_ at 2, removing index 0 makes it 1.
    if (index < current_) {
        --current_;
    }
    ShowCurrent();
}

void NotifyEventsWindow::OnClose() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (events_.empty()) {
        // Nothing to dismiss: the button closes the pop-up.
        Dismiss();
        return;
    }
    if (controller_.lock()) {
        DeleteAndRemove(events_[current_]);
    }
}

void NotifyEventsWindow::OnAccept() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    auto controller = controller_.lock();
    if (events_.empty() || !controller) {
        return;
    }
    // A copy, because DeleteAndRemove erases the element it came from.
    const Logic::NotifyEvent event = events_[current_];
    if (IsSharingWith(event.GetOwner())) {
        DeleteAndRemove(event);  // nothing left to do
        return;
    }
    // A second click on Accept sends the request again but adds no second entry.
    if (std::find(accepted_.begin(), accepted_.end(), event) == accepted_.end()) {
        accepted_.push_back(event);
    }
    controller->FriendAdd(event.GetOwner());
}

// Entries are handed over and forgotten in one go, so an answer settles each of them once.
std::vector<Logic::NotifyEvent> NotifyEventsWindow::TakeAccepted(const std::wstring& owner) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const std::wstring who = Lower(owner);
    std::vector<Logic::NotifyEvent> taken;
    for (auto it = accepted_.begin(); it != accepted_.end();) {
        if (Lower(it->GetOwner()) == who) {
            taken.push_back(*it);
            it = accepted_.erase(it);
        } else {
            ++it;
        }
    }
    return taken;
}

// Any missing link (model, user context or friend list) counts as not sharing. The search runs on
// a copy of the list.
bool NotifyEventsWindow::IsSharingWith(const std::wstring& owner) const {
    const auto model = model_.lock();
    const auto context = model && !model->IsContextEmpty() ? model->GetUserContext() : nullptr;
    const auto friends = context ? context->GetFriends() : nullptr;
    if (!friends) {
        return false;
    }
    std::vector<Logic::Friend> copy;
    friends->CopyTo(copy);
    const std::wstring who = Lower(owner);
    return std::any_of(copy.begin(), copy.end(), [&](const Logic::Friend& value) {
        return value.Status == AuthorizedStatus && Lower(value.Name) == who;
    });
}

void NotifyEventsWindow::OnFriendAdded(const std::wstring& owner) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (const auto& event : TakeAccepted(owner)) {
        DeleteAndRemove(event);
    }
}

void NotifyEventsWindow::OnFriendAddFailed(const std::wstring& owner, const std::wstring& message) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const auto taken = TakeAccepted(owner);
    // Sharing that already exists is as good as success, so the notification goes. For other
    // failures it stays on display, and since its entry was taken from accepted_ above, a new
    // Accept records it afresh.
    if (message != Logic::AlreadySharingText && !IsSharingWith(owner)) {
        return;  // the request stays to be answered again
    }
    for (const auto& event : taken) {
        DeleteAndRemove(event);
    }
}

void NotifyEventsWindow::OnNewPhotosGone(const std::wstring& owner) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const std::wstring who = Lower(owner);
    // Collected first, because DeleteAndRemove erases from events_ and would invalidate the loop's
    // iterators.
    std::vector<Logic::NotifyEvent> gone;
    for (const auto& event : events_) {
        if (event.GetType() == L"MediaAdded" && Lower(event.GetOwner()) == who) {
            gone.push_back(event);
        }
    }
    for (const auto& event : gone) {
        DeleteAndRemove(event);
    }
    // Closes the pop-up even when notifications of other kinds or owners remain in the list.
    Dismiss();
}

void NotifyEventsWindow::OnViewNewPhotos() {
    core::log::write(4, L"NotifyEventsWindow, OnViewNewPhotos.");
    std::lock_guard<std::recursive_mutex> guard(lock_);
    auto controller = controller_.lock();
    if (events_.empty() || !controller || events_[current_].GetType() != L"MediaAdded") {
        return;
    }
    // The photos are asked for before the window is restored; the owner is taken from the current
    // entry.
    controller->RecordGetUnshown(events_[current_].GetOwner());
    controller->ApplicationRestoreWindow();
}

// The answer links and the photos link can share one place, as an event has a single type and so
// the two flags are never both set.
void NotifyEventsWindow::LayoutControls() {
    PlaceChild(message_, 230, 30, true, 9, 34);
    PlaceChild(accept_, 100, 20, showAnswer_, 20, 84);
    PlaceChild(deny_, 100, 20, showAnswer_, 124, 84);
    PlaceChild(photos_, 220, 20, showPhotos_, 13, 84);
}

void NotifyEventsWindow::resizeEvent(QResizeEvent* event) {
    LayoutControls();
    CNotifyWindow::resizeEvent(event);
}

}  // namespace Client
