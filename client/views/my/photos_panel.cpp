#include "client/views/my/photos_panel.h"

namespace Client {

MyLumivaleMyPhotosPanel::MyLumivaleMyPhotosPanel(std::weak_ptr<Model> model,
                                                 std::weak_ptr<Logic::Controller> controller)
    : CompositeView(std::move(model), ViewId, std::move(controller)) {}

void MyLumivaleMyPhotosPanel::OnOpened() {}

}  // namespace Client
