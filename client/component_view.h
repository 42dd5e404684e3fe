#pragma once
// The base of every view of the client: a child widget that is also an event observer (its
// handlers re-post themselves to the widget, EventObserverWindow) and knows its view id, the
// model and the controller (both held weakly and locked for one call; an expired reference makes
// an operation do nothing) and the descendant that had the focus when the canvas last hid it.
// CompositeView passes every event on to its children in the order they were added, on the
// calling thread; each child applies the re-posting rule itself. A view also takes the dialog
// keys its parent hands it (Tab and Backtab move between its controls, Enter gives command 1,
// Escape command 2) and paints its background over the pixels under it. User-interface thread,
// except the composite's forwarding. AddChild and RemoveChild of a plain view throw
// core::not_supported_exception.
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

#include "core/singleton.h"
#include "host/event_observer_window.h"

namespace Logic {
class Controller;
}

namespace Client {

class Model;

// The dialog commands the keyboard gives a view.
constexpr int kCommandOk = 1;
constexpr int kCommandCancel = 2;

// A view: a child widget that observes events; holds the model and controller weakly.
class ComponentView : public QWidget, public EventObserverWindow<ComponentView> {
    Q_OBJECT
public:
    ComponentView(std::weak_ptr<Model> model, int viewId,
                  std::weak_ptr<Logic::Controller> controller);
    ~ComponentView() override;

    int GetViewId() const { return viewId_; }
    QObject* PostTarget() { return this; }

    // The descendant that gets the focus back when the canvas shows the view again.
    QWidget* GetFocusWindow() const { return focus_.data(); }
    void SetFocusWindow(QWidget* widget) { focus_ = widget; }

    // Places the view's controls; empty here.
    virtual void Layout() {}
    virtual void AddChild(ComponentView* child);
    virtual void RemoveChild(ComponentView* child);

    // Moves and sizes a child: x or y of -1 centres it on that axis (halves rounded toward zero
    // separately); a zero width or height keeps its size; visible shows or hides it.
    void PlaceChild(QWidget* child, int cx, int cy, bool visible, int x, int y);

    // The dialog keys of a key press inside the view: true when the key was taken. Enter on a
    // focused button is left to the button.
    virtual bool PreTranslateKey(const QKeyEvent& event);
    // A command from the dialog keys; nothing here.
    virtual void OnDialogCommand(int /*id*/) {}

    // The widget whose pixels lie under the view: the parent, or, while more than one overlay is
    // open, the first visible sibling below the view whose rectangle strictly encloses it.
    QWidget* BackgroundReference() const;
    // The pixels of this view under a child (child-sized; white when there are none). The canvas
    // gives its last slideshow frame.
    virtual QPixmap PixelsUnder(const QWidget* child) const;
    // Paints the rectangle with the pixels under the view and the background picture over them
    // at (0, 0), blended by its alpha (a null picture paints only the pixels under the view).
    void PaintBackground(QPainter& painter, const QImage& background, const QRect& rect) const;

protected:
    std::shared_ptr<Model> LockModel() const { return model_.lock(); }
    std::shared_ptr<Logic::Controller> LockController() const { return controller_.lock(); }

private:
    int viewId_;
    std::weak_ptr<Model> model_;
    std::weak_ptr<Logic::Controller> controller_;
    QPointer<QWidget> focus_;
};

// A view that forwards every event to its children in order; owns none of them.
class CompositeView : public ComponentView {
    Q_OBJECT
public:
    using ComponentView::ComponentView;

    // A null child, or one already added, is ignored.
    void AddChild(ComponentView* child) override;
    const std::vector<ComponentView*>& Children() const { return children_; }

#define LUMIVALE_EVENT(id, name, ...) void OnEvent(const Logic::Event::name& event) override;
#include "logic/events/event_table.inc"
#undef LUMIVALE_EVENT

protected:
    // Takes a child out of the forwarding (removing children is not offered to other views); a
    // child that was not added is ignored.
    void ForgetChild(ComponentView* child);

private:
    std::vector<ComponentView*> children_;
};

// How many overlay views are open on the canvas; written by the canvas only.
class ViewManager : public core::singleton<ViewManager> {
public:
    int GetOpenCount() const { return open_; }
    void SetOpenCount(int count) { open_ = count; }

private:
    int open_ = 0;
};

}  // namespace Client
