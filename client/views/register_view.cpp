#include "client/views/register_view.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <algorithm>
#include <utility>

#include "client/canvas_view.h"
#include "client/controls/drawing.h"
#include "client/model.h"
#include "host/handed_over.h"
#include "host/startup.h"
#include "logic/account/context/remembered_account.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/account_jobs.h"
#include "logic/account/jobs/controller.h"
#include "logic/store/config_file.h"
#include "logic/store/user.h"

namespace Client {
namespace {

constexpr int RegisterBackground = 146;
constexpr int ValidMark = 151;
constexpr int InvalidMark = 150;
constexpr int MarkX = 328;
constexpr int EmailY = 242;
constexpr int PasswordY = 292;
constexpr int RetypeY = 342;
constexpr int MessageY = 376;
constexpr int MessageWidth = 250;
constexpr int ButtonRowY = 412;
// A plain row of the panel's picture between the boxes and the message, repeated to make the
// panel taller for a long message.
constexpr int StretchRowY = 370;

QLabel* Grey(QLabel* label) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(100, 100, 100));
    label->setPalette(palette);
    return label;
}

}  // namespace

RegisterView::RegisterView(std::weak_ptr<Model> model, std::weak_ptr<Logic::Controller> controller)
    : OverlayView(std::move(model), ViewId, std::move(controller), RegisterBackground),
      valid_(LoadImageResource(ValidMark)),
      invalid_(LoadImageResource(InvalidMark)),
      debounce_(DebounceMs, [this] { OnAddressSettled(); }) {
    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    MakeTitle(QStringLiteral("Register"), 1);
    emailLabel_ = MakeLabel(QStringLiteral("Email"), 5, right);
    passwordLabel_ = MakeLabel(QStringLiteral("Password"), 5, right);
    retypeLabel_ = MakeLabel(QStringLiteral("Retype password"), 5, right);
    emailHint_ = Grey(MakeLabel(QStringLiteral("must be a valid email address"), 8));
    passwordHint_ = Grey(MakeLabel(QStringLiteral("must be at least 6 characters"), 8));
    email_ = MakeBox(kAccountBoxTakes, false);
    password_ = MakeBox(kAccountBoxTakes, true);
    retype_ = MakeBox(kAccountBoxTakes, true);
    email_->setFocus();
    SetFocusWindow(email_);
    submit_ = MakeButton(SubmitButton, 116);
    close_ = MakeButton(CloseButton, 104);
    signIn_ = MakeButton(ExistingUserButton, 123);
    MakeMessage(4);
    setTabOrder(email_, password_);
    setTabOrder(password_, retype_);
    setTabOrder(retype_, submit_);
    connect(email_, &QLineEdit::textChanged, this, &RegisterView::OnEmailChanged);
    connect(password_, &QLineEdit::textChanged, this, &RegisterView::CheckPasswords);
    connect(retype_, &QLineEdit::textChanged, this, &RegisterView::CheckPasswords);
    UpdateSubmit();
}

void RegisterView::Layout() {
    const auto model = LockModel();
    if (!model) {
        return;
    }
    OverlayView::Layout();
    const bool signedIn = !model->IsContextEmpty();
    Place(emailLabel_, 4, EmailY, 115, 25);
    Place(passwordLabel_, 4, PasswordY, 115, 25);
    Place(retypeLabel_, 4, RetypeY, 115, 25);
    Place(submit_, 265, 374);
    PlaceChild(close_, 0, 0, signedIn, -1, ButtonRowY + messageExtra_);
    PlaceChild(signIn_, 0, 0, !signedIn, -1, ButtonRowY + messageExtra_);
    Place(retype_, 125, RetypeY, 200, 22);
    Place(password_, 125, PasswordY, 200, 22);
    Place(email_, 125, EmailY, 200, 22);
    // The hints may run on under the marks' column: their font is the desktop's.
    Place(emailHint_, 130, 265, 240, 25);
    Place(passwordHint_, 130, 315, 240, 25);
    // Two lines of the message (a refusal wraps at this width) fit above the buttons' row; a
    // longer one has the height added for it.
    Place(MessageLabel(), 12, MessageY, MessageWidth, ButtonRowY - MessageY + messageExtra_);
}

void RegisterView::ShowMessage(const std::wstring& text) {
    SetMessage(text);
    const int needed = text.empty() ? 0 : MessageLabel()->heightForWidth(MessageWidth);
    const int extra = std::max(0, needed - (ButtonRowY - MessageY));
    if (extra != messageExtra_) {
        messageExtra_ = extra;
        StretchPanel(extra, StretchRowY);
        Layout();
    }
}

void RegisterView::PaintOver(QPainter& painter) {
    const std::pair<int, int> marks[] = {
        {emailState_, EmailY}, {passwordState_, PasswordY}, {retypeState_, RetypeY}};
    for (const auto& [state, y] : marks) {
        if (state != -1) {
            painter.drawImage(QPoint(MarkX, y), state == 1 ? valid_ : invalid_);
        }
    }
}

void RegisterView::Command(int id) {
    const auto controller = LockController();
    if (!controller) {
        return;
    }
    if (id == SubmitButton) {
        if (CanSubmit()) {
            registering_ = true;
            UpdateSubmit();
            controller->AccountRegister(email_->text().toStdWString(),
                                        password_->text().toStdWString());
        }
    } else if (id == CloseButton || id == ExistingUserButton) {
        controller->CloseRegisterWindow();
        // Opened with nothing beneath it (the toolbar's "Join Now"), the view leads on to the
        // sign-in view.
        auto* canvas = qobject_cast<CanvasView*>(parentWidget());
        if (id == ExistingUserButton && canvas != nullptr &&
            canvas->TopViewId() != Logic::ViewId::Login) {
            controller->OpenLoginWindow();
        }
    }
}

void RegisterView::OnDialogCommand(int id) {
    const bool onlyTheAnswerMissing = emailState_ == -1 && passwordState_ == 1 &&
                                      retypeState_ == 1 && !registering_ &&
                                      !email_->text().isEmpty();
    if (id != kCommandOk || !onlyTheAnswerMissing) {
        OverlayView::OnDialogCommand(id);
        return;
    }
    submitWanted_ = true;
    ShowMessage(CheckingText);
    // Still typing-paused: the address is asked about now rather than after the pause.
    if (debounce_.IsPending()) {
        debounce_.Stop();
        OnAddressSettled();
    }
}

void RegisterView::OnEmailChanged() {
    // An edited address is unchecked until the service answers for it; an Enter for the address
    // before is not one for this address.
    emailState_ = -1;
    emailMessage_.clear();
    if (std::exchange(submitWanted_, false)) {
        ShowMessage({});
    }
    UpdateSubmit();
    update();
    debounce_.Changed();
}

// Half a second without a change: the address is checked.
void RegisterView::OnAddressSettled() {
    const auto controller = LockController();
    if (!controller) {
        return;
    }
    // An address longer than the box holds, or one that is not of an address's form (an empty
    // one among them), is refused without asking.
    std::wstring refusal = TooLongText(email_, L"Your email address");
    if (refusal.empty() && !Logic::IsAddressForm(email_->text().toStdWString())) {
        refusal = Logic::InvalidAddressText;
    }
    if (!refusal.empty()) {
        submitWanted_ = false;
        emailState_ = 0;
        emailMessage_ = refusal;
        ShowMessage(refusal);
        UpdateSubmit();
        update();
        return;
    }
    controller->AccountIsExists(email_->text().toStdWString());
}

void RegisterView::CheckPasswords() {
    const std::u32string p = password_->text().toStdU32String();
    const std::u32string r = retype_->text().toStdU32String();
    std::wstring message = TooLongText(password_, L"Your password");
    if (!message.empty()) {
        passwordState_ = 0;
        retypeState_ = -1;
    } else if (p.size() < static_cast<std::size_t>(MinPasswordLength)) {
        passwordState_ = -1;
        retypeState_ = -1;
    } else {
        passwordState_ = 1;
        if (r.size() > p.size() || p.compare(0, r.size(), r) != 0) {
            retypeState_ = 0;
            message = L"Your passwords do not match.";
        } else {
            retypeState_ = !r.empty() && r == p ? 1 : -1;
        }
    }
    // Without a password message, the address's refusal (or its check under way) stays in view.
    ShowMessage(message.empty() ? (submitWanted_ ? std::wstring(CheckingText) : emailMessage_)
                                : message);
    UpdateSubmit();
    update();
}

bool RegisterView::CanSubmit() const {
    return emailState_ == 1 && passwordState_ == 1 && retypeState_ == 1 && !registering_;
}

void RegisterView::UpdateSubmit() {
    const bool enable = CanSubmit();
    if (submit_->isEnabled() != enable) {
        submit_->setEnabled(enable);
    }
}

void RegisterView::OnHidden() {
    submitWanted_ = false;
    password_->clear();
    retype_->clear();
}

void RegisterView::OnEvent(const Logic::Event::WindowOpened& event) {
    if (event.GetWindowId() != ViewId || Repost(event)) {
        return;
    }
    ShowMessage({});
    // What the service said of the address may have changed since (it was registered meanwhile):
    // a kept address is checked again.
    if (!email_->text().isEmpty()) {
        emailState_ = -1;
        emailMessage_.clear();
        UpdateSubmit();
        update();
        OnAddressSettled();
    }
}

void RegisterView::OnEvent(const Logic::Event::AccountIsExistsSucceeded& event) {
    if (Repost(event)) {
        return;
    }
    if (event.GetAccount() != email_->text().toStdWString()) {
        return;
    }
    emailState_ = event.GetIsExists() ? 0 : 1;
    emailMessage_ = event.GetIsExists() ? L"Email address is not available." : L"";
    ShowMessage(emailMessage_);
    UpdateSubmit();
    update();
    if (std::exchange(submitWanted_, false) && CanSubmit()) {
        Command(SubmitButton);
    }
}

void RegisterView::OnEvent(const Logic::Event::AccountIsExistsFailed& event) {
    if (Repost(event)) {
        return;
    }
    submitWanted_ = false;
    ShowMessage(L"We have experienced a problem that should be fixed shortly.");
    UpdateSubmit();
    update();
    if (QWidget* focus = GetFocusWindow()) {
        focus->setFocus();
    }
}

void RegisterView::OnEvent(const Logic::Event::AccountRegisterFailed& event) {
    if (Repost(event)) {
        return;
    }
    registering_ = false;
    if (event.GetMessage() == Logic::AccountTakenText ||
        event.GetMessage() == Logic::InvalidAddressText) {
        // The address is refused for good: its mark says so, and the refusal stays in view over
        // the passwords' messages.
        emailState_ = 0;
        emailMessage_ = event.GetMessage();
        update();
    }
    ShowMessage(event.GetMessage());
    UpdateSubmit();
    if (QWidget* focus = GetFocusWindow()) {
        focus->setFocus();
    }
}

void RegisterView::OnEvent(const Logic::Event::AccountRegisterSucceeded& event) {
    const auto controller = LockController();
    const auto model = LockModel();
    const std::wstring login = event.GetLogin();
    const std::wstring password = event.GetPassword();
    if (!controller || !model || login.empty() || password.empty()) {
        return;
    }
    // The window part runs on the interface thread.
    QMetaObject::invokeMethod(this, HandedOver([this] { OnRegistered(); }), Qt::QueuedConnection);
    auto settings =
        std::make_shared<Logic::ConfigSection>(std::make_shared<Logic::User>(login, password));
    QueueSignIn(L"RegisterSignInIOReq", model, controller, login,
                [settings, login](const std::shared_ptr<ProviderModel>& m) {
                    auto context = std::make_shared<Logic::UserContext>(m, settings);
                    context->SetImportGuestUploads(true);
                    Logic::RememberAccount(login, nullptr);
                    return context;
                });
}

void RegisterView::OnRegistered() {
    registering_ = false;
    password_->clear();
    retype_->clear();
    UpdateSubmit();
}

}  // namespace Client
