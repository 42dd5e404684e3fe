#pragma once
// The Friends section of My Lumivale (view 1021): an address box with "Add" to invite someone,
// the friend list with its links (remove, start sharing, a one-friend slideshow) and viewing
// check boxes, and the status strip along the bottom edge. "Add" is enabled while the box has
// text and the service is reachable; an address longer than the box holds is refused in the
// strip, never cut, until the box changes or the section opens again; line breaks never reach
// the box; only the answer to the address this panel sent empties the box; each account
// starts with an empty box, list and strip. An invitation's answer in the strip follows that
// friend's status as the list learns it (an acceptance tells that sharing started). A viewing
// change that the account cannot store is
// set back in the list. Owns its controls (Qt children). Interface thread; event handlers called
// elsewhere re-post themselves; an expired model or controller makes it do nothing.
#include <memory>
#include <string>

#include "client/component_view.h"
#include "client/controls/button_kinds.h"
#include "logic/account/jobs/view_ids.h"

class QLineEdit;

namespace Logic {
class Friend;
}  // namespace Logic

namespace Client {

struct GdiUIListNotify;
class MyLumivaleErrorPanel;
class MyLumivaleFriendList;

class MyLumivaleSharePanel : public CompositeView {
    Q_OBJECT
public:
    static constexpr int ViewId = Logic::ViewId::Share;
    enum Control : int { EmailBox = 122, AddButton = 130 };

    MyLumivaleSharePanel(std::weak_ptr<Model> model, std::weak_ptr<Logic::Controller> controller);
    ~MyLumivaleSharePanel() override;

    // Called by the My Lumivale container each time one of its sections opens: the list as the
    // account holds it, and no refusal of an address typed before. Each sharing friend's photo
    // list is read again, so that its "Sharing" count follows the service's list (the service
    // tells nobody of a deleted photo), aside from the user's own jobs and only when it is due
    // (Logic::Controller::RecordRefreshAside: not one read a moment ago, nor a friend marked);
    // each read that comes back updates that friend's row.
    void OnOpened();
    // Fills the list with the account's friends as it holds them.
    void Refresh();
    // Called when My Lumivale closes: the list lets go of its rows.
    void Release();

    void Layout() override;
    // Enter invites while "Add" is enabled; Escape does nothing here.
    void OnDialogCommand(int id) override;

    QLineEdit* Email() const { return email_; }
    GdiUIEmphasizedButton* Add() const { return add_; }
    MyLumivaleFriendList* List() const { return list_; }
    MyLumivaleErrorPanel* Strip() const { return strip_; }

    using CompositeView::OnEvent;
    void OnEvent(const Logic::Event::FriendRefreshSucceeded& event) override;
    void OnEvent(const Logic::Event::FriendRefreshFailed& event) override;
    void OnEvent(const Logic::Event::FriendAddSucceeded& event) override;
    void OnEvent(const Logic::Event::FriendAddFailed& event) override;
    void OnEvent(const Logic::Event::FriendRemoveSucceeded& event) override;
    void OnEvent(const Logic::Event::FriendRemoveFailed& event) override;
    void OnEvent(const Logic::Event::FriendUpdateSucceeded& event) override;
    void OnEvent(const Logic::Event::RecordRefreshSucceeded& event) override;
    void OnEvent(const Logic::Event::ConnectionStateChangedEvent& event) override;
    void OnEvent(const Logic::Event::AccountLogInSucceeded& event) override;
    void OnEvent(const Logic::Event::AccountLogOutSucceeded& event) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool CanInvite() const;
    // Another account (or none): an empty box and strip, the account's own friends, and no
    // invitation waiting.
    void StartAccount();
    // The friend list filled again only while the panel shows: a sign-in or a friend refresh
    // while My Lumivale is closed measures no friend's name.
    void RefreshIfShown();
    void UpdateAddButton();
    // The whole text of the address box.
    std::wstring GetEmailText() const;
    void Invite();
    void OnListNotify(const GdiUIListNotify& notify);
    void OnLinkClick(int row, int column);
    void OnViewingToggled(int row);
    void SetStatusText(const std::wstring& text);
    // The strip tells the friend's status, and keeps following it (FollowStatus).
    void TellStatusOf(const Logic::Friend& value);
    // A newer entry of a friend: the strip telling that friend's status tells the new one; a
    // status it has no words for leaves the strip empty. Nothing for another friend.
    void FollowStatus(const Logic::Friend& value);
    // The refusal of the box's address leaves the strip: the box changed or the section opened.
    void DropRefusal();
    // True (and forgotten) when the name is the address this panel's last invitation sent.
    bool TakeSentAddress(const std::wstring& name);

    QLineEdit* email_;
    GdiUIEmphasizedButton* add_ = nullptr;
    MyLumivaleFriendList* list_;
    MyLumivaleErrorPanel* strip_;
    // The address of the invitation sent from the box and not yet answered; empty when none.
    std::wstring sent_;
    // The strip shows the refusal of the box's address.
    bool refused_ = false;
    // The friend whose status the strip tells, and that status; empty when it tells none.
    std::wstring told_;
    int toldStatus_ = 0;
};

}  // namespace Client
