#pragma once
// The invitation a view has sent and waits for: the address it asked for, so that only the
// answer naming that address (letter case aside) is taken as this view's, and the text a
// successful answer shows by the invited friend's status. A plain value of one view; interface
// thread; nothing here fails.
#include <string>

namespace Logic {
class Friend;
}

namespace Client {

class InvitationRequest {
public:
    bool IsWaiting() const { return !address_.empty(); }
    // Remembers the address sent (the whole text of the box).
    void Start(std::wstring address) { address_ = std::move(address); }
    // True, and the wait over, when the answer names the address sent; false otherwise.
    bool TakeAnswer(const std::wstring& name);
    // "Email Invitation sent." for an address without an account, otherwise the request text.
    static std::wstring SentText(const Logic::Friend& invited);

private:
    std::wstring address_;
};

}  // namespace Client
