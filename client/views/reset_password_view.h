#pragma once
// The password reset overlay (view 1012): an e-mail box, "Submit" and "Cancel". Submit (and
// Enter) is enabled only while the box has text, the service is reachable and no reset is
// waiting for its answer; the waiting state lasts until the answer for the address sent arrives,
// also across closing and opening the view. Answers for other addresses are ignored; an address
// longer than the box holds is refused with a message, never cut. Interface
// thread; handlers called elsewhere re-post themselves; an expired model or controller makes
// commands do nothing.
#include "client/views/overlay_view.h"
#include "logic/account/jobs/view_ids.h"

namespace Client {

class ResetPasswordView : public OverlayView {
    Q_OBJECT
public:
    static constexpr int ViewId = Logic::ViewId::ResetPassword;
    enum Control : int { SubmitButton = 1, CancelButton = 2, EmailBox = 122 };

    ResetPasswordView(std::weak_ptr<Model> model, std::weak_ptr<Logic::Controller> controller);

    void Layout() override;
    void Command(int id) override;
    QLineEdit* Email() const { return email_; }
    GdiUIEmphasizedButton* Submit() const { return submit_; }
    GdiUIEmphasizedButton* Cancel() const { return cancel_; }

    using IEventObserver::OnEvent;
    void OnEvent(const Logic::Event::AccountPasswordResetSucceeded& event) override;
    void OnEvent(const Logic::Event::AccountPasswordResetFailed& event) override;
    void OnEvent(const Logic::Event::WindowOpened& event) override;
    void OnEvent(const Logic::Event::ConnectionStateChangedEvent& event) override;

private:
    void UpdateSubmit();
    // Ends the waiting state when the answer is for the address sent; false otherwise.
    bool TakeAnswer(const std::wstring& account);

    QLabel* explanation_;
    QLabel* emailLabel_;
    QLineEdit* email_;
    GdiUIEmphasizedButton* submit_;
    GdiUIEmphasizedButton* cancel_;
    // The address of the reset waiting for its answer, empty when none.
    std::wstring waiting_;
};

}  // namespace Client
