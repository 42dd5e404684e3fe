#include "client/views/my/error_panel.h"

#include <QLabel>

namespace Client {

MyLumivaleErrorPanel::MyLumivaleErrorPanel(std::weak_ptr<Model> model,
                                           std::weak_ptr<Logic::Controller> controller)
    : ComponentView(std::move(model), ViewId, std::move(controller)), text_(new QLabel(this)) {
    hideTimer_.setSingleShot(true);
    hideTimer_.setInterval(1000);
    connect(&hideTimer_, &QTimer::timeout, this, [this] {
        cancelShown_ = false;
        Layout();
    });
}

MyLumivaleErrorPanel::~MyLumivaleErrorPanel() = default;

void MyLumivaleErrorPanel::SetText(const std::wstring& text) {
    text_->setText(QString::fromStdWString(text));
    Layout();
}

void MyLumivaleErrorPanel::StartBusy() {
    busy_ = true;
    Layout();
}

void MyLumivaleErrorPanel::StopBusy() {
    busy_ = false;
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

void MyLumivaleErrorPanel::Layout() {
    text_->setGeometry(8, 0, width() - 16, height());
}

}  // namespace Client
