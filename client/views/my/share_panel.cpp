/*
 * Lets the user invite a friend by address and shows the friends in a list, with links to remove
 * them, share with them or play their photos, and a check for viewing them. Requests go out
 * through the controller, and the answers come back as events that update the list, the address
 * box and the status strip. In between, the panel remembers the address it sent, whether the strip
 * holds a refusal, and which friend and status the strip speaks of. SetStatusText forgets the last
 * two, so a caller that needs them sets them after it.
 */
#include "client/views/my/share_panel.h"

#include <QLineEdit>
#include <QPainter>

#include "client/controls/drawing.h"
#include "client/controls/fonts.h"
#include "client/model.h"
#include "client/resources_text.h"
#include "client/views/invitation_request.h"
#include "client/views/my/error_panel.h"
#include "client/views/my/friend_list.h"
#include "client/views/my/section_background.h"
#include "client/views/text_limits.h"
#include "logic/account/context/record_stream_auto_filter.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/controller.h"
#include "logic/model/friend.h"

namespace Client {
namespace {

constexpr int kAddText = 119;
// The statuses of a friend asked to share who has not answered: with an account, and invited by
// e-mail without one.
constexpr int kRequestedStatus = 2;
constexpr int kInvitedStatus = 3;
// Three pixels below kSectionBandBottom, so the list starts clear of the line under the band. The
// same height is kept free below the list for the strip.
constexpr int kTopBand = 48;
const std::wstring kServiceTrouble = L"We have experienced a problem that should be fixed shortly.";

// A playlist of one owner's originals, or of every shown owner's for an empty owner.
std::shared_ptr<Logic::RecordStreamAutoFilter> OwnerFilter(const std::wstring& owner,
                                                           const std::shared_ptr<Model>& model) {
    return std::make_shared<Logic::RecordStreamAutoFilter>(owner, Logic::RecordStreamType::Original,
                                                           0, model);
}

}  // namespace

// Makes the controls and connects them. The list and the strip are created without a parent: the
// strip gets the panel through setParent, the list is handed it in Create.
MyLumivaleSharePanel::MyLumivaleSharePanel(std::weak_ptr<Model> model,
                                           std::weak_ptr<Logic::Controller> controller)
    : CompositeView(model, ViewId, controller),
      email_(new QLineEdit(this)),
      list_(new MyLumivaleFriendList()),
      strip_(new MyLumivaleErrorPanel(model, controller)) {
    // Qt does not clear the area first, so paintEvent has to fill all of it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    strip_->setParent(this);
    email_->setObjectName(QStringLiteral("email"));
    email_->setMaxLength(kBoxTakes);
    email_->setFont(client::theme::font_manager::instance()->Font(4));
    email_->setPlaceholderText(QStringLiteral("email address"));
    QPalette palette = email_->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    email_->setPalette(palette);
    KeepOneLine(email_);
    SetFocusWindow(email_);
    // textChanged also fires when code clears the box, so the button follows those changes too.
    // textEdited fires only for the user's own edits, and it is these that take a refusal out of
    // the strip.
    connect(email_, &QLineEdit::textChanged, this, [this] { UpdateAddButton(); });
    connect(email_, &QLineEdit::textEdited, this, [this] { DropRefusal(); });
    // Return goes through OnDialogCommand, the same path as the dialog's OK command, and so does
    // nothing while an invitation is not possible.
    connect(email_, &QLineEdit::returnPressed, this, [this] { OnDialogCommand(kCommandOk); });

    add_ = new GdiUIEmphasizedButton(this, AddButton, std::wstring(Resources::String(kAddText)));
    add_->Create();
    connect(add_, &GdiUIControlImpl::Command, this, [this](int, int code) {
        if (code == kButtonClicked) {
            Invite();
        }
    });
    setTabOrder(email_, add_);

    // The size may not be final here, so the height is held at no less than 48; Layout sets the
    // real one.
    list_->Create(this, {0, kTopBand, width(), std::max(kTopBand, height() - 2 * kTopBand)},
                  MyLumivaleFriendList::ControlId);
    connect(list_, &GdiUIListCore::Notify, this,
            [this](const GdiUIListNotify& notify) { OnListNotify(notify); });
    UpdateAddButton();
}

MyLumivaleSharePanel::~MyLumivaleSharePanel() = default;

void MyLumivaleSharePanel::Layout() {
    const QRect c = rect();
    // With a height of 500 the list gets 404 and runs from 48 to 452. In a very low panel the
    // height stops at 0 instead of turning negative.
    PlaceChild(list_, c.width(), std::max(0, c.height() - 2 * kTopBand), true, 0, kTopBand);
    PlaceChild(add_, 0, 0, true, 216, 12);
    PlaceChild(email_, 200, 22, true, 8, 12);
    strip_->setGeometry(0, c.height() - MyLumivaleErrorPanel::Height, c.width(),
                        MyLumivaleErrorPanel::Height);
    strip_->show();
    strip_->Layout();
}

void MyLumivaleSharePanel::resizeEvent(QResizeEvent* event) {
    CompositeView::resizeEvent(event);
    Layout();
    update();
}

void MyLumivaleSharePanel::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    PaintSectionBackground(painter, rect());
}

// Refresh has to come first, since the loop walks the rows it has just filled. For each authorized
// friend the controller is asked to read the records again; the answers arrive as
// RecordRefreshSucceeded, which updates one row at a time.
void MyLumivaleSharePanel::OnOpened() {
    DropRefusal();
    Refresh();
    const auto controller = LockController();
    if (!controller) {
        return;
    }
    const auto& rows = list_->Model();
    for (int row = 0; row < rows.Count(); ++row) {
        if (const Logic::Friend* value = rows.At(row);
            value != nullptr && value->Status == Logic::Friend::AuthorizedStatus) {
            controller->RecordRefreshAside(value->Name);
        }
    }
}

// Without a context or a friend list the copy stays empty, and filling the list with it removes
// the rows shown before. Only an expired model leaves the list as it is.
void MyLumivaleSharePanel::Refresh() {
    const auto model = LockModel();
    if (!model) {
        return;
    }
    std::vector<Logic::Friend> copy;
    const auto context = model->IsContextEmpty() ? nullptr : model->GetUserContext();
    if (const auto friends = context ? context->GetFriends() : nullptr) {
        friends->CopyTo(copy);
    }
    // A long list sizes its columns in pieces, so the interface thread stays free meanwhile.
    list_->FillFriends(std::move(copy));
    // The new rows may carry another status for the friend the strip speaks of, so the strip is
    // brought up to date from them.
    if (const Logic::Friend* told = list_->Model().At(list_->Model().RowOf(told_))) {
        FollowStatus(*told);
    }
}

// Drops the rows only; the typed address and the strip's text stay. The next Refresh fills the
// list again.
void MyLumivaleSharePanel::Release() {
    list_->Clear();
}

// The length of the address is not judged here: with one that is too long Add stays enabled, and
// Invite then says why it is refused.
bool MyLumivaleSharePanel::CanInvite() const {
    const auto model = LockModel();
    return model && !email_->text().isEmpty() && model->IsConnected();
}

void MyLumivaleSharePanel::UpdateAddButton() {
    if (LockModel()) {
        add_->setEnabled(CanInvite());
    }
}

std::wstring MyLumivaleSharePanel::GetEmailText() const {
    return email_->text().toStdWString();
}

void MyLumivaleSharePanel::OnDialogCommand(int id) {
    if (id == kCommandOk && CanInvite()) {
        Invite();
    }
}

// The button calls this directly, so the conditions are checked here and not only in
// OnDialogCommand.
void MyLumivaleSharePanel::Invite() {
    const auto controller = LockController();
    if (!controller || !CanInvite()) {
        return;
    }
    // An address longer than the box holds is refused whole, never cut to another one.
    if (const std::wstring refusal = InvitationRequest::TooLong(email_); !refusal.empty()) {
        SetStatusText(refusal);
        // Has to follow SetStatusText, which sets it to false. The flag lets the next edit or the
        // next opening remove this text while leaving other messages alone.
        refused_ = true;
        email_->setFocus();
        return;
    }
    // Remembered before the request, so that the answer can be matched with the address from the
    // box.
    sent_ = GetEmailText();
    controller->FriendAdd(sent_);
}

// Tells whether an answer belongs to the address sent from the box, and forgets that address if
// so: a second answer with the same name no longer matches. Case is ignored, so ABC sent and abc
// answered count as the same.
bool MyLumivaleSharePanel::TakeSentAddress(const std::wstring& name) {
    if (sent_.empty() || QString::fromStdWString(name).compare(QString::fromStdWString(sent_),
                                                               Qt::CaseInsensitive) != 0) {
        return false;
    }
    sent_.clear();
    return true;
}

// Every new text cuts the tie to the friend spoken of before, so a later change of that friend's
// status does not overwrite it.
void MyLumivaleSharePanel::SetStatusText(const std::wstring& text) {
    refused_ = false;
    told_.clear();
    strip_->SetText(text);
}

void MyLumivaleSharePanel::TellStatusOf(const Logic::Friend& value) {
    SetStatusText(InvitationRequest::SentText(value));
    // Set after SetStatusText, which empties told_; the other way round FollowStatus would never
    // have a friend to follow.
    told_ = value.Name;
    toldStatus_ = value.Status;
}

// Rewrites the strip when the friend it speaks of gets another status. If that friend was told as
// requested (2) and is now authorized, the text for the new status appears; a status outside the
// three known here empties the strip and ends the following. An unchanged status leaves the text
// alone.
void MyLumivaleSharePanel::FollowStatus(const Logic::Friend& value) {
    if (told_.empty() || value.Name != told_ || value.Status == toldStatus_) {
        return;
    }
    if (value.Status == Logic::Friend::AuthorizedStatus || value.Status == kRequestedStatus ||
        value.Status == kInvitedStatus) {
        TellStatusOf(value);
    } else {
        SetStatusText({});
    }
}

// Removes the text about a too long address and nothing else; after any other message refused_ is
// false.
void MyLumivaleSharePanel::DropRefusal() {
    if (refused_) {
        SetStatusText({});
    }
}

void MyLumivaleSharePanel::OnListNotify(const GdiUIListNotify& notify) {
    if (notify.code == ListNotify::kLinkClicked) {
        OnLinkClick(notify.row, notify.column);
    } else if (notify.code == ListNotify::kCheckToggled) {
        OnViewingToggled(notify.row);
    }
}

// The link is recognised by its text in the cell, so these words have to stay the same as those
// the list shows. A row without a friend is ignored.
void MyLumivaleSharePanel::OnLinkClick(int row, int column) {
    const auto controller = LockController();
    const auto found = list_->GetFriend(row);
    if (!controller || !found) {
        return;
    }
    const QString text = list_->GetItemText(row, column);
    if (text == QLatin1String("remove")) {
        // The row stays until FriendRemoveSucceeded arrives; a failure therefore leaves the list
        // as it was.
        controller->FriendRemove(found->Name);
    } else if (text == QLatin1String("start sharing")) {
        // The same request as an invitation, but sent_ is not set, so its answer does not empty an
        // address the user is typing.
        controller->FriendAdd(found->Name);
    } else if (text == QLatin1String("slideshow")) {
        const auto model = LockModel();
        if (!model) {
            return;
        }
        // The playlist filter is set before the navigation starts, so the friend's photos are
        // already the chosen ones by then.
        model->SetPlaylistFilter(OwnerFilter(found->Name, model));
        controller->CloseAllWindows();
        controller->NavigateStart();
    }
}

// The friend read from the row already has the new viewing state. If the account does not take it,
// the row is found again by name and set back to the opposite.
void MyLumivaleSharePanel::OnViewingToggled(int row) {
    const auto found = list_->GetFriend(row);
    const auto model = LockModel();
    if (!found || !model) {
        return;
    }
    const auto context = model->IsContextEmpty() ? nullptr : model->GetUserContext();
    if (!context || !context->UpdateFriend(*found)) {
        // Not stored: the list shows what the account still holds.
        list_->SetShown(list_->Model().RowOf(found->Name), !found->IsShown);
        return;
    }
    // An empty owner means all shown owners. Setting a new filter takes in the change, and also
    // replaces a single friend's playlist chosen through the slideshow link.
    model->SetPlaylistFilter(OwnerFilter(std::wstring(), model));
    SetStatusText({});  // an older action's text is no longer about this
}

void MyLumivaleSharePanel::OnEvent(const Logic::Event::FriendRefreshSucceeded& event) {
    if (!Repost(event)) {
        RefreshIfShown();
    }
}

void MyLumivaleSharePanel::RefreshIfShown() {
    // A closed My Lumivale lists no friends: its next opening lists them as they are then.
    if (isVisible()) {
        Refresh();
    }
}

void MyLumivaleSharePanel::OnEvent(const Logic::Event::FriendRefreshFailed& event) {
    if (!Repost(event)) {
        SetStatusText(kServiceTrouble);
    }
}

void MyLumivaleSharePanel::OnEvent(const Logic::Event::FriendAddSucceeded& event) {
    if (Repost(event)) {
        return;
    }
    const Logic::Friend& added = event.GetFriend();
    // Updating comes first and a row is added only if there was none, so a friend who is already
    // listed does not appear twice.
    if (!list_->UpdateFriend(added)) {
        list_->AddFriend(added);
    }
    TellStatusOf(added);
    // The box is emptied only when the answer is for the address sent from it, not for one that
    // came from the start sharing link.
    if (TakeSentAddress(added.Name)) {
        email_->clear();
    }
    UpdateAddButton();
}

void MyLumivaleSharePanel::OnEvent(const Logic::Event::FriendAddFailed& event) {
    if (Repost(event)) {
        return;
    }
    // The sent address is forgotten, but the box keeps its text, so the user can correct it and
    // try again.
    TakeSentAddress(event.GetFriend().Name);
    SetStatusText(event.GetMessage());
}

void MyLumivaleSharePanel::OnEvent(const Logic::Event::FriendRemoveSucceeded& event) {
    if (Repost(event)) {
        return;
    }
    list_->RemoveFriend(event.GetFriend());
    SetStatusText(L"Friend has been removed.");
}

void MyLumivaleSharePanel::OnEvent(const Logic::Event::FriendRemoveFailed& event) {
    if (!Repost(event)) {
        SetStatusText(kServiceTrouble);
    }
}

// Unlike the answer to an added friend, this one does not add a row when the list has none to
// update.
void MyLumivaleSharePanel::OnEvent(const Logic::Event::FriendUpdateSucceeded& event) {
    if (!Repost(event)) {
        list_->UpdateFriend(event.GetFriend());
        FollowStatus(event.GetFriend());
    }
}

void MyLumivaleSharePanel::OnEvent(const Logic::Event::RecordRefreshSucceeded& event) {
    if (Repost(event)) {
        return;
    }
    // The list read again may have added or taken away that friend's photos.
    const auto model = LockModel();
    // Expired model, no context and no friend list all end as a null list, and the event is then
    // ignored.
    const auto context = model && !model->IsContextEmpty() ? model->GetUserContext() : nullptr;
    const auto friends = context ? context->GetFriends() : nullptr;
    if (!friends) {
        return;
    }
    // One friend's entry, not a copy of every friend for each friend's list read again.
    if (const Logic::Friend value = friends->Find(event.GetAccount());
        !value.Name.empty() && value.Name == event.GetAccount()) {
        // The name test before this accepts only an entry that really is the account in the event,
        // so an empty result from Find changes nothing.
        list_->UpdateFriend(value);
        FollowStatus(value);
    }
}

void MyLumivaleSharePanel::OnEvent(const Logic::Event::AccountLogInSucceeded& event) {
    if (!Repost(event)) {
        StartAccount();
    }
}

void MyLumivaleSharePanel::OnEvent(const Logic::Event::AccountLogOutSucceeded& event) {
    if (!Repost(event)) {
        StartAccount();
    }
}

// Run after log-in and log-out, so nothing of the earlier account stays. Forgetting sent_ keeps a
// late answer to the old account from emptying the box.
void MyLumivaleSharePanel::StartAccount() {
    sent_.clear();
    email_->clear();
    list_->Clear();
    RefreshIfShown();
    // Comes after the refresh, which may itself write to the strip through FollowStatus; the strip
    // ends up empty either way.
    SetStatusText({});
    UpdateAddButton();
}

// The connection is one of the conditions in CanInvite, so the button has to be worked out again
// even though the address has not changed.
void MyLumivaleSharePanel::OnEvent(const Logic::Event::ConnectionStateChangedEvent& event) {
    if (!Repost(event)) {
        UpdateAddButton();
    }
}

}  // namespace Client
