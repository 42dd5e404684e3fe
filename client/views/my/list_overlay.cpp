/*
 * Keeps an overlay laid out over its holder and its label texts inside their places. An event
 * filter on the parent widget calls the virtual Layout when the holder is resized, and showEvent
 * calls it on showing, so a derived view only overrides Layout. Such a view calls FitLabels after
 * placing its labels, since fitting measures their current size.
 */
#include "client/views/my/list_overlay.h"

#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QVariant>
#include <algorithm>

namespace Client {
namespace {

constexpr double SmallestFont = 7;
const char* const MadeFont = "madeFont";

bool Fits(const QLabel& label) {
    if (label.wordWrap()) {
        return label.heightForWidth(label.width()) <= label.height();
    }
    const QSize needed = label.sizeHint();
    return needed.width() <= label.width() && needed.height() <= label.height();
}

// The label's font one step smaller; false at the smallest size.
bool Shrink(QLabel& label) {
    QFont font = label.font();
    // A QFont set in pixels reports a point size of -1, so each unit has its own branch. Points go
    // down by halves, 8 to 7.5 to 7, and then false ends the loop in FitLabels.
    if (font.pointSizeF() > 0) {
        if (font.pointSizeF() <= SmallestFont) {
            return false;
        }
        font.setPointSizeF(std::max(SmallestFont, font.pointSizeF() - 0.5));
    } else {
        if (font.pixelSize() <= SmallestFont) {
            return false;
        }
        font.setPixelSize(std::max(static_cast<int>(SmallestFont), font.pixelSize() - 1));
    }
    label.setFont(font);
    return true;
}

}  // namespace

ListOverlay::ListOverlay(std::weak_ptr<Model> model, int viewId,
                         std::weak_ptr<Logic::Controller> controller, int backgroundPicture)
    : OverlayView(std::move(model), viewId, std::move(controller), backgroundPicture) {}

void ListOverlay::Post(std::initializer_list<int> commands) {
    for (const int command : commands) {
        emit Posted(command);
    }
}

void ListOverlay::FitLabels() {
    for (QLabel* label : findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        if (!label->property(MadeFont).isValid()) {
            // The first font seen is stored on the label, and each fitting starts from it;
            // otherwise a label shrunk for a long text would stay small for a short one.
            label->setProperty(MadeFont, label->font());
        }
        label->setFont(label->property(MadeFont).value<QFont>());
        while (!label->text().isEmpty() && !Fits(*label) && Shrink(*label)) {
        }
    }
}

bool ListOverlay::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange && parentWidget() != watched_) {
        if (watched_ != nullptr) {
            watched_->removeEventFilter(this);
        }
        watched_ = parentWidget();
        if (watched_ != nullptr) {
            watched_->installEventFilter(this);
        }
    }
    return OverlayView::event(event);
}

bool ListOverlay::eventFilter(QObject* watched, QEvent* event) {
    // A hidden overlay skips the work, because showEvent lays it out anyway.
    if (watched == watched_ && event->type() == QEvent::Resize && isVisible()) {
        Layout();
    }
    return OverlayView::eventFilter(watched, event);
}

void ListOverlay::showEvent(QShowEvent* event) {
    Layout();
    OverlayView::showEvent(event);
}

}  // namespace Client
