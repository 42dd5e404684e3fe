#pragma once
// The My Photos section of My Lumivale (view 1022): action bar, title view, quota line, photo list
// and status strip. Owns its controls (Qt children). Interface thread; event handlers called
// elsewhere re-post themselves; an expired model or controller makes it do nothing.
#include "client/component_view.h"

namespace Client {

class MyLumivaleMyPhotosPanel : public CompositeView {
    Q_OBJECT
public:
    static constexpr int ViewId = 1022;

    MyLumivaleMyPhotosPanel(std::weak_ptr<Model> model,
                            std::weak_ptr<Logic::Controller> controller);

    // Called by the My Lumivale container each time one of its sections opens.
    void OnOpened();
};

}  // namespace Client
