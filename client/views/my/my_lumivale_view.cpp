/*
 * Places a left panel and four section panels in one container and passes openings, closings, menu
 * commands and keys on to them. An opening rebuilds the menu, fills the sections, sets current_
 * and lays out, and the menu selection comes last. Layout shows the section whose command equals
 * current_, so changing the section means setting that field and calling Layout. The openings_
 * count ties each queued fill to the opening that made it.
 */
#include "client/views/my/my_lumivale_view.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <algorithm>
#include <functional>
#include <utility>

#include "client/model.h"
#include "client/views/my/galleries_panel.h"
#include "client/views/my/left_panel.h"
#include "client/views/my/menu.h"
#include "client/views/my/photos_list.h"
#include "client/views/my/photos_panel.h"
#include "client/views/my/settings_panel.h"
#include "client/views/my/share_panel.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/controller.h"

namespace Client {
namespace {

constexpr int MaxLeftWidth = 200;

}  // namespace

// The panels are created before sections_, which copies their pointers; this relies on the header
// declaring sections_ after them, as members are initialized in declaration order.
MyLumivaleView::MyLumivaleView(std::weak_ptr<Model> model,
                               std::weak_ptr<Logic::Controller> controller)
    : CompositeView(model, ViewId, controller),
      left_(new MyLumivaleLeftPanel(model, controller)),
      share_(new MyLumivaleSharePanel(model, controller)),
      photos_(new MyLumivaleMyPhotosPanel(model, controller)),
      settings_(new MyLumivaleSettingsPanel(model, controller)),
      galleries_(new MyLumivaleGalleriesPanel(model, controller)),
      sections_{{MyLumivaleCommand::Friends, share_},
                {MyLumivaleCommand::MyPhotos, photos_},
                {MyLumivaleCommand::Galleries, galleries_},
                {MyLumivaleCommand::Settings, settings_}} {
    // Qt does not clear the background of an opaque widget, so paintEvent has to cover the whole
    // rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    for (ComponentView* child :
         std::initializer_list<ComponentView*>{left_, share_, photos_, settings_, galleries_}) {
        child->setParent(this);
        child->hide();
        AddChild(child);
    }
    // Queued, so a section change runs after the menu's own handler has returned, and a selection
    // made inside OnEvent is handled once that event is finished.
    connect(left_, &MyLumivaleLeftPanel::Posted, this, &MyLumivaleView::Command,
            Qt::QueuedConnection);
    SetFocusWindow(left_->Menu());
}

MyLumivaleView::~MyLumivaleView() = default;

int MyLumivaleView::LeftPanelWidth(int width) {
    // Multiplies before dividing to keep the integer result exact: 500 gives 150, 1000 gives 300
    // and is cut to 200, and a negative width gives 0.
    return std::min(std::max(0, width) * 3 / 10, MaxLeftWidth);
}

bool MyLumivaleView::IsOwnViewId(int viewId) {
    return MyLumivaleSectionOf(viewId) != 0;
}

// Before the first opening current_ is 0, which matches no command, so the result is null.
ComponentView* MyLumivaleView::ShownSection() const {
    for (const auto& [command, panel] : sections_) {
        if (command == current_) {
            return panel;
        }
    }
    return nullptr;
}

// Hidden sections get their geometry too, so they already fit when shown. With 900 x 600 and the
// panels starting at 48, the left panel is 200 wide and a section gets 700 x 552.
void MyLumivaleView::Layout() {
    if (QWidget* parent = parentWidget()) {
        setGeometry(parent->rect());
    }
    const int w = width();
    const int h = std::max(0, height() - panelsTop_);
    const int x = LeftPanelWidth(w);
    left_->setGeometry(0, panelsTop_, x, h);
    left_->show();
    left_->Layout();
    for (const auto& [command, panel] : sections_) {
        panel->setGeometry(x, panelsTop_, std::max(0, w - x), h);
        panel->setVisible(command == current_);
        panel->Layout();
    }
}

void MyLumivaleView::SetPanelsTop(int top) {
    if (top != panelsTop_) {
        panelsTop_ = top;
        Layout();
    }
}

void MyLumivaleView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(255, 255, 255));
}

void MyLumivaleView::Command(int command) {
    if (command == MyLumivaleCommand::Friends) {
        ShowFriendsSection();
        return;
    }
    if (command == MyLumivaleCommand::MyPhotos || command == MyLumivaleCommand::Galleries ||
        command == MyLumivaleCommand::Settings) {
        current_ = command;
        Layout();
    }
}

void MyLumivaleView::ShowFriendsSection() {
    // Chosen in the menu while another section shows, the section opens as from the tray: the
    // list as the account holds it, each sharing friend's photo list read again.
    if (std::exchange(current_, MyLumivaleCommand::Friends) != MyLumivaleCommand::Friends) {
        // The exchange has already stored the new section and compared the old one, so choosing
        // Friends again while it shows does not reopen it.
        share_->OnOpened();
    }
    Layout();
    // A guest who wants to share is offered registration, once per opening.
    const auto model = LockModel();
    // Null for an expired model as well as for an empty context, so one test below covers both.
    const auto context = model && !model->IsContextEmpty() ? model->GetUserContext() : nullptr;
    if (registrationOffered_ || !context || !context->IsGuest()) {
        return;
    }
    if (const auto controller = LockController()) {
        // Set only when a controller is there, so an expired one does not use up the offer.
        registrationOffered_ = true;
        controller->OpenRegisterWindow();
    }
}

bool MyLumivaleView::PreTranslateKey(const QKeyEvent& event) {
    ComponentView* shown = ShownSection();
    QWidget* focus = QApplication::focusWidget();
    // Escape closes My Lumivale also from a section's list, which has the focus when the section
    // opens (no section has a use for the key there); a box keeps it, and so does an overlay of
    // the photo list (its Cancel).
    const bool plain = (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    // The cast gives null for no focus at all too, so Escape then also takes this path. Keypad
    // keys count as plain.
    if (event.key() == Qt::Key_Escape && plain && qobject_cast<QLineEdit*>(focus) == nullptr) {
        return photos_->List()->PreTranslateOverlayKey(event) ||
               ComponentView::PreTranslateKey(event);
    }
    // isAncestorOf is true for widgets inside the panel, not for the panel itself; a key the
    // section does not take falls through to the container.
    if (shown != nullptr && focus != nullptr && shown->isAncestorOf(focus) &&
        shown->PreTranslateKey(event)) {
        return true;
    }
    return ComponentView::PreTranslateKey(event);
}

void MyLumivaleView::OnDialogCommand(int id) {
    if (id != kCommandCancel) {
        return;
    }
    if (const auto controller = LockController()) {
        // Only asks for the closing; the rows are let go when WindowClosed arrives.
        controller->CloseMyLumivaleWindow();
    }
}

void MyLumivaleView::OnEvent(const Logic::Event::WindowOpened& event) {
    if (!IsOwnViewId(event.GetWindowId())) {
        CompositeView::OnEvent(event);
        return;
    }
    // Tested before any widget or field is touched, since a reposted event is handled later by
    // another call.
    if (Repost(event)) {
        return;
    }
    CompositeView::OnEvent(event);
    registrationOffered_ = false;
    left_->Rebuild();
    OpenSections(MyLumivaleSectionOf(event.GetWindowId()));
    // The opening id's section shows now: the menu's selection that follows finds it shown and
    // opens nothing again.
    if (const int section = MyLumivaleSectionOf(event.GetWindowId()); section != 0) {
        current_ = section;
        Layout();
    }
    // Comes after current_ is set: the queued command for Friends then finds its section current
    // and skips a second OnOpened.
    left_->SelectSection(event.GetWindowId());
}

}  // namespace Client

namespace Client {

void MyLumivaleView::OpenSections(int shown) {
    const std::pair<int, std::function<void()>> sections[] = {
        {MyLumivaleCommand::Friends, [this] { share_->OnOpened(); }},
        {MyLumivaleCommand::MyPhotos, [this] { photos_->OnOpened(); }},
        {MyLumivaleCommand::Galleries, [this] { galleries_->Refresh(); }},
        {MyLumivaleCommand::Settings, [this] { settings_->LoadSettings(); }},
    };
    // The new count makes fills still queued from an earlier opening stale.
    const unsigned opening = ++openings_;
    for (const auto& [command, open] : sections) {
        if (command == shown) {
            open();
            continue;
        }
        // Each other section fills in a turn of the event loop of its own.
        QMetaObject::invokeMethod(
            this,
            [this, opening, open = open] {
                // If opening 1 queued this and a closing raised the count to 2, nothing is filled.
                // The lambda holds its own copy of open, because the table is local to the call,
                // and Qt drops the queued call if the view is destroyed first.
                if (opening == openings_) {
                    open();
                }
            },
            Qt::QueuedConnection);
    }
}

void MyLumivaleView::OnEvent(const Logic::Event::WindowClosed& event) {
    if (!IsOwnViewId(event.GetWindowId())) {
        CompositeView::OnEvent(event);
        return;
    }
    if (Repost(event)) {
        return;
    }
    CompositeView::OnEvent(event);
    ++openings_;  // a section's opening still queued fills nothing now
    // current_ is left alone, so ShownSection still names the last section until the next opening.
    share_->Release();
    photos_->Release();
    galleries_->Release();
}

}  // namespace Client
