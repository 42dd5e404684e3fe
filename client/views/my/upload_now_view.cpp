#include "client/views/my/upload_now_view.h"

namespace Client {

UploadNowView::UploadNowView(std::weak_ptr<Model> model,
                             std::weak_ptr<Logic::Controller> controller)
    : ComponentView(std::move(model), ViewId, std::move(controller)) {}

}  // namespace Client
