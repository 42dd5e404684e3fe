#include "client/views/my/photos_list.h"

namespace Client {

MyLumivaleMyPhotosList::MyLumivaleMyPhotosList(std::weak_ptr<Model> model,
                                               std::weak_ptr<Logic::Controller> controller)
    : ComponentView(std::move(model), ControlId, std::move(controller)) {}

void MyLumivaleMyPhotosList::Refresh() {}

void MyLumivaleMyPhotosList::Command(int) {}

QString MyLumivaleMyPhotosList::GetSelectionTitle() const {
    return QString();
}

void MyLumivaleMyPhotosList::SetSelectionTitle(const QString&) {}

bool MyLumivaleMyPhotosList::PreTranslateOverlayKey(const QKeyEvent&) {
    return false;
}

}  // namespace Client
