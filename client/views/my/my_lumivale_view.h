#pragma once
// The My Lumivale container (view 1018): a full-canvas overlay holding the left panel and the
// four sections (sharing 1021, my photos 1022, settings 1025, galleries 1026), of which only the
// current one is shown. Each WindowOpened of one of its ids refreshes every section (the one it
// shows at once, each other one in a turn of the event loop of its own) and selects the section
// of the id; the menu's selection arrives as a queued command; its WindowClosed lets go of every
// section's rows. Owns its five children (as their parent). Interface thread; WindowOpened from
// other threads re-posts itself; an expired model or controller makes commands do nothing.
#include <memory>
#include <utility>
#include <vector>

#include "client/component_view.h"
#include "logic/account/jobs/view_ids.h"

namespace Client {

class MyLumivaleLeftPanel;
class MyLumivaleSharePanel;
class MyLumivaleMyPhotosPanel;
class MyLumivaleSettingsPanel;
class MyLumivaleGalleriesPanel;

class MyLumivaleView : public CompositeView {
    Q_OBJECT
public:
    static constexpr int ViewId = Logic::ViewId::MyLumivale;
    // The band under the toolbar, the container's own background.
    static constexpr int Top = 48;

    MyLumivaleView(std::weak_ptr<Model> model, std::weak_ptr<Logic::Controller> controller);
    ~MyLumivaleView() override;

    // The left panel's width for a container of that width: 30 % of it, at most 200.
    static int LeftPanelWidth(int width);
    // Whether an opening of the view id concerns this container.
    static bool IsOwnViewId(int viewId);

    void Layout() override;
    // Where the panels start: under the toolbar (Top), lower while another bar lies under it
    // (the photo filter bar), so that no bar covers a panel's controls.
    void SetPanelsTop(int top);
    int PanelsTop() const { return panelsTop_; }
    // A section command (1009, 1013, 1014, 1015); others are ignored.
    void Command(int command);
    // The command of the section shown, 0 before the first opening.
    int CurrentSection() const { return current_; }
    // The section panel shown, or null.
    ComponentView* ShownSection() const;

    MyLumivaleLeftPanel* LeftPanel() const { return left_; }
    MyLumivaleSharePanel* SharePanel() const { return share_; }
    MyLumivaleMyPhotosPanel* PhotosPanel() const { return photos_; }
    MyLumivaleSettingsPanel* SettingsPanel() const { return settings_; }
    MyLumivaleGalleriesPanel* GalleriesPanel() const { return galleries_; }

    // The shown section takes a key pressed inside it first; then the container's dialog keys
    // (Escape closes it).
    bool PreTranslateKey(const QKeyEvent& event) override;
    void OnDialogCommand(int id) override;

    using CompositeView::OnEvent;
    void OnEvent(const Logic::Event::WindowOpened& event) override;
    // Closed, the container keeps no rows and no drawn tiles: each opening lists them again.
    void OnEvent(const Logic::Event::WindowClosed& event) override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void ShowFriendsSection();
    // Fills the sections for an opening: the one shown at once, each other one in a turn of the
    // event loop of its own, unless another opening or a closing came first.
    void OpenSections(int shown);

    // Children of the container, owned by it.
    MyLumivaleLeftPanel* left_;
    MyLumivaleSharePanel* share_;
    MyLumivaleMyPhotosPanel* photos_;
    MyLumivaleSettingsPanel* settings_;
    MyLumivaleGalleriesPanel* galleries_;
    // The section panels by command, in layout order.
    std::vector<std::pair<int, ComponentView*>> sections_;
    int current_ = 0;
    // Counts openings and closings; a section's queued fill belongs to the count it was made at.
    unsigned openings_ = 0;
    int panelsTop_ = Top;
    // The guest was offered registration during this opening.
    bool registrationOffered_ = false;
};

}  // namespace Client
