#include "client/views/my/error_panel.h"

#include <QLabel>
#include <QPainter>
#include <algorithm>

#include "client/controls/drawing.h"
#include "client/controls/fonts.h"
#include "client/resources_text.h"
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
    setAttribute(Qt::WA_OpaquePaintEvent);
    text_->setFont(client::theme::font_manager::instance()->Font(TextFont));
    text_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    text_->setAttribute(Qt::WA_TransparentForMouseEvents);
    busyAnimation_ = new GdiUIAnimateImpl();
    busyAnimation_->Create(this, {}, 0);
    busyAnimation_->SetBitmap(LoadImageResource(BusyStrip));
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
}

MyLumivaleErrorPanel::~MyLumivaleErrorPanel() {
    if (busyAnimation_) {
        busyAnimation_->StopTimer();
    }
}

void MyLumivaleErrorPanel::SetText(const std::wstring& text) {
    text_->setText(QString::fromStdWString(text));
    Layout();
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
    hideTimer_.stop();
    cancelShown_ = true;
    Layout();
}

void MyLumivaleErrorPanel::HideCancelLater() {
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
    controller->CancelUploads();
}

void MyLumivaleErrorPanel::Layout() {
    const QSize frame = busyAnimation_->size();
    PlaceChild(busyAnimation_, 0, 0, busy_, Margin, -1);
    text_->setGeometry(frame.width() + 2 * Margin, 0,
                       std::max(0, width() - frame.width() - 3 * Margin), height());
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
    const QRectF box =
        QRectF(rect()).adjusted(BoxInset + 0.5, BoxInset + 0.5, -BoxInset - 0.5, -BoxInset - 0.5);
    painter.drawRoundedRect(box, CornerRadius, CornerRadius);
}

}  // namespace Client
