/*
 * Holds the title edit, decides when its text is due and shows a busy animation while its own
 * titles are being sent. The quiet timer, Enter and the loss of focus all lead to SendNow, which
 * remembers the text in sent_ and posts TitleDue; the signal carries no text, so the holder can
 * read it with GetTitleText. The update events then come back from the model. Each start is
 * compared with sent_ and queued in started_, each end takes the front of that queue, and
 * inFlight_ counts the view's own updates.
 */
#include "client/views/my/photos_description.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <algorithm>

#include "client/controls/drawing.h"
#include "client/controls/fonts.h"
#include "client/controls/small_controls.h"
#include "client/model.h"
#include "client/views/text_limits.h"

namespace Client {
namespace {

constexpr int kTitleFont = 4;
constexpr int kDebounceMs = 1000;
constexpr int kBusyFrameMs = 20;
constexpr int kBusyStrip = 166;
constexpr int kReservePicture = 151;
// The titles this view remembers as its own sends.
constexpr std::size_t kRememberedSends = 8;

}  // namespace

MyLumivaleMyPhotosDescription::MyLumivaleMyPhotosDescription(
    std::weak_ptr<Model> model, std::weak_ptr<Logic::Controller> controller)
    : ComponentView(std::move(model), ViewId, std::move(controller)),
      edit_(new QLineEdit(this)),
      busy_(new GdiUIAnimateImpl()),
      quiet_(kDebounceMs, [this] { SendNow(); }) {
    edit_->setObjectName(QStringLiteral("edit%1").arg(EditId));
    edit_->setFont(client::theme::font_manager::instance()->Font(kTitleFont));
    // Any paste is taken whole: the panel refuses a title past the limit, never cuts it.
    edit_->setMaxLength(kBoxTakes);
    edit_->setPlaceholderText(QStringLiteral("Photo title (70 characters max)"));
    edit_->installEventFilter(this);
    // textEdited fires for the user's edits but not for setText, so a title set by SetTitleText
    // does not start the quiet second.
    connect(edit_, &QLineEdit::textEdited, this, [this] { OnTitleEdited(); });
    connect(edit_, &QLineEdit::returnPressed, this, [this] { SendNow(); });
    // Only the width of this picture is used: Layout keeps that much room free at the right for
    // the animation.
    reserveWidth_ = LoadImageResource(kReservePicture).width();
    busy_->Create(this, Rect{}, 0);
    busy_->SetBitmap(LoadImageResource(kBusyStrip));
    busy_->resize(busy_->FrameSize());
    if (auto m = LockModel()) {
        m->Subscribe(this);
    }
}

MyLumivaleMyPhotosDescription::~MyLumivaleMyPhotosDescription() {
    // The edit is a Qt child, deleted by the base class after this class's members are gone. From
    // here on its events no longer reach eventFilter, which uses quiet_ and sent_.
    edit_->removeEventFilter(this);
    if (auto m = LockModel()) {
        m->Unsubscribe(this);
    }
}

QString MyLumivaleMyPhotosDescription::GetTitleText() const {
    return edit_->text();
}

void MyLumivaleMyPhotosDescription::SetTitleText(const QString& text, bool editable) {
    // The pending change must go first: disabling a focused edit takes its focus away, and
    // eventFilter would then send the new selection's text as if it had been typed.
    quiet_.Stop();
    edit_->setText(text);
    edit_->setEnabled(editable);
}

// A change counts only when the user typed it into the focused edit; each one moves the quiet
// second on.
void MyLumivaleMyPhotosDescription::OnTitleEdited() {
    if (edit_->hasFocus()) {
        quiet_.Changed();
    }
}

// Stopping the timer first keeps a later loss of focus from sending the same change twice. The
// title is remembered before the post, so that an update started while the post is handled is
// already recognised. A ninth title pushes out the oldest.
void MyLumivaleMyPhotosDescription::SendNow() {
    quiet_.Stop();
    sent_.push_back(GetTitleText().toStdWString());
    if (sent_.size() > kRememberedSends) {
        sent_.pop_front();
    }
    emit Posted(TitleDue);
}

// The key is taken even when no change is pending, so Enter sends an unchanged title too. Other
// keys, or Enter while the edit has no focus, are left to the caller.
bool MyLumivaleMyPhotosDescription::PreTranslateKey(const QKeyEvent& event) {
    const bool enter = event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
    if (!enter || !edit_->hasFocus()) {
        return false;
    }
    SendNow();
    return true;
}

// Leaving the edit with a change pending sends it now, for the photos still selected.
bool MyLumivaleMyPhotosDescription::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ && event->type() == QEvent::FocusOut && IsChangePending()) {
        SendNow();
    }
    return ComponentView::eventFilter(watched, event);
}

void MyLumivaleMyPhotosDescription::Layout() {
    // With a width of 400 and a picture 40 wide, the edit is 338 wide and ends at 344, and the
    // animation starts at 352. A very narrow view gives an edit of width 0, not a negative one.
    const int editWidth = std::max(0, width() - reserveWidth_ - 22);
    edit_->setGeometry(6, (height() - 22) / 2, editWidth, 22);
    edit_->show();
    busy_->move(width() - reserveWidth_ - 8, (height() - busy_->height()) / 2);
    busy_->setVisible(inFlight_ > 0);
}

void MyLumivaleMyPhotosDescription::OnEvent(
    const Logic::Event::RecordDescriptionUpdateStarted& event) {
    if (Repost(event)) {
        return;
    }
    // The comparison is by text, and the title stays in sent_, so one title sent for several
    // photos matches the update of each.
    const bool own = std::find(sent_.begin(), sent_.end(), event.GetDescription()) != sent_.end();
    // Updates from elsewhere are queued as well; without them the ends would be matched with the
    // wrong starts.
    started_.push_back(own);
    if (own && inFlight_++ == 0) {
        busy_->StartTimer(kBusyFrameMs);
        Layout();
    }
}

// With true, false, true queued, inFlight_ is 2: the first end makes it 1, the second leaves it,
// and the third makes it 0 and stops the animation. An end with nothing queued, such as one whose
// start came before this view subscribed, is ignored.
void MyLumivaleMyPhotosDescription::EndOfSend() {
    if (started_.empty()) {
        return;
    }
    const bool own = started_.front();
    started_.pop_front();
    if (own && --inFlight_ == 0) {
        busy_->StopTimer();
        Layout();
    }
}

void MyLumivaleMyPhotosDescription::OnEvent(
    const Logic::Event::RecordDescriptionUpdateSucceeded& event) {
    if (Repost(event)) {
        return;
    }
    EndOfSend();
}

void MyLumivaleMyPhotosDescription::OnEvent(
    const Logic::Event::RecordDescriptionUpdateFailed& event) {
    if (Repost(event)) {
        return;
    }
    EndOfSend();
}

void MyLumivaleMyPhotosDescription::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintBackground(painter, QImage(), rect());
}

void MyLumivaleMyPhotosDescription::resizeEvent(QResizeEvent*) {
    Layout();
    update();
}

}  // namespace Client
