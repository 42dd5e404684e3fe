/*
 * Sends one password reset request at a time and shows its outcome. Command checks the address,
 * stores it in waiting_, locks the box and Cancel, and passes it to the controller; the succeeded
 * or failed event then goes through TakeAnswer, which unlocks them only for the stored address.
 * The waiting_ text is the state that ties the methods together: while it is not empty,
 * UpdateSubmit keeps Submit disabled.
 */
#include "client/views/reset_password_view.h"

#include <QLabel>
#include <QLineEdit>

#include "client/model.h"
#include "logic/account/jobs/account_jobs.h"
#include "logic/account/jobs/controller.h"

namespace Client {
namespace {

constexpr int ResetBackground = 162;
constexpr char Explanation[] =
    "To change your password, enter your email address you used when you registered with "
    "Lumivale and click \"Submit\".\nA new password will be emailed to you.";

}  // namespace

ResetPasswordView::ResetPasswordView(std::weak_ptr<Model> model,
                                     std::weak_ptr<Logic::Controller> controller)
    : OverlayView(std::move(model), ViewId, std::move(controller), ResetBackground) {
    MakeTitle(QStringLiteral("Reset Password"), 1);
    explanation_ = MakeLabel(QString::fromUtf8(Explanation), 6, Qt::AlignLeft | Qt::AlignTop);
    explanation_->setWordWrap(true);
    emailLabel_ = MakeLabel(QStringLiteral("Email"), 5, Qt::AlignRight | Qt::AlignVCenter);
    email_ = MakeBox(kAccountBoxTakes, false);
    email_->setFocus();
    SetFocusWindow(email_);
    submit_ = MakeButton(SubmitButton, 116);
    cancel_ = MakeButton(CancelButton, 117);
    MakeMessage(7);
    setTabOrder(email_, submit_);
    connect(email_, &QLineEdit::textChanged, this, [this] { UpdateSubmit(); });
    // No textChanged has reached the lambda yet, so the starting state is set here; the call uses
    // email_ and submit_, which must exist by now.
    UpdateSubmit();
}

void ResetPasswordView::Layout() {
    if (!LockModel()) {
        return;
    }
    OverlayView::Layout();
    Place(explanation_, 8, 32, 365, 45);
    Place(emailLabel_, 4, 90, 115, 25);
    Place(submit_, 265, 120);
    Place(cancel_, 165, 165);
    Place(email_, 125, 90, 200, 22);
    Place(MessageLabel(), 8, 118, 250, 32);
}

void ResetPasswordView::UpdateSubmit() {
    const auto model = LockModel();
    if (!model) {
        return;
    }
    submit_->setEnabled(waiting_.empty() && !email_->text().isEmpty() && model->IsConnected());
}

void ResetPasswordView::Command(int id) {
    const auto controller = LockController();
    if (!controller) {
        return;
    }
    // Handled before the model is locked, so closing works even when the model has expired.
    if (id == CancelButton) {
        controller->CloseResetPasswordWindow();
        return;
    }
    const auto model = LockModel();
    // The conditions of UpdateSubmit are tested again, because Command is public and may be called
    // while the button is disabled.
    if (id != SubmitButton || !model || !waiting_.empty() || email_->text().isEmpty() ||
        !model->IsConnected()) {
        return;
    }
    // A text of no address's form is refused here, as the registration does, and never sent.
    std::wstring refusal = TooLongText(email_, L"Your email address");
    // Length comes first: an address of 65 characters gets the message about the limit of 64,
    // whatever its form.
    if (refusal.empty() && !Logic::IsAddressForm(email_->text().toStdWString())) {
        refusal = Logic::InvalidAddressText;
    }
    if (!refusal.empty()) {
        SetRefusal(refusal, email_);
        return;
    }
    // Set before the request goes out, since TakeAnswer drops an answer while this is empty, and
    // before UpdateSubmit, which reads it.
    waiting_ = email_->text().toStdWString();
    email_->setEnabled(false);
    cancel_->setEnabled(false);
    UpdateSubmit();
    controller->AccountPasswordReset(waiting_);
}

bool ResetPasswordView::TakeAnswer(const std::wstring& account) {
    if (waiting_.empty() || account != waiting_) {
        return false;
    }
    // Cleared before UpdateSubmit, which would otherwise leave Submit disabled; the box is enabled
    // before the focus returns, as a disabled widget cannot take it.
    waiting_.clear();
    email_->setEnabled(true);
    cancel_->setEnabled(true);
    UpdateSubmit();
    if (QWidget* focus = GetFocusWindow()) {
        focus->setFocus();
    }
    return true;
}

void ResetPasswordView::OnEvent(const Logic::Event::AccountPasswordResetSucceeded& event) {
    if (Repost(event)) {
        return;
    }
    if (TakeAnswer(event.GetAccount())) {
        SetMessage(event.GetIsReset() ? L"Your password has been reset."
                                      : L"Unable to reset the password. Please, make sure you "
                                        L"entered the correct email.");
    }
}

void ResetPasswordView::OnEvent(const Logic::Event::AccountPasswordResetFailed& event) {
    if (Repost(event)) {
        return;
    }
    if (TakeAnswer(event.GetAccount())) {
        SetMessage(L"We have experienced a problem that should be fixed shortly.");
    }
}

void ResetPasswordView::OnEvent(const Logic::Event::WindowOpened& event) {
    // The id is compared first, so the opening of another view is not re-posted here.
    if (event.GetWindowId() != ViewId || Repost(event)) {
        return;
    }
    SetMessage({});
    // A reset still waiting for its answer keeps the box and Cancel disabled.
    email_->setEnabled(waiting_.empty());
    cancel_->setEnabled(waiting_.empty());
    UpdateSubmit();
}

void ResetPasswordView::OnEvent(const Logic::Event::ConnectionStateChangedEvent& event) {
    if (Repost(event)) {
        return;
    }
    // A lost connection disables Submit but leaves waiting_ alone: the box stays locked until an
    // answer, success or failure, arrives.
    UpdateSubmit();
}

}  // namespace Client
