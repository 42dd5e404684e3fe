#pragma once
// The icon in the desktop's notification area with its menu (menu 156) and the four pop-ups.
// The icon and tip tell online/offline, signed in and new notifications (icons 163, 108, 173),
// and, offline or signed out, why when the service's identity could not be verified or the last
// sign-in stopped on a photo list refused for its size (connection_text.h); after a failed
// sign-in, until the next one starts, the tip is why it failed;
// the menu swaps "Sign In" and "Sign Out" in place, grays what needs an account while signed out
// and what needs start-up until it has run. A double click (or "Open Lumivale") restores the main
// window. Without a tray host the menu still exists (its state is kept) but no icon is shown.
// Interface thread only; commands with an expired model or controller do nothing.
#include <QAction>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "logic/model/notify_event.h"

namespace Logic {
class Controller;
}

namespace Client {

class CNotifyWindow;
class Model;
class NotifyAboutWindow;
class NotifyEventsWindow;
class NotifyReportWindow;
class NotifyUpdateWindow;

class LumivaleTaskbar : public QObject {
    Q_OBJECT
public:
    static constexpr wchar_t NewPhotosGoneText[] = L"These photos are no longer available.";

    LumivaleTaskbar(std::weak_ptr<Logic::Controller> controller, std::weak_ptr<Model> model);
    ~LumivaleTaskbar() override;

    // Shows the icon with tip "Lumivale" and every item grayed.
    void Create(QWidget* owner);
    // Takes the icon out of the notification area.
    void Remove();

    void EnableStartupItems();
    void EnableOpen();
    void DisableOpen();
    void OnConnectionStateChanged(bool connected);
    void OnAccountLogInSucceeded(const std::wstring& login = {});
    void OnAccountLogOutSucceeded();
    // A sign-in started: what the last one's failure said goes from the tip, except when the
    // guest account signs in after another account's sign-in failed (it stands in for that
    // account, whose failure the tip goes on telling).
    void OnAccountLogInStarted(const std::wstring& login = {});
    // A sign-in failed: the tip says why until the next sign-in starts; with no account left
    // current the menu offers "Sign In" and grays what needs an account.
    void OnAccountLogInFailed(const std::wstring& message, const std::wstring& login = {});
    void OnEventGetNewSucceeded(bool any);
    void ClearNewNotifications();
    void UpdateStatus();
    void ShowUpdateWindow(const std::wstring& package, bool required);
    void ShowMessageWindow(const std::wstring& text);
    void ShowEventsWindow(const std::vector<Logic::NotifyEvent>& events);
    void OnAbout();
    void OnFriendAddSucceeded(const std::wstring& owner);
    void OnFriendAddFailed(const std::wstring& owner, const std::wstring& message);
    // The user asked for the owner's new photos and none came back: the notifications pop-up
    // lets them go and closes, and a message pop-up says so.
    void OnNewPhotosGone(const std::wstring& owner);
    void OnUpdateFailed();
    // Runs a menu command.
    void Command(int id);
    // Where the icon is on the screen (an empty rectangle when unknown), which every pop-up
    // keeps clear of; the tray host tells it unless this is given.
    void SetIconPlace(std::function<QRect()> place) { iconPlace_ = std::move(place); }

    // Menu operations on the tray menu.
    bool IsMenuItem(int command) const;
    bool IsItemEnabled(int command) const;
    void InsertMenuItem(int before, int command, const std::wstring& text);
    void RemoveMenuItem(int command);
    std::vector<int> MenuCommands() const;

    int IconId() const { return iconId_; }
    QString Tip() const { return tip_; }
    QMenu& GetMenu() { return menu_; }
    NotifyUpdateWindow* UpdateWindow() const { return update_.get(); }
    NotifyAboutWindow* AboutWindow() const { return about_.get(); }
    NotifyEventsWindow* EventsWindow() const { return events_.get(); }
    NotifyReportWindow* MessageWindow() const { return message_.get(); }

private:
    // Nobody is signed in: the menu offers Sign In in place of Sign Out, the account's items off.
    void OfferSignIn();
    // Clears the failure told, unless the guest's sign-in (login) stands in for the account
    // that failed.
    void ForgetFailure(const std::wstring& login);
    void Enable(int command, bool enable);
    QAction* Find(int command) const;
    void SetIcon(int id, const QString& tip);
    bool RequireAccount() const;
    void RestoreCloseAllOpen(void (Logic::Controller::*open)());
    // A new pop-up keeps clear of the icon's place, where the tray host tells it.
    void KeepClearOfIcon(CNotifyWindow& popup);

    std::weak_ptr<Logic::Controller> controller_;
    std::weak_ptr<Model> model_;
    std::function<QRect()> iconPlace_;
    QPointer<QWidget> owner_;  // the main window, which owns this tray
    QMenu menu_;
    QSystemTrayIcon icon_;
    int iconId_ = 163;
    QString tip_ = QStringLiteral("Lumivale");
    bool signedIn_ = false;
    // Why the last sign-in failed, until the next one starts; empty when it did not.
    std::wstring failure_;
    // The account whose sign-in failure_ tells of.
    std::wstring failedLogin_;
    bool newNotifications_ = false;
    bool online_ = false;
    bool connectionMessage_ = false;  // the message pop-up says why the service is not in use
    std::unique_ptr<NotifyUpdateWindow> update_;
    std::unique_ptr<NotifyAboutWindow> about_;
    std::unique_ptr<NotifyEventsWindow> events_;
    std::unique_ptr<NotifyReportWindow> message_;
};

}  // namespace Client
