/*
 * Shows the overlay where the user titles a batch of photos being added and may invite people by
 * email. The constructor builds the widgets and subscribes to the model, and the destructor
 * unsubscribes. Button presses arrive in Command, which posts Finished or Cancelled, or sends the
 * invitation through request_. The answer comes back later as a friend event, which request_
 * matches by name before the message line changes. The model and controller are held weakly, so
 * each use locks them first.
 */
#include "client/views/my/photo_title_invite_view.h"

#include <QLabel>
#include <QLineEdit>
#include <algorithm>

#include "client/model.h"
#include "logic/account/jobs/controller.h"
#include "logic/model/friend.h"

namespace Client {
namespace {

constexpr int TitleInviteBackground = 176;
const QColor NoteGrey(100, 100, 100);

}  // namespace

PhotoTitleInviteView::PhotoTitleInviteView(std::weak_ptr<Model> model,
                                           std::weak_ptr<Logic::Controller> controller)
    : ListOverlay(std::move(model), ViewId, std::move(controller), TitleInviteBackground) {
    heading_ = MakeLabel(QStringLiteral("Photo Titles & Sharing"), 1);
    progress_ = MakeLabel(QString(), 5, Qt::AlignHCenter | Qt::AlignVCenter);
    titlesLabel_ = MakeLabel(QStringLiteral("Photo Titles"), 2);
    limitLabel_ = MakeLabel(QStringLiteral("(70 characters max)."), 3);
    title_ = MakeBox(kBoxTakes, false, 4, true);
    titleNote_ = MakeNote(
        QStringLiteral("Your description will accompany all photos you add at this time. You can "
                       "edit individual photo titles later if you wish."));
    sharingLabel_ = MakeLabel(QStringLiteral("Sharing"), 2);
    emailNote_ =
        MakeNote(QStringLiteral("Enter the email address of people you would like to invite."));
    email_ = MakeBox(kBoxTakes, false);
    email_->setPlaceholderText(QStringLiteral("email address"));
    add_ = MakeButton(AddButton, 119);
    finished_ = MakeButton(FinishedButton, 122);
    cancel_ = MakeButton(CancelButton, 117);
    MakeMessage(7);
    // request_ works on the address box and the Add button, so both must exist before this call.
    request_.Bind(email_, add_);
    SetFocusWindow(title_);
    setTabOrder(title_, email_);
    setTabOrder(email_, add_);
    setTabOrder(add_, finished_);
    setTabOrder(finished_, cancel_);
    // Naming this view as the context ends the connection with it, so the lambda cannot run on a
    // destroyed view.
    connect(email_, &QLineEdit::textChanged, this, [this] { UpdateInviteButton(); });
    if (const auto m = LockModel()) {
        m->Subscribe(this);
    }
    // No text change has happened yet, so the button's first state has to be set by hand.
    UpdateInviteButton();
}

// Unsubscribes first, so the model keeps no pointer to a dead view. Being destroyed while still
// held by a parent then counts as a cancel.
PhotoTitleInviteView::~PhotoTitleInviteView() {
    if (const auto m = LockModel()) {
        m->Unsubscribe(this);
    }
    // A holder that is taking its children down (or has let go of the view) gets nothing.
    const QWidget* holder = parentWidget();
    // The parent pointer alone is not enough, as it can still be set while the parent deletes its
    // children; the child list decides.
    if (holder != nullptr && holder->children().contains(this)) {
        Post({Cancelled});
    }
}

void PhotoTitleInviteView::showEvent(QShowEvent* event) {
    ListOverlay::showEvent(event);
    title_->setFocus(Qt::OtherFocusReason);
}

QLabel* PhotoTitleInviteView::MakeNote(const QString& text) {
    QLabel* note = MakeLabel(text, 8, Qt::AlignLeft | Qt::AlignTop);
    note->setWordWrap(true);
    QPalette palette = note->palette();
    palette.setColor(QPalette::WindowText, NoteGrey);
    note->setPalette(palette);
    return note;
}

// Prepares the view for a batch. One photo reads "1 photo.", three read "3 photos."; a count of 0
// leaves the progress line as it was but still clears both boxes and the message.
void PhotoTitleInviteView::SetPhotoCount(unsigned count) {
    if (count != 0) {
        progress_->setText(QStringLiteral("Currently adding %1 photo%2.")
                               .arg(count)
                               .arg(count > 1 ? QStringLiteral("s") : QString()));
    }
    title_->clear();
    // A new batch: what was said about the last one is over, and an address left in the box
    // (refused, or never sent) belonged to it.
    email_->clear();
    SetMessage({});
}

QString PhotoTitleInviteView::GetTitle() const {
    // A caption is one line: control characters that reached the box become spaces.
    QString text = title_->text();
    // Works on a copy, so the box keeps what was typed. Each control character becomes exactly one
    // space, which leaves the length unchanged.
    for (QChar& c : text) {
        if (c.category() == QChar::Other_Control) {
            c = QLatin1Char(' ');
        }
    }
    return text;
}

// Gives the refusal to show, or an empty text when the title fits.
std::wstring PhotoTitleInviteView::TooLongTitle() const {
    return TooLongText(title_, kPhotoTitleWhat, kPhotoTitleLimit);
}

std::wstring PhotoTitleInviteView::GetInviteAddress() const {
    return email_->text().toStdWString();
}

// Does nothing once the model is gone. The message line is placed after the buttons because its
// edges are taken from theirs.
void PhotoTitleInviteView::Layout() {
    if (!LockModel()) {
        return;
    }
    ListOverlay::Layout();
    Place(heading_, 4, 2, 300, 25);
    Place(progress_, 4, 32, 370, 20);
    Place(titlesLabel_, 16, 60, 160, 32);
    Place(limitLabel_, 180, 60, 140, 32);
    Place(title_, 16, 86, 340, 40);
    Place(titleNote_, 16, 130, 340, 44);
    Place(sharingLabel_, 16, 192, 340, 25);
    Place(email_, 16, 216, 300, 22);
    Place(emailNote_, 16, 240, 340, 20);
    Place(add_, 325, 216);
    Place(finished_, 286, 282);
    Place(cancel_, 16, 282);
    // The status line between Cancel and Finished, whatever their captions' widths.
    const int left = std::max(70, cancel_->geometry().right() + 6);
    // If Cancel ended at 90 and Finished began at 286, the line would run from 96 to 280, 184
    // wide. Wide captions can make the edges cross, hence the floor of 0 for the width.
    const int right = std::min(280, finished_->x() - 6);
    Place(MessageLabel(), left, 284, std::max(0, right - left), 36);
    FitLabels();
}

void PhotoTitleInviteView::UpdateInviteButton() {
    request_.UpdateButton(LockModel());
}

void PhotoTitleInviteView::Command(int id) {
    // The title is checked only here, since cancelling or inviting does not use it. After a
    // refusal nothing is posted, and the cursor returns to the title box for correction.
    if (id == FinishedButton) {
        // A title past the limit is refused whole, never cut to another one.
        if (const std::wstring refusal = TooLongTitle(); !refusal.empty()) {
            SetRefusal(refusal, title_);
            FitLabels();
            title_->setFocus();
            return;
        }
        Post({Finished});
    } else if (id == CancelButton) {
        Post({Cancelled});
    } else if (id == AddButton) {
        // The lock keeps the controller alive through Send. With the controller gone, nothing is
        // sent and no refusal is shown.
        const auto controller = LockController();
        const std::wstring refusal =
            controller ? request_.Send(LockModel(), *controller) : std::wstring();
        if (!refusal.empty()) {
            SetRefusal(refusal, email_);
            FitLabels();
        }
    }
}

void PhotoTitleInviteView::OnEvent(const Logic::Event::FriendAddSucceeded& event) {
    if (Repost(event)) {
        return;
    }
    // The message changes only when request_ accepts the answer for this friend's name; other
    // friend events leave the view untouched.
    if (request_.TakeAnswer(event.GetFriend().Name, LockModel())) {
        SetMessage(InvitationRequest::SentText(event.GetFriend()));
        FitLabels();
        // Emptying the box fires textChanged, which brings the Add button up to date for the next
        // address.
        email_->clear();
    }
}

void PhotoTitleInviteView::OnEvent(const Logic::Event::FriendAddFailed& event) {
    if (Repost(event)) {
        return;
    }
    // Unlike after a success, the address stays in the box so that the user can correct it or try
    // again.
    if (request_.TakeAnswer(event.GetFriend().Name, LockModel())) {
        SetMessage(event.GetMessage());
        FitLabels();
    }
}

void PhotoTitleInviteView::OnEvent(const Logic::Event::AccountLogInSucceeded& event) {
    if (Repost(event)) {
        return;
    }
    // Logging in, like logging out below, drops the request under way and its message, so neither
    // carries over to another session.
    request_.Reset(LockModel());
    SetMessage({});
}

void PhotoTitleInviteView::OnEvent(const Logic::Event::AccountLogOutSucceeded& event) {
    if (Repost(event)) {
        return;
    }
    request_.Reset(LockModel());
    SetMessage({});
}

void PhotoTitleInviteView::OnEvent(const Logic::Event::ConnectionStateChangedEvent& event) {
    if (Repost(event)) {
        return;
    }
    // Only the button is brought up to date; the typed title, the address and the message survive
    // a change of connection.
    UpdateInviteButton();
}

}  // namespace Client
