/*
 * Builds the overlay that asks before waiting photos are sent, and turns its two buttons into
 * posted commands. The constructor makes the title, message and buttons, Layout positions them,
 * and Command answers a press.
 */
#include "client/views/my/upload_now_view.h"

#include <QLabel>

namespace Client {
namespace {

constexpr int UploadNowBackground = 162;

}  // namespace

UploadNowView::UploadNowView(std::weak_ptr<Model> model,
                             std::weak_ptr<Logic::Controller> controller)
    : ListOverlay(std::move(model), ViewId, std::move(controller), UploadNowBackground) {
    MakeTitle(QStringLiteral("Photo Uploading"), 1);
    MakeMessage(3)->setText(
        QStringLiteral("To share photos, a copy of your photos will be sent to Lumivale. Manage "
                       "your photos through the My Photos menu option at any time."));
    upload_ = MakeButton(UploadButton, 129);
    close_ = MakeButton(CloseButton, 104);
    SetFocusWindow(upload_);
}

void UploadNowView::Layout() {
    if (!LockModel()) {
        return;
    }
    // The base lays out first, so the positions set below are the later ones.
    ListOverlay::Layout();
    Place(MessageLabel(), 8, 40, 365, 120);
    Place(close_, 310, 164);
    Place(upload_, 18, 164);
    FitLabels();
}

void UploadNowView::Command(int id) {
    if (id == UploadButton) {
        // The upload is posted ahead of the dismissal; an id of neither button posts nothing.
        Post({UploadWaiting, Dismiss});
    } else if (id == CloseButton) {
        Post({Dismiss});
    }
}

}  // namespace Client
