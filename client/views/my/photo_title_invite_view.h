#pragma once
// The title overlay of My Photos (view 1004): one title for the photos just picked or dropped
// (a single-line box that takes any paste; Finished refuses a title past 70 characters whole,
// with a message, and adds nothing), and an invitation by address. A refusal goes when its box
// changes or a new batch comes. Add
// asks the controller to invite the address; it is enabled while the address box has text, the
// service is reachable and no invitation of this view waits for its answer, and only the answer
// for the address sent changes the status line; an address longer than the box holds is refused
// there, never cut. Finished (Enter) posts 191, Cancel (Escape) 197, and so does the view's end
// while its holder still holds it. Another account finds the address box empty. Subscribes
// itself to the model's events for its whole life; handlers called elsewhere re-post themselves
// to the interface thread. An expired model or controller makes Add do nothing.
#include <QString>

#include "client/views/invitation_request.h"
#include "client/views/my/list_overlay.h"
#include "client/views/my/photo_title.h"
#include "logic/account/jobs/view_ids.h"

namespace Client {

class PhotoTitleInviteView : public ListOverlay {
    Q_OBJECT
public:
    static constexpr int ViewId = Logic::ViewId::PhotoTitleInvite;
    enum Control : int {
        FinishedButton = 1,
        CancelButton = 2,
        StatusLabel = 121,
        EmailBox = 122,
        AddButton = 130,
        TitleBox = 179,
        ProgressLabel = 180,
    };
    enum Posts : int { Finished = 191, Cancelled = 197 };

    PhotoTitleInviteView(std::weak_ptr<Model> model, std::weak_ptr<Logic::Controller> controller);
    ~PhotoTitleInviteView() override;

    // How many photos wait for the title; 0 empties the title box.
    void SetPhotoCount(unsigned count);
    // The whole title typed.
    QString GetTitle() const;
    // The refusal of a title longer than kPhotoTitleLimit characters; empty when it fits.
    std::wstring TooLongTitle() const;
    // The whole address typed.
    std::wstring GetInviteAddress() const;

    void Layout() override;
    void Command(int id) override;

    QLineEdit* Title() const { return title_; }
    QLineEdit* Email() const { return email_; }
    QLabel* Progress() const { return progress_; }
    GdiUIEmphasizedButton* Add() const { return add_; }

    using IEventObserver::OnEvent;
    void OnEvent(const Logic::Event::FriendAddSucceeded& event) override;
    void OnEvent(const Logic::Event::FriendAddFailed& event) override;
    void OnEvent(const Logic::Event::ConnectionStateChangedEvent& event) override;
    // Another account starts with an empty address box and no status.
    void OnEvent(const Logic::Event::AccountLogInSucceeded& event) override;
    void OnEvent(const Logic::Event::AccountLogOutSucceeded& event) override;

protected:
    // The title box takes the keyboard focus whenever the view is shown for a new batch.
    void showEvent(QShowEvent* event) override;

private:
    void UpdateInviteButton();
    QLabel* MakeNote(const QString& text);

    QLabel* heading_;
    QLabel* progress_;
    QLabel* titlesLabel_;
    QLabel* limitLabel_;
    QLineEdit* title_;
    QLabel* titleNote_;
    QLabel* sharingLabel_;
    QLabel* emailNote_;
    QLineEdit* email_;
    GdiUIEmphasizedButton* add_;
    GdiUIEmphasizedButton* finished_;
    GdiUIEmphasizedButton* cancel_;
    InvitationRequest request_;
};

}  // namespace Client
