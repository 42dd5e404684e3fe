/*
 * Shows the report text, a busy animation and a Cancel button in one strip, and adds a line of its
 * own while the model is not connected. The setters and the connection event change a few fields,
 * and Layout then places the three controls from them. The report is kept apart from the shown
 * text, so the connection line can come and go without losing it. Cancel disappears through a
 * one-shot timer or at once when clicked.
 */
#include "client/views/my/error_panel.h"

#include <QLabel>
#include <QPainter>
#include <algorithm>

#include "client/controls/drawing.h"
#include "client/controls/fonts.h"
#include "client/model.h"
#include "client/resources_text.h"
#include "logic/account/context/connection_text.h"
#include "logic/account/jobs/controller.h"

namespace Client {
namespace {

constexpr int TextFont = 7;
constexpr int BusyStrip = 166;
constexpr int BusyFrameMs = 20;
constexpr int HideCancelMs = 1000;
constexpr int CancelId = 2;
constexpr int CancelText = 117;
constexpr int Margin = 8;
constexpr int BoxInset = 4;
constexpr int CornerRadius = 8;

}  // namespace

MyLumivaleErrorPanel::MyLumivaleErrorPanel(std::weak_ptr<Model> model,
                                           std::weak_ptr<Logic::Controller> controller)
    : ComponentView(std::move(model), ViewId, std::move(controller)), text_(new QLabel(this)) {
    // Qt no longer clears the background before painting, so paintEvent must cover the whole
    // rectangle itself; its white fill does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
    text_->setFont(client::theme::font_manager::instance()->Font(TextFont));
    text_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    text_->setWordWrap(true);
    text_->setAttribute(Qt::WA_TransparentForMouseEvents);
    busyAnimation_ = new GdiUIAnimateImpl();
    busyAnimation_->Create(this, {}, 0);
    busyAnimation_->SetBitmap(LoadImageResource(BusyStrip));
    // TextRect takes the text's left edge from this width, even while the animation is hidden, so
    // the text does not shift when the animation starts or stops.
    busyAnimation_->resize(busyAnimation_->FrameSize());
    cancel_ =
        new GdiUIEmphasizedButton(this, CancelId, std::wstring(Resources::String(CancelText)));
    cancel_->Create();
    cancel_->hide();
    connect(cancel_, &GdiUIControlImpl::Command, this, [this](int id, int code) {
        if (id == CancelId && code == kButtonClicked) {
            OnCancel();
        }
    });
    hideTimer_.setSingleShot(true);
    hideTimer_.setInterval(HideCancelMs);
    connect(&hideTimer_, &QTimer::timeout, this, [this] {
        cancelShown_ = false;
        Layout();
    });
    if (auto m = LockModel()) {
        m->Subscribe(this);
    }
    // Run once here so that a strip created while not connected shows the connection line without
    // waiting for the next event.
    ShowText();
}

MyLumivaleErrorPanel::~MyLumivaleErrorPanel() {
    if (auto m = LockModel()) {
        m->Unsubscribe(this);
    }
    if (busyAnimation_) {
        busyAnimation_->StopTimer();
    }
}

std::wstring MyLumivaleErrorPanel::ConnectionLine() const {
    const auto model = LockModel();
    if (!model || model->IsConnected()) {
        return {};
    }
    return Logic::NotConnectedText(*model, OfflineText);
}

void MyLumivaleErrorPanel::ShowText() {
    QString text = QString::fromStdWString(report_);
    if (const std::wstring line = ConnectionLine(); !line.empty()) {
        text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + QString::fromStdWString(line);
    }
    // Only a real change of the shown text emits TextChanged, so repeated connection events with
    // the same outcome do not disturb the listeners.
    if (text != text_->text()) {
        text_->setText(text);
        Layout();
        emit TextChanged();
    }
}

void MyLumivaleErrorPanel::SetText(const std::wstring& text) {
    report_ = text;
    ShowText();
    Layout();
}

void MyLumivaleErrorPanel::OnEvent(const Logic::Event::ConnectionStateChangedEvent& event) {
    // Repost returns true when it has passed the event on to the interface thread; the text is
    // touched only when the handler runs there.
    if (!Repost(event)) {
        ShowText();
    }
}

void MyLumivaleErrorPanel::StartBusy() {
    if (!busy_) {
        busyAnimation_->StartTimer(BusyFrameMs);
        busy_ = true;
    }
    Layout();
}

void MyLumivaleErrorPanel::StopBusy() {
    if (busy_) {
        busyAnimation_->StopTimer();
        busy_ = false;
    }
    Layout();
}

void MyLumivaleErrorPanel::ShowCancel() {
    // A hide still pending from an earlier HideCancelLater would otherwise take the button away
    // from the work that has just begun.
    hideTimer_.stop();
    cancelShown_ = true;
    Layout();
}

void MyLumivaleErrorPanel::HideCancelLater() {
    // Starting a running timer restarts it, so the second counts from the latest call.
    hideTimer_.start();
}

void MyLumivaleErrorPanel::Reset() {
    SetText(std::wstring());
    StopBusy();
}

QString MyLumivaleErrorPanel::Text() const {
    return text_->text();
}

void MyLumivaleErrorPanel::OnCancel() {
    const auto controller = LockController();
    if (!controller) {
        return;
    }
    hideTimer_.stop();
    cancelShown_ = false;
    Layout();
    emit CancelClicked();
    controller->CancelUploads();
}

// Right of the animation's place, up to the Cancel button while it shows; inside the box.
QRect MyLumivaleErrorPanel::TextRect(int width, int height) const {
    // With an animation 32 wide the text starts at 48. In a strip 600 wide it ends at 592, or at
    // 504 while a button 80 wide shows (600 - 80 - 16). A strip too narrow gives a width of 0, not
    // a negative one.
    const int left = busyAnimation_->width() + 2 * Margin;
    const int right = cancelShown_ ? width - cancel_->width() - 2 * Margin : width - Margin;
    return QRect(left, BoxInset, std::max(0, right - left), std::max(0, height - 2 * BoxInset));
}

int MyLumivaleErrorPanel::PreferredHeight(int width) const {
    const int textWidth = TextRect(width, Height).width();
    const int needed = text_->text().isEmpty() ? 0 : text_->heightForWidth(textWidth);
    // Text 20 high needs 20 + 8 + 16 = 44 and gets the minimum of 48; text 40 high gets 64.
    return std::max(Height, needed + 2 * BoxInset + 2 * Margin);
}

void MyLumivaleErrorPanel::Layout() {
    PlaceChild(busyAnimation_, 0, 0, busy_, Margin, -1);
    text_->setGeometry(TextRect(width(), height()));
    text_->show();
    PlaceChild(cancel_, 0, 0, cancelShown_, width() - cancel_->width() - Margin, -1);
}

void MyLumivaleErrorPanel::resizeEvent(QResizeEvent* event) {
    Layout();
    update();
    ComponentView::resizeEvent(event);
}

void MyLumivaleErrorPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(255, 255, 255));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(225, 225, 225), 1));
    painter.setBrush(QColor(240, 240, 240));
    // The half pixel puts the one-pixel outline on pixel centres, so antialiasing does not smear
    // it over two rows.
    const QRectF box =
        QRectF(rect()).adjusted(BoxInset + 0.5, BoxInset + 0.5, -BoxInset - 0.5, -BoxInset - 0.5);
    painter.drawRoundedRect(box, CornerRadius, CornerRadius);
}

}  // namespace Client
