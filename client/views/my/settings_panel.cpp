#include "client/views/my/settings_panel.h"

namespace Client {

MyLumivaleSettingsPanel::MyLumivaleSettingsPanel(std::weak_ptr<Model> model,
                                                 std::weak_ptr<Logic::Controller> controller)
    : CompositeView(std::move(model), ViewId, std::move(controller)) {}

void MyLumivaleSettingsPanel::LoadSettings() {}

}  // namespace Client
