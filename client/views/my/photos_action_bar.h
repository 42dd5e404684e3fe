#pragma once
// The action bar of My Photos (view 1007): "Add Photos", "Delete" and the two rotate buttons,
// posting 190, 133, 32801 and 32800. It talks back to the view that holds it only through
// Posted(command). Owns its controls (Qt children). Interface thread; event handlers called
// elsewhere re-post themselves.
#include <QString>

#include "client/component_view.h"

namespace Client {

class MyLumivaleMyPhotosActionBar : public ComponentView {
    Q_OBJECT
public:
    static constexpr int ViewId = 1007;

    MyLumivaleMyPhotosActionBar(std::weak_ptr<Model> model,
                                std::weak_ptr<Logic::Controller> controller);

signals:
    // A command for the view that holds this one (the design's WM_COMMAND to the parent).
    void Posted(int command);
};

}  // namespace Client
