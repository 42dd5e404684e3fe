/*
 * Supplies the behaviour the client's views share: placing controls, turning key presses into
 * focus moves or dialog commands, and painting a background over whatever lies beneath. A paint
 * first picks a reference widget, takes that widget's pixels under the view, lays the view's
 * picture over them off-screen and copies the result out once. The choice of reference depends on
 * the open-overlay count in ViewManager, so that count has to be current before a view paints. The
 * composite part keeps a list of unowned children and hands each event to them in order.
 */
#include "client/component_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QPainter>
#include <algorithm>

#include "client/controls/button_base.h"
#include "client/controls/drawing.h"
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

// A size of 0 and a position of -1 are sentinels, so a child cannot be put at coordinate -1
// through this method. The halves are cut separately: a child 51 wide in a view 100 wide lands at
// 50 - 25 = 25, where (100 - 51) / 2 would give 24.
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
    // A child being shown also goes to the top of its siblings, so the order of calls decides
    // which of two overlapping controls is in front.
    if (visible) {
        child->raise();
    }
}

namespace {

// Two casts are needed because the client's own controls derive from QWidget directly, not from
// QAbstractButton.
bool IsButton(const QWidget* widget) {
    return qobject_cast<const GdiUIControlImpl*>(widget) != nullptr ||
           qobject_cast<const QAbstractButton*>(widget) != nullptr;
}

// A control that takes Space but leaves Enter to its dialog (a check box).
bool LeavesEnterToDialog(const QWidget* widget) {
    if (const auto* button = qobject_cast<const GdiUIButtonBaseImpl*>(widget)) {
        return !button->ClicksOnEnter();
    }
    return qobject_cast<const QCheckBox*>(widget) != nullptr;
}

// The view's controls that take the focus from the keyboard, in tab order.
std::vector<QWidget*> TabStops(const QWidget* view) {
    std::vector<QWidget*> stops;
    QWidget* next = view->nextInFocusChain();
    // The focus chain is a ring through the whole window, so the walk ends on coming back to the
    // view and must skip widgets outside it. The guard bounds the loop at 1000 steps should the
    // ring never lead back.
    for (int guard = 0; next != nullptr && next != view && guard < 1000; ++guard) {
        // Visibility is asked relative to the view, so its controls count even while the view
        // itself is hidden.
        if (view->isAncestorOf(next) && next->isVisibleTo(view) && next->isEnabled() &&
            (next->focusPolicy() & Qt::TabFocus) != 0) {
            stops.push_back(next);
        }
        next = next->nextInFocusChain();
    }
    return stops;
}

}  // namespace

bool ComponentView::PreTranslateKey(const QKeyEvent& event) {
    // Shift and the keypad flag are masked out so that Shift+Tab and the keypad's Enter still
    // work; with Ctrl, Alt or Meta held the key is left to the caller.
    const Qt::KeyboardModifiers mods =
        event.modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    if (mods != Qt::NoModifier) {
        return false;
    }
    QWidget* focus = QApplication::focusWidget();
    switch (event.key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab: {
            const auto stops = TabStops(this);
            // With nothing to move to, Tab is still reported as taken, so the caller does not
            // handle it further.
            if (stops.empty()) {
                return true;
            }
            const bool back =
                event.key() == Qt::Key_Backtab || (event.modifiers() & Qt::ShiftModifier) != 0;
            const auto at = std::find(stops.begin(), stops.end(), focus);
            std::size_t index = 0;
            if (at != stops.end()) {
                const auto current = static_cast<std::size_t>(at - stops.begin());
                // The size is added before subtracting because the index is unsigned: with 3
                // stops, going back from 0 gives (0 + 3 - 1) % 3 = 2. When the focus is on none of
                // the stops, Tab starts at the first and Backtab at the last.
                index = back ? (current + stops.size() - 1) % stops.size()
                             : (current + 1) % stops.size();
            } else if (back) {
                index = stops.size() - 1;
            }
            stops[index]->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
            return true;
        }
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // A focused button gets the key itself and clicks on its release; giving the OK
            // command here too would make one key press act twice.
            if (focus != nullptr && isAncestorOf(focus) && IsButton(focus) &&
                !LeavesEnterToDialog(focus)) {
                return false;
            }
            OnDialogCommand(kCommandOk);
            return true;
        case Qt::Key_Escape:
            OnDialogCommand(kCommandCancel);
            return true;
        default:
            return false;
    }
}

QWidget* ComponentView::BackgroundReference() const {
    QWidget* parent = parentWidget();
    if (parent == nullptr || ViewManager::instance()->GetOpenCount() <= 1) {
        return parent;
    }
    const QRect own = geometry();
    const QObjectList& siblings = parent->children();
    // Qt keeps child widgets in stacking order, lowest first, so walking down from the view's own
    // index meets the nearest sibling beneath it first. The const_cast serves only the search.
    const auto self = siblings.indexOf(const_cast<ComponentView*>(this));
    for (auto i = self - 1; i >= 0; --i) {
        auto* sibling = qobject_cast<QWidget*>(siblings.at(i));
        if (sibling == nullptr || !sibling->isVisible() || sibling->isWindow()) {
            continue;
        }
        // Both rectangles are in the parent's coordinates and can be compared directly. A sibling
        // sharing even one edge with the view does not count as enclosing it.
        const QRect r = sibling->geometry();
        if (r.left() < own.left() && r.top() < own.top() && r.right() > own.right() &&
            r.bottom() > own.bottom()) {
            return sibling;
        }
    }
    return parent;
}

QPixmap ComponentView::PixelsUnder(const QWidget* child) const {
    return CreateParentBackgroundBrush(child, this);
}

void ComponentView::PaintBackground(QPainter& painter, const QImage& background,
                                    const QRect& rect) const {
    QWidget* reference = BackgroundReference();
    QPixmap under;
    auto* parentView = qobject_cast<ComponentView*>(parentWidget());
    if (reference != nullptr && reference == parentView) {
        // Asking through the virtual method lets a parent view supply its own pixels, such as a
        // frame it already holds.
        under = parentView->PixelsUnder(this);
    } else if (reference != nullptr && reference != parentWidget()) {
        // A sibling below: its own painting under the view.
        under = QPixmap(size());
        under.fill(Qt::white);
        // The view's corner in the sibling's coordinates: a view at (30, 40) over a sibling at
        // (10, 10) reads from (20, 30). The render flags leave out DrawChildren, so the sibling's
        // controls are not copied.
        const QPoint at = pos() - reference->pos();
        reference->render(&under, QPoint(), QRegion(QRect(at, size())),
                          QWidget::DrawWindowBackground);
    } else {
        under = CreateParentBackgroundBrush(this, reference);
    }
    QPixmap composed(rect.size());
    composed.fill(Qt::white);
    {
        QPainter memory(&composed);
        // The offset lines the pixels up with the part being painted, as the pixmap's origin is
        // the view's corner and not the rectangle's.
        memory.drawTiledPixmap(QRect(QPoint(0, 0), rect.size()), under, rect.topLeft());
        if (!background.isNull()) {
            memory.drawImage(QPoint(0, 0), background);
        }
    }
    painter.drawPixmap(rect.topLeft(), composed);
}

void CompositeView::AddChild(ComponentView* child) {
    if (child == nullptr) {
        return;
    }
    // A child listed twice would receive each event twice.
    for (auto* existing : children_) {
        if (existing == child) {
            return;
        }
    }
    children_.push_back(child);
}

void CompositeView::ForgetChild(ComponentView* child) {
    children_.erase(std::remove(children_.begin(), children_.end(), child), children_.end());
}

// Defines one forwarding handler per entry of the event table; the header declares them from the
// same table, so the two stay in step. A handler must not add or forget children of this composite
// during the loop, as that would invalidate its iterators.
#define LUMIVALE_EVENT(id, name, ...)                              \
    void CompositeView::OnEvent(const Logic::Event::name& event) { \
        for (auto* child : children_) {                            \
            child->OnEvent(event);                                 \
        }                                                          \
    }
#include "logic/events/event_table.inc"
#undef LUMIVALE_EVENT

}  // namespace Client
