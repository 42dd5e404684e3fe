#pragma once
// The invitation a view sends from its address box and button, and waits for: the button is
// enabled exactly when an invitation can go (text in the box, the service reachable, none of
// this view waiting); the whole text of the box is sent; only the answer naming the address
// sent (letter case aside) is taken as this view's; an address past the limit is refused whole,
// never cut; and the text a successful answer shows by
// the invited friend's status. A member of the view whose children the box and the button are;
// interface thread; without the model nothing changes.
#include <memory>
#include <string>

class QLineEdit;
class QWidget;

namespace Logic {
class Controller;
class Friend;
}  // namespace Logic

namespace Client {

class Model;

class InvitationRequest {
public:
    // The address box and the button that sends it; set once, before any other call.
    void Bind(QLineEdit* box, QWidget* button) {
        box_ = box;
        button_ = button;
    }

    bool CanSend(const std::shared_ptr<Model>& model) const;
    void UpdateButton(const std::shared_ptr<Model>& model) const;
    // Invites the box's whole text when one can go; the button then waits for the answer. An
    // address longer than the box holds is not sent: the refusal is returned (empty otherwise).
    std::wstring Send(const std::shared_ptr<Model>& model, Logic::Controller& controller);
    // Forgets the invitation waiting for its answer and empties the box (another account).
    void Reset(const std::shared_ptr<Model>& model);
    // The refusal of an address longer than an address box holds; empty when it fits.
    static std::wstring TooLong(const QLineEdit* box);
    // True, the wait over and the button updated, when the answer names the address sent.
    bool TakeAnswer(const std::wstring& name, const std::shared_ptr<Model>& model);
    // "Email Invitation sent." for an address without an account, the started sharing for a
    // friend who had asked first, otherwise the request text.
    static std::wstring SentText(const Logic::Friend& invited);

private:
    QLineEdit* box_ = nullptr;
    QWidget* button_ = nullptr;
    std::wstring address_;  // the address waiting for its answer; empty when none
};

}  // namespace Client
