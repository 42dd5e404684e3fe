#include "client/views/my/photo_not_shared_view.h"

namespace Client {

PhotoNotSharedView::PhotoNotSharedView(std::weak_ptr<Model> model,
                                       std::weak_ptr<Logic::Controller> controller)
    : ComponentView(std::move(model), ViewId, std::move(controller)) {}

}  // namespace Client
