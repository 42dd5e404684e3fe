#pragma once
// Start-up helpers of the client: which account to open at start, and the job that opens it. The
// account's context (its cache database included) is built on the job worker thread, never on
// the interface thread, so a database that another program holds locked cannot freeze the
// window; the job then asks the controller to sign in (or out when there is no recent account).
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace Logic {
class ConfigSection;
class Controller;
class UserContext;
}  // namespace Logic

namespace Client {

class ProviderModel;

// True when the settings folder holds no account settings file but the guest account's (or does
// not exist). A folder that cannot be read is logged and counts as holding other accounts.
bool HasOnlyGuestProfile(const std::filesystem::path& folder);
bool HasOnlyGuestProfile();

// The account the start-up signs in: the guest account when only it has local data, otherwise
// the recent account (the guest when none is remembered or it cannot be read, logged).
std::wstring StartupLogin();
// The remembered account (RecentUser); empty when none is, it is the guest, or it cannot be read.
std::wstring RememberedLogin();

// Queues the start-up sign-in: the guest account when only it has local data, otherwise the
// recent account (RecentUser); an empty recent account signs out.
void QueueStartupSignIn(const std::shared_ptr<ProviderModel>& model,
                        const std::shared_ptr<Logic::Controller>& controller);
// The same sign-in asked for again later (the service it waited for is there): like
// QueueRecentSignIn it looks at the model only behind every sign-in queued before it, and leaves
// an account that signed in or is signing in alone.
void QueueStartupSignInUnlessTaken(const std::shared_ptr<ProviderModel>& model,
                                   const std::shared_ptr<Logic::Controller>& controller);
// Runs a function once on the job worker thread; an exception it throws is logged under the name.
void QueueJob(std::wstring name, std::function<void()> work);
// The account's settings as its file holds them, or, when there is none or it cannot be read
// (logged), default settings for the login and password.
std::shared_ptr<Logic::ConfigSection> LoadSettingsOrDefault(const std::wstring& login,
                                                            const std::wstring& password);
// A new context of the account over its settings (LoadSettingsOrDefault); opens its database,
// so it belongs on the job worker thread.
std::shared_ptr<Logic::UserContext> MakeAccountContext(const std::shared_ptr<ProviderModel>& model,
                                                       const std::wstring& login,
                                                       const std::wstring& password);

// When one of the program's folders cannot be written (Logic::FindUnwritableFolder), fails the
// sign-in of the login with AccountLogInFailed naming the folder and what to do, and returns
// true; the account's context is then not made (it would fail on the folder, saying less).
bool FailForUnwritableFolder(ProviderModel& model, const std::wstring& login);

// Queues a sign-in of the login: on the job worker thread the context is made and handed to
// Controller::AccountLogin. A context that cannot be made (its database does not open) is
// logged and fails the sign-in with AccountLogInFailed. Nothing happens once the model or the
// controller has expired.
using ContextMaker =
    std::function<std::shared_ptr<Logic::UserContext>(const std::shared_ptr<ProviderModel>&)>;
void QueueSignIn(std::wstring name, std::weak_ptr<ProviderModel> model,
                 std::weak_ptr<Logic::Controller> controller, std::wstring login,
                 ContextMaker make);

// Queues the sign-in of the recent account (the tray's "Sign In"). It looks at the model only
// after every sign-in queued before it has made its context the model's: an account that signed
// in or is signing in (the model holds its context) is left alone.
void QueueRecentSignIn(const std::shared_ptr<ProviderModel>& model,
                       const std::shared_ptr<Logic::Controller>& controller);

}  // namespace Client
