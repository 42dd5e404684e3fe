#pragma once
// Three of the notification pop-ups: the update offer (with its progress state while a download
// runs), the about pop-up (version, notice, account type, site link) and the message pop-up (one
// text). White texts and gold links in the bold menu font on the shared background. The update
// pop-up neither hides on a click nor fades while downloading or when the update is required,
// and returns to its offer when a download or installation fails. Interface thread only.
#include <QLabel>
#include <memory>
#include <string>
#include <vector>

#include "client/controls/animation_timer.h"
#include "client/notify_window.h"

namespace Logic {
class Controller;
}

namespace Client {

class Model;

// Where the pop-ups' texts go in their picture: below the title rule, inside the rounded edge.
constexpr int PopupTextTop = 28;
constexpr int PopupTextMargin = 13;
constexpr double MinimumPopupFont = 6.0;
QRect PopupTextArea(const QWidget& popup);
// Lays the labels out one under the other across the area, each as tall as its text (an empty
// one takes no room), the block centred vertically; while they do not fit, their font shrinks
// down to MinimumPopupFont (points, or pixels for a font given in pixels).
void StackInArea(const std::vector<QLabel*>& labels, const QRect& area);

// A gold link that tells its pop-up when clicked (or opens its page when it has one).
QLabel* MakeLink(QWidget* parent, const QString& text, const QString& url = QString());
// A white, wrapping text of the pop-ups.
QLabel* MakeText(QWidget* parent, Qt::Alignment alignment);

// The busy animation: frames of a horizontal strip shown one after another every 20 ms while
// it is shown.
class AnimationStrip : public QWidget {
public:
    AnimationStrip(int pictureId, int frames, QWidget* parent);
    void Start();
    void Stop();
    bool IsRunning() const { return timer_.IsRunning(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap strip_;
    int frames_;
    int frame_ = 0;
    AnimationTimer timer_;
};

// The update offer and its download progress; holds the model and controller weakly.
class NotifyUpdateWindow : public CNotifyWindow {
    Q_OBJECT
public:
    NotifyUpdateWindow(std::weak_ptr<Model> model, std::weak_ptr<Logic::Controller> controller);

    // A new, non-empty package returns the pop-up to its offer with the offer or required text.
    void SetPackage(const std::wstring& package, bool required);
    // "Install Now": the progress state and the download.
    void Install();
    // A failed download or installation: back to the offer of the same package.
    void DownloadFailed();
    bool IsDownloading() const { return downloading_; }
    QString MessageText() const { return message_->text(); }

protected:
    bool HidesOnClick() const override { return !downloading_ && !required_; }
    bool MayFade() const override { return !downloading_ && !required_; }
    void LayoutControls() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::weak_ptr<Model> model_;
    std::weak_ptr<Logic::Controller> controller_;
    std::wstring package_;
    bool required_ = false;
    bool downloading_ = false;
    QLabel* message_;
    QLabel* install_;
    QLabel* news_;
    AnimationStrip* busy_;
    QLabel* progress_;
};

// The about pop-up: version, notice, account type and site link.
class NotifyAboutWindow : public CNotifyWindow {
    Q_OBJECT
public:
    NotifyAboutWindow();
    // "<Type> Account" with the type's first letter in upper case; empty without a type.
    void SetAccountType(const std::wstring& type);
    QString AccountText() const { return account_->text(); }

protected:
    void LayoutControls() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* info_;
    QLabel* account_;
    QLabel* site_;
};

// The message pop-up: one text, shown as given.
class NotifyReportWindow : public CNotifyWindow {
    Q_OBJECT
public:
    explicit NotifyReportWindow(std::wstring text = {});
    void SetText(const std::wstring& text);
    QString Text() const { return label_->text(); }

protected:
    void LayoutControls() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::wstring text_;
    QLabel* label_;
};

// "Free Account" for "free": the account line of the about pop-up.
std::wstring AccountLine(const std::wstring& type);
// The service's web site.
QString SiteAddress();

}  // namespace Client
