/*
 * Builds and paints the bar, keeps its button row in step with the account, and turns clicks into
 * controller calls. Account events, resizing and window restoring lead to RebuildAccountLinks,
 * which compares the model with the row and adds the links that are missing. Layout runs that
 * before it places the buttons, so a layout can change the row as well as move it.
 */
#include "client/views/top_toolbar_view.h"

#include <QDesktopServices>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

#include "client/controls/button_kinds.h"
#include "client/controls/container.h"
#include "client/controls/drawing.h"
#include "client/controls/fonts.h"
#include "client/controls/small_controls.h"
#include "client/model.h"
#include "client/notify_popups.h"
#include "client/resources_text.h"
#include "client/views/bar_background.h"
#include "client/window_state.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/controller.h"
#include "logic/model/user_profile.h"

namespace Client {
namespace {

constexpr int LogoPicture = 144;
constexpr int ClosePicture = 135;
constexpr int CloseTooltip = 104;

std::wstring Text(int id) {
    return std::wstring(Resources::String(id));
}

}  // namespace

TopToolbarView::TopToolbarView(std::weak_ptr<Model> model,
                               std::weak_ptr<Logic::Controller> controller, QWidget* parent)
    : ComponentView(std::move(model), ViewId, std::move(controller)) {
    OpenUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    setParent(parent);
    // Without tracking, Qt sends move events only while a mouse button is held, and the hand
    // cursor over the logo would not follow a plain hover.
    setMouseTracking(true);
    // Qt no longer clears the widget before painting, so paintEvent has to cover the whole bar
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (auto m = LockModel()) {
        // The model is given a plain pointer to this view, so the destructor has to take it back.
        m->Subscribe(this);
    }
    // Creation: the row at the right edge, centred vertically, 2 pixels apart.
    container_ =
        std::make_shared<UIContainer>(&area_, UIContainer::kRight, UIContainer::kAreaCentre);
    container_->SetPadding({2, 2});
    AddButton(new GdiUITextButtonImpl(this, MyLumivale, Text(126)), MyLumivale);
    AddButton(new GdiUIButtonSeparatorImpl(this), 0);
    AddButton(new GdiUITextButtonImpl(this, Settings, Text(106)), Settings);
    AddButton(new GdiUIButtonSeparatorImpl(this), 0);
    label_ = new QLabel(this);
    label_->setFont(client::theme::font_manager::instance()->Font(9));
    label_->setAttribute(Qt::WA_TranslucentBackground);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QPalette palette = label_->palette();
    palette.setColor(QPalette::WindowText, QColor(100, 100, 100));
    label_->setPalette(palette);
    logo_ = LoadImageResource(LogoPicture);
    const int fontHeight = QFontMetrics(client::theme::font_manager::instance()->Font(4)).height();
    // The bar is at least 48 pixels high and grows with the font: a font height of 20 or 40 gives
    // 48, and 50 gives 58.
    resize(width(), fontHeight >= 40 ? fontHeight + 8 : 48);
    // Has to follow the AddButton calls, because EnableMain skips an id that is not in the row.
    EnableMain(false);
}

TopToolbarView::~TopToolbarView() {
    if (auto m = LockModel()) {
        m->Unsubscribe(this);
    }
}

// Does not look for the id in the row, so callers that can run again check with Find or remove the
// old button first. A control that is no GdiUIControlImpl still joins the row, but is not
// connected to OnCommand.
void TopToolbarView::AddButton(UIControlImpl* control, int id) {
    if (auto* widget = dynamic_cast<GdiUIControlImpl*>(control)) {
        widget->TakeNoFocus();
        connect(widget, &GdiUIControlImpl::Command, this, &TopToolbarView::OnCommand);
    }
    auto wrapper = MakeUIButton(control);
    wrapper->SetId(id);
    container_->Add(wrapper);
}

void TopToolbarView::RemoveButton(int id) {
    if (auto found = container_->Find(id)) {
        container_->Remove(found);
        // A button taken out of the row ends (its Destroy hides it and deletes it later).
        found->Control()->Destroy();
    }
}

QWidget* TopToolbarView::Button(int id) const {
    const auto found = container_->Find(id);
    return found ? dynamic_cast<QWidget*>(found->Control()) : nullptr;
}

void TopToolbarView::EnableMain(bool enable) {
    for (int id : {MyLumivale, Settings}) {
        if (auto found = container_->Find(id)) {
            found->Enable(enable);
        }
    }
}

void TopToolbarView::OnCommand(int id, int code) {
    if (code != kButtonClicked) {
        return;
    }
    const auto controller = LockController();
    if (!controller) {
        return;
    }
    switch (id) {
        case MyLumivale:
            // The two main pages close the open windows before they open their own; the account
            // cases below make no such call.
            controller->CloseAllWindows();
            controller->OpenMyLumivaleWindow();
            break;
        case Settings:
            controller->CloseAllWindows();
            controller->OpenSettingsWindow();
            break;
        case JoinNow:
            controller->OpenRegisterWindow();
            break;
        case SignIn:
            controller->OpenLoginWindow();
            break;
        case SignOut:
            controller->AccountLogout();
            break;
        case Close:
            controller->ApplicationClose();
            break;
        default:
            break;
    }
}

// Can run repeatedly, because an account link is added only when Find does not see its id. It
// takes none of those links out, so the event handlers remove the ones that no longer apply.
void TopToolbarView::RebuildAccountLinks() {
    const auto model = LockModel();
    if (!model) {
        return;
    }
    // Close is taken out and added again at the end, so it stays behind any links added here and
    // is gone once the window no longer fills the screen.
    RemoveButton(Close);
    if (!model->IsContextEmpty()) {
        const auto context = model->GetUserContext();
        if (context && context->IsGuest()) {
            if (!container_->Find(JoinNow)) {
                AddButton(new GdiUITextButtonImpl(this, JoinNow, L"Join Now"), JoinNow);
            }
            if (!container_->Find(SignIn)) {
                AddButton(new GdiUITextButtonImpl(this, SignIn, L"Sign-In"), SignIn);
            }
        } else if (context && !container_->Find(SignOut)) {
            AddButton(new GdiUITextButtonImpl(this, SignOut, context->GetUid() + L" - Sign Out"),
                      SignOut);
        }
    } else if (offerSignIn_) {
        // A sign-in failed with no account left current: the way on is to sign in or join.
        if (!container_->Find(JoinNow)) {
            AddButton(new GdiUITextButtonImpl(this, JoinNow, L"Join Now"), JoinNow);
        }
        if (!container_->Find(SignIn)) {
            AddButton(new GdiUITextButtonImpl(this, SignIn, L"Sign-In"), SignIn);
        }
    }
    if (parentWidget() && IsWindowFullscreenSize(*parentWidget()->window())) {
        AddButton(new GdiUIButtonBaseImpl(this, Close, 7, ClosePicture, Text(CloseTooltip)), Close);
    }
}

void TopToolbarView::RefreshAccountLabel() {
    QString text;
    if (const auto model = LockModel(); model && !model->IsContextEmpty()) {
        const auto context = model->GetUserContext();
        const auto profile = context ? context->GetProfile() : nullptr;
        if (profile) {
            text = QString::fromStdWString(AccountLine(profile->Type));
        }
    }
    // Set even when there is no profile, so that an earlier account's type does not linger.
    label_->setText(text);
    Layout();
}

void TopToolbarView::Layout() {
    // With a logo 200 wide and a bar 48 high, the label starts at (204, 28) and ends 4 pixels
    // above the bottom edge.
    label_->setGeometry(logo_.width() + 4, height() - 20, 128, 16);
    label_->show();
    // Comes before the container's layout, so that links added here are placed in the same pass.
    // On a resize this also tests again whether Close belongs in the row.
    RebuildAccountLinks();
    container_->Layout();
}

void TopToolbarView::OnEvent(const Logic::Event::AccountLogInSucceeded& event) {
    if (Repost(event)) {
        return;
    }
    offerSignIn_ = false;
    // The guest's links have to go first, because the rebuild adds Sign Out without removing them.
    // If the new account is a guest, the rebuild adds them again.
    RemoveButton(SignIn);
    RemoveButton(JoinNow);
    RefreshAccountLabel();
    RebuildAccountLinks();
    EnableMain(true);
}

void TopToolbarView::OnEvent(const Logic::Event::AccountLogInFailed& event) {
    if (Repost(event)) {
        return;
    }
    // The account current before the sign-in (the guest's, or another) is current again and
    // keeps its links; with none, Sign In and Join Now are offered.
    offerSignIn_ = true;
    // The flag is set before this call, which reaches RebuildAccountLinks through Layout and reads
    // it there.
    RefreshAccountLabel();
    const auto model = LockModel();
    EnableMain(model && !model->IsContextEmpty());
}

void TopToolbarView::OnEvent(const Logic::Event::AccountLogOutSucceeded& event) {
    if (Repost(event)) {
        return;
    }
    offerSignIn_ = false;
    RefreshAccountLabel();
    EnableMain(false);
    // Comes after the refresh, whose layout could put links back while the model still has a
    // context.
    for (int id : {SignOut, SignIn, JoinNow}) {
        RemoveButton(id);
    }
}

void TopToolbarView::OnEvent(const Logic::Event::ApplicationRestoreWindow& event) {
    if (Repost(event)) {
        return;
    }
    RebuildAccountLinks();
}

void TopToolbarView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintBarBackground(painter, rect());
    if (!logo_.isNull()) {
        painter.drawImage(QPoint(0, height() / 2 - logo_.height() / 2), logo_);
    }
    painter.setFont(client::theme::font_manager::instance()->Font(6));
    painter.setPen(Qt::white);
    // The rectangle ends at the logo's right edge and 6 pixels above the bar's bottom, so the
    // right-aligned word ends where the logo does.
    painter.drawText(QRect(0, 0, logo_.width(), height() - 6),
                     Qt::AlignRight | Qt::AlignBottom | Qt::TextSingleLine,
                     QStringLiteral("Screensaver"));
}

void TopToolbarView::resizeEvent(QResizeEvent*) {
    Layout();
}

bool TopToolbarView::OverLogo(QPoint point) const {
    return point.x() >= 0 && point.y() >= 0 && point.x() <= logo_.width() &&
           point.y() <= logo_.height();
}

void TopToolbarView::mouseMoveEvent(QMouseEvent* event) {
    if (OverLogo(event->position().toPoint())) {
        setCursor(Qt::PointingHandCursor);
    } else {
        unsetCursor();
    }
}

void TopToolbarView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && OverLogo(event->position().toPoint()) && OpenUrl) {
        // The web site as a full https address, never a bare host name.
        OpenUrl(QUrl(SiteAddress()));
    }
}

}  // namespace Client
