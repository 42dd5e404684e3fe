#include "client/views/my/share_panel.h"

namespace Client {

MyLumivaleSharePanel::MyLumivaleSharePanel(std::weak_ptr<Model> model,
                                           std::weak_ptr<Logic::Controller> controller)
    : CompositeView(std::move(model), ViewId, std::move(controller)) {}

void MyLumivaleSharePanel::Refresh() {}

}  // namespace Client
