/*
 * Builds a title and a wrapped hint once, then restores the fixed size and places the hint at each
 * layout, over a plain white ground.
 */
#include "client/views/my/photo_not_shared_view.h"

#include <QLabel>
#include <QPainter>

namespace Client {
namespace {

constexpr int NoPicture = 0;
constexpr int Width = 400;
constexpr int Height = 100;

}  // namespace

PhotoNotSharedView::PhotoNotSharedView(std::weak_ptr<Model> model,
                                       std::weak_ptr<Logic::Controller> controller)
    : ListOverlay(std::move(model), ViewId, std::move(controller), NoPicture) {
    resize(Width, Height);
    MakeTitle(QStringLiteral("No Photos Added"), 2, Qt::AlignHCenter | Qt::AlignTop);
    hint_ = MakeLabel(QStringLiteral("Drag JPEG photos here or click 'Add'"), 5,
                      Qt::AlignHCenter | Qt::AlignTop);
    hint_->setWordWrap(true);
}

void PhotoNotSharedView::Layout() {
    if (!LockModel()) {
        return;
    }
    resize(Width, Height);
    ListOverlay::Layout();
    // Spans 4 to 396 across and 35 to 95 down, which stays inside the 400 x 100 panel and below
    // the top-aligned title.
    Place(hint_, 4, 35, 392, 60);
    FitLabels();
}

void PhotoNotSharedView::PaintOver(QPainter& painter) {
    painter.fillRect(rect(), Qt::white);
}

}  // namespace Client
