#include "client/views/my/galleries_panel.h"

namespace Client {

MyLumivaleGalleriesPanel::MyLumivaleGalleriesPanel(std::weak_ptr<Model> model,
                                                   std::weak_ptr<Logic::Controller> controller)
    : CompositeView(std::move(model), ViewId, std::move(controller)) {}

void MyLumivaleGalleriesPanel::Refresh() {}

}  // namespace Client
