#pragma once
// The status strip (view 1023) along the bottom edge of every My Lumivale section: the report
// text its panel sets (wrapped, never under the button), a busy animation and a "Cancel" button
// that stops the uploads. While the program cannot reach the service it adds a line saying so, or
// that the service's identity could not be verified, for every section alike (it follows the
// connection events itself). The Cancel button hides
// one second after HideCancelLater. Owns its controls (Qt children). Interface thread; its event
// handler re-posts itself; without a controller "Cancel" does nothing.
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
    static constexpr wchar_t OfflineText[] =
        L"Lumivale is offline: changes cannot reach the service until it is back.";

    MyLumivaleErrorPanel(std::weak_ptr<Model> model, std::weak_ptr<Logic::Controller> controller);
    ~MyLumivaleErrorPanel() override;

    void SetText(const std::wstring& text);
    void StartBusy();
    void StopBusy();
    void ShowCancel();
    void HideCancelLater();
    // Empty text, animation stopped.
    void Reset();

    // The text shown: the report, then the connection line while not connected.
    QString Text() const;
    // The height that shows the whole text at the given width (at least Height).
    int PreferredHeight(int width) const;
    bool IsBusy() const { return busy_; }
    bool IsCancelShown() const { return cancelShown_; }

    void Layout() override;

    using ComponentView::OnEvent;
    void OnEvent(const Logic::Event::ConnectionStateChangedEvent& event) override;

    // The strip's controls, for the panels' tests.
    GdiUIAnimateImpl* BusyAnimation() const { return busyAnimation_.data(); }
    GdiUIEmphasizedButtonBase* CancelButton() const { return cancel_; }

signals:
    // Cancel was clicked; sent before the uploads are stopped.
    void CancelClicked();
    // The shown text changed (its height may have).
    void TextChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnCancel();
    void ShowText();
    // What the strip says of the connection: nothing while connected, else why it is not (the
    // service's certificate did not verify, or the service cannot be reached).
    std::wstring ConnectionLine() const;
    // The text's rectangle for a strip of that size.
    QRect TextRect(int width, int height) const;

    QLabel* text_;
    std::wstring report_;
    QPointer<GdiUIAnimateImpl> busyAnimation_;
    GdiUIEmphasizedButtonBase* cancel_ = nullptr;
    QTimer hideTimer_;
    bool busy_ = false;
    bool cancelShown_ = false;
};

}  // namespace Client
