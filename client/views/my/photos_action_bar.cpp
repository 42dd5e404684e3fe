/*
 * Builds a row of command buttons from one table and turns their clicks into posted commands. The
 * constructor makes a control for each table row, connects it to OnCommand and puts it in
 * container_, which then places the buttons and finds them again by id. A click travels from the
 * control to OnCommand, which looks the id up in the same table and emits that row's command.
 * Connection events travel from the model to EnableFor, which sets each button's state.
 */
#include "client/views/my/photos_action_bar.h"

#include <QPainter>

#include "client/controls/button_kinds.h"
#include "client/controls/container.h"
#include "client/controls/small_controls.h"
#include "client/model.h"
#include "client/resources_text.h"
#include "client/views/my/profile_bar.h"

namespace Client {
namespace {

// One row per button: control id, caption string (0: an image button), image strip, command.
struct ButtonRow {
    int id;
    int text;
    int strip;
    int command;
};
// The buttons are added in this order. Each row sets either text or strip and leaves the other 0,
// because MakeButton chooses the kind of control by strip alone.
constexpr ButtonRow kButtons[] = {
    {MyLumivaleMyPhotosActionBar::AddPhotos, 121, 0, 190},
    {MyLumivaleMyPhotosActionBar::Delete, 132, 0, 133},
    {MyLumivaleMyPhotosActionBar::RotateLeft, 0, 169, 32801},
    {MyLumivaleMyPhotosActionBar::RotateRight, 0, 170, 32800},
};
// White background, the parent's pixels behind, double buffered.
constexpr int kImageButtonStyle = 7;

// A row with a strip becomes an image button with an empty caption, and one without becomes a text
// button. RotateLeft (strip 169) takes the first path, Delete (strip 0, text 132) the second.
UIControlImpl* MakeButton(QWidget* parent, const ButtonRow& row) {
    if (row.strip != 0) {
        return new GdiUIButtonBaseImpl(parent, row.id, kImageButtonStyle, row.strip,
                                       std::wstring());
    }
    auto button =
        new GdiUITextButtonImpl(parent, row.id, std::wstring(Resources::String(row.text)));
    button->normalTextColor = QColor(0, 0, 0);
    button->hotTextColor = QColor(122, 73, 0);
    return button;
}

}  // namespace

MyLumivaleMyPhotosActionBar::MyLumivaleMyPhotosActionBar(
    std::weak_ptr<Model> model, std::weak_ptr<Logic::Controller> controller)
    : ComponentView(std::move(model), ViewId, std::move(controller)) {
    container_ =
        std::make_shared<UIContainer>(&area_, UIContainer::kLeft, UIContainer::kAreaCentre);
    container_->SetPadding({8, 0});
    for (const auto& row : kButtons) {
        AddButton(MakeButton(this, row), row.id);
    }
    // Subscribing comes last because a connection event leads to EnableFor, which needs container_
    // and its buttons.
    if (auto m = LockModel()) {
        m->Subscribe(this);
    }
}

MyLumivaleMyPhotosActionBar::~MyLumivaleMyPhotosActionBar() {
    if (auto m = LockModel()) {
        m->Unsubscribe(this);
    }
}

void MyLumivaleMyPhotosActionBar::AddButton(UIControlImpl* control, int id) {
    // A control of another type still gets its place in the row, but its clicks are not connected.
    if (auto* widget = dynamic_cast<GdiUIControlImpl*>(control)) {
        connect(widget, &GdiUIControlImpl::Command, this, &MyLumivaleMyPhotosActionBar::OnCommand);
    }
    auto wrapper = MakeUIButton(control);
    wrapper->SetId(id);
    container_->Add(wrapper);
}

// Notifications other than a click are dropped, and so is an id that is not in the table. A click
// on Delete arrives as id 167 and leaves as command 133.
void MyLumivaleMyPhotosActionBar::OnCommand(int id, int code) {
    if (code != kButtonClicked) {
        return;
    }
    for (const auto& row : kButtons) {
        if (row.id == id) {
            emit Posted(row.command);
            return;
        }
    }
}

QWidget* MyLumivaleMyPhotosActionBar::ButtonControl(int id) const {
    const auto found = container_->Find(id);
    return found ? dynamic_cast<QWidget*>(found->Control()) : nullptr;
}

int MyLumivaleMyPhotosActionBar::PreferredWidth() const {
    return container_->GetPreferredSize().first;
}

// With no connection and a guest signed in, Add Photos stays enabled and the other buttons are
// disabled. The guest state is read at the time of the call, so a change of account shows only at
// the next call.
void MyLumivaleMyPhotosActionBar::EnableFor(bool connected) {
    const bool guest = IsGuestSignedIn(LockModel());
    for (const auto& row : kButtons) {
        if (auto found = container_->Find(row.id)) {
            found->Enable(connected || (guest && row.id == AddPhotos));
        }
    }
}

void MyLumivaleMyPhotosActionBar::Layout() {
    container_->Layout();
}

void MyLumivaleMyPhotosActionBar::OnEvent(const Logic::Event::ConnectionStateChangedEvent& event) {
    // True means the event was handed to the interface thread and this handler will run again
    // there; the buttons must not be touched in this call.
    if (Repost(event)) {
        return;
    }
    EnableFor(event.GetIsConnected());
}

void MyLumivaleMyPhotosActionBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintBackground(painter, QImage(), rect());
}

void MyLumivaleMyPhotosActionBar::resizeEvent(QResizeEvent*) {
    Layout();
    update();
}

}  // namespace Client
