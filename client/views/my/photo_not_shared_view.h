#pragma once
// The empty-list view of My Photos (view 1003): "No Photos Added" and how to add some.
// It talks back to the view that holds it only through Posted(command). Owns its controls (Qt
// children). Interface thread; event handlers called elsewhere re-post themselves.
#include <QString>

#include "client/component_view.h"

namespace Client {

class PhotoNotSharedView : public ComponentView {
    Q_OBJECT
public:
    static constexpr int ViewId = 1003;

    PhotoNotSharedView(std::weak_ptr<Model> model, std::weak_ptr<Logic::Controller> controller);

signals:
    // A command for the view that holds this one (the design's WM_COMMAND to the parent).
    void Posted(int command);
};

}  // namespace Client
