#pragma once
// The action bar of My Photos (view 1007): a left-aligned row of "Add Photos", "Delete" and the
// two rotate buttons, posting 190, 133, 32801 and 32800. The connection state enables them, except
// "Add Photos" for the guest, whose photos stay on this computer until they can be uploaded. It
// talks back to the view that holds it only through Posted(command). Owns its controls (Qt
// children). Subscribes itself to the model's dispatcher and leaves it when destroyed; handlers
// called on other threads re-post themselves to the interface thread.
#include <QString>
#include <memory>

#include "client/component_view.h"
#include "client/controls/small_controls.h"
#include "logic/account/jobs/view_ids.h"

namespace Client {

class UIContainer;
class UIControlImpl;

class MyLumivaleMyPhotosActionBar : public ComponentView {
    Q_OBJECT
public:
    static constexpr int ViewId = Logic::ViewId::MyPhotosActionBar;
    // Control ids of the buttons.
    enum Button : int { AddPhotos = 136, Delete = 167, RotateLeft = 168, RotateRight = 169 };

    MyLumivaleMyPhotosActionBar(std::weak_ptr<Model> model,
                                std::weak_ptr<Logic::Controller> controller);
    ~MyLumivaleMyPhotosActionBar() override;

    void Layout() override;
    // The width the row of buttons needs.
    int PreferredWidth() const;
    // The control of a button, or null when it is not there.
    QWidget* ButtonControl(int id) const;
    // Enables the buttons for the connection state.
    void EnableFor(bool connected);

    using IEventObserver::OnEvent;
    void OnEvent(const Logic::Event::ConnectionStateChangedEvent& event) override;

signals:
    // A command for the view that holds this one (the design's WM_COMMAND to the parent).
    void Posted(int command);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void AddButton(UIControlImpl* control, int id);
    void OnCommand(int id, int code);

    // The row's area (this bar) and the row; the buttons in it are children of this bar.
    GdiUIContainerImpl area_{this};
    std::shared_ptr<UIContainer> container_;
};

}  // namespace Client
