#pragma once
// The title view of My Photos (view 1010): the title edit of the selected photos (font 4; it
// takes any paste whole, and the panel refuses a title past 70 characters) and a busy animation
// while titles this view asked for are sent. A typed title is due at the first tick (one a second)
// that finds a whole second of the view's clock passed since the last key, however late or bunched
// the ticks come; at once on Enter or when the edit loses the focus; then the view posts 1034. It
// talks back to the view that holds it only through Posted(command). Owns its controls (Qt
// children). Subscribes itself to the model's dispatcher and leaves it when destroyed; handlers
// called on other threads re-post themselves to the interface thread.
#include <QString>
#include <deque>
#include <string>

#include "client/component_view.h"
#include "client/quiet_timer.h"
#include "client/views/my/photo_title.h"
#include "logic/account/jobs/view_ids.h"

class QLineEdit;

namespace Client {

class GdiUIAnimateImpl;

class MyLumivaleMyPhotosDescription : public ComponentView {
    Q_OBJECT
public:
    static constexpr int ViewId = Logic::ViewId::MyPhotosDescription;
    static constexpr int EditId = 175;
    static constexpr int MaxTitle = kPhotoTitleLimit;
    static constexpr int TitleDue = 1034;

    MyLumivaleMyPhotosDescription(std::weak_ptr<Model> model,
                                  std::weak_ptr<Logic::Controller> controller);
    ~MyLumivaleMyPhotosDescription() override;

    // The edit's whole text, and the text the panel shows for a new
    // selection: setting it drops a change still pending, which belonged to the old selection.
    // Without photos to title (`editable` false) the edit is disabled: a title typed there
    // would go nowhere.
    QString GetTitleText() const;
    void SetTitleText(const QString& text, bool editable = true);

    // Enter in the edit sends the title at once; true when the key was taken.
    bool PreTranslateKey(const QKeyEvent& event) override;
    void Layout() override;

    QLineEdit* Edit() const { return edit_; }
    // The quiet second after the last key (tests set its clock and deliver its ticks).
    QuietTimer& Quiet() { return quiet_; }
    bool IsChangePending() const { return quiet_.IsPending(); }
    bool IsBusy() const { return inFlight_ > 0; }

    using IEventObserver::OnEvent;
    void OnEvent(const Logic::Event::RecordDescriptionUpdateStarted& event) override;
    void OnEvent(const Logic::Event::RecordDescriptionUpdateSucceeded& event) override;
    void OnEvent(const Logic::Event::RecordDescriptionUpdateFailed& event) override;

signals:
    // A command for the view that holds this one (the design's WM_COMMAND to the parent).
    void Posted(int command);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnTitleEdited();
    void SendNow();
    void EndOfSend();

    QLineEdit* edit_;
    GdiUIAnimateImpl* busy_;
    int reserveWidth_ = 0;
    QuietTimer quiet_;
    // Titles this view posted lately, and for each update started since, whether it was one of
    // them (updates end in the order they started).
    std::deque<std::wstring> sent_;
    std::deque<bool> started_;
    int inFlight_ = 0;
};

}  // namespace Client
