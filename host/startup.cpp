/*
 * Chooses the account to open and turns each sign-in into a job for the job manager. The start-up
 * and recent sign-ins share one path, Queue, while QueueSignIn takes the login and the context
 * maker from its caller. Both check the folders first, then make the context, then hand it to the
 * controller. The jobs keep weak pointers and lock them when they run, so a model or controller
 * that has gone ends the job quietly. Errors in reading settings or the remembered account are
 * logged and replaced by a fallback answer.
 */
#include "host/startup.h"

#include <functional>
#include <stdexcept>
#include <system_error>

#include "core/exceptions.h"
#include "core/log/logger.h"
#include "core/text.h"
#include "host/provider_model.h"
#include "logic/account/context/remembered_account.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/account_login.h"
#include "logic/account/jobs/controller.h"
#include "logic/account/jobs/io_req.h"
#include "logic/account/jobs/io_req_manager.h"
#include "logic/store/app_folders.h"
#include "logic/store/app_registry.h"
#include "logic/store/config_file.h"
#include "logic/store/guest_account.h"
#include "logic/store/user.h"
#include "logic/store/writable_folders.h"

namespace Client {
namespace {

// A job that runs one function on the job worker thread.
class FunctionIOReq : public Logic::IOReq {
public:
    FunctionIOReq(std::wstring name, std::function<void()> work)
        : name_(std::move(name)), work_(std::move(work)) {}
    std::wstring GetName() const override { return name_; }

protected:
    // Reports success whenever the work returns. An exception is not caught here but passes to the
    // caller, so work that must report its own failure has to catch it itself.
    bool DoExecute() override {
        work_();
        return true;
    }
    void LogError(const std::wstring& text) override {
        core::log::write(1, name_ + L", Execute: '" + text + L"'");
    }

private:
    std::wstring name_;
    std::function<void()> work_;
};

std::shared_ptr<Logic::UserContext> GuestContext(const std::shared_ptr<ProviderModel>& model) {
    const std::wstring login = Logic::GetGuestLogin();
    auto context = MakeAccountContext(model, login, Logic::GetGuestPassword());
    // Comes after the context is made, so a guest context that throws leaves the remembered
    // account as it was.
    Logic::RememberAccount(login, nullptr);
    return context;
}

void SignInRecent(const std::shared_ptr<ProviderModel>& model, Logic::Controller& controller) {
    auto context = Logic::UserContext::CreateForRecentUser(model);
    // A missing context and one with an empty uid are treated alike: there is no account to sign
    // in, so the controller signs out.
    if (context && !context->GetUid().empty()) {
        controller.AccountLogin(context);
    } else {
        controller.AccountLogout();
    }
}

// The account the tray's "Sign In" signs in: the recent one (the guest when none is remembered).
std::wstring RecentLogin() {
    std::wstring login = RememberedLogin();
    // RememberedLogin is empty for no account, for the guest and for a failed read, so all three
    // end up as the guest here.
    return login.empty() ? Logic::GetGuestLogin() : login;
}

void FailSignIn(ProviderModel& model, const std::wstring& login, const std::wstring& problem) {
    core::log::write(1, L"Sign-in of " + login + L" not started: " + problem);
    model.Fire(Logic::Event::AccountLogInFailed(login, problem));
}

}  // namespace

std::wstring RememberedLogin() {
    try {
        std::wstring login = Logic::AppRegistry::instance()->GetRecentUser();
        if (login != Logic::GetGuestLogin()) {
            return login;
        }
    } catch (const std::exception& e) {
        core::log::write(1, L"RememberedLogin: " + core::utf8_to_wide(e.what()));
    }
    return {};
}

std::wstring StartupLogin() {
    return HasOnlyGuestProfile() ? Logic::GetGuestLogin() : RecentLogin();
}

bool FailForUnwritableFolder(ProviderModel& model, const std::wstring& login) {
    const auto problem = Logic::UnwritableFolderProblem();
    if (problem) {
        FailSignIn(model, login, *problem);
    }
    return problem.has_value();
}

namespace {

// Which account a queued sign-in opens, and whether it leaves an account that signs in meanwhile
// alone (it yields).
enum class Whom { Startup, Recent };

// The shared path of the start-up and recent sign-ins. Everything is decided when the job runs,
// not when it is queued: the account, the state of the folders and whether the model is already
// taken.
void Queue(std::wstring name, std::weak_ptr<ProviderModel> model,
           std::weak_ptr<Logic::Controller> controller, Whom whom, bool yield) {
    const bool startup = whom == Whom::Startup;
    auto signIn = [model = std::move(model), controller = std::move(controller), startup, yield,
                   name] {
        auto m = model.lock();
        auto c = controller.lock();
        if (!m || !c) {
            return;
        }
        if (yield && !m->IsContextEmpty()) {
            // An account signed in or is signing in since this sign-in was asked for: it
            // stays; this sign-in (or sign-out) would undo it.
            core::log::write(4, name + L": an account is signing in.");
            return;
        }
        // Stands after the yield check, so a sign-in that gives way reports no failure. It stands
        // before any context is made, because the context opens its database in those folders.
        if (const auto problem = Logic::UnwritableFolderProblem()) {
            FailSignIn(*m, startup ? StartupLogin() : RecentLogin(), *problem);
            return;
        }
        if (startup && HasOnlyGuestProfile()) {
            c->AccountLogin(GuestContext(m));
        } else {
            SignInRecent(m, *c);
        }
    };
    if (!yield) {
        QueueJob(std::move(name), std::move(signIn));
        return;
    }
    // A sign-in queued before this one makes its account's context on the worker and only then
    // queues that account's sign-in at the back, which makes the context the model's: the look at
    // the model waits one turn, behind that sign-in.
    QueueJob(name, [name, signIn = std::move(signIn)] { QueueJob(name, signIn); });
}

}  // namespace

// The work runs after the caller has returned, so it must own what it captures and not refer to
// the caller's locals.
void QueueJob(std::wstring name, std::function<void()> work) {
    Logic::IOReqManager::instance()->Add(
        std::make_shared<FunctionIOReq>(std::move(name), std::move(work)));
}

void QueueSignIn(std::wstring name, std::weak_ptr<ProviderModel> model,
                 std::weak_ptr<Logic::Controller> controller, std::wstring login,
                 ContextMaker make) {
    QueueJob(name, [name, model = std::move(model), controller = std::move(controller),
                    login = std::move(login), make = std::move(make)] {
        const auto m = model.lock();
        const auto c = controller.lock();
        // The order matters: the model is known to be there before it is dereferenced, and the
        // folder check has already fired the failure event when it returns true.
        if (!m || !c || FailForUnwritableFolder(*m, login)) {
            return;
        }
        std::shared_ptr<Logic::UserContext> context;
        try {
            // Caught here and not left to the job's own logging, since whoever waits for this
            // sign-in must also get AccountLogInFailed. A maker that returns null ends in the same
            // event, but without a log line.
            context = make(m);
        } catch (const std::exception& e) {
            core::log::write(1,
                             name + L": cannot open the account: " + core::utf8_to_wide(e.what()));
        }
        if (context) {
            c->AccountLogin(context);
        } else {
            m->Fire(Logic::Event::AccountLogInFailed(login, Logic::LogInFailedText));
        }
    });
}

// The login and password given are used only for the default settings. When the file loads with a
// User, that one is returned and the password passed in is ignored.
std::shared_ptr<Logic::ConfigSection> LoadSettingsOrDefault(const std::wstring& login,
                                                            const std::wstring& password) {
    std::shared_ptr<Logic::ConfigSection> settings;
    try {
        settings = Logic::ConfigSection::Load(login);
    } catch (const std::exception& e) {
        core::log::write(1, L"Cannot load the config file: " + core::utf8_to_wide(e.what()));
    }
    // Settings that load without a User are replaced as a whole, so whatever else was read from
    // that file is not kept. The result therefore always has a User.
    if (!settings || !settings->User) {
        settings =
            std::make_shared<Logic::ConfigSection>(std::make_shared<Logic::User>(login, password));
    }
    return settings;
}

std::shared_ptr<Logic::UserContext> MakeAccountContext(const std::shared_ptr<ProviderModel>& model,
                                                       const std::wstring& login,
                                                       const std::wstring& password) {
    return std::make_shared<Logic::UserContext>(model, LoadSettingsOrDefault(login, password));
}

bool HasOnlyGuestProfile(const std::filesystem::path& folder) {
    try {
        std::error_code error;
        if (!std::filesystem::exists(folder, error)) {
            // exists answers false both for a missing folder and for one that cannot be examined;
            // only the error code tells them apart. The throw sends the second case to the handler
            // below, which answers false instead of true.
            if (error) {
                throw std::filesystem::filesystem_error("cannot examine", folder, error);
            }
            return true;
        }
        const std::wstring guest = Logic::GetGuestLogin();
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (!entry.is_regular_file()) {
                continue;
            }
            // Any regular file counts, whatever its extension, and subfolders do not. If the guest
            // login were guest, guest.xml would pass, while anna.xml or guest.old.xml (stem
            // guest.old) would end the search with false. An empty folder gives true.
            if (core::utf8_to_wide(entry.path().stem().string()) != guest) {
                return false;
            }
        }
        return true;
    } catch (const std::exception& e) {
        core::log::write(1, L"HasOnlyGuestProfile: " + core::utf8_to_wide(e.what()) +
                                L" -- taken as not only the guest account.");
        // The cautious answer: true would make the start-up open the guest although another
        // account may have data here.
        return false;
    }
}

// The overload handles its own errors; this handler is for what fails before it is entered, such
// as getting the application object or converting the path.
bool HasOnlyGuestProfile() {
    try {
        return HasOnlyGuestProfile(
            core::to_path(Logic::Application::instance()->LocalAppDataFolder));
    } catch (const std::exception& e) {
        core::log::write(1, L"HasOnlyGuestProfile: " + core::utf8_to_wide(e.what()) +
                                L" -- taken as not only the guest account.");
        return false;
    }
}

void QueueStartupSignIn(const std::shared_ptr<ProviderModel>& model,
                        const std::shared_ptr<Logic::Controller>& controller) {
    // Does not yield: it is queued once and goes ahead even if the model already has a context.
    Queue(L"StartupSignInIOReq", model, controller, Whom::Startup, false);
}

void QueueStartupSignInUnlessTaken(const std::shared_ptr<ProviderModel>& model,
                                   const std::shared_ptr<Logic::Controller>& controller) {
    Queue(L"StartupSignInAgainIOReq", model, controller, Whom::Startup, true);
}

void QueueRecentSignIn(const std::shared_ptr<ProviderModel>& model,
                       const std::shared_ptr<Logic::Controller>& controller) {
    Queue(L"RecentSignInIOReq", model, controller, Whom::Recent, true);
}

}  // namespace Client
