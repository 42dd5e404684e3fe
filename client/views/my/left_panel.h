#pragma once
// The left panel of My Lumivale (view 1019): the "Slideshow" button, which closes every overlay
// and starts the slideshow, and the section menu with its counters. A selected row is posted to
// the container as its command (Posted, connected queued). Owns its button and menu (Qt
// children). Interface thread; event handlers called elsewhere re-post themselves; an expired
// model or controller makes counters and commands do nothing. A menu that cannot be made is
// logged and the sections are then chosen by the opening ids alone.
#include <memory>

#include "client/component_view.h"
#include "client/views/my/menu.h"
#include "logic/account/jobs/view_ids.h"

namespace Client {

class GdiUIFlatButtonImpl;

class MyLumivaleLeftPanel : public ComponentView {
    Q_OBJECT
public:
    static constexpr int ViewId = Logic::ViewId::LeftPanel;

    MyLumivaleLeftPanel(std::weak_ptr<Model> model, std::weak_ptr<Logic::Controller> controller);
    ~MyLumivaleLeftPanel() override;

    void Layout() override;
    // The rows again, with their counters; called on every opening.
    void Rebuild();
    void UpdatePhotoCount();
    void UpdateFriendCount();
    void UpdateGalleryCount();
    // Selects the row of the section the opening view id belongs to (the first row for an id
    // whose section is not listed); the row's command follows through Posted.
    void SelectSection(int viewId);

    MyLumivaleMenu* Menu() const { return menu_.data(); }
    GdiUIFlatButtonImpl* SlideshowButton() const { return slideshow_; }
    bool IsMenuReady() const { return menuReady_; }

    using IEventObserver::OnEvent;
    void OnEvent(const Logic::Event::RecordPutSucceeded& event) override;
    void OnEvent(const Logic::Event::RecordDelSucceeded& event) override;
    void OnEvent(const Logic::Event::RecordsGone& event) override;
    void OnEvent(const Logic::Event::RecordsAdded& event) override;
    void OnEvent(const Logic::Event::AccountGetProfileSucceeded& event) override;
    void OnEvent(const Logic::Event::FriendAddSucceeded& event) override;
    void OnEvent(const Logic::Event::FriendRemoveSucceeded& event) override;
    void OnEvent(const Logic::Event::FriendRefreshSucceeded& event) override;
    void OnEvent(const Logic::Event::GalleryRefreshAllSucceeded& event) override;
    void OnEvent(const Logic::Event::GalleryRefreshAllFailed& event) override;
    void OnEvent(const Logic::Event::GallerySubscribeSucceeded& event) override;
    void OnEvent(const Logic::Event::GalleryUnsubscribeSucceeded& event) override;

signals:
    // A section command for the container (the design's WM_COMMAND to the parent).
    void Posted(int command);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void UpdateCount(MyLumivaleCounter counter);
    unsigned Count(MyLumivaleCounter counter) const;
    void OnMenuSelect(const GdiUIListNotify& notify);
    void OnSlideshow();

    GdiUIFlatButtonImpl* slideshow_ = nullptr;
    QPointer<MyLumivaleMenu> menu_;
    bool menuReady_ = false;
};

}  // namespace Client
