#pragma once
// The title overlay of My Photos (view 1004): one title for the photos just picked or dropped, and
// an invitation by address; posts 191 (Finished) and 197 (Cancel). It talks back to the view that
// holds it only through Posted(command). Owns its controls (Qt children). Interface thread; event
// handlers called elsewhere re-post themselves.
#include <QString>

#include "client/component_view.h"

namespace Client {

class PhotoTitleInviteView : public ComponentView {
    Q_OBJECT
public:
    static constexpr int ViewId = 1004;

    PhotoTitleInviteView(std::weak_ptr<Model> model, std::weak_ptr<Logic::Controller> controller);

    // How many photos wait for the title; 0 empties the title box.
    void SetPhotoCount(unsigned count);
    // The whole title typed.
    QString GetTitle() const;
signals:
    // A command for the view that holds this one (the design's WM_COMMAND to the parent).
    void Posted(int command);
};

}  // namespace Client
