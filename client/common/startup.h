#pragma once
// Start-up helpers of the client: which account to open at start, and the job that opens it. The
// account's context (its cache database included) is built on the job worker thread, never on
// the interface thread, so a database that another program holds locked cannot freeze the
// window; the job then asks the controller to sign in (or out when there is no recent account).
#include <filesystem>
#include <memory>

namespace Logic {
class Controller;
}

namespace Client {

class ProviderModel;

// True when the settings folder holds no account settings file but the guest account's (or does
// not exist). A folder that cannot be read is logged and counts as holding other accounts.
bool HasOnlyGuestProfile(const std::filesystem::path& folder);
bool HasOnlyGuestProfile();

// Queues the start-up sign-in: the guest account when only it has local data, otherwise the
// recent account (RecentUser); an empty recent account signs out.
void QueueStartupSignIn(const std::shared_ptr<ProviderModel>& model,
                        const std::shared_ptr<Logic::Controller>& controller);
// Queues the sign-in of the recent account (the tray's "Sign In").
void QueueRecentSignIn(const std::shared_ptr<ProviderModel>& model,
                       const std::shared_ptr<Logic::Controller>& controller);

}  // namespace Client
