#pragma once
// The sign-in overlay (view 1001): e-mail and password boxes, "Remember Me", "Sign In", "New
// Account", "Password Reset" and, while somebody is signed in or once a sign-in failed, "Close"
// (Escape closes only then): a refused sign-in never leaves the view as the only way on. Its
// message shows whole: the panel grows for a long one.
// A failure of its own sign-in gives the keys to the password box, emptied unless the password
// was right (the account's photo list was what the sign-in refused) or never sent (the service's
// identity could not be verified).
// Sign In refuses an address or password longer than the limit with a message, which goes when
// that box changes or a sign-in starts; it builds the
// account's context on the job worker thread and asks the controller to sign in; the result
// comes back as events. It keeps the remembered account by its check box, only for the sign-in
// it started, and never keeps or shows a password once a sign-in ended or the view hid. Its own
// sign-in kept offline with the account's stored photos (the service cannot be reached) ends it
// as a success does; Close stays usable while a sign-in runs.
// Interface thread; handlers called elsewhere re-post themselves; an expired model or controller
// makes commands do nothing.
#include <functional>

#include "client/views/overlay_view.h"
#include "logic/account/jobs/view_ids.h"

namespace Client {

class LoginView : public OverlayView {
    Q_OBJECT
public:
    static constexpr int ViewId = Logic::ViewId::Login;
    enum Control : int {
        SignInButton = 1,
        CloseButton = 2,
        NewAccountButton = 119,
        RememberMeBox = 120,
        EmailBox = 122,
        PasswordBox = 123,
        PasswordResetButton = 148,
    };

    LoginView(std::weak_ptr<Model> model, std::weak_ptr<Logic::Controller> controller);

    void Layout() override;
    // Escape closes the view only while its Close button is shown.
    void OnDialogCommand(int id) override;
    void Command(int id) override;
    // Another address than the one it offered, or a password, was typed.
    bool IsUserAtWork() const override;
    // While `signInWaits` says so (the start-up's sign-in, the service back, waits only for the
    // views to close), Close lets that sign-in follow instead of the guest standing in.
    void SetSignInWaits(std::function<bool()> signInWaits) {
        signInWaits_ = std::move(signInWaits);
    }

    QLineEdit* Email() const { return email_; }
    QLineEdit* Password() const { return password_; }
    GdiUICheckBoxImpl* RememberMe() const { return remember_; }

    using IEventObserver::OnEvent;
    void OnEvent(const Logic::Event::AccountLogInStarted& event) override;
    void OnEvent(const Logic::Event::AccountLogInSucceeded& event) override;
    void OnEvent(const Logic::Event::AccountLogInFailed& event) override;
    void OnEvent(const Logic::Event::AccountLogOutSucceeded& event) override;
    void OnEvent(const Logic::Event::WindowOpened& event) override;
    void OnEvent(const Logic::Event::ConnectionStateChangedEvent& event) override;

protected:
    void OnHidden() override;
    void OnMessageChanged() override;
    void RefreshBackgrounds() override;

private:
    void SignIn();
    void EnableInputs(bool enable);
    void UpdateSignIn();
    void Prefill();
    // This view's sign-in ended with the account current: the remembered account follows the
    // check box.
    void OwnSignInEnded();
    // Closed after a refused sign-in that left nobody signed in (the remembered account refused
    // at start): the guest account signs in in its place, its slideshow as a first-time user
    // sees it, and the refused account stays the remembered one.
    void GuestStandsIn();

    QLabel* emailLabel_;
    QLabel* passwordLabel_;
    QLineEdit* email_;
    QLineEdit* password_;
    GdiUICheckBoxImpl* remember_ = nullptr;
    GdiUIEmphasizedButton* signIn_;
    GdiUIEmphasizedButton* newAccount_;
    GdiUIEmphasizedButton* reset_;
    GdiUIEmphasizedButton* close_;
    bool inputsEnabled_ = true;
    bool signedIn_ = false;
    // A sign-in failed since the last one that succeeded or the last sign-out.
    bool refused_ = false;
    std::function<bool()> signInWaits_;
    // The height added to the panel for a message longer than its room, and the row of the
    // picture repeated for it.
    int messageExtra_ = 0;
    int stretchY_ = 0;
    // The address the view offered when it opened.
    QString offered_;
    // The address of the sign-in this view started, empty when none is pending.
    std::wstring pending_;
    // The account context that sign-in built (on the job worker thread).
    struct Built;
    std::shared_ptr<Built> built_;
};

}  // namespace Client
