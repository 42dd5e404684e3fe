#pragma once
// The hub of one account (signed-in or guest): its settings record and account, slideshow
// holder, profile, caches of friends, galleries, records and notifications, and cache database.
// Jobs, scenes and views reach the account's data only through it; once the provider has adopted
// it, it observes every application event on the raising thread. Used from the user-interface
// thread and the job worker thread: the caches and the database guard themselves, and one mutex
// of the context guards the profile, the settings record and the galleries' status. Missing parts
// (expired provider, no settings record) make an operation do nothing or answer false or an empty
// value; failures of the database, the record cache and the settings file reach the caller.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "interop/reply_handler.h"
#include "logic/account/context/held_lists.h"
#include "logic/account/context/slideshow_state.h"
#include "logic/events/event_observer.h"
#include "logic/events/events.h"
#include "logic/model/user_profile.h"
#include "logic/store/cache_database.h"
#include "logic/store/config_file.h"
#include "logic/store/friend_cache.h"
#include "logic/store/gallery_cache.h"
#include "logic/store/notify_event_cache.h"
#include "logic/store/record_cache.h"

namespace Logic {

class IRecordCacheProvider;
class LookupPass;
class RecordStreamFilter;
enum class WaitingUpload;
class RecordWriter;

// What whole photo lists found gone from the store, kept to be removed from it together
// (UserContext::RemoveFromStore): a sign-in reads its lists while its writer stores them, and
// holds the store once for all their removals instead of once a list. A plain value of the
// thread that reads the lists.
struct StoreRemovals {
    // Rows of the store's look before the lists that their lists no longer name.
    std::vector<StoredPhotoRows::Row> Rows;
    // Photos held here, not on their whole list, that no row of that look covered.
    std::vector<std::shared_ptr<Record>> Held;
};

class UserContext : public IEventObserver {
public:
    using RecordList = std::vector<std::shared_ptr<Record>>;
    using StreamList = std::vector<std::shared_ptr<RecordStream>>;

    // Builds every member; a database that cannot be opened throws and leaves no context.
    UserContext(std::weak_ptr<IRecordCacheProvider> provider,
                std::shared_ptr<ConfigSection> settings);
    ~UserContext() override;
    UserContext(const UserContext&) = delete;
    UserContext& operator=(const UserContext&) = delete;

    // The context of the account that signed in last (an empty login when none).
    static std::shared_ptr<UserContext> CreateForRecentUser(
        std::weak_ptr<IRecordCacheProvider> provider);

    // The pictures every context of this program hands its scenes (the client's by default).
    static void SetProgramSceneImages(const SceneImages& images);
    // Whether this program tells its user of the waiting uploads it drops (the client and the
    // command line do). One that cannot (the screensaver) leaves them for the next program that
    // can: their kept batches, the repair's note of lost uploads and the traces the service never
    // took stay as they are.
    static void SetProgramTellsDroppedUploads(bool tells);
    static bool ProgramTellsDroppedUploads();

    // Adoption by the provider.
    void Activate();
    void Deactivate();
    bool IsActiveContext() const;
    void ShowScene(const std::shared_ptr<IScene>& scene);
    void HideScene();

    // Account.
    std::wstring GetUid() const;
    std::wstring GetPassword() const;
    std::wstring GetAuthorizationToken() const;
    bool SetPassword(const std::wstring& password);
    bool IsGuest() const;
    bool IsSameAccount(const UserContext& other) const;
    std::wstring GetStorageFolder() const;
    std::shared_ptr<ConfigSection> GetSettings() const;
    // Writes the settings file under the context's lock. Every write of the settings file keeps
    // the credential only while the account is the remembered one (or the guest): any other
    // session keeps it in memory, and its file an empty "password" attribute.
    void SaveSettings() const;
    // The session of the account ends (signed out, replaced, the program closing): unless it is
    // the remembered account (or the guest), its settings file keeps its settings but an empty
    // credential, also when the account stopped being the remembered one during the session. A
    // file that cannot be written is logged.
    void ForgetCredentialUnlessRemembered() const;
    void SetImportGuestUploads(bool import);
    bool GetImportGuestUploads() const;

    // Slideshow settings: the playlist is reconfigured, the settings file written.
    void SetPlaylistOrder(int order);
    void SetPhotoFrequency(int frequency);
    // Slideshow settings the scene reads from the record: stored and the settings file written
    // under the context's lock; the caller tells a running scene. Nothing without a record.
    void SetDelay(std::uint32_t delay);
    void SetTransitionEffect(int effect);
    void SetPhotoFit(bool fit);
    // A copy of the settings record taken under the context's lock; empty without one.
    std::optional<ConfigSection> CopySettings() const;
    // True when the text is the account's password: its hash equals the stored hash (an account
    // restored from its settings file holds only the hash). False for an empty text.
    bool IsPassword(const std::wstring& password) const;

    // Profile: a copy of the current one (empty until the service's profile arrived).
    std::shared_ptr<UserProfile> GetProfile() const;
    // Adopts the service's profile; its photo count is taken from the records cached now.
    void SetProfile(const std::shared_ptr<UserProfile>& profile);

    // Friends.
    // Stores every friend and lists them in the friend cache.
    bool SaveFriends(const std::vector<Friend>& friends);
    // Stores the changed friends (the rest are known to be stored as they are), then lists the
    // whole list made apart in place of the friend cache's entries (`list` takes the old ones),
    // each with the count of its photos cached now.
    bool SaveFriends(FriendCache& list, const std::vector<const Friend*>& changed);
    bool UpdateFriend(const Friend& value);
    bool RemoveFriend(const Friend& value);
    // Hands each stored friend to `each` as the store reads it (see CacheDB::ReadUsers).
    bool ReadFriends(const CacheDB::UserVisitor& each);
    std::shared_ptr<FriendCache> GetFriends() const { return Friends; }

    // Galleries.
    bool SaveGallery(const std::shared_ptr<Gallery>& gallery);
    bool SaveGalleries(const std::vector<std::shared_ptr<Gallery>>& galleries);
    std::shared_ptr<Gallery> FindGallery(const std::wstring& id) const;
    std::vector<std::shared_ptr<Gallery>> LoadGalleries();
    bool RemoveGalleryRecords(const std::shared_ptr<Gallery>& gallery);
    // A gallery's status, read and written under the context's lock.
    void SetGalleryStatus(const std::shared_ptr<Gallery>& gallery, int status);
    int GetGalleryStatus(const std::shared_ptr<Gallery>& gallery) const;
    std::shared_ptr<GalleryCache> GetGalleries() const { return Galleries; }

    // Records.
    bool AddRecord(const std::shared_ptr<Record>& record);
    // False when nothing was saved although asked (an empty reference, no cache, a failed save).
    // `added`, when given, receives the records the cache took (those of photos not held yet).
    bool AddRecords(const RecordList& records, bool save, RecordList* added = nullptr);
    bool RemoveRecord(const std::shared_ptr<Record>& record);
    // Removes the records from the cache, the counts and the playlist at once, and from the store
    // in short transactions (the store is not held while anything else is waited for): the cost
    // is their number and one pass over the lists they leave. Answers the cached records removed,
    // in the arguments' order; the store drops every argument's rows, also one not cached.
    RecordList RemoveRecords(const RecordList& records);
    // What the store holds of photo records now, of the owner alone when one is given, for a
    // whole list asked for afterwards (RemoveUnlisted); null when the store could not be read.
    std::shared_ptr<const StoredPhotoRows> ReadStoredPhotos(const std::wstring* owner) const;
    // The owner's whole photo list as the service gave it: the owner's photos that it no longer
    // names (deleted, or no longer shared) leave the caches, the counts and the playlist, and the
    // store's rows of them go with their files, whether or not they were held here: those of
    // `before` (read before the list was asked for; without it only the photos held here leave
    // the store, their files left to the clean-up). Gallery photos and photos waiting for their
    // upload are not on such a list and stay. With `later` the store's part waits there for
    // RemoveFromStore; a list that finds nothing gone does not touch the store. Answers the
    // records held here that were removed.
    RecordList RemoveUnlisted(const std::wstring& owner, const RecordList& listed,
                              const StoredPhotoRows* before, StoreRemovals* later = nullptr);
    // RemoveUnlisted in three steps, for a list read and compared on another thread than the job
    // worker's: the owner's photos held here that the names leave out (any thread) ...
    RecordList UnlistedOf(const std::wstring& owner, const ListedGuids& names) const;
    // ... leave the caches, the counts and the playlist, on the job worker (those that were still
    // cached are answered) ...
    RecordList ForgetUnlisted(const RecordList& unlisted);
    // ... and then the store's rows of them and of the rows of `before` that the names leave
    // out, with their files (any thread; never before the photos left the screen); with `later`
    // they wait there for RemoveFromStore.
    void RemoveUnlistedRows(const std::wstring& owner, const ListedGuids& names,
                            const StoredPhotoRows* before, const RecordList& unlisted,
                            StoreRemovals* later = nullptr);
    // Removes from the store what whole lists found gone, and empties `removals`.
    void RemoveFromStore(StoreRemovals& removals);
    // Whether the account's own list read last named fewer photos than the service counted at
    // the time (it then removed nothing): the next poll reads it again.
    void NoteOwnListShort(bool listShort);
    bool IsOwnListShort() const;
    // When the last whole read of the account's own list was asked for (a sign-in's, a poll's,
    // any other); the context's making until the first. The poll reads it again once that is
    // long ago.
    void NoteOwnListRead(std::chrono::steady_clock::time_point asked);
    std::chrono::steady_clock::time_point OwnListReadAt() const;
    // After a whole read of the contacts, for the stored users it names no more (the account's
    // own name is skipped): they leave, with their photo records, the cache, the playlist and the
    // store (in short transactions); their photo files are then nobody's, for the storage
    // folder's clean-up. Gallery photos stay. Answers how many records went.
    std::size_t RemoveContacts(const std::vector<std::wstring>& former);
    std::shared_ptr<Record> FindRecord(const std::shared_ptr<Record>& record) const;
    StreamList GetRecordStreams(const RecordStreamFilter& filter) const;
    void SetRecordGuid(const std::wstring& guid, const std::shared_ptr<Record>& record);
    // A listed photo that waited for its upload is on the service now: no longer upload-pending,
    // and counted among the account's uploaded photos when it is the account's own.
    void SetRecordUploaded(const std::shared_ptr<Record>& record);
    // Reloads the account's pending uploads; a pending photo for which the service had reserved a
    // guid (a run cut short) claims that guid: a listing that shows the photo leaves it to its
    // pending record (noted as committed, so it is never sent twice) instead of showing it twice.
    // When the store is held by another program past the wait, nothing of it is dropped: the
    // user is told (RecordPutFailed without a file name, and GetStoreBusyNote).
    // Those whose trace cannot tell whether their photo reached the service (NeedsLookup, a
    // finished record of the reservation, a repair that lost their name or copies) are not
    // offered yet: they are looked up on the service after the sign-in, one at a time, by jobs
    // queued behind it (UploadLookupIOReq; inline without a provider), in one pass of look-ups.
    void RestoreUploadJobs();
    // Looks up the next of those: found, its photo is finished there; not listed, it is offered
    // (or, without its name or copies, dropped with a message); where the look-up gave up, the
    // user is told the photo may be on the service already and it is offered (or dropped) with
    // its look-up done; where the service could not be asked, it is offered as before. The last
    // one tells the messages of them all at once. True while more of them wait.
    bool FinishNextUnsureUpload();
    // Whether waiting uploads of the last restore are still to be looked up (asked on the job
    // worker between jobs, false means every look-up of the start has ended).
    bool HasUnsureUploads() const;
    // The pass of look-ups that the uploads of waiting photos queued together share: the one a
    // queued upload still holds, else a new one.
    std::shared_ptr<LookupPass> SharedLookupPass();
    // What the user is told when the last restore found the store held by another program;
    // empty otherwise.
    std::wstring GetStoreBusyNote() const;
    // The pending photo of a claimed guid is finished: listings bring that photo in again.
    void ReleaseClaimedGuid(const std::wstring& guid);
    // An upload the service finished but the store could not record (a full disk): its trace is
    // left in the store under `traceGuid` while `finished` shows the photo here. A later
    // RestoreUploadJobs records the finish in its place, once the store takes writes again,
    // instead of offering the trace as a second, waiting photo.
    void NoteUnrecorded(const std::wstring& traceGuid, const std::shared_ptr<Record>& finished);
    // Whether the photo of the guid is such a finished upload, not yet recorded in the store.
    bool IsUnrecorded(const std::wstring& guid) const;
    // The photos an owner's notifications told of: those the owner's list brought in when the
    // notification came. "View New Photos" shows only these of the owner's unseen photos; an
    // owner of whom none were noted is shown all of them.
    void NoteAnnounced(const std::wstring& owner, const std::set<std::wstring>& guids);
    std::set<std::wstring> GetAnnounced(const std::wstring& owner) const;
    // The guids of the owner's photos held now.
    std::set<std::wstring> GetHeldGuids(const std::wstring& owner) const;
    // For a sign-in that cannot reach the service: the friends and photos of earlier sessions
    // from the cache database join the caches and the playlist (only photos whose original file
    // is in the storage folder; done once per context). True when the context then holds photos.
    bool RestoreStoredPhotos();
    // For a sign-in that could not read one owner's list: that owner's photos kept in the cache
    // database join the caches and the playlist, when none of them is held yet and `take`
    // admits what they are counted for as a list of theirs would be (their files are fetched as
    // they are shown). What they are counted for; 0 when none joined.
    std::size_t RestoreStoredPhotosOf(const std::wstring& owner,
                                      const std::function<bool(std::size_t)>& take);
    // A sign-in that waits for the service: marked by the sign-in that went offline (true the
    // first time for this context); the context queues a new sign-in of itself when the
    // connection is reported back.
    bool WaitForService();
    // Whether a sign-in of this context went offline, keeping it current with its stored photos.
    bool HasGoneOffline() const;
    bool TakeSignInPending();
    // While deferred (a sign-in), the records AddRecords is asked to save are written by a thread
    // of their own in the order they came, in short transactions (RecordWriter), while the caller
    // goes on: the store is never held while the caller waits for the service.
    // FlushDeferredSaves waits for them. Without a thread they are kept and written by
    // FlushDeferredSaves, in short transactions too. Returns whether everything was saved.
    void DeferSaves();
    // Between DeferSaves and FlushDeferredSaves: a sign-in of this context is under way.
    bool AreSavesDeferred() const;
    bool FlushDeferredSaves();
    std::shared_ptr<RecordLocalCache> GetRecords() const { return Records; }
    std::shared_ptr<CacheDB> GetCacheDatabase() const { return CacheDatabase; }
    // What the photo lists held here took of the sign-in's budget, owner by owner: a list read
    // after the sign-in is read on the room the others leave (the sign-in starts it over).
    HeldLists& GetHeldLists() { return Lists; }

    // Notifications.
    void AddNotifyEvent(const NotifyEvent& event);
    void ShowNotifications();
    std::shared_ptr<NotifyEventCache> GetNotifications() const { return Notifications; }

    // Slideshow.
    std::shared_ptr<RecordStream> GetCurrentStream();
    std::shared_ptr<RecordStream> PeekNextStream();
    bool IsPlaying() const;
    bool Next();
    bool Previous();
    bool Play();
    bool Stop();
    ISlideshowState* GetSlideshow() const { return Slideshow.get(); }

    // Event handlers (the others do nothing).
    using IEventObserver::OnEvent;
    void OnEvent(const Event::EventDeleteFailed& event) override;
    void OnEvent(const Event::EventGetAllFailed& event) override;
    void OnEvent(const Event::EventGetNewFailed& event) override;
    void OnEvent(const Event::EventGetAllSucceeded& event) override;
    void OnEvent(const Event::EventGetNewSucceeded& event) override;
    void OnEvent(const Event::AccountGetProfileSucceeded& event) override;
    void OnEvent(const Event::AccountPasswordRenewSucceeded& event) override;
    void OnEvent(const Event::ConnectionStateChangedEvent& event) override;

private:
    std::shared_ptr<IRecordCacheProvider> LockProvider() const;
    // Whether a write of the settings file keeps the credential now (KeepsCredential).
    ConfigSection::Credential CredentialOnDisk() const;
    // Changes the settings record and writes the file under the context's lock.
    template <class Change>
    void StoreSettings(Change change);
    // The message pop-up after a failed notification call the user asked for: the trouble text,
    // or why the service is not in use when its certificate did not verify.
    void ShowServiceTrouble(bool background) const;
    void ImportGuestUploads();
    // The records but those whose guid a pending photo claims; each claiming photo is noted as
    // committed.
    RecordList WithoutClaimed(const RecordList& records) const;
    // The records of the cache database's rows, in this account's storage folder; with
    // fetchedOnly, only those whose original file is there.
    RecordList FromStore(const RecordList& stored, bool fetchedOnly) const;
    // The memory half of RemoveRecords: the records leave the cache, the counts and the
    // playlist. Answers those that were cached.
    RecordList ForgetRecords(const RecordList& records);
    // Deletes the stored files of the names from the storage folder's "original" and "thumb".
    void RemoveStoredFiles(const std::vector<std::wstring>& names) const;
    // Counts the records of the owner now in the record cache (own pending uploads left out).
    int CountCachedRecords(const std::wstring& owner, bool skipPending) const;
    // Adds the friends to the friend cache, each with the count of its photos cached now.
    bool ListFriends(const std::vector<Friend>& friends);
    // A stored trace of an upload noted as unrecorded: its finish is recorded now (the finished
    // record saved, the trace and its files dropped) when the store takes it. True when the trace
    // is one of them, recorded or not, so that it is not offered again.
    bool RecordUnrecorded(const std::shared_ptr<Record>& trace);
    // One message names the dropped waiting uploads (each a name and its sentence).
    void TellDropped(const std::vector<std::pair<std::wstring, std::wstring>>& dropped) const;
    // Starts the look-ups of the uncertain waiting uploads RestoreUploadJobs left.
    void LookUpUnsureUploads();

    std::weak_ptr<IRecordCacheProvider> Provider;
    bool IsActive = false;
    std::shared_ptr<ConfigSection> Settings;
    bool ImportGuestUploadsFlag = false;
    std::unique_ptr<ISlideshowState> Slideshow;
    std::shared_ptr<UserProfile> Profile;
    std::shared_ptr<FriendCache> Friends;
    std::shared_ptr<GalleryCache> Galleries;
    std::shared_ptr<RecordLocalCache> Records;
    std::shared_ptr<NotifyEventCache> Notifications;
    std::shared_ptr<CacheDB> CacheDatabase;
    SceneImages Images;
    bool SavesDeferred = false;
    bool StoredPhotosRestored = false;
    bool SignInPending = false;
    bool WentOffline = false;
    bool OwnListShort = false;
    std::chrono::steady_clock::time_point OwnListRead = std::chrono::steady_clock::now();
    RecordList DeferredSaves;
    // Service guids reserved by pending photos (a run cut short), with the photo claiming each.
    std::map<std::wstring, std::shared_ptr<Record>> ClaimedGuids;
    std::map<std::wstring, std::set<std::wstring>> Announced;
    // Finished uploads the store could not record, by the guid of the trace left there.
    std::map<std::wstring, std::shared_ptr<Record>> Unrecorded;
    std::wstring StoreBusyNote;
    // The waiting uploads left to a look-up on the service, with what the store told of each;
    // the messages of those looked up so far, and the names of those offered although their
    // look-up gave up; whether this program tells them; the start's pass.
    std::vector<std::pair<std::shared_ptr<Record>, WaitingUpload>> Unsure;
    std::vector<std::pair<std::wstring, std::wstring>> UnsureTold;
    std::vector<std::wstring> UnsureOffered;
    bool UnsureTells = false;
    bool UnsureAnswered = true;  // no look-up of this start failed so far
    std::shared_ptr<LookupPass> StartPass;
    std::weak_ptr<LookupPass> UploadPass;
    std::unique_ptr<RecordWriter> Writer;
    HeldLists Lists{Interop::kSignInValuesBudget};
    mutable std::recursive_mutex StateLock;
};

// The message shown when the service has trouble.
inline constexpr wchar_t ServiceTroubleText[] =
    L"Oops. Problems are afoot at Lumivale. We'll be back shortly.";

}  // namespace Logic
