#include "client/views/my/photos_description.h"

namespace Client {

MyLumivaleMyPhotosDescription::MyLumivaleMyPhotosDescription(
    std::weak_ptr<Model> model, std::weak_ptr<Logic::Controller> controller)
    : ComponentView(std::move(model), ViewId, std::move(controller)) {}

QString MyLumivaleMyPhotosDescription::GetTitleText() const {
    return title_;
}

void MyLumivaleMyPhotosDescription::SetTitleText(const QString& text) {
    title_ = text;
}

}  // namespace Client
