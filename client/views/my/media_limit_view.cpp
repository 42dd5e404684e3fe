#include "client/views/my/media_limit_view.h"

namespace Client {

MediaLimitView::MediaLimitView(std::weak_ptr<Model> model,
                               std::weak_ptr<Logic::Controller> controller)
    : ComponentView(std::move(model), ViewId, std::move(controller)) {}

void MediaLimitView::UpdateText() {}

}  // namespace Client
