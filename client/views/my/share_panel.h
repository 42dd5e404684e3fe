#pragma once
// The Friends section of My Lumivale (view 1021): invitations by address, the friend list and its
// status strip. Owns its controls (Qt children). Interface thread; event handlers called elsewhere
// re-post themselves; an expired model or controller makes it do nothing.
#include "client/component_view.h"

namespace Client {

class MyLumivaleSharePanel : public CompositeView {
    Q_OBJECT
public:
    static constexpr int ViewId = 1021;

    MyLumivaleSharePanel(std::weak_ptr<Model> model, std::weak_ptr<Logic::Controller> controller);

    // Called by the My Lumivale container each time one of its sections opens.
    void Refresh();
};

}  // namespace Client
