// Building, layout, painting and the events of the settings panel.
#include "client/views/my/settings_panel.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSignalBlocker>

#include "client/controls/drawing.h"
#include "client/controls/fonts.h"
#include "client/model.h"
#include "client/resources_text.h"
#include "client/views/my/error_panel.h"
#include "client/views/my/section_background.h"
#include "client/views/my/settings_table.h"
#include "client/views/text_limits.h"

namespace Client {
namespace {

// Image resource numbers passed to LoadImageResource. They are a separate range from the control
// ids, so 151 here has nothing to do with CurrentBox, which happens to share the value.
constexpr int ValidMark = 151;
constexpr int InvalidMark = 150;
// The boxes start at x 165 and are 160 wide, so they end at 325; the marks begin 5 pixels further
// right.
constexpr int MarkX = 330;
// Rows of lists start here and step by RowStep: 178, 208, 238 and 268. The last row ends at 290,
// above the password heading at 308, so a fifth row would run into it.
constexpr int ListTop = 178;
// The password rows lie at 336, 366 and 396. Layout places the boxes and paintEvent the marks from
// this same constant, which keeps each mark beside its box.
constexpr int BoxTop = 336;
constexpr int RowStep = 30;

// In the order of boxes_ and of the ids CurrentBox, NewBox and RetypeBox; the constructor pairs
// them by index.
const wchar_t* const BoxLabels[] = {L"Current Password", L"New Password", L"Retype New Password"};

// Black on white while the control can be used; grey on light grey while it is disabled (the
// photo frequency under the ordered playlist), so that it does not look usable.
void Whiten(QWidget* control) {
    // The palette is changed on a copy and set back whole. A colour belongs to one palette group,
    // so the disabled look has to be given apart from the active and inactive ones.
    QPalette palette = control->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Base, Qt::white);
        palette.setColor(group, QPalette::Text, Qt::black);
        palette.setColor(group, QPalette::Button, Qt::white);
        palette.setColor(group, QPalette::ButtonText, Qt::black);
        palette.setColor(group, QPalette::WindowText, Qt::black);
    }
    const QColor pale(236, 236, 236);
    const QColor grey(150, 150, 150);
    palette.setColor(QPalette::Disabled, QPalette::Base, pale);
    palette.setColor(QPalette::Disabled, QPalette::Button, pale);
    palette.setColor(QPalette::Disabled, QPalette::Text, grey);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, grey);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, grey);
    control->setPalette(palette);
}

}  // namespace

// Builds the controls from the tables in settings_table.cpp: row i of a table becomes element i of
// lists_ or checks_, and the other methods rely on that pairing. The values shown here are only
// starting ones; LoadSettings puts in the stored ones.
MyLumivaleSettingsPanel::MyLumivaleSettingsPanel(std::weak_ptr<Model> model,
                                                 std::weak_ptr<Logic::Controller> controller)
    : CompositeView(model, ViewId, controller),
      valid_(LoadImageResource(ValidMark)),
      invalid_(LoadImageResource(InvalidMark)) {
    // Qt does not erase an opaque widget before painting it, so paintEvent has to cover the whole
    // area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    const auto fonts = client::theme::font_manager::instance();
    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    const auto left = Qt::AlignLeft | Qt::AlignVCenter;
    title_ = MakeLabel(QStringLiteral("Settings"), 1, left);
    general_ = MakeLabel(QStringLiteral("General"), 2, left);
    slideshow_ = MakeLabel(QStringLiteral("Screensaver & Slideshow"), 2, left);
    const auto checks = SettingsChecks();
    for (std::size_t i = 0; i < checks.size(); ++i) {
        const SettingsCheck& check = checks[i];
        checks_[i] =
            new GdiUICheckBoxImpl(this, check.Id, std::wstring(Resources::String(check.TextId)));
        checks_[i]->Create();
        // The lambda keeps a reference to the table row, not to a local copy. That holds because
        // the span looks into an array with static storage, which outlives the panel.
        connect(checks_[i], &GdiUIControlImpl::Command, this, [this, &check](int, int code) {
            if (code == kButtonClicked) {
                OnCheckClicked(check);
            }
        });
    }
    const auto lists = SettingsLists();
    for (std::size_t i = 0; i < lists.size(); ++i) {
        const SettingsList& list = lists[i];
        listLabels_[i] = MakeLabel(QString::fromWCharArray(list.Label), 5, right);
        auto* combo = new QComboBox(this);
        combo->setFont(fonts->Font(4));
        Whiten(combo);
        for (const SettingsItem& item : list.Items) {
            combo->addItem(QString::fromWCharArray(item.Text));
        }
        // Fallback is an item index, not a stored value: for the effect list it is 1, the second
        // item.
        combo->setCurrentIndex(list.Fallback);
        // Only the user's choices: the panel's own loading changes nothing stored.
        connect(combo, &QComboBox::activated, this, [this, &list] { OnListChanged(list); });
        lists_[i] = combo;
    }
    lists_[0]->setFocus();
    SetFocusWindow(lists_[0]);
    password_ = MakeLabel(QStringLiteral("Change Password"), 2, left);
    for (std::size_t j = 0; j < boxes_.size(); ++j) {
        boxLabels_[j] = MakeLabel(QString::fromWCharArray(BoxLabels[j]), 5, right);
        auto* box = new QLineEdit(this);
        // The box takes a paste whole; a text past the limit is refused, never cut.
        box->setMaxLength(kBoxTakes);
        KeepOneLine(box);
        box->setEchoMode(QLineEdit::Password);
        box->setFont(fonts->Font(4));
        Whiten(box);
        boxes_[j] = box;
    }
    // The new and the retyped password share one handler, because they are judged as a pair: a
    // change in either can make or break the match.
    connect(boxes_[0], &QLineEdit::textChanged, this,
            &MyLumivaleSettingsPanel::OnCurrentPasswordChanged);
    connect(boxes_[1], &QLineEdit::textChanged, this,
            &MyLumivaleSettingsPanel::OnNewPasswordChanged);
    connect(boxes_[2], &QLineEdit::textChanged, this,
            &MyLumivaleSettingsPanel::OnNewPasswordChanged);
    submit_ = new GdiUIEmphasizedButton(this, SubmitButton, std::wstring(Resources::String(116)));
    submit_->Create();
    connect(submit_, &GdiUIControlImpl::Command, this, [this](int, int code) {
        if (code == kButtonClicked) {
            OnSubmit();
        }
    });
    // Built without a parent, the strip becomes a Qt child, and so owned by the panel, through
    // setParent. Changing the parent also hides a widget, which is why Layout calls show on it.
    strip_ = new MyLumivaleErrorPanel(model, controller);
    strip_->setParent(this);
    // Both password states are still -1 here, so with a live model this turns Submit off until the
    // boxes have been filled in correctly.
    UpdateSubmitButton();
}

MyLumivaleSettingsPanel::~MyLumivaleSettingsPanel() = default;

// The label is a Qt child of the panel, which deletes it. The font argument is a number for the
// font manager, not a point size, and the translucent background lets the painted section show
// behind the text.
QLabel* MyLumivaleSettingsPanel::MakeLabel(const QString& text, int font, Qt::Alignment align) {
    auto* label = new QLabel(text, this);
    label->setFont(client::theme::font_manager::instance()->Font(font));
    label->setAlignment(align);
    label->setAttribute(Qt::WA_TranslucentBackground);
    Whiten(label);
    return label;
}

// Finds the table row with this id and returns the control at the same index, for example 182 is
// the third row and gives lists_[2]. An id that is not in the table gives null.
QComboBox* MyLumivaleSettingsPanel::List(int id) const {
    const auto lists = SettingsLists();
    for (std::size_t i = 0; i < lists.size(); ++i) {
        if (lists[i].Id == id) {
            return lists_[i];
        }
    }
    return nullptr;
}

// Asks the boxes themselves for their ids, so it does not depend on the table's order. An unknown
// id gives null; OnCheckClicked uses the result unchecked because its id comes from the row the
// box was made from.
GdiUICheckBoxImpl* MyLumivaleSettingsPanel::CheckBox(int id) const {
    for (const auto& check : checks_) {
        if (check->GetControlId() == id) {
            return check;
        }
    }
    return nullptr;
}

// Works because the three box ids follow one another: 153 - 151 gives index 2, while 150 gives -1
// and 154 gives 3, both outside the array and answered with null. A box with an id out of sequence
// could not be found this way.
QLineEdit* MyLumivaleSettingsPanel::Box(int id) const {
    const int index = id - CurrentBox;
    return index >= 0 && index < static_cast<int>(boxes_.size()) ? boxes_[index] : nullptr;
}

void MyLumivaleSettingsPanel::Layout() {
    // The strip is created after the other controls, so once it is set the pointers used below are
    // set too.
    if (strip_ == nullptr) {
        return;
    }
    PlaceChild(title_, 300, 45, true, 6, 0);
    PlaceChild(general_, 300, 25, true, 6, 46);
    PlaceChild(checks_[0], 0, 0, true, 24, 72);
    PlaceChild(slideshow_, 300, 25, true, 6, 100);
    PlaceChild(checks_[1], 0, 0, true, 24, 130);
    PlaceChild(checks_[2], 0, 0, true, 24, 150);
    for (std::size_t i = 0; i < lists_.size(); ++i) {
        const int y = ListTop + RowStep * static_cast<int>(i);
        PlaceChild(listLabels_[i], 155, 22, true, 4, y);
        PlaceChild(lists_[i], 160, 22, true, 165, y);
    }
    PlaceChild(password_, 300, 25, true, 6, 308);
    for (std::size_t j = 0; j < boxes_.size(); ++j) {
        const int y = BoxTop + RowStep * static_cast<int>(j);
        PlaceChild(boxLabels_[j], 155, 22, true, 4, y);
        PlaceChild(boxes_[j], 160, 22, true, 165, y);
    }
    PlaceChild(submit_, 0, 0, true, 264, 426);
    // The strip sits at the bottom edge over the full width, so its place depends on the current
    // size and has to be worked out again on each resize.
    strip_->setGeometry(0, height() - MyLumivaleErrorPanel::Height, width(),
                        MyLumivaleErrorPanel::Height);
    strip_->show();
    strip_->Layout();
}

// Paints the background first and the marks over it. The marks are not widgets, so whoever changes
// currentState_ or newState_ has to call update() for the change to be seen.
void MyLumivaleSettingsPanel::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QRect c = rect();
    PaintSectionBackground(painter, c);
    // The new password's state is drawn twice, at 366 and 396, since one verdict covers both the
    // new and the retyped box.
    const std::pair<int, int> marks[] = {
        {currentState_, BoxTop}, {newState_, BoxTop + RowStep}, {newState_, BoxTop + 2 * RowStep}};
    for (const auto& [state, y] : marks) {
        if (state != -1) {
            painter.drawImage(QPoint(MarkX, y), state == 1 ? valid_ : invalid_);
        }
    }
}

// The strip's position and the painted background both follow the size, hence the new layout and
// the full repaint.
void MyLumivaleSettingsPanel::resizeEvent(QResizeEvent* event) {
    CompositeView::resizeEvent(event);
    Layout();
    update();
}

// Puts the boxes' drawn state back in line with their checked values whenever the section appears.
void MyLumivaleSettingsPanel::showEvent(QShowEvent* event) {
    CompositeView::showEvent(event);
    RenderChecks();
}

// Typed passwords and their marks do not outlive the visit: leaving the section empties the boxes
// and resets the strip. Without the strip the controls are not all built, so there is nothing to
// clear.
void MyLumivaleSettingsPanel::hideEvent(QHideEvent* event) {
    CompositeView::hideEvent(event);
    if (strip_ == nullptr) {
        return;
    }
    ClearPasswords();
    strip_->Reset();
}

// The checked field and the drawn state are set separately; code that assigns checked has to call
// this, or RenderStates on the one box, afterwards.
void MyLumivaleSettingsPanel::RenderChecks() {
    for (const auto& check : checks_) {
        check->RenderStates(check->checked == 1 ? 4 : 0);
    }
}

void MyLumivaleSettingsPanel::SetStatus(const std::wstring& text) {
    strip_->SetText(text);
}

void MyLumivaleSettingsPanel::ClearPasswords() {
    for (auto* box : boxes_) {
        // Without the blocker, clear() would emit textChanged, and the handler for the current
        // password would put up a cross and the message about an empty field. The blocker lasts
        // for one turn of the loop.
        const QSignalBlocker quiet(box);
        box->clear();
    }
    // Marks and messages go together: a message left behind would come back into the strip at the
    // next change of the other password field. The strip's present text is not touched here, so
    // callers set or reset it themselves.
    currentState_ = -1;
    newState_ = -1;
    currentMessage_.clear();
    newMessage_.clear();
    UpdateSubmitButton();
    update();
}

// When Repost returns true this call stops, and the work is done by the re-posted one. A success
// event can still say that nothing was renewed; the boxes then keep their text, so the user can
// submit again.
void MyLumivaleSettingsPanel::OnEvent(const Logic::Event::AccountPasswordRenewSucceeded& event) {
    if (Repost(event)) {
        return;
    }
    renewing_ = false;
    if (event.GetIsRenew()) {
        // The current box would hold the old password with a stale tick.
        ClearPasswords();
        SetStatus(L"Your password has been updated.");
    } else {
        SetStatus(L"Unable to update the password.");
    }
    UpdateSubmitButton();
}

void MyLumivaleSettingsPanel::OnEvent(const Logic::Event::AccountPasswordRenewFailed& event) {
    if (Repost(event)) {
        return;
    }
    // Has to come before UpdateSubmitButton, because CanSubmit refuses while a request is running.
    // The boxes and marks are kept, so Submit comes back if the connection is still there.
    renewing_ = false;
    SetStatus(L"We have experienced a problem that should be fixed shortly.");
    UpdateSubmitButton();
}

// The connection is one of the conditions in CanSubmit, so losing or regaining it can change the
// button without any typing.
void MyLumivaleSettingsPanel::OnEvent(const Logic::Event::ConnectionStateChangedEvent& event) {
    if (Repost(event)) {
        return;
    }
    UpdateSubmitButton();
}

void MyLumivaleSettingsPanel::OnEvent(const Logic::Event::AccountLogInSucceeded& event) {
    if (Repost(event)) {
        return;
    }
    // A request made before the log-in no longer holds Submit back. The flag is dropped first
    // because ClearPasswords updates the button itself; the marks go too, as they were judged
    // against the earlier account's password.
    renewing_ = false;
    ClearPasswords();
}

void MyLumivaleSettingsPanel::OnEvent(const Logic::Event::AccountLogOutSucceeded& event) {
    if (Repost(event)) {
        return;
    }
    // As after a log-in: the flag first, then the boxes, so that the button is worked out from the
    // final state.
    renewing_ = false;
    ClearPasswords();
}

}  // namespace Client
