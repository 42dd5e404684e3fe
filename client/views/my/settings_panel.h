#pragma once
// The Settings section of My Lumivale (view 1025): start-up, screensaver, slideshow settings and
// the password. Owns its controls (Qt children). Interface thread; event handlers called elsewhere
// re-post themselves; an expired model or controller makes it do nothing.
#include "client/component_view.h"

namespace Client {

class MyLumivaleSettingsPanel : public CompositeView {
    Q_OBJECT
public:
    static constexpr int ViewId = 1025;

    MyLumivaleSettingsPanel(std::weak_ptr<Model> model,
                            std::weak_ptr<Logic::Controller> controller);

    // Called by the My Lumivale container each time one of its sections opens.
    void LoadSettings();
};

}  // namespace Client
