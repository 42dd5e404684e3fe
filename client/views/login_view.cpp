#include "client/views/login_view.h"

#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <mutex>
#include <utility>

#include "client/model.h"
#include "client/resources_text.h"
#include "host/startup.h"
#include "logic/account/context/remembered_account.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/account_login.h"
#include "logic/account/jobs/controller.h"
#include "logic/store/app_registry.h"
#include "logic/store/guest_account.h"

namespace Client {
namespace {

constexpr int LoginBackground = 149;
// The message label's width; its height follows the text.
constexpr int MessageWidth = 330;

std::wstring Read(const QLineEdit* box) {
    return box->text().toStdWString();
}

}  // namespace

// Written by the sign-in's context maker on the job worker thread, read on the interface thread.
struct LoginView::Built {
    std::mutex lock;
    std::weak_ptr<Logic::UserContext> context;

    void Set(const std::shared_ptr<Logic::UserContext>& made) {
        std::lock_guard<std::mutex> guard(lock);
        context = made;
    }
    std::shared_ptr<Logic::UserContext> Get() {
        std::lock_guard<std::mutex> guard(lock);
        return context.lock();
    }
};

LoginView::LoginView(std::weak_ptr<Model> model, std::weak_ptr<Logic::Controller> controller)
    : OverlayView(std::move(model), ViewId, std::move(controller), LoginBackground),
      built_(std::make_shared<Built>()) {
    MakeTitle(QStringLiteral("Sign In"), 1);
    emailLabel_ = MakeLabel(QStringLiteral("Email"), 5, Qt::AlignRight | Qt::AlignVCenter);
    passwordLabel_ = MakeLabel(QStringLiteral("Password"), 5, Qt::AlignRight | Qt::AlignVCenter);
    email_ = MakeBox(kAccountBoxTakes, false);
    password_ = MakeBox(kAccountBoxTakes, true);
    email_->setFocus();
    SetFocusWindow(email_);
    remember_ = new GdiUICheckBoxImpl(this, RememberMeBox, std::wstring(Resources::String(113)));
    remember_->checked = 1;
    remember_->Create();
    signIn_ = MakeButton(SignInButton, 115);
    newAccount_ = MakeButton(NewAccountButton, 114);
    reset_ = MakeButton(PasswordResetButton, 131);
    close_ = MakeButton(CloseButton, 104);
    MakeMessage(7);
    setTabOrder(email_, password_);
    setTabOrder(password_, remember_);
    setTabOrder(remember_, signIn_);
    connect(email_, &QLineEdit::textChanged, this, [this] { UpdateSignIn(); });
    connect(password_, &QLineEdit::textChanged, this, [this] { UpdateSignIn(); });
    UpdateSignIn();
}

void LoginView::Layout() {
    const auto model = LockModel();
    if (!model) {
        return;
    }
    const auto context = model->IsContextEmpty() ? nullptr : model->GetUserContext();
    const bool guest = context && context->IsGuest();
    // With the guest signed in the message stands above the boxes, else below Sign In; a message
    // longer than its room pushes what stands below it down by the height it needs, and the
    // panel grows by as much (a plain row of its picture repeated), so it shows whole.
    const int messageY = guest ? 40 : 180;
    const int room = (guest ? 70 : 232 - 12) - messageY;
    const QString text = MessageLabel()->text();
    const int needed = text.isEmpty() ? 0 : MessageLabel()->heightForWidth(MessageWidth);
    const int extra = std::max(0, needed - room);
    const int stretchY = guest ? 60 : 226;
    if (extra != messageExtra_ || stretchY != stretchY_) {
        StretchPanel(0, stretchY);
        StretchPanel(extra, stretchY);
        messageExtra_ = extra;
        stretchY_ = stretchY;
    }
    OverlayView::Layout();
    const auto below = [&](int y) { return y > messageY ? y + extra : y; };
    Place(emailLabel_, 4, below(70), 115, 25);
    Place(passwordLabel_, 4, below(100), 115, 25);
    Place(signIn_, 125, below(133));
    Place(remember_, 225, below(135));
    Place(password_, 125, below(100), 200, 22);
    Place(email_, 125, below(70), 200, 22);
    Place(reset_, 130, below(guest ? 177 : 232));
    Place(newAccount_, 260, below(guest ? 177 : 232));
    // Close has the buttons' row to itself with the guest; beside them, at the left, otherwise.
    PlaceChild(close_, 0, 0, signedIn_ || refused_, guest ? -1 : 20, below(232));
    Place(MessageLabel(), 20, messageY, MessageWidth, room + extra);
}

void LoginView::OnMessageChanged() {
    Layout();
}

void LoginView::OnDialogCommand(int id) {
    // Without its Close button (nobody signed in, no sign-in refused) the view is the only way
    // on: Escape keeps it.
    if (id == kCommandCancel && !close_->isVisibleTo(this)) {
        return;
    }
    // Escape is the Close button's command, which lets the guest stand in (once).
    OverlayView::OnDialogCommand(id);
}

void LoginView::GuestStandsIn() {
    const auto model = LockModel();
    const auto controller = LockController();
    if (!refused_ || !pending_.empty() || !model || !controller || !model->IsContextEmpty()) {
        return;
    }
    // The service is back and the remembered account's sign-in waited only for this view.
    if (signInWaits_ && signInWaits_()) {
        return;
    }
    // Not remembered: the refused account is the one the next start tries again.
    const std::wstring guest = Logic::GetGuestLogin();
    QueueSignIn(L"GuestStandInIOReq", model, controller, guest,
                [guest](const std::shared_ptr<ProviderModel>& m) {
                    return MakeAccountContext(m, guest, Logic::GetGuestPassword());
                });
}

void LoginView::RefreshBackgrounds() {
    remember_->RenderStates(remember_->checked == 1 ? 4 : 0);
}

void LoginView::Command(int id) {
    const auto controller = LockController();
    if (!controller) {
        return;
    }
    switch (id) {
        case SignInButton:
            SignIn();
            break;
        case CloseButton:
            controller->CloseLoginWindow();
            GuestStandsIn();
            break;
        case NewAccountButton:
            controller->OpenRegisterWindow();
            break;
        case PasswordResetButton:
            controller->OpenResetPasswordWindow();
            break;
        default:
            break;
    }
}

void LoginView::SignIn() {
    const auto controller = LockController();
    const auto model = LockModel();
    if (!controller || !model) {
        return;
    }
    const std::wstring login = Read(email_);
    const std::wstring password = Read(password_);
    if (login.empty() || password.empty() || !inputsEnabled_) {
        return;
    }
    // A text past the limit is refused whole, never cut to another address or password.
    const std::pair<QLineEdit*, const wchar_t*> boxes[] = {{email_, L"Your email address"},
                                                           {password_, L"Your password"}};
    for (const auto& [box, what] : boxes) {
        const std::wstring refusal = TooLongText(box, what);
        if (!refusal.empty()) {
            SetRefusal(refusal, box);
            box->setFocus();
            return;
        }
    }
    // What was said of an earlier attempt is not about this one.
    SetMessage({});
    EnableInputs(false);
    pending_ = login;
    // The box says what goes on, in the words the start-up sign-in shows on the screen; the
    // account's scene behind the box says the same once the sign-in makes it current.
    SetMessage(Model::SigningInText);
    built_->Set(nullptr);
    QueueSignIn(L"SignInIOReq", model, controller, login,
                [login, password, built = built_](const std::shared_ptr<ProviderModel>& m) {
                    // The remembered account's context is used again when it is this address.
                    std::shared_ptr<Logic::UserContext> context;
                    if (Logic::AppRegistry::instance()->GetRecentUser() == login) {
                        context = Logic::UserContext::CreateForRecentUser(m);
                    }
                    if (!context || context->GetUid().empty() || context->GetUid() != login) {
                        context = MakeAccountContext(m, login, password);
                    }
                    context->SetPassword(password);
                    // The photos the guest kept on this computer wait in this account now, each
                    // by its name, to be uploaded ("Upload Photos Now").
                    context->SetImportGuestUploads(true);
                    built->Set(context);
                    return context;
                });
}

bool LoginView::IsUserAtWork() const {
    return email_->text() != offered_ || !password_->text().isEmpty();
}

void LoginView::EnableInputs(bool enable) {
    inputsEnabled_ = enable;
    // Close (shown while somebody is signed in) stays usable: a running sign-in never traps.
    for (QWidget* input :
         std::initializer_list<QWidget*>{email_, password_, remember_, newAccount_, reset_}) {
        input->setEnabled(enable);
    }
    UpdateSignIn();
}

void LoginView::UpdateSignIn() {
    signIn_->setEnabled(inputsEnabled_ && !email_->text().isEmpty() &&
                        !password_->text().isEmpty());
}

void LoginView::Prefill() {
    EnableInputs(true);
    pending_.clear();
    SetMessage({});
    const auto model = LockModel();
    if (!model) {
        return;
    }
    password_->clear();
    std::wstring recent = Logic::AppRegistry::instance()->GetRecentUser();
    if (recent == Logic::GetGuestLogin()) {
        recent.clear();
    }
    // Opened because a sign-in it did not start failed (at start, or the account's credential
    // was refused): that account's address, and why.
    const Model::SignInNotice notice = std::exchange(model->Notice, {});
    if (!notice.login.empty()) {
        recent = notice.login;
    }
    if (!notice.message.empty()) {
        refused_ = true;
    }
    SetMessage(notice.message);
    offered_ = QString::fromStdWString(recent);
    email_->setText(offered_);
    QLineEdit* focus = recent.empty() ? email_ : password_;
    SetFocusWindow(focus);
    if (isVisible()) {
        focus->setFocus();
    }
}

void LoginView::OnHidden() {
    password_->clear();
}

void LoginView::OnEvent(const Logic::Event::AccountLogInStarted& event) {
    if (Repost(event)) {
        return;
    }
    EnableInputs(false);
}

void LoginView::OnEvent(const Logic::Event::AccountLogInSucceeded& event) {
    if (Repost(event)) {
        return;
    }
    signedIn_ = true;
    refused_ = false;
    password_->clear();
    if (!pending_.empty() && pending_ == event.GetLogin()) {
        OwnSignInEnded();
    }
    Layout();
}

void LoginView::OwnSignInEnded() {
    const std::wstring login = std::exchange(pending_, {});
    SetMessage({});
    if (LockController()) {
        // The session's credential goes to its settings file only when Remember Me is checked.
        const auto model = LockModel();
        auto session = model && !model->IsContextEmpty() ? model->GetUserContext() : nullptr;
        if (session && session->GetUid() != login) {
            session.reset();
        }
        Logic::RememberAccount(remember_->checked == 1 ? login : std::wstring(), session);
    }
}

void LoginView::OnEvent(const Logic::Event::ConnectionStateChangedEvent& event) {
    if (event.GetIsConnected() || Repost(event)) {
        return;
    }
    // The service cannot be reached and this view's sign-in kept its account current with the
    // photos of earlier sessions (its password is the credential kept here): it is signed in,
    // offline, until the service answers.
    const auto model = LockModel();
    const auto built = built_->Get();
    if (pending_.empty() || !model || !built || model->IsContextEmpty() ||
        model->GetUserContext() != built || !built->HasGoneOffline()) {
        return;
    }
    OwnSignInEnded();
    signedIn_ = true;
    EnableInputs(true);
    password_->clear();
    if (const auto controller = LockController()) {
        controller->CloseLoginWindow();
    }
}

void LoginView::OnEvent(const Logic::Event::AccountLogInFailed& event) {
    if (Repost(event)) {
        return;
    }
    EnableInputs(true);
    refused_ = true;
    // The service accepted the password when it was the account's photo list that the sign-in
    // refused, and never saw it when its identity could not be verified: the password stays for
    // the next try.
    const auto model = LockModel();
    const bool passwordRight =
        model && !event.GetMessage().empty() && model->GetSignInRefusal() == event.GetMessage();
    const bool notSent = event.GetMessage() == Logic::LogInUnverifiedText;
    const bool own = !pending_.empty() && pending_ == event.GetLogin();
    if (!(own && (passwordRight || notSent))) {
        password_->clear();
    }
    Layout();
    if (own) {
        pending_.clear();
        SetMessage(event.GetMessage());
        // The password is what to type again: its box takes the keys (emptied when it was
        // wrong), wherever the focus went while the sign-in ran.
        SetFocusWindow(password_);
        if (password_->isVisible()) {
            password_->setFocus(Qt::OtherFocusReason);
        }
    }
}

void LoginView::OnEvent(const Logic::Event::AccountLogOutSucceeded& event) {
    if (Repost(event)) {
        return;
    }
    EnableInputs(true);
    password_->clear();
    signedIn_ = false;
    refused_ = false;
    pending_.clear();
    Layout();
}

void LoginView::OnEvent(const Logic::Event::WindowOpened& event) {
    if (event.GetWindowId() != ViewId || Repost(event)) {
        return;
    }
    Prefill();
}

}  // namespace Client
