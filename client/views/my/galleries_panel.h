#pragma once
// The Galleries section of My Lumivale (view 1026): the header count, the gallery list and its
// status strip. Owns its controls (Qt children). Interface thread; event handlers called elsewhere
// re-post themselves; an expired model or controller makes it do nothing. The header counts the
// subscribed galleries afresh from the account on every gallery event, and a gallery whose
// subscription request is still running takes no second click.
#include <QString>
#include <set>
#include <string>

#include "client/component_view.h"
#include "client/views/my/section_background.h"
#include "logic/account/jobs/view_ids.h"

namespace Client {

class MyLumivaleErrorPanel;
class MyLumivaleGalleryList;
struct GdiUIListNotify;

class MyLumivaleGalleriesPanel : public CompositeView {
    Q_OBJECT
public:
    static constexpr int ViewId = Logic::ViewId::Galleries;
    static constexpr int HeaderHeight = kSectionBandBottom;

    MyLumivaleGalleriesPanel(std::weak_ptr<Model> model,
                             std::weak_ptr<Logic::Controller> controller);
    ~MyLumivaleGalleriesPanel() override;

    // Called by the My Lumivale container each time one of its sections opens.
    void Refresh();
    // Called when My Lumivale closes: the list lets go of its rows and pictures.
    void Release();

    void Layout() override;

    // The header line for that many subscribed galleries.
    static QString HeaderText(unsigned count);
    unsigned GetSelectedCount() const { return selected_; }
    MyLumivaleGalleryList* GetList() const { return list_; }
    MyLumivaleErrorPanel* GetStatusStrip() const { return strip_; }

    using CompositeView::OnEvent;
    void OnEvent(const Logic::Event::GalleryRefreshAllSucceeded& event) override;
    void OnEvent(const Logic::Event::GalleryRefreshAllFailed& event) override;
    void OnEvent(const Logic::Event::GalleryRefreshMySucceeded& event) override;
    void OnEvent(const Logic::Event::GalleryRefreshMyFailed& event) override;
    void OnEvent(const Logic::Event::GallerySubscribeSucceeded& event) override;
    void OnEvent(const Logic::Event::GallerySubscribeFailed& event) override;
    void OnEvent(const Logic::Event::GalleryUnsubscribeSucceeded& event) override;
    void OnEvent(const Logic::Event::GalleryUnsubscribeFailed& event) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnGalleryClick(const GdiUIListNotify& notify);
    // The gallery's request has ended: the count is taken again and the failure text, if any,
    // shown in the strip.
    void OnRequestEnded(const std::wstring& galleryId, const std::wstring& failure);
    void Recount();
    void Repaint();

    MyLumivaleGalleryList* list_;
    MyLumivaleErrorPanel* strip_;
    unsigned selected_ = 0;
    std::set<std::wstring> inFlight_;
};

}  // namespace Client
