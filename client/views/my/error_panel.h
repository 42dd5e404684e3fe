#pragma once
// The status strip (view 1023) along the bottom edge of every My Lumivale section: one line of
// text, a busy animation and a "Cancel" button that drops the uploads still waiting. The Cancel
// button hides one second after HideCancelLater. Owns its controls (Qt children). Interface
// thread only; the panels that hold it call it from their own re-posted event handlers; without
// a controller "Cancel" does nothing.
#include <QPointer>
#include <QString>
#include <QTimer>
#include <memory>
#include <string>

#include "client/component_view.h"
#include "client/controls/button_kinds.h"
#include "client/controls/small_controls.h"
#include "logic/account/jobs/view_ids.h"

class QLabel;

namespace Client {

class MyLumivaleErrorPanel : public ComponentView {
    Q_OBJECT
public:
    static constexpr int ViewId = Logic::ViewId::ErrorPanel;
    static constexpr int Height = 48;

    MyLumivaleErrorPanel(std::weak_ptr<Model> model, std::weak_ptr<Logic::Controller> controller);
    ~MyLumivaleErrorPanel() override;

    void SetText(const std::wstring& text);
    void StartBusy();
    void StopBusy();
    void ShowCancel();
    void HideCancelLater();
    // Empty text, animation stopped.
    void Reset();

    QString Text() const;
    bool IsBusy() const { return busy_; }
    bool IsCancelShown() const { return cancelShown_; }

    void Layout() override;

    // The strip's controls, for the panels' tests.
    GdiUIAnimateImpl* BusyAnimation() const { return busyAnimation_.data(); }
    GdiUIEmphasizedButtonBase* CancelButton() const { return cancel_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnCancel();

    QLabel* text_;
    QPointer<GdiUIAnimateImpl> busyAnimation_;
    GdiUIEmphasizedButtonBase* cancel_ = nullptr;
    QTimer hideTimer_;
    bool busy_ = false;
    bool cancelShown_ = false;
};

}  // namespace Client
