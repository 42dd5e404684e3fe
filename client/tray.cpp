/*
 * Turns account, connection and notification events into the state of a tray icon, its menu and
 * its pop-ups. The handlers record what happened in a few fields, and UpdateStatus derives the
 * icon and tip from them, so a field must be set before that call. Menu picks and icon clicks meet
 * in Command, which passes most of them to the controller. Create comes before the sign-in events,
 * because without an owner window they leave the Sign In and Sign Out items as they are. Pop-ups
 * are made at first use and then kept and reused.
 */
#include "client/tray.h"

#include "client/model.h"
#include "client/notify_events_window.h"
#include "client/notify_popups.h"
#include "client/pictures.h"
#include "client/resources_text.h"
#include "client/tray_panel.h"
#include "host/startup.h"
#include "logic/account/context/connection_text.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/controller.h"
#include "logic/model/user_profile.h"
#include "logic/store/guest_account.h"

namespace Client {
namespace {

using namespace Resources;

constexpr int TrayMenuId = 156;
constexpr int OfflineIcon = 163;
constexpr wchar_t OfflineTip[] = L"Lumivale (Offline)";
constexpr int OnlineIcon = 108;
constexpr int NewEventsIcon = 173;
// Switched on together by a successful sign-in and off together by OfferSignIn.
constexpr int AccountItems[] = {ViewNotifications, AddRemoveFriends, AddRemovePhotos, Settings};

QString Text(std::wstring_view text) {
    return QString::fromWCharArray(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

LumivaleTaskbar::LumivaleTaskbar(std::weak_ptr<Logic::Controller> controller,
                                 std::weak_ptr<Model> model)
    : controller_(std::move(controller)),
      model_(std::move(model)),
      iconPlace_([this] { return icon_.isVisible() ? icon_.geometry() : QRect(); }) {
    for (const MenuItem& item : Menu(TrayMenuId)) {
        if (item.Command == 0) {
            menu_.addSeparator();
            continue;
        }
        QAction* action = menu_.addAction(Text(item.Text));
        // The command is kept in the action's data, which is how Find and MenuCommands recognise
        // the item later.
        action->setData(item.Command);
        action->setEnabled(!item.Disabled);
        const int command = item.Command;
        connect(action, &QAction::triggered, this, [this, command] { Command(command); });
    }
    // Bold marks the command that a click on the icon runs as well.
    if (QAction* first = Find(OpenLumivale)) {
        QFont bold = first->font();
        bold.setBold(true);
        first->setFont(bold);
    }
    connect(&icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        // Trigger is a single click, so either kind of click opens the main window.
        if (r == QSystemTrayIcon::DoubleClick || r == QSystemTrayIcon::Trigger) {
            Command(OpenLumivale);
        }
    });
}

LumivaleTaskbar::~LumivaleTaskbar() {
    Remove();
}

void LumivaleTaskbar::Create(QWidget* owner) {
    // Held as a QPointer, this turns null by itself when the window is destroyed, and the owner
    // checks elsewhere then skip their work.
    owner_ = owner;
    // Grays everything, whatever the menu table says; EnableStartupItems, EnableOpen and the
    // sign-in handlers switch items on again as each becomes usable.
    for (QAction* action : menu_.actions()) {
        action->setEnabled(false);
    }
    icon_.setContextMenu(&menu_);
    SetIcon(OfflineIcon, QStringLiteral("Lumivale"));
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        icon_.show();
    }
}

void LumivaleTaskbar::Remove() {
    icon_.hide();
}

QAction* LumivaleTaskbar::Find(int command) const {
    for (QAction* action : menu_.actions()) {
        // A separator has no data, which reads as 0, so without the first test a search for 0
        // would return a separator.
        if (!action->isSeparator() && action->data().toInt() == command) {
            return action;
        }
    }
    return nullptr;
}

bool LumivaleTaskbar::IsMenuItem(int command) const {
    return Find(command) != nullptr;
}

bool LumivaleTaskbar::IsItemEnabled(int command) const {
    const QAction* action = Find(command);
    return action != nullptr && action->isEnabled();
}

// A command that is not in the menu is ignored.
void LumivaleTaskbar::Enable(int command, bool enable) {
    if (QAction* action = Find(command)) {
        action->setEnabled(enable);
    }
}

void LumivaleTaskbar::InsertMenuItem(int before, int command, const std::wstring& text) {
    // If the item to insert before is absent, next is null and Qt appends the new action at the
    // end.
    QAction* next = Find(before);
    auto* action = new QAction(QString::fromStdWString(text), &menu_);
    action->setData(command);
    connect(action, &QAction::triggered, this, [this, command] { Command(command); });
    menu_.insertAction(next, action);
}

void LumivaleTaskbar::RemoveMenuItem(int command) {
    if (QAction* action = Find(command)) {
        menu_.removeAction(action);
        // removeAction takes the item out at once, so Find no longer sees it, but does not delete
        // it. Deletion waits for the event loop because the call may come from within this
        // action's own triggered signal.
        action->deleteLater();
    }
}

std::vector<int> LumivaleTaskbar::MenuCommands() const {
    std::vector<int> commands;
    for (QAction* action : menu_.actions()) {
        commands.push_back(action->isSeparator() ? 0 : action->data().toInt());
    }
    return commands;
}

void LumivaleTaskbar::EnableStartupItems() {
    Enable(CheckForUpdates, true);
    Enable(About, true);
    Enable(Exit, true);
}

void LumivaleTaskbar::EnableOpen() {
    if (owner_ != nullptr) {
        Enable(OpenLumivale, true);
    }
}

void LumivaleTaskbar::DisableOpen() {
    if (owner_ != nullptr) {
        Enable(OpenLumivale, false);
    }
}

void LumivaleTaskbar::OnConnectionStateChanged(bool connected) {
    online_ = connected;
    UpdateStatus();
    // A pop-up that said why the service was not in use is wrong once it is back.
    if (connected && message_ && connectionMessage_) {
        message_->Dismiss();
        connectionMessage_ = false;
    }
}

void LumivaleTaskbar::OnAccountLogInSucceeded(const std::wstring& login) {
    ForgetFailure(login);
    if (owner_ == nullptr) {
        UpdateStatus();
        return;
    }
    // At first the menu holds both items, so nothing is inserted. After a sign-out only Sign In is
    // left, and it marks the place for Sign Out; that is why the insertion comes before the
    // removal.
    if (!IsMenuItem(SignOut)) {
        InsertMenuItem(SignIn, SignOut, std::wstring(CommandText(SignOut)));
    }
    Enable(SignOut, true);
    RemoveMenuItem(SignIn);
    for (int item : AccountItems) {
        Enable(item, true);
    }
    signedIn_ = true;
    UpdateStatus();
}

void LumivaleTaskbar::OnAccountLogInStarted(const std::wstring& login) {
    ForgetFailure(login);
    UpdateStatus();
}

void LumivaleTaskbar::ForgetFailure(const std::wstring& login) {
    // If a member's sign-in failed and the guest account now signs in, all the conditions hold and
    // the text stays. If the guest's own sign-in failed and is tried again, the two logins are
    // equal and it is cleared. A failure stored without a login is cleared too.
    const bool standsIn = !failure_.empty() && login == Logic::GetGuestLogin() &&
                          !failedLogin_.empty() && failedLogin_ != login;
    if (!standsIn) {
        failure_.clear();
        failedLogin_.clear();
    }
}

void LumivaleTaskbar::OnAccountLogInFailed(const std::wstring& message, const std::wstring& login) {
    failure_ = message;
    failedLogin_ = login;
    const auto model = model_.lock();
    // While another account is still current, the failure changes only the tip, and the menu and
    // signedIn_ stay as they are.
    if (model && model->IsContextEmpty() && owner_ != nullptr) {
        OfferSignIn();
    }
    UpdateStatus();
}

void LumivaleTaskbar::OfferSignIn() {
    if (owner_ != nullptr) {
        // The mirror of the swap at sign-in: Sign In goes in before Sign Out, which is removed
        // only afterwards because it marks the place.
        if (!IsMenuItem(SignIn)) {
            InsertMenuItem(SignOut, SignIn, std::wstring(CommandText(SignIn)));
        }
        Enable(SignIn, true);
        RemoveMenuItem(SignOut);
    }
    for (int item : AccountItems) {
        Enable(item, false);
    }
    signedIn_ = false;
}

void LumivaleTaskbar::OnAccountLogOutSucceeded() {
    // The casts give the three pop-ups one common pointer type for the list. The update pop-up is
    // not among them, so it stays open through a sign-out.
    for (CNotifyWindow* popup :
         {static_cast<CNotifyWindow*>(about_.get()), static_cast<CNotifyWindow*>(events_.get()),
          static_cast<CNotifyWindow*>(message_.get())}) {
        if (popup != nullptr) {
            popup->Dismiss();
        }
    }
    OfferSignIn();
    // The unread mark was the account's that signed out, never the next one's.
    newNotifications_ = false;
    UpdateStatus();
}

void LumivaleTaskbar::OnEventGetNewSucceeded(bool any) {
    // A result without news leaves an earlier mark standing. Neither this nor
    // ClearNewNotifications redraws the icon; the change shows at the next UpdateStatus.
    if (any) {
        newNotifications_ = true;
    }
}

void LumivaleTaskbar::ClearNewNotifications() {
    newNotifications_ = false;
}

void LumivaleTaskbar::SetIcon(int id, const QString& tip) {
    const QIcon icon = LoadIcon(id);
    // If the picture cannot be loaded, the previous icon and iconId_ stay, so IconId keeps naming
    // the icon last set; the tip changes regardless.
    if (!icon.isNull()) {
        iconId_ = id;
        icon_.setIcon(icon);
    }
    tip_ = tip;
    icon_.setToolTip(tip);
}

void LumivaleTaskbar::UpdateStatus() {
    // A failure outranks the rest: even online, signed in and with new notifications, the icon is
    // the plain online one and the tip is the failure text.
    if (!failure_.empty()) {
        SetIcon(online_ && signedIn_ ? OnlineIcon : OfflineIcon, QString::fromStdWString(failure_));
        return;
    }
    if (online_) {
        // Online with an expired model, the icon and tip are left as they were.
        if (!model_.lock()) {
            return;
        }
        if (signedIn_) {
            SetIcon(newNotifications_ ? NewEventsIcon : OnlineIcon,
                    QStringLiteral("Lumivale (Online)"));
            return;
        }
    }
    // Reached when offline and also when online with nobody signed in; both show the offline icon,
    // and the model, if it still exists, helps choose the text.
    const auto model = model_.lock();
    SetIcon(OfflineIcon, QString::fromStdWString(model ? Logic::NotConnectedText(*model, OfflineTip)
                                                       : std::wstring(OfflineTip)));
}

bool LumivaleTaskbar::RequireAccount() const {
    auto model = model_.lock();
    return model && !model->IsContextEmpty();
}

// Does nothing without a current account. The requested window is opened last, after
// CloseAllWindows has run, so that call does not meet it.
void LumivaleTaskbar::RestoreCloseAllOpen(void (Logic::Controller::*open)()) {
    auto controller = controller_.lock();
    if (!controller || !RequireAccount()) {
        return;
    }
    controller->ApplicationRestoreWindow();
    controller->CloseAllWindows();
    ((*controller).*open)();
}

void LumivaleTaskbar::Command(int id) {
    // The locked pointer keeps the controller alive until the command returns, even if its other
    // owners let go meanwhile.
    auto controller = controller_.lock();
    if (!controller) {
        return;
    }
    switch (id) {
        case OpenLumivale:
            controller->ApplicationRestoreWindow();
            break;
        case ViewNotifications:
            if (RequireAccount()) {
                controller->EventGetAll();
            }
            break;
        case AddRemoveFriends:
            RestoreCloseAllOpen(&Logic::Controller::OpenShareWindow);
            break;
        case AddRemovePhotos:
            RestoreCloseAllOpen(&Logic::Controller::OpenMyPhotosWindow);
            break;
        case Settings:
            RestoreCloseAllOpen(&Logic::Controller::OpenSettingsWindow);
            break;
        case CheckForUpdates:
            if (auto model = model_.lock()) {
                // During a download the update pop-up is brought up, with an empty package name,
                // in place of starting another check.
                if (model->IsUpdateDownloading()) {
                    ShowUpdateWindow(L"", false);
                } else {
                    controller->UpdateCheck(true);
                }
            }
            break;
        case SignOut:
            controller->AccountLogout();
            break;
        case SignIn:
            if (auto model = model_.lock()) {
                QueueRecentSignIn(model, controller);
            }
            break;
        case About:
            OnAbout();
            break;
        case Exit:
            controller->ApplicationExit();
            break;
        default:
            break;
    }
}

void LumivaleTaskbar::ShowUpdateWindow(const std::wstring& package, bool required) {
    // Made once, and only while both the controller and the model exist; later calls reuse it and
    // just replace its package.
    if (!update_) {
        auto controller = controller_.lock();
        auto model = model_.lock();
        if (!controller || !model) {
            return;
        }
        update_ = std::make_unique<NotifyUpdateWindow>(model_, controller_);
        KeepClearOfIcon(*update_);
    }
    update_->SetPackage(package, required);
    // A pop-up already on screen or moving gets the new content in place, without sliding in a
    // second time.
    if (!update_->IsAnimating() && !update_->isVisible()) {
        update_->SlideIn();
    }
}

void LumivaleTaskbar::ShowMessageWindow(const std::wstring& text) {
    if (!message_) {
        message_ = std::make_unique<NotifyReportWindow>();
        KeepClearOfIcon(*message_);
    }
    message_->SetText(text);
    // Set anew for each text, so that a returning connection dismisses a message about the
    // connection but not an unrelated one that replaced it.
    connectionMessage_ = Logic::IsNotConnectedText(text);
    if (!message_->IsAnimating() && !message_->isVisible()) {
        message_->SlideIn();
    }
}

void LumivaleTaskbar::ShowEventsWindow(const std::vector<Logic::NotifyEvent>& events) {
    const std::vector<Logic::NotifyEvent> shown = ShowableNotifications(events);
    // Three events of which none can be shown end here, while an empty list goes on and opens the
    // pop-up with no entries.
    if (shown.empty() && !events.empty()) {
        return;  // nothing the pop-up can say
    }
    if (!events_) {
        if (!controller_.lock() || !model_.lock()) {
            return;
        }
        events_ = std::make_unique<NotifyEventsWindow>(model_, controller_);
        KeepClearOfIcon(*events_);
    }
    events_->SetEvents(shown);
    if (!events_->IsAnimating() && !events_->isVisible()) {
        events_->SlideIn();
    }
}

void LumivaleTaskbar::OnAbout() {
    if (!about_) {
        about_ = std::make_unique<NotifyAboutWindow>();
        KeepClearOfIcon(*about_);
    }
    // Unlike the other pop-ups, one already on screen is left wholly untouched, so the account
    // type is refreshed only when it opens.
    if (about_->IsAnimating() || about_->isVisible()) {
        return;
    }
    if (auto model = model_.lock()) {
        // Stays empty when nobody is signed in or the profile is missing, which also replaces the
        // type left from an earlier opening.
        std::wstring type;
        if (!model->IsContextEmpty()) {
            if (auto context = model->GetUserContext()) {
                if (auto profile = context->GetProfile()) {
                    type = profile->Type;
                }
            }
        }
        about_->SetAccountType(type);
    }
    about_->SlideIn();
}

void LumivaleTaskbar::OnFriendAddSucceeded(const std::wstring& owner) {
    if (events_) {
        events_->OnFriendAdded(owner);
    }
}

void LumivaleTaskbar::OnFriendAddFailed(const std::wstring& owner, const std::wstring& message) {
    if (events_) {
        events_->OnFriendAddFailed(owner, message);
    }
}

void LumivaleTaskbar::OnNewPhotosGone(const std::wstring& owner) {
    // The notifications pop-up is told first, if there is one; the message appears either way.
    if (events_) {
        events_->OnNewPhotosGone(owner);
    }
    ShowMessageWindow(NewPhotosGoneText);
}

void LumivaleTaskbar::KeepClearOfIcon(CNotifyWindow& popup) {
    // The whole panel the icon sits in: a pop-up over it would hide the panel's other parts.
    popup.KeepClearOf([this] { return PanelAroundIcon(iconPlace_()); });
}

void LumivaleTaskbar::OnUpdateFailed() {
    // With no update pop-up made yet, the failure is not shown here.
    if (update_) {
        update_->DownloadFailed();
    }
}

}  // namespace Client
