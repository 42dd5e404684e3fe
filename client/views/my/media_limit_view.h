#pragma once
// The media-limit overlay of My Photos (view 1028): the account's photo quota is used up. It
// shows a message by the profile's type and limit, the "Upgrade Now" link to the site's upgrade
// page and Close, which (like Enter and Escape) posts 200 to the holder. Owns its controls (Qt
// children; the button also through a shared pointer). Interface thread; an expired model makes
// UpdateText do nothing.
#include <QString>
#include <QUrl>
#include <functional>

#include "client/views/my/list_overlay.h"
#include "logic/account/jobs/view_ids.h"

namespace Client {

class MediaLimitView : public ListOverlay {
    Q_OBJECT
public:
    static constexpr int ViewId = Logic::ViewId::MediaLimit;
    enum Control : int { CloseButton = 1, UpgradeLink = 166 };
    enum Posts : int { Dismiss = 200 };

    MediaLimitView(std::weak_ptr<Model> model, std::weak_ptr<Logic::Controller> controller);

    // Takes the message for the account's profile type and limit.
    void UpdateText();
    void Layout() override;
    void Command(int id) override;

    QLabel* Link() const { return link_; }
    // Opens a page of the site (the desktop's browser unless replaced).
    std::function<void(const QUrl&)> OpenUrl;

private:
    QLabel* link_;
    GdiUIEmphasizedButton* close_;
};

}  // namespace Client
