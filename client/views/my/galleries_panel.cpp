/*
 * Shows the account's galleries with a count of the subscribed ones, and turns clicks on pictures
 * into subscribe or unsubscribe requests. Refresh rebuilds the rows from the account, while
 * Recount only asks for the statuses again and stores the number that paintEvent writes in the
 * header. A click marks its gallery in inFlight_, and the event that ends the request takes the
 * mark off through OnRequestEnded. Each event handler does its work only when Repost returns
 * false.
 */
#include "client/views/my/galleries_panel.h"

#include <QPainter>

#include "client/controls/drawing.h"
#include "client/controls/fonts.h"
#include "client/model.h"
#include "client/views/my/error_panel.h"
#include "client/views/my/gallery_list.h"
#include "core/log/logger.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/controller.h"
#include "logic/model/gallery.h"

namespace Client {
MyLumivaleGalleriesPanel::MyLumivaleGalleriesPanel(std::weak_ptr<Model> model,
                                                   std::weak_ptr<Logic::Controller> controller)
    : CompositeView(model, ViewId, controller),
      list_(new MyLumivaleGalleryList(model, controller)),
      strip_(new MyLumivaleErrorPanel(model, controller)) {
    // Qt does not erase the background of an opaque widget, so paintEvent has to cover the whole
    // area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    strip_->setParent(this);
    if (!list_->Create(this, {}, MyLumivaleGalleryList::ControlId)) {
        core::log::write(2, L"The gallery list cannot be configured.");
    }
    connect(list_, &GdiUIListCore::Notify, this,
            [this](const GdiUIListNotify& notify) { OnGalleryClick(notify); });
    SetFocusWindow(list_);
}

MyLumivaleGalleriesPanel::~MyLumivaleGalleriesPanel() = default;

QString MyLumivaleGalleriesPanel::HeaderText(unsigned count) {
    const QString hint = QStringLiteral("To select or unselect a gallery, click on the photo.");
    if (count == 0) {
        return hint;
    }
    // The first arg fills %1, the second call fills %2 and %3 together. A count of 1 gives "You've
    // selected 1 gallery." followed by the hint, and 3 gives "3 galleries."
    return QStringLiteral("You've selected %1 %2 %3")
        .arg(count)
        .arg(count > 1 ? QStringLiteral("galleries.") : QStringLiteral("gallery."), hint);
}

void MyLumivaleGalleriesPanel::Refresh() {
    const auto controller = LockController();
    const auto model = LockModel();
    if (!controller || !model) {
        return;
    }
    // The rows go before the account is looked up, so without a user context the list ends up
    // empty and the count at 0.
    list_->ClearRows();
    selected_ = 0;
    const auto context = model->IsContextEmpty() ? nullptr : model->GetUserContext();
    const auto galleries = context ? context->GetGalleries() : nullptr;
    if (galleries) {
        std::vector<std::shared_ptr<Logic::Gallery>> copy;
        // The rows are built from a copy of the pointers, so they can be moved into the list
        // without disturbing the account's collection.
        galleries->CopyTo(copy);
        for (auto& gallery : copy) {
            list_->AddGallery(std::move(gallery));
        }
    }
    list_->UpdateScrollBars();
    Recount();
    Repaint();
}

// Marks in inFlight_ stay, so a gallery whose request is still running takes no click after
// reopening until its answer comes.
void MyLumivaleGalleriesPanel::Release() {
    list_->ReleaseRows();
    list_->UpdateScrollBars();
    selected_ = 0;
}

// Only listed rows are counted, so this has to run after the list is filled.
void MyLumivaleGalleriesPanel::Recount() {
    unsigned count = 0;
    for (int row = 0; row < list_->GetItemCount(); ++row) {
        count += list_->GetStatus(list_->GetGallery(row)) == MyLumivaleGalleryList::SubscribedStatus
                     ? 1U
                     : 0U;
    }
    selected_ = count;
}

void MyLumivaleGalleriesPanel::Repaint() {
    // The rows are drawn on the list's viewport and the header on the panel, so each needs its own
    // update.
    list_->viewport()->update();
    update();
}

void MyLumivaleGalleriesPanel::Layout() {
    const int w = width();
    const int h = height();
    // The list leaves one strip height free above and below. With a strip of 30 in a panel of 400,
    // the list covers 30 to 370 and the strip 370 to 400. A very low panel still gives the list a
    // height of 1.
    PlaceChild(list_, w, std::max(1, h - 2 * MyLumivaleErrorPanel::Height), true, 0,
               MyLumivaleErrorPanel::Height);
    PlaceChild(strip_, w, MyLumivaleErrorPanel::Height, true, 0, h - MyLumivaleErrorPanel::Height);
    strip_->Layout();
}

void MyLumivaleGalleriesPanel::resizeEvent(QResizeEvent* event) {
    CompositeView::resizeEvent(event);
    Layout();
    update();
}

void MyLumivaleGalleriesPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int w = width();
    PaintSectionBackground(painter, rect());
    const QFont& font = client::theme::font_manager::instance()->Font(4);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QRect area(16, 0, std::max(0, w - 16), HeaderHeight);
    painter.drawText(
        area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        QFontMetrics(font).elidedText(HeaderText(selected_), Qt::ElideRight, area.width()));
}

void MyLumivaleGalleriesPanel::OnGalleryClick(const GdiUIListNotify& notify) {
    if (notify.code != ListNotify::kLeftUp || notify.column != MyLumivaleGalleryList::IconColumn) {
        return;
    }
    const auto gallery = list_->GetGallery(notify.row);
    // GetGallery gives null for a row out of range, so a click beside the rows ends here.
    if (!gallery || inFlight_.count(gallery->Id) != 0) {
        return;
    }
    const auto controller = LockController();
    const int status = list_->GetStatus(gallery);
    if (!controller || status < 0) {
        return;
    }
    // The mark is set only after every check has passed, since no event would come to remove it
    // otherwise. It is set before the request, so that an answer arriving at once finds it.
    inFlight_.insert(gallery->Id);
    if (status == MyLumivaleGalleryList::SubscribedStatus) {
        controller->GalleryUnsubscribe(gallery->Id);
    } else {
        // Any other status that is not negative leads here, including the one the list draws with
        // a grey frame.
        controller->GallerySubscribe(gallery->Id);
    }
}

void MyLumivaleGalleriesPanel::OnRequestEnded(const std::wstring& galleryId,
                                              const std::wstring& failure) {
    inFlight_.erase(galleryId);
    // A success passes an empty text and leaves whatever the strip already shows.
    if (!failure.empty()) {
        strip_->SetText(failure);
    }
    Recount();
    Repaint();
}

void MyLumivaleGalleriesPanel::OnEvent(const Logic::Event::GalleryRefreshAllSucceeded& event) {
    if (!Repost(event)) {
        Refresh();
    }
}

// A failed refresh also reloads the rows, so the list shows what the account holds at that moment.
void MyLumivaleGalleriesPanel::OnEvent(const Logic::Event::GalleryRefreshAllFailed& event) {
    if (!Repost(event)) {
        Refresh();
    }
}

// Only statuses are read again here; the rows and their selection stay as they are.
void MyLumivaleGalleriesPanel::OnEvent(const Logic::Event::GalleryRefreshMySucceeded& event) {
    if (!Repost(event)) {
        Recount();
        Repaint();
    }
}

void MyLumivaleGalleriesPanel::OnEvent(const Logic::Event::GalleryRefreshMyFailed& event) {
    if (!Repost(event)) {
        Recount();
        Repaint();
    }
}

void MyLumivaleGalleriesPanel::OnEvent(const Logic::Event::GallerySubscribeSucceeded& event) {
    if (!Repost(event)) {
        OnRequestEnded(event.GetGalleryId(), {});
    }
}

void MyLumivaleGalleriesPanel::OnEvent(const Logic::Event::GallerySubscribeFailed& event) {
    if (!Repost(event)) {
        OnRequestEnded(event.GetGalleryId(), event.GetMessage());
    }
}

void MyLumivaleGalleriesPanel::OnEvent(const Logic::Event::GalleryUnsubscribeSucceeded& event) {
    if (!Repost(event)) {
        OnRequestEnded(event.GetGalleryId(), {});
    }
}

void MyLumivaleGalleriesPanel::OnEvent(const Logic::Event::GalleryUnsubscribeFailed& event) {
    if (!Repost(event)) {
        OnRequestEnded(event.GetGalleryId(), event.GetMessage());
    }
}

}  // namespace Client
