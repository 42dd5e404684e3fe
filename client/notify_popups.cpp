/*
 * Fills three pop-ups with texts, links and a busy animation, while the sliding, waiting and
 * fading come from their base class CNotifyWindow. In the update pop-up the flag downloading_
 * picks which of two sets of controls shows: Install sets it, SetPackage and DownloadFailed clear
 * it, and LayoutControls has to run after each change to make it visible. The about and message
 * pop-ups have no such states; they stack their labels in the text area again whenever a text or
 * the size changes. The constructors create the controls first and lay them out last, because
 * LayoutControls uses them all.
 */
#include "client/notify_popups.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QPainter>
#include <QUrl>
#include <algorithm>
#include <cwctype>
#include <vector>

#include "client/pictures.h"
#include "client/resources_text.h"
#include "client/text_fit.h"
#include "core/version.h"
#include "logic/account/jobs/controller.h"
#include "logic/store/app_registry.h"

namespace Client {
namespace {

constexpr int BusyStripId = 161;
constexpr int BusyFrames = 18;
constexpr int BusyInterval = 20;

QFont PopupFont() {
    QFont font = QApplication::font("QMenu");
    font.setBold(true);
    return font;
}

// The text is escaped because the label reads it as HTML; a "&" or "<" in it would otherwise be
// taken as markup. The "#" target gives the label an anchor, which it needs to emit linkActivated
// on a click.
QString LinkHtml(const QString& text) {
    return QStringLiteral("<a href=\"#\" style=\"color: rgb(255,194,14);\">%1</a>")
        .arg(text.toHtmlEscaped());
}

// Both values go into one arg call, so a "%" sequence inside the version is not replaced by the
// second value. Trimming drops the space left at the end when there is no special build.
QString AboutText() {
    const std::wstring special = Logic::AppRegistry::instance()->GetSpecialBuild();
    return QStringLiteral(
               "Photo sharing for friends and family.\r\n"
               "Copyright the Lumivale developers.\r\n"
               "Lumivale %1 %2")
        .arg(QString::fromStdWString(Logic::AppRegistry::instance()->GetVersion()),
             QString::fromStdWString(special))
        .trimmed();
}

}  // namespace

// For a pop-up of 240 x 130 this gives x 13, y 28, width 240 - 26 = 214 and height 130 - 28 - 6 =
// 96; the bottom margin is half the side margin, rounded down.
QRect PopupTextArea(const QWidget& popup) {
    return QRect(PopupTextMargin, PopupTextTop, popup.width() - 2 * PopupTextMargin,
                 popup.height() - PopupTextTop - PopupTextMargin / 2);
}

void StackInArea(const std::vector<QLabel*>& labels, const QRect& area) {
    // The popup font at the desktop's size, made smaller only as far as the texts need.
    StackInArea(labels, area, PopupFont(), MinimumPopupFont);
}

QString SiteAddress() {
    return QStringLiteral("https://www.lumivale.com");
}

QLabel* MakeLink(QWidget* parent, const QString& text, const QString& url) {
    auto* link = new QLabel(parent);
    link->setFont(PopupFont());
    link->setText(LinkHtml(text));
    link->setTextFormat(Qt::RichText);
    link->setCursor(Qt::PointingHandCursor);
    // Without an address nothing is connected here, so the caller must handle linkActivated
    // itself, as the update pop-up does for its install link. The lambda keeps its own copy of the
    // address because it runs long after this call.
    if (!url.isEmpty()) {
        QObject::connect(link, &QLabel::linkActivated, link,
                         [url] { QDesktopServices::openUrl(QUrl(url)); });
    }
    return link;
}

QLabel* MakeText(QWidget* parent, Qt::Alignment alignment) {
    auto* label = new QLabel(parent);
    label->setFont(PopupFont());
    label->setWordWrap(true);
    label->setAlignment(alignment);
    // Plain text shows any markup in a message literally instead of interpreting it.
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    return label;
}

AnimationStrip::AnimationStrip(int pictureId, int frames, QWidget* parent)
    : QWidget(parent), strip_(LoadPicture(pictureId)), frames_(frames), timer_(this, [this] {
          // Wraps from the last frame to the first: with 18 frames, 17 is followed by 0. The lower
          // bound of 1 avoids a division by zero when no frames were given.
          frame_ = (frame_ + 1) % std::max(frames_, 1);
          update();
      }) {
    if (!strip_.isNull() && frames_ > 0) {
        // The widget is exactly one frame wide, and paintEvent relies on that: it uses width() as
        // the distance between frames in the strip.
        setFixedSize(strip_.width() / frames_, strip_.height());
    }
}

void AnimationStrip::Start() {
    timer_.Start(BusyInterval);
}

// The frame number is kept, so a later Start goes on from the frame last shown.
void AnimationStrip::Stop() {
    timer_.Stop();
}

void AnimationStrip::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, strip_, frame_ * width(), 0, width(), height());
}

NotifyUpdateWindow::NotifyUpdateWindow(std::weak_ptr<Model> model,
                                       std::weak_ptr<Logic::Controller> controller)
    : model_(std::move(model)), controller_(std::move(controller)) {
    message_ = MakeText(this, Qt::AlignCenter);
    message_->setText(QStringLiteral(
        "Faster and even more powerful, a new version of Lumivale is ready for installation."));
    install_ = MakeLink(this, QString::fromStdWString(std::wstring(Resources::String(128))));
    connect(install_, &QLabel::linkActivated, this, [this] { Install(); });
    news_ = MakeLink(this, QString::fromStdWString(std::wstring(Resources::String(139))),
                     SiteAddress() + QStringLiteral("/community/?page_id=3"));
    news_->setAlignment(Qt::AlignRight);
    busy_ = new AnimationStrip(BusyStripId, BusyFrames, this);
    progress_ = MakeText(this, Qt::AlignCenter);
    progress_->setText(QStringLiteral("Upgrading. One moment please..."));
    LayoutControls();
}

void NotifyUpdateWindow::SetPackage(const std::wstring& package, bool required) {
    // Being told again of the package already held changes nothing, so a download in progress
    // keeps its progress display.
    if (package.empty() || package == package_) {
        return;
    }
    // A different package ends the progress state; the flag must be cleared before LayoutControls,
    // which reads it.
    downloading_ = false;
    busy_->Stop();
    LayoutControls();
    package_ = package;
    required_ = required;
    message_->setText(
        required ? QStringLiteral("Upgrading Lumivale is required to continue.")
                 : QStringLiteral("Faster and even more powerful, a new version of Lumivale is "
                                  "ready for installation."));
    update();
}

void NotifyUpdateWindow::Install() {
    auto controller = controller_.lock();
    if (!controller || package_.empty()) {
        return;
    }
    // The progress state is set before the download is requested, so a DownloadFailed arriving as
    // early as during that call finds downloading_ set and can restore the offer.
    downloading_ = true;
    if (!busy_->IsRunning()) {
        busy_->Start();
    }
    LayoutControls();
    controller->UpdateDownload(package_);
}

void NotifyUpdateWindow::DownloadFailed() {
    // A failure reported while no download is shown is ignored, leaving the offer as it is.
    if (!downloading_) {
        return;
    }
    downloading_ = false;
    busy_->Stop();
    LayoutControls();
}

void NotifyUpdateWindow::LayoutControls() {
    if (!model_.lock()) {
        return;
    }
    const bool offer = !downloading_;
    PlaceChild(message_, 180, 50, offer, 33, 35);
    PlaceChild(install_, 110, 16, offer, 13, 88);
    PlaceChild(news_, 100, 16, offer, 130, 88);
    // Zero sizes keep the strip at its own frame size, and -1 centres it both ways.
    PlaceChild(busy_, 0, 0, !offer, -1, -1);
    PlaceChild(progress_, width() - 10, 16, !offer, -1, height() - 30);
}

void NotifyUpdateWindow::resizeEvent(QResizeEvent* event) {
    LayoutControls();
    CNotifyWindow::resizeEvent(event);
}

std::wstring AccountLine(const std::wstring& type) {
    // Without this check an empty type would still produce the text " Account".
    if (type.empty()) {
        return {};
    }
    std::wstring line = type;
    line[0] = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(line[0])));
    return line + L" Account";
}

NotifyAboutWindow::NotifyAboutWindow() {
    info_ = MakeText(this, Qt::AlignCenter);
    info_->setText(AboutText());
    account_ = MakeText(this, Qt::AlignCenter);
    site_ = MakeLink(this, SiteAddress(), SiteAddress());
    site_->setAlignment(Qt::AlignCenter);
    site_->setToolTip(SiteAddress());
    LayoutControls();
}

void NotifyAboutWindow::SetAccountType(const std::wstring& type) {
    account_->setText(QString::fromStdWString(AccountLine(type)));
    // The new text may need more or less room, so all three labels are stacked again.
    LayoutControls();
}

void NotifyAboutWindow::LayoutControls() {
    StackInArea({info_, account_, site_}, PopupTextArea(*this));
}

void NotifyAboutWindow::resizeEvent(QResizeEvent* event) {
    LayoutControls();
    CNotifyWindow::resizeEvent(event);
}

NotifyReportWindow::NotifyReportWindow(std::wstring text) : text_(std::move(text)) {
    label_ = MakeText(this, Qt::AlignCenter);
    // Reads the member, as the parameter has already been moved from.
    label_->setText(QString::fromStdWString(text_));
    LayoutControls();
}

void NotifyReportWindow::SetText(const std::wstring& text) {
    if (text != text_) {
        text_ = text;
        label_->setText(QString::fromStdWString(text_));
        LayoutControls();
    }
}

void NotifyReportWindow::LayoutControls() {
    StackInArea({label_}, PopupTextArea(*this));
}

void NotifyReportWindow::resizeEvent(QResizeEvent* event) {
    LayoutControls();
    CNotifyWindow::resizeEvent(event);
}

}  // namespace Client
