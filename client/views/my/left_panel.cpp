/*
 * Paints the side strip of My Lumivale, fills its section menu and keeps the numbers behind the
 * section names current. Rebuild writes the rows from the table MyLumivaleSections, and the count
 * updates then rewrite single rows, found by their command. Account events reach those same
 * updates after being moved to the interface thread. A choice made by the user or by SelectSection
 * leaves as the Posted signal, so the panel opens no section itself. The slideshow button goes
 * straight to the controller instead.
 */
#include "client/views/my/left_panel.h"

#include <QPainter>
#include <algorithm>

#include "client/controls/button_kinds.h"
#include "client/controls/drawing.h"
#include "client/model.h"
#include "client/resources_text.h"
#include "client/views/my/profile_bar.h"
#include "core/log/logger.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/controller.h"

namespace Client {
namespace {

constexpr int SlideshowText = 111;
// The band fills rows 0 to 44 and its dark line is row 45, so MenuTop at 51 starts the menu five
// rows below the line.
constexpr int BandBottom = 45;
constexpr int ShadowHeight = 6;
constexpr int ButtonTop = 6;
constexpr int MenuTop = 51;
constexpr int MenuHeight = 250;
constexpr int MenuMargin = 8;
constexpr int SeparatorWidth = 2;

}  // namespace

MyLumivaleLeftPanel::MyLumivaleLeftPanel(std::weak_ptr<Model> model,
                                         std::weak_ptr<Logic::Controller> controller)
    : ComponentView(std::move(model), ViewId, std::move(controller)) {
    // Qt no longer clears the background before painting, so paintEvent has to cover the whole
    // widget; its first white fill does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
    slideshow_ = new GdiUIFlatButtonImpl(this, std::wstring(Resources::String(SlideshowText)));
    slideshow_->normalTextColor = QColor(0, 0, 0);
    slideshow_->hotTextColor = QColor(122, 73, 0);
    slideshow_->Create();
    connect(slideshow_, &GdiUIControlImpl::Command, this, [this](int id, int code) {
        if (id == GdiUIFlatButtonImpl::kControlId && code == kButtonClicked) {
            OnSlideshow();
        }
    });
    menu_ = new MyLumivaleMenu();
    // The result is kept because Layout skips a menu that failed and SelectSection then posts the
    // command itself. The object stays in menu_ either way, so its row calls are still made.
    menuReady_ = menu_->Create(this, {}, MyLumivaleMenu::ControlId);
    if (!menuReady_) {
        core::log::write(1,
                         L"MyLumivaleLeftPanel: the section menu could not be initialized; the "
                         L"sections follow the opening views only.");
    }
    connect(menu_.data(), &GdiUIListCore::Notify, this, &MyLumivaleLeftPanel::OnMenuSelect);
}

MyLumivaleLeftPanel::~MyLumivaleLeftPanel() = default;

void MyLumivaleLeftPanel::Layout() {
    PlaceChild(slideshow_, 0, 0, true, -1, ButtonTop);
    if (menuReady_) {
        // The menu is 8 pixels narrower than the panel, 192 in a panel of 200, and max keeps the
        // width at 1 or more while the panel is still tiny. Scroll bars and column follow the new
        // size, so they are updated after the placing.
        PlaceChild(menu_, std::max(1, width() - MenuMargin), MenuHeight, true, -1, MenuTop);
        menu_->UpdateScrollBars();
        menu_->AutoSizeColumn(0);
    }
}

void MyLumivaleLeftPanel::resizeEvent(QResizeEvent* event) {
    Layout();
    update();
    ComponentView::resizeEvent(event);
}

void MyLumivaleLeftPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int w = width();
    const int h = height();
    painter.fillRect(rect(), QColor(255, 255, 255));
    painter.fillRect(QRect(0, 0, w, BandBottom), QColor(230, 230, 230));
    FillGreyGradient({0, 0, w, ShadowHeight}, painter);
    painter.fillRect(QRect(0, BandBottom, w, 1), QColor(154, 154, 154));
    // The separator takes the last two columns and starts at row 46, just under the dark line, so
    // it does not paint over the band.
    FillThreeColorGradient(QColor(255, 255, 255), QColor(225, 225, 225), QColor(255, 255, 255),
                           painter, {w - SeparatorWidth, BandBottom + 1, w, h});
}

// The rows must exist before the three updates run, because UpdateCount looks each one up by
// command and skips those it cannot find. Rows go in with their bare text, which is what stays
// visible if the model has expired.
void MyLumivaleLeftPanel::Rebuild() {
    menu_->ClearRows();
    for (const MyLumivaleSection& section : MyLumivaleSections()) {
        menu_->AppendRow({section.command, section.text});
        menu_->UpdateScrollBars();
        menu_->AutoSizeColumn(0);
    }
    UpdatePhotoCount();
    UpdateFriendCount();
    UpdateGalleryCount();
}

void MyLumivaleLeftPanel::UpdatePhotoCount() {
    UpdateCount(MyLumivaleCounter::Photos);
}

void MyLumivaleLeftPanel::UpdateFriendCount() {
    UpdateCount(MyLumivaleCounter::Friends);
}

void MyLumivaleLeftPanel::UpdateGalleryCount() {
    UpdateCount(MyLumivaleCounter::Galleries);
}

// Asks the account's context afresh on each call and keeps no copy. Without a model, a context or
// the list concerned the answer is 0, so callers cannot tell "none" from "not known".
unsigned MyLumivaleLeftPanel::Count(MyLumivaleCounter counter) const {
    const auto model = LockModel();
    // The local shared pointers keep model and context alive until the count has been read.
    const auto context = model && !model->IsContextEmpty() ? model->GetUserContext() : nullptr;
    if (!context) {
        return 0;
    }
    switch (counter) {
        case MyLumivaleCounter::Photos:
            return static_cast<unsigned>(PhotosShown(*context));
        case MyLumivaleCounter::Friends: {
            const auto friends = context->GetFriends();
            return friends ? static_cast<unsigned>(friends->GetCount()) : 0;
        }
        case MyLumivaleCounter::Galleries: {
            const auto galleries = context->GetGalleries();
            return galleries ? static_cast<unsigned>(galleries->GetCount()) : 0;
        }
        case MyLumivaleCounter::None:
            break;
    }
    return 0;
}

void MyLumivaleLeftPanel::UpdateCount(MyLumivaleCounter counter) {
    if (!LockModel()) {
        return;
    }
    // The text is built from the section's own name, never from the row's present text, so
    // suffixes do not pile up: a count going from 3 to 4 turns " (3)" into " (4)". An empty
    // context gives " (0)", while an expired model leaves the row untouched.
    const std::wstring count = L" (" + std::to_wstring(Count(counter)) + L")";
    for (const MyLumivaleSection& section : MyLumivaleSections()) {
        const int row = section.counter == counter ? menu_->FindRow(section.command) : -1;
        if (row >= 0) {
            menu_->SetRow(row, {section.command, section.text + count});
            menu_->viewport()->update();
        }
    }
}

void MyLumivaleLeftPanel::SelectSection(int viewId) {
    const int command = MyLumivaleSectionOf(viewId);
    // Command 0 means the view id belongs to no section, and the current selection stays.
    if (command == 0) {
        return;
    }
    // FindRow gives a negative number for a command that is not listed; max turns it into row 0.
    const int row = std::max(0, menu_->FindRow(command));
    if (menuReady_) {
        // Nothing is emitted here: the selection change comes back through OnMenuSelect, which
        // posts the command. Emitting as well would post it twice.
        menu_->SelectItem(row, -1, 0);
        return;
    }
    // Without a working menu the opening id alone picks the section.
    MyLumivaleMenuRow found;
    if (menu_->GetRow(row, found)) {
        emit Posted(found.Command);
    }
}

void MyLumivaleLeftPanel::OnMenuSelect(const GdiUIListNotify& notify) {
    // The menu sends other notifications through the same signal; only a changed selection may
    // switch the section.
    if (notify.code != ListNotify::kSelectionChanged) {
        return;
    }
    MyLumivaleMenuRow row;
    if (menu_->GetRow(notify.row, row)) {
        emit Posted(row.Command);
    }
}

void MyLumivaleLeftPanel::OnSlideshow() {
    if (const auto controller = LockController()) {
        // The overlays are closed before the slideshow is started, and the locked pointer keeps
        // the controller alive across both calls.
        controller->CloseAllWindows();
        controller->NavigateStart();
    }
}

// Defines one event handler. When Repost returns true the event has been handed on to the
// interface thread and this call must not touch the menu; the count is updated when the handler
// runs again there.
#define LEFT_PANEL_COUNTS(name, update)                                  \
    void MyLumivaleLeftPanel::OnEvent(const Logic::Event::name& event) { \
        if (Repost(event)) {                                             \
            return;                                                      \
        }                                                                \
        update();                                                        \
    }
// Each line ties an event to the one counter it can change. A failed gallery refresh recounts too,
// and a freshly loaded profile recounts the photos.
LEFT_PANEL_COUNTS(RecordPutSucceeded, UpdatePhotoCount)
LEFT_PANEL_COUNTS(RecordDelSucceeded, UpdatePhotoCount)
LEFT_PANEL_COUNTS(RecordsGone, UpdatePhotoCount)
LEFT_PANEL_COUNTS(RecordsAdded, UpdatePhotoCount)
LEFT_PANEL_COUNTS(AccountGetProfileSucceeded, UpdatePhotoCount)
LEFT_PANEL_COUNTS(FriendAddSucceeded, UpdateFriendCount)
LEFT_PANEL_COUNTS(FriendRemoveSucceeded, UpdateFriendCount)
LEFT_PANEL_COUNTS(FriendRefreshSucceeded, UpdateFriendCount)
LEFT_PANEL_COUNTS(GalleryRefreshAllSucceeded, UpdateGalleryCount)
LEFT_PANEL_COUNTS(GalleryRefreshAllFailed, UpdateGalleryCount)
LEFT_PANEL_COUNTS(GallerySubscribeSucceeded, UpdateGalleryCount)
LEFT_PANEL_COUNTS(GalleryUnsubscribeSucceeded, UpdateGalleryCount)
#undef LEFT_PANEL_COUNTS

}  // namespace Client
