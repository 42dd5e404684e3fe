#pragma once
// The bar across the top of the main window (view 1016): the logo (a click opens the service's
// web site), "Screensaver", the account-type label and, at the right, a row of text buttons in
// a control container: "My Lumivale", "Settings" and the account links of who is signed in (the
// guest's "Join Now" and "Sign-In", an account's "<uid> - Sign Out", and "Join Now" and "Sign-In"
// again when a sign-in failed leaving nobody signed in), plus "Close" while the
// main window fills its screen. Commands go to the controller; the row follows the sign-in
// events. Interface thread; handlers called elsewhere re-post themselves; an expired model or
// controller makes commands and layout do nothing.
#include <QImage>
#include <memory>

#include "client/component_view.h"
#include "client/controls/small_controls.h"
#include "logic/account/jobs/view_ids.h"

class QLabel;

namespace Client {

class UIContainer;
class UIButton;

class TopToolbarView : public ComponentView {
    Q_OBJECT
public:
    static constexpr int ViewId = Logic::ViewId::TopToolbar;
    enum Command : int {
        MyLumivale = 187,
        Settings = 111,
        JoinNow = 198,
        SignIn = 202,
        SignOut = 113,
        Close = 114,
    };

    TopToolbarView(std::weak_ptr<Model> model, std::weak_ptr<Logic::Controller> controller,
                   QWidget* parent = nullptr);
    ~TopToolbarView() override;

    void Layout() override;
    void OnCommand(int id, int code);
    // The control of a button in the row, or null when it is not there.
    QWidget* Button(int id) const;
    QLabel* AccountLabel() const { return label_; }

    using IEventObserver::OnEvent;
    void OnEvent(const Logic::Event::AccountLogInSucceeded& event) override;
    void OnEvent(const Logic::Event::AccountLogInFailed& event) override;
    void OnEvent(const Logic::Event::AccountLogOutSucceeded& event) override;
    void OnEvent(const Logic::Event::ApplicationRestoreWindow& event) override;

    // Opens the web site; replaceable for tests.
    std::function<void(const QUrl&)> OpenUrl;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void AddButton(UIControlImpl* control, int id);
    void RemoveButton(int id);
    void RebuildAccountLinks();
    void RefreshAccountLabel();
    void EnableMain(bool enable);
    bool OverLogo(QPoint point) const;

    // The row's area (this bar) and the row; the buttons in it are children of this bar.
    GdiUIContainerImpl area_{this};
    std::shared_ptr<UIContainer> container_;
    QImage logo_;
    QLabel* label_ = nullptr;
    // A sign-in failed since the last one that succeeded or the last sign-out: with no account
    // current, Sign In and Join Now are offered.
    bool offerSignIn_ = false;
};

}  // namespace Client
