#pragma once
// The Settings section of My Lumivale (view 1025): start-up, screensaver, slideshow settings and
// the password. Owns its controls (Qt children; the buttons also through shared pointers) and
// its status strip. Interface thread; event handlers called elsewhere re-post themselves; an
// expired model or controller makes it do nothing. Each change is stored at once through the
// account context's setters (under the context's lock) or the program settings store; a store
// that fails flips its check box back and says so in the strip; a settings file that cannot be
// written is logged.
#include <QImage>
#include <array>
#include <memory>

#include "client/component_view.h"
#include "client/controls/button_kinds.h"
#include "logic/account/jobs/view_ids.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace Client {

class MyLumivaleErrorPanel;
struct SettingsList;
struct SettingsCheck;

class MyLumivaleSettingsPanel : public CompositeView {
    Q_OBJECT
public:
    static constexpr int ViewId = Logic::ViewId::Settings;
    // The shortest new password, in characters (code points), as for a registration.
    static constexpr int MinPasswordLength = 6;
    enum Control : int {
        DisplayTimeList = 127,
        OrderList = 128,
        SubmitButton = 149,
        CurrentBox = 151,
        NewBox = 152,
        RetypeBox = 153,
        AutoStartBox = 171,
        SaverBox = 172,
        EffectList = 182,
        FrequencyList = 196,
        FitBox = 203,
    };

    MyLumivaleSettingsPanel(std::weak_ptr<Model> model,
                            std::weak_ptr<Logic::Controller> controller);
    ~MyLumivaleSettingsPanel() override;

    // Called by the My Lumivale container each time one of its sections opens: the controls show
    // the stored values.
    void LoadSettings();

    void Layout() override;
    // Enter submits only while Submit is enabled.
    void OnDialogCommand(int id) override;

    QComboBox* List(int id) const;
    GdiUICheckBoxImpl* CheckBox(int id) const;
    QLineEdit* Box(int id) const;
    GdiUIEmphasizedButton* Submit() const { return submit_; }
    MyLumivaleErrorPanel* Strip() const { return strip_; }
    // -1 no mark, 0 cross, 1 tick.
    int CurrentPasswordState() const { return currentState_; }
    int NewPasswordState() const { return newState_; }

    using IEventObserver::OnEvent;
    void OnEvent(const Logic::Event::AccountPasswordRenewSucceeded& event) override;
    void OnEvent(const Logic::Event::AccountPasswordRenewFailed& event) override;
    void OnEvent(const Logic::Event::ConnectionStateChangedEvent& event) override;
    void OnEvent(const Logic::Event::AccountLogInSucceeded& event) override;
    void OnEvent(const Logic::Event::AccountLogOutSucceeded& event) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QLabel* MakeLabel(const QString& text, int font, Qt::Alignment align);
    void OnListChanged(const SettingsList& list);
    void OnCheckClicked(const SettingsCheck& check);
    void OnCurrentPasswordChanged();
    void OnNewPasswordChanged();
    void OnSubmit();
    bool CanSubmit() const;
    void UpdateSubmitButton();
    void SetStatus(const std::wstring& text);
    // Empties the password boxes and forgets their marks (without checking the empty boxes).
    void ClearPasswords();
    void RenderChecks();

    QLabel* title_ = nullptr;
    QLabel* general_ = nullptr;
    QLabel* slideshow_ = nullptr;
    QLabel* password_ = nullptr;
    std::array<QLabel*, 4> listLabels_{};
    std::array<QComboBox*, 4> lists_{};
    std::array<GdiUICheckBoxImpl*, 3> checks_{};
    std::array<QLabel*, 3> boxLabels_{};
    std::array<QLineEdit*, 3> boxes_{};
    GdiUIEmphasizedButton* submit_ = nullptr;
    // Made last: until then there is nothing to lay out.
    MyLumivaleErrorPanel* strip_ = nullptr;
    QImage valid_;
    QImage invalid_;
    int currentState_ = -1;
    int newState_ = -1;
    // What each check of the password boxes has to say: the strip shows the last change's, or,
    // when that one has nothing to say, the other's, so that a refusal stays while it holds.
    std::wstring currentMessage_;
    std::wstring newMessage_;
    bool renewing_ = false;
};

}  // namespace Client
