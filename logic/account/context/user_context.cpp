// Construction, adoption, account, settings, profile, slideshow and the event handlers.
#include "logic/account/context/user_context.h"

#include <atomic>

#include "core/exceptions.h"
#include "core/log/logger.h"
#include "core/text.h"
#include "logic/account/context/connection_text.h"
#include "logic/account/context/record_cache_provider.h"
#include "logic/account/context/record_writer.h"
#include "logic/account/jobs/account_login.h"
#include "logic/account/jobs/io_req_manager.h"
#include "logic/account/jobs/io_req_scheduler.h"
#include "logic/account/jobs/io_timed_req.h"
#include "logic/account/jobs/record_jobs.h"
#include "logic/model/base_record.h"
#include "logic/model/base_record_stream.h"
#include "logic/store/app_registry.h"
#include "logic/store/guest_account.h"
#include "logic/store/kept_credentials.h"

namespace Logic {

namespace {

// Guards ProgramImages, whose four numbers must be read and replaced as one set; a context copies
// them once while it is built, so a later change reaches only contexts made afterwards.
std::mutex& ImagesLock() {
    static std::mutex lock;
    return lock;
}

// A lone flag needs no mutex: the atomic lets any thread read it while another sets it. It starts
// as true, so a program that never sets it tells its user.
std::atomic<bool>& TellsDroppedUploads() {
    static std::atomic<bool> tells{true};
    return tells;
}

SceneImages& ProgramImages() {
    static SceneImages images = ClientSceneImages;
    return images;
}

// The scene types the context chooses between.
constexpr int SlideshowScene = 1;
constexpr int SinglePhotoScene = 2;

// Liveness poll interval while the connection is down.
constexpr std::chrono::milliseconds LivenessInterval{5000};

}  // namespace

// Settings is in place before the body runs because GetUid reads it for the record cache and the
// database. The slideshow holder receives this context before the caches and the database exist,
// so a factory may keep the reference but must not use those members yet. Without a settings
// record, order and frequency are both 1 and the uid and media folder are empty.
UserContext::UserContext(std::weak_ptr<IRecordCacheProvider> provider,
                         std::shared_ptr<ConfigSection> settings)
    : Provider(std::move(provider)), Settings(std::move(settings)) {
    const int order = Settings ? Settings->PlaylistOrder : 1;
    const int frequency = Settings ? Settings->PhotoFrequency : 1;
    Slideshow = CreateSlideshowState(*this, order, frequency);
    Friends = std::make_shared<FriendCache>();
    Galleries = std::make_shared<GalleryCache>();
    Records = std::make_shared<RecordLocalCache>(GetUid(),
                                                 Settings ? Settings->MediaFolder : std::wstring());
    Notifications = std::make_shared<NotifyEventCache>();
    // An account that never signed in here gets its database (and folder) from its first use,
    // which comes after the service accepted it.
    CacheDatabase =
        std::make_shared<CacheDB>(Settings, CacheDB::DefaultWait, ConfigSection::Exists(GetUid()));
    {
        std::lock_guard<std::mutex> guard(ImagesLock());
        Images = ProgramImages();
    }
    // IsActive is still false here, so a scene handed to ShowScene goes no further; Activate later
    // fetches it with GetScene and shows it.
    Slideshow->SetSceneType(Provider, SinglePhotoScene, Images);
}

// Deactivate must run while the flag is still set, as it takes the scene off the provider.
// Unsubscribe follows for inactive contexts too, since the provider would otherwise keep a raw
// pointer to a destroyed observer. With an expired provider there is nothing to undo.
UserContext::~UserContext() {
    if (const auto provider = LockProvider()) {
        if (IsActiveContext()) {
            Deactivate();
        }
        provider->Unsubscribe(this);
    }
}

// Only an invalid operation while loading is logged and survived; any other exception from Load
// reaches the caller, as does a failure to build the context.
std::shared_ptr<UserContext> UserContext::CreateForRecentUser(
    std::weak_ptr<IRecordCacheProvider> provider) {
    const std::wstring login = AppRegistry::instance()->GetRecentUser();
    std::shared_ptr<ConfigSection> settings;
    try {
        settings = ConfigSection::Load(login);
    } catch (const core::invalid_operation_exception& e) {
        core::log::write(1, L"Cannot restore the config file: " + core::utf8_to_wide(e.what()));
    }
    // Covers both a failed load and a null answer, so the new context has a settings record, here
    // one whose user has an empty login and password.
    if (!settings) {
        settings = std::make_shared<ConfigSection>(std::make_shared<User>(L"", L""));
    }
    return std::make_shared<UserContext>(std::move(provider), std::move(settings));
}

void UserContext::SetProgramSceneImages(const SceneImages& images) {
    std::lock_guard<std::mutex> guard(ImagesLock());
    ProgramImages() = images;
}

void UserContext::SetProgramTellsDroppedUploads(bool tells) {
    TellsDroppedUploads() = tells;
}

bool UserContext::ProgramTellsDroppedUploads() {
    return TellsDroppedUploads();
}

std::shared_ptr<IRecordCacheProvider> UserContext::LockProvider() const {
    return Provider.lock();
}

// The flag is set before ShowScene, which ignores calls from an inactive context. The lock is
// released first, so the provider is not called while StateLock is held by this method.
void UserContext::Activate() {
    if (!LockProvider()) {
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> guard(StateLock);
        IsActive = true;
    }
    ShowScene(Slideshow ? Slideshow->GetScene() : nullptr);
}

// The reverse order of Activate: HideScene also checks the flag, so clearing it first would leave
// the scene on the provider.
void UserContext::Deactivate() {
    if (!LockProvider()) {
        return;
    }
    HideScene();
    std::lock_guard<std::recursive_mutex> guard(StateLock);
    IsActive = false;
}

bool UserContext::IsActiveContext() const {
    std::lock_guard<std::recursive_mutex> guard(StateLock);
    return IsActive;
}

// Scenes built by an inactive context are dropped here without a word, so a context in the
// background cannot replace the picture of the current one.
void UserContext::ShowScene(const std::shared_ptr<IScene>& scene) {
    const auto provider = LockProvider();
    if (provider && IsActiveContext()) {
        provider->SetScene(scene);
    }
}

void UserContext::HideScene() {
    const auto provider = LockProvider();
    if (provider && IsActiveContext()) {
        provider->RemoveScene();
    }
}

// Also called by methods that already hold StateLock, such as StoreSettings through
// CredentialOnDisk; this works only because the mutex is recursive.
std::wstring UserContext::GetUid() const {
    std::lock_guard<std::recursive_mutex> guard(StateLock);
    return Settings && Settings->User ? Settings->User->GetUid() : std::wstring();
}

std::wstring UserContext::GetPassword() const {
    std::lock_guard<std::recursive_mutex> guard(StateLock);
    return Settings && Settings->User ? Settings->User->GetPassword() : std::wstring();
}

std::wstring UserContext::GetAuthorizationToken() const {
    std::lock_guard<std::recursive_mutex> guard(StateLock);
    return Settings && Settings->User ? Settings->User->GetToken() : std::wstring();
}

// Changes the account in memory only. The caller writes the file, as the password renewal handler
// does under the same lock.
bool UserContext::SetPassword(const std::wstring& password) {
    std::lock_guard<std::recursive_mutex> guard(StateLock);
    if (!Settings || !Settings->User) {
        return false;
    }
    Settings->User->SetPassword(password);
    Settings->User->MakeCredentials();
    return true;
}

bool UserContext::IsGuest() const {
    return GetUid() == GetGuestLogin();
}

// A context without a settings record equals nothing, not even itself.
bool UserContext::IsSameAccount(const UserContext& other) const {
    if (&other == this) {
        return static_cast<bool>(GetSettings());
    }
    const auto mine = GetSettings();
    const auto theirs = other.GetSettings();
    if (!mine || !theirs) {
        return false;
    }
    // Both locks are taken in one step with deadlock avoidance, so two threads comparing the same
    // pair in opposite directions cannot block each other. The shared pointers taken above keep
    // both records alive meanwhile.
    std::scoped_lock guard(StateLock, other.StateLock);
    return *mine == *theirs;
}

// Reads Records without StateLock: the pointer is set in the constructor, and the lock guards
// other members.
std::wstring UserContext::GetStorageFolder() const {
    return Records ? Records->GetPath() : std::wstring();
}

std::shared_ptr<ConfigSection> UserContext::GetSettings() const {
    std::lock_guard<std::recursive_mutex> guard(StateLock);
    return Settings;
}

void UserContext::SaveSettings() const {
    std::lock_guard<std::recursive_mutex> guard(StateLock);
    if (Settings) {
        Settings->Save(CredentialOnDisk());
    }
}

// Decided anew at each write, so an account that starts or stops being remembered gets the
// matching file at its next save.
ConfigSection::Credential UserContext::CredentialOnDisk() const {
    return KeepsCredential(GetUid()) ? ConfigSection::Credential::Kept
                                     : ConfigSection::Credential::Left;
}

// The Exists check keeps this from creating a settings file for an account that has none. The try
// covers the look-ups as well as the write, so a standard exception from any of them is logged and
// the end of the session goes on.
void UserContext::ForgetCredentialUnlessRemembered() const {
    std::lock_guard<std::recursive_mutex> guard(StateLock);
    try {
        const std::wstring uid = GetUid();
        if (!Settings || uid.empty() || KeepsCredential(uid) || !ConfigSection::Exists(uid)) {
            return;
        }
        // The file keeps its "password" attribute, empty; the context keeps its credential in
        // memory.
        Settings->Save(ConfigSection::Credential::Left);
    } catch (const std::exception& e) {
        core::log::write(
            1, L"Cannot clear the credential in the config file: " + core::utf8_to_wide(e.what()));
    }
}

void UserContext::SetImportGuestUploads(bool import) {
    std::lock_guard<std::recursive_mutex> guard(StateLock);
    ImportGuestUploadsFlag = import;
}

bool UserContext::GetImportGuestUploads() const {
    std::lock_guard<std::recursive_mutex> guard(StateLock);
    return ImportGuestUploadsFlag;
}

// Change and write happen under one lock, so two setters cannot mix their values in the file. If
// Save throws, the changed value stays in the record in memory and the exception reaches the
// caller.
template <class Change>
void UserContext::StoreSettings(Change change) {
    std::lock_guard<std::recursive_mutex> guard(StateLock);
    if (!Settings) {
        return;
    }
    change(*Settings);
    Settings->Save(CredentialOnDisk());
}

// The holder is reconfigured first and outside the lock; if it throws, neither the record nor the
// file takes the new order.
void UserContext::SetPlaylistOrder(int order) {
    if (!GetSettings() || !Slideshow) {
        return;
    }
    Slideshow->SetPlaylistOrder(order);
    StoreSettings([order](ConfigSection& s) { s.PlaylistOrder = order; });
}

void UserContext::SetPhotoFrequency(int frequency) {
    if (!GetSettings() || !Slideshow) {
        return;
    }
    Slideshow->SetPhotoFrequency(frequency);
    StoreSettings([frequency](ConfigSection& s) { s.PhotoFrequency = frequency; });
}

void UserContext::SetDelay(std::uint32_t delay) {
    StoreSettings([delay](ConfigSection& s) { s.Delay = delay; });
}

void UserContext::SetTransitionEffect(int effect) {
    StoreSettings([effect](ConfigSection& s) { s.TransitionEffect = effect; });
}

void UserContext::SetPhotoFit(bool fit) {
    StoreSettings([fit](ConfigSection& s) { s.PhotoFit = fit; });
}

std::optional<ConfigSection> UserContext::CopySettings() const {
    std::lock_guard<std::recursive_mutex> guard(StateLock);
    if (!Settings) {
        return std::nullopt;
    }
    return *Settings;
}

// The text is hashed together with the account's uid, so the same password gives a match only for
// this account's stored hash. An account without a stored hash matches no text.
bool UserContext::IsPassword(const std::wstring& password) const {
    std::lock_guard<std::recursive_mutex> guard(StateLock);
    if (password.empty() || !Settings || !Settings->User) {
        return false;
    }
    const std::wstring stored = Settings->User->GetHash();
    return !stored.empty() &&
           Interop::Account(Settings->User->GetUid(), password).GetHash() == stored;
}

// The copy is made under the lock, so the caller can read it at leisure while another thread
// adopts a new profile; changes to the copy do not come back.
std::shared_ptr<UserProfile> UserContext::GetProfile() const {
    std::lock_guard<std::recursive_mutex> guard(StateLock);
    return Profile ? std::make_shared<UserProfile>(*Profile) : nullptr;
}

// Null leaves the former profile in place. The service's object stays untouched: a copy gets the
// count, with pending uploads left out. With 12 own photos cached, 2 of them pending, Uploaded
// becomes 10 whatever the service sent. Counting comes before the lock, which is held only for the
// swap.
void UserContext::SetProfile(const std::shared_ptr<UserProfile>& profile) {
    if (!profile) {
        return;
    }
    auto adopted = std::make_shared<UserProfile>(*profile);
    adopted->Uploaded = CountCachedRecords(GetUid(), true);
    std::lock_guard<std::recursive_mutex> guard(StateLock);
    Profile = std::move(adopted);
}

std::shared_ptr<RecordStream> UserContext::GetCurrentStream() {
    return Slideshow ? Slideshow->Current() : std::make_shared<EmptyRecordStream>();
}

std::shared_ptr<RecordStream> UserContext::PeekNextStream() {
    return Slideshow ? Slideshow->PeekNext() : std::make_shared<EmptyRecordStream>();
}

bool UserContext::IsPlaying() const {
    return Slideshow && Slideshow->IsPlaying();
}

// Moving needs a live provider as well as a holder, whereas IsPlaying asks the holder alone.
bool UserContext::Next() {
    return Slideshow && LockProvider() && Slideshow->Next();
}

bool UserContext::Previous() {
    return Slideshow && LockProvider() && Slideshow->Previous();
}

// The scene type is switched before the command, otherwise Play would reach the single-photo scene
// that is about to be replaced. When a slideshow scene is already current it is kept and simply
// told to play.
bool UserContext::Play() {
    if (!Slideshow || !LockProvider()) {
        return false;
    }
    Slideshow->SetSceneType(Provider, SlideshowScene, Images);
    return Slideshow->Play();
}

// The first Stop halts the running slideshow before its scene is replaced; the second goes to the
// scene that is current after the switch, and its answer is the one returned.
bool UserContext::Stop() {
    if (!Slideshow || !LockProvider()) {
        return false;
    }
    Slideshow->Stop();
    Slideshow->SetSceneType(Provider, SinglePhotoScene, Images);
    return Slideshow->Stop();
}

// A failed background poll stays silent, so only a call the user asked for opens a window.
void UserContext::ShowServiceTrouble(bool background) const {
    if (background) {
        return;
    }
    if (const auto provider = LockProvider()) {
        provider->OpenNotifyMessageWindow(NotConnectedText(*provider, ServiceTroubleText));
    }
}

// A delete event is not asked for a background flag; it counts as the user's own action and its
// failure is shown.
void UserContext::OnEvent(const Event::EventDeleteFailed&) {
    ShowServiceTrouble(false);
}

void UserContext::OnEvent(const Event::EventGetAllFailed& event) {
    ShowServiceTrouble(event.GetIsBackground());
}

void UserContext::OnEvent(const Event::EventGetNewFailed& event) {
    ShowServiceTrouble(event.GetIsBackground());
}

// A request by the user shows the notifications even when the list is empty, so the user sees an
// answer; a background poll shows them only when it brought events.
void UserContext::OnEvent(const Event::EventGetAllSucceeded& event) {
    if (!event.GetIsBackground() || !event.GetEvents().empty()) {
        ShowNotifications();
    }
}

void UserContext::OnEvent(const Event::EventGetNewSucceeded& event) {
    if (!event.GetIsBackground() || !event.GetEvents().empty()) {
        ShowNotifications();
    }
}

void UserContext::OnEvent(const Event::AccountGetProfileSucceeded& event) {
    SetProfile(event.GetProfile());
}

// Events that are not a renewal change nothing. Holding the lock across both calls keeps the
// record checked by SetPassword in place until Save, and no other write comes between the new
// password and the file.
void UserContext::OnEvent(const Event::AccountPasswordRenewSucceeded& event) {
    if (!event.GetIsRenew()) {
        return;
    }
    std::lock_guard<std::recursive_mutex> guard(StateLock);
    if (SetPassword(event.GetNewPassword())) {
        Settings->Save(CredentialOnDisk());
    }
}

// The holder hears of the change before the provider is checked, so its scene is told even when
// the provider has expired. After that, an up report ends the polling and may resume a sign-in,
// while a down report starts the polling.
void UserContext::OnEvent(const Event::ConnectionStateChangedEvent& event) {
    if (Slideshow) {
        Slideshow->ConnectionChanged(event.GetIsConnected());
    }
    const auto provider = LockProvider();
    if (!provider) {
        return;
    }
    if (event.GetIsConnected()) {
        // Made only to name the poll to Remove; it is not queued itself.
        const auto probe = std::make_shared<IsAliveIOReq>(provider);
        IOReqScheduler::instance()->Remove(probe);
        // The service is back for a sign-in that went offline: it runs again.
        const auto self = provider->GetUserContext();
        // The pointer test comes first, so a context that is no longer the provider's current one
        // does not take its pending mark. The job gets the shared pointer, which keeps the context
        // alive until the sign-in has run.
        if (self.get() == this && TakeSignInPending()) {
            IOReqManager::instance()->Add(std::make_shared<AccountLoginIOReq>(self, provider));
        }
    } else {
        // Marked automatic because no user asked for it. The start time is read from the scheduler
        // that will run the poll, so it and the 5000 ms interval follow the same clock.
        auto poll = std::make_shared<IsAliveIOReq>(provider);
        poll->IsAutomatic = true;
        const auto& scheduler = IOReqScheduler::instance();
        scheduler->Add(std::make_shared<IOTimedReq>(poll, LivenessInterval, scheduler->Now()));
    }
}

}  // namespace Logic
