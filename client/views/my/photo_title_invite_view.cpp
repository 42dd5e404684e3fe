#include "client/views/my/photo_title_invite_view.h"

namespace Client {

PhotoTitleInviteView::PhotoTitleInviteView(std::weak_ptr<Model> model,
                                           std::weak_ptr<Logic::Controller> controller)
    : ComponentView(std::move(model), ViewId, std::move(controller)) {}

void PhotoTitleInviteView::SetPhotoCount(unsigned) {}

QString PhotoTitleInviteView::GetTitle() const {
    return QString();
}

}  // namespace Client
