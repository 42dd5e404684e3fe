#include "client/component_view.h"

#include "core/exceptions.h"

namespace Client {

ComponentView::ComponentView(std::weak_ptr<Model> model, int viewId,
                             std::weak_ptr<Logic::Controller> controller)
    : viewId_(viewId), model_(std::move(model)), controller_(std::move(controller)) {}

ComponentView::~ComponentView() = default;

void ComponentView::AddChild(ComponentView* /*child*/) {
    throw core::not_supported_exception("Add operation is not implemented.");
}

void ComponentView::RemoveChild(ComponentView* /*child*/) {
    throw core::not_supported_exception("Remove operation is not implemented.");
}

void ComponentView::PlaceChild(QWidget* child, int cx, int cy, bool visible, int x, int y) {
    if (child == nullptr) {
        return;
    }
    const int w = cx != 0 ? cx : child->width();
    const int h = cy != 0 ? cy : child->height();
    if (x == -1) {
        x = width() / 2 - w / 2;
    }
    if (y == -1) {
        y = height() / 2 - h / 2;
    }
    if (cx != 0 && cy != 0) {
        child->setGeometry(x, y, cx, cy);
    } else {
        child->move(x, y);
    }
    child->setVisible(visible);
    if (visible) {
        child->raise();
    }
}

void CompositeView::AddChild(ComponentView* child) {
    if (child == nullptr) {
        return;
    }
    for (auto* existing : children_) {
        if (existing == child) {
            return;
        }
    }
    children_.push_back(child);
}

#define LUMIVALE_EVENT(id, name, ...)                              \
    void CompositeView::OnEvent(const Logic::Event::name& event) { \
        for (auto* child : children_) {                            \
            child->OnEvent(event);                                 \
        }                                                          \
    }
#include "logic/events/event_table.inc"
#undef LUMIVALE_EVENT

}  // namespace Client
