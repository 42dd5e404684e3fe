#include "client/views/my/photos_action_bar.h"

namespace Client {

MyLumivaleMyPhotosActionBar::MyLumivaleMyPhotosActionBar(
    std::weak_ptr<Model> model, std::weak_ptr<Logic::Controller> controller)
    : ComponentView(std::move(model), ViewId, std::move(controller)) {}

}  // namespace Client
