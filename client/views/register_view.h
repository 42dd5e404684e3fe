#pragma once
// The registration overlay (view 1011): e-mail, password and retype boxes, each with a green or
// red mark beside it. The address is checked with the service once typing paused (500 to 1000
// ms after the last change; an empty one, or one longer than the box holds, is refused without
// asking), the passwords on every change (a password past the limit is refused, never cut);
// Submit (and Enter) registers only while all three are good and no registration runs; Enter
// while only the address's answer is missing says it is being checked (asked at once) and
// registers when the answer finds the address free. A
// registration that succeeded signs the new account in on the job worker thread, taking over the
// guest's pending uploads, and empties the password boxes. Interface thread, except that success
// handler; the others re-post themselves; an expired model or controller makes commands do nothing.
#include "client/quiet_timer.h"
#include "client/views/overlay_view.h"
#include "logic/account/jobs/view_ids.h"

namespace Client {

class RegisterView : public OverlayView {
    Q_OBJECT
public:
    static constexpr int ViewId = Logic::ViewId::Register;
    static constexpr int DebounceMs = 500;
    // The shortest password, in characters (code points).
    static constexpr int MinPasswordLength = 6;
    enum Control : int {
        SubmitButton = 1,
        CloseButton = 2,
        // "Existing User? Sign-In": closes the view like Close and, when the sign-in view is not
        // beneath it, opens that.
        ExistingUserButton = 3,
        EmailBox = 122,
        PasswordBox = 123,
        RetypeBox = 124,
    };

    RegisterView(std::weak_ptr<Model> model, std::weak_ptr<Logic::Controller> controller);

    void Layout() override;
    void Command(int id) override;
    // Enter while the address's answer is all that is missing waits for that answer.
    void OnDialogCommand(int id) override;
    static constexpr wchar_t CheckingText[] = L"Checking your email address...";

    // The pause after the last change of the address (tests set its clock and deliver its ticks).
    QuietTimer& Debounce() { return debounce_; }
    QLineEdit* Email() const { return email_; }
    QLineEdit* Password() const { return password_; }
    QLineEdit* Retype() const { return retype_; }
    GdiUIEmphasizedButton* Submit() const { return submit_; }
    GdiUIEmphasizedButton* SignInButton() const { return signIn_; }
    // -1 no mark, 0 red cross, 1 green tick.
    int EmailState() const { return emailState_; }
    int PasswordState() const { return passwordState_; }
    int RetypeState() const { return retypeState_; }

    using IEventObserver::OnEvent;
    void OnEvent(const Logic::Event::WindowOpened& event) override;
    void OnEvent(const Logic::Event::AccountIsExistsSucceeded& event) override;
    void OnEvent(const Logic::Event::AccountIsExistsFailed& event) override;
    void OnEvent(const Logic::Event::AccountRegisterFailed& event) override;
    // Runs on the raising thread (the job worker): signs the new account in.
    void OnEvent(const Logic::Event::AccountRegisterSucceeded& event) override;

protected:
    void PaintOver(QPainter& painter) override;
    void OnHidden() override;

private:
    void OnEmailChanged();
    void OnAddressSettled();
    void CheckPasswords();
    bool CanSubmit() const;
    void UpdateSubmit();
    void OnRegistered();
    // Shows the message whole: a message longer than the two lines above the buttons' row makes
    // the panel taller and moves that row down.
    void ShowMessage(const std::wstring& text);

    QLabel* emailLabel_;
    QLabel* passwordLabel_;
    QLabel* retypeLabel_;
    QLabel* emailHint_;
    QLabel* passwordHint_;
    QLineEdit* email_;
    QLineEdit* password_;
    QLineEdit* retype_;
    GdiUIEmphasizedButton* submit_;
    GdiUIEmphasizedButton* close_;
    int messageExtra_ = 0;  // the height added for a long message
    GdiUIEmphasizedButton* signIn_;
    QImage valid_;
    QImage invalid_;
    int passwordState_ = -1;
    int retypeState_ = -1;
    int emailState_ = -1;
    std::wstring emailMessage_;  // why the address was refused; empty when it was not
    bool registering_ = false;
    // Enter came while the address was being checked: register once it is found free.
    bool submitWanted_ = false;
    QuietTimer debounce_;
};

}  // namespace Client
