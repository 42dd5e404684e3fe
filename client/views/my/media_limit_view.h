#pragma once
// The media-limit overlay of My Photos (view 1028): the photo quota is used up; an upgrade link by
// profile type; posts 200 on Close. It talks back to the view that holds it only through
// Posted(command). Owns its controls (Qt children). Interface thread; event handlers called
// elsewhere re-post themselves.
#include <QString>

#include "client/component_view.h"

namespace Client {

class MediaLimitView : public ComponentView {
    Q_OBJECT
public:
    static constexpr int ViewId = 1028;

    MediaLimitView(std::weak_ptr<Model> model, std::weak_ptr<Logic::Controller> controller);

    // Takes the message for the account's profile type and limit.
    void UpdateText();
signals:
    // A command for the view that holds this one (the design's WM_COMMAND to the parent).
    void Posted(int command);
};

}  // namespace Client
