// The account context's friends, galleries, records and notifications.
#include <algorithm>
#include <functional>
#include <iterator>
#include <set>
#include <utility>

#include "core/keyed_hash.h"
#include "interop/reply_handler.h"
#include "logic/account/context/record_cache_provider.h"
#include "logic/account/context/record_stream_auto_filter.h"
#include "logic/account/context/record_writer.h"
#include "logic/account/context/remote_record_stream.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/io_req_manager.h"
#include "logic/account/jobs/record_jobs.h"
#include "logic/account/jobs/upload_journal.h"
#include "logic/model/base_record.h"

namespace Logic {

namespace {

// AddNotifyEvent looks for this event type to mark a friend as authorized; events of other types
// are only listed.
constexpr wchar_t AuthorizedNotification[] = L"YouWereAuthorized";

}  // namespace

// Zero means no cached photos, an empty owner or a context without a record cache; callers can't
// tell these apart.
int UserContext::CountCachedRecords(const std::wstring& owner, bool skipPending) const {
    if (!Records || owner.empty()) {
        return 0;
    }
    return static_cast<int>(Records->CountRecords(owner, skipPending));
}

// The store is written first and whether or not a friend list exists, so false means only that the
// list in memory was not updated.
bool UserContext::SaveFriends(const std::vector<Friend>& friends) {
    CacheDatabase->SaveUsers(friends);
    return ListFriends(friends);
}

// Only the changed friends go to the store, while the whole list replaces what Friends holds. Take
// gets the list by non-const reference, so a caller must not count on its content afterwards.
bool UserContext::SaveFriends(FriendCache& list, const std::vector<const Friend*>& changed) {
    CacheDatabase->SaveUsers(changed);
    if (!Friends) {
        return false;
    }
    Friends->Take(list);
    if (Records) {
        // The counts for all owners come from one call on the record cache, pending uploads
        // included, instead of one count per friend as in ListFriends.
        Friends->SetPhotoCounts(Records->CountRecordsByOwner(false));
    }
    return true;
}

bool UserContext::ListFriends(const std::vector<Friend>& friends) {
    if (!Friends) {
        return false;
    }
    Friends->Reserve(friends.size());
    for (const Friend& value : friends) {
        // A refreshed friend's photos are still cached: count them again (a new entry already
        // holds the count it was given).
        const int cached = CountCachedRecords(value.Name, false);
        // AddPhotoCount takes a difference, not a total. A new friend given with 10 photos while
        // 12 are cached enters with 10 and is raised by 12 - 10 = 2; a friend already listed with
        // 12 gets 0.
        if (!Friends->Add(value) || cached != value.PhotoCount) {
            Friends->AddPhotoCount(value.Name, cached - Friends->Find(value.Name).PhotoCount);
        }
    }
    return true;
}

// Store, list and provider are told in that order, and each failure ends the chain. False can
// therefore come back after the store has been written, when the list refuses the friend or the
// provider is gone.
bool UserContext::UpdateFriend(const Friend& value) {
    if (!Friends) {
        return false;
    }
    CacheDatabase->SaveUser(value);
    if (!Friends->Update(value)) {
        return false;
    }
    const auto provider = LockProvider();
    if (!provider) {
        return false;
    }
    provider->NotifyFriendUpdated(value);
    return true;
}

// The photos go before the friend, because RemoveRecords lowers the friend's photo count through
// ForgetRecords and needs the entry still listed for that. Without a provider nothing is removed
// at all.
bool UserContext::RemoveFriend(const Friend& value) {
    const auto provider = LockProvider();
    if (!Friends || !provider) {
        return false;
    }
    RecordStreamAutoFilter filter(value.Name, RecordStreamType::Original, 0, Provider);
    RecordList records;
    for (const auto& stream : GetRecordStreams(filter)) {
        records.push_back(stream->GetParent());
    }
    RemoveRecords(records);
    return Friends->Remove(value);
}

bool UserContext::ReadFriends(const CacheDB::UserVisitor& each) {
    return CacheDatabase->ReadUsers(each);
}

bool UserContext::SaveGallery(const std::shared_ptr<Gallery>& gallery) {
    {
        // SetGalleryStatus changes a gallery under this same lock, so the store never writes a
        // status that is changing at that moment. The lock ends before the gallery list is
        // touched.
        std::lock_guard<std::recursive_mutex> guard(StateLock);
        CacheDatabase->SaveGallery(gallery);
    }
    return Galleries && Galleries->Add(gallery);
}

bool UserContext::SaveGalleries(const std::vector<std::shared_ptr<Gallery>>& galleries) {
    {
        std::lock_guard<std::recursive_mutex> guard(StateLock);
        CacheDatabase->SaveGalleries(galleries);
    }
    if (!Galleries) {
        return false;
    }
    // Unlike SaveGallery, the answer of Add is not passed on: true means that a gallery list
    // exists, not that each gallery was new to it.
    for (const auto& gallery : galleries) {
        Galleries->Add(gallery);
    }
    return true;
}

std::shared_ptr<Gallery> UserContext::FindGallery(const std::wstring& id) const {
    return Galleries ? Galleries->Find(id) : nullptr;
}

std::vector<std::shared_ptr<Gallery>> UserContext::LoadGalleries() {
    return CacheDatabase->LoadGalleries();
}

// Changes the shared gallery object in memory only; the store learns the new status at the next
// SaveGallery or SaveGalleries.
void UserContext::SetGalleryStatus(const std::shared_ptr<Gallery>& gallery, int status) {
    if (gallery) {
        std::lock_guard<std::recursive_mutex> guard(StateLock);
        gallery->Status = status;
    }
}

int UserContext::GetGalleryStatus(const std::shared_ptr<Gallery>& gallery) const {
    std::lock_guard<std::recursive_mutex> guard(StateLock);
    // A null gallery reads as status 1, so callers need no check of their own.
    return gallery ? gallery->Status : 1;
}

// True means that the removal could be carried out, even when no photo matched; false means that
// the gallery, the gallery list or the provider was absent.
bool UserContext::RemoveGalleryRecords(const std::shared_ptr<Gallery>& gallery) {
    const auto provider = LockProvider();
    if (!Galleries || !provider || !gallery) {
        return false;
    }
    // A gallery's photos carry its title as owner; only those of this gallery id go.
    RecordStreamAutoFilter filter(gallery->Title, RecordStreamType::Original, 0, Provider);
    RecordList records;
    for (const auto& stream : GetRecordStreams(filter)) {
        auto record = stream->GetParent();
        if (record->GetGlid() == gallery->Id) {
            records.push_back(std::move(record));
        }
    }
    RemoveRecords(records);
    return true;
}

bool UserContext::AddRecord(const std::shared_ptr<Record>& record) {
    AddRecords({record}, true);
    return true;
}

// Takes photos into the cache, raises the counts, extends the playlist and then saves. The counts
// and `added` cover only records the cache accepted, while the save gets every unclaimed record.
// The list must hold no null: one ends the call with false before anything is saved.
bool UserContext::AddRecords(const RecordList& given, bool save, RecordList* added) {
    if (!Records || !Slideshow) {
        return false;
    }
    const RecordList records = WithoutClaimed(given);
    const std::wstring uid = GetUid();
    for (const auto& record : records) {
        if (!record) {
            return false;
        }
        // A record the cache refuses skips the counts and the playlist; otherwise reading the same
        // list twice would count its photos twice.
        if (!Records->Add(record)) {
            continue;
        }
        if (added != nullptr) {
            added->push_back(record);
        }
        // A photo still being uploaded is left out here and counted by SetRecordUploaded once it
        // is done, so that it counts exactly once.
        if (record->IsOwnedBy(uid) && !record->IsUploadPending()) {
            std::lock_guard<std::recursive_mutex> guard(StateLock);
            if (Profile) {
                ++Profile->Uploaded;
            }
        }
        // AddPhotoCount also tells whether the owner's photos are to be shown: a hidden friend's
        // photo is cached and counted but stays out of the playlist. Without a friend list every
        // photo is shown.
        const bool shown = Friends ? Friends->AddPhotoCount(record->GetOwner(), 1) : true;
        if (shown && Slideshow->HasPlaylist()) {
            Slideshow->AddRecord(record);
        }
    }
    if (!save) {
        return true;
    }
    {
        std::lock_guard<std::recursive_mutex> guard(StateLock);
        // The flag is tested and the records are handed over under one lock, so FlushDeferredSaves
        // can't take the writer or the queue away in between. The queue serves when the writer
        // could not be started.
        if (SavesDeferred) {
            if (Writer) {
                Writer->Add(records);
            } else {
                DeferredSaves.insert(DeferredSaves.end(), records.begin(), records.end());
            }
            return true;
        }
    }
    return CacheDatabase->SaveRecords(records);
}

// Drops listed photos whose guid an upload has claimed, so that the photo does not enter the cache
// a second time beside the claimed record. With three listed photos, one of them claimed, two are
// kept.
UserContext::RecordList UserContext::WithoutClaimed(const RecordList& records) const {
    std::lock_guard<std::recursive_mutex> guard(StateLock);
    if (ClaimedGuids.empty()) {
        return records;
    }
    RecordList kept;
    for (const auto& record : records) {
        // Null records and pending uploads are given the end iterator and so are kept; AddRecords
        // deals with the nulls itself.
        const auto claimed = record && !record->IsUploadPending()
                                 ? ClaimedGuids.find(record->GetGuid())
                                 : ClaimedGuids.end();
        if (claimed == ClaimedGuids.end()) {
            kept.push_back(record);
        } else if (claimed->second != record) {
            // Listed: the service has the photo, whether or not its commit's reply came back.
            NoteCommitted(nullptr, claimed->second);
        }
    }
    return kept;
}

// The store is read back once per context; later calls only answer whether the cache holds any
// record.
bool UserContext::RestoreStoredPhotos() {
    if (!Records || !Friends || !CacheDatabase) {
        return false;
    }
    bool restore = false;
    {
        std::lock_guard<std::recursive_mutex> guard(StateLock);
        // The flag is read and set in one locked step before the slow reading starts, so two
        // callers can't both restore.
        restore = !StoredPhotosRestored;
        StoredPhotosRestored = true;
    }
    if (restore) {
        const std::wstring uid = GetUid();
        // The friends first, so that the photos of hidden friends stay out of the playlist.
        for (const Friend& stored : CacheDatabase->LoadUsers()) {
            // The signed-in account may have a row among the stored users, but it is not a friend
            // of its own.
            if (stored.Name != uid) {
                Friends->Add(stored);
            }
        }
        // Only photos whose original file has been fetched are taken, and `save` is false because
        // they come from the store already.
        AddRecords(FromStore(CacheDatabase->LoadRecords(), true), false);
    }
    return !Records->IsEmpty();
}

// Reads one owner's photos back, only while the cache holds none of them. The caller's `take`
// hears the cost first and may refuse; the result is the cost of what was added, or 0.
std::size_t UserContext::RestoreStoredPhotosOf(const std::wstring& owner,
                                               const std::function<bool(std::size_t)>& take) {
    if (!Records || !CacheDatabase || owner.empty() || Records->CountRecords(owner, false) != 0) {
        return 0;
    }
    const RecordList photos = FromStore(CacheDatabase->LoadRecordsOf(owner), false);
    // Each photo counted as one of a list read from the service: its objects and its texts.
    std::size_t cost = 0;
    for (const auto& photo : photos) {
        // A guid of 36 characters with a description of 14 costs kReplyItemCost + 50 *
        // kReplyCharCost.
        cost +=
            Interop::kReplyItemCost +
            (photo->GetGuid().size() + photo->GetDescription().size()) * Interop::kReplyCharCost;
    }
    // The order matters: `take` is not asked about an empty list, and no photo reaches the cache
    // before `take` has agreed.
    return !photos.empty() && take(cost) && AddRecords(photos, false) ? cost : 0;
}

// Turns stored rows into records bound to this context's provider and folder. Empty rows and rows
// that give no record are dropped, so the result may be shorter than the input.
UserContext::RecordList UserContext::FromStore(const RecordList& stored, bool fetchedOnly) const {
    RecordList photos;
    for (const auto& row : stored) {
        auto record = row ? RecordAmazonS3Proxy::FromStored(*row, Provider) : nullptr;
        if (!record) {
            continue;
        }
        record->SetFolder(GetStorageFolder());
        // Without fetchedOnly the file is not looked at, and photos whose file is still to be
        // fetched are kept too.
        if (!fetchedOnly ||
            IsFetchedFile(record->GetStream(RecordStreamType::Original)->GetLocalLink())) {
            photos.push_back(std::move(record));
        }
    }
    return photos;
}

// Each call marks a sign-in as pending, but only the call that first turns WentOffline on returns
// true, so a caller can react to going offline once.
bool UserContext::WaitForService() {
    std::lock_guard<std::recursive_mutex> guard(StateLock);
    SignInPending = true;
    return !std::exchange(WentOffline, true);
}

bool UserContext::HasGoneOffline() const {
    std::lock_guard<std::recursive_mutex> guard(StateLock);
    return WentOffline;
}

bool UserContext::TakeSignInPending() {
    std::lock_guard<std::recursive_mutex> guard(StateLock);
    // Reading and clearing are one step under the lock, so of two callers only one gets true for
    // the same pending sign-in.
    return std::exchange(SignInPending, false);
}

// From here on AddRecords hands its saves over instead of writing them itself. The writer is
// started before the lock is taken; if it does not start, saves are still deferred, but wait in
// DeferredSaves until FlushDeferredSaves.
void UserContext::DeferSaves() {
    auto writer = std::make_unique<RecordWriter>(CacheDatabase);
    const bool started = writer->Start();
    std::lock_guard<std::recursive_mutex> guard(StateLock);
    SavesDeferred = true;
    if (started) {
        Writer = std::move(writer);
    }
}

bool UserContext::AreSavesDeferred() const {
    std::lock_guard<std::recursive_mutex> guard(StateLock);
    return SavesDeferred;
}

bool UserContext::FlushDeferredSaves() {
    RecordList records;
    std::unique_ptr<RecordWriter> writer;
    {
        std::lock_guard<std::recursive_mutex> guard(StateLock);
        // Flag, queue and writer change together: a record added before this goes with the writer
        // or the queue, and one added after it is saved directly.
        SavesDeferred = false;
        records.swap(DeferredSaves);
        writer.swap(Writer);
    }
    // Finishing and saving happen outside the lock, so other threads can use the context
    // meanwhile.
    const bool written = !writer || writer->Finish();
    // The queued records are saved before `written` is looked at, so a failed writer doesn't keep
    // them from the store.
    return (records.empty() || SaveInShortTransactions(*CacheDatabase, records)) && written;
}

// True only if the cache held the record; its row in the store is removed either way.
bool UserContext::RemoveRecord(const std::shared_ptr<Record>& record) {
    return record && !RemoveRecords({record}).empty();
}

// Nulls are dropped, the memory side goes first through ForgetRecords, then the rows. The store is
// asked to remove every given record, while the result names only those the cache held.
UserContext::RecordList UserContext::RemoveRecords(const RecordList& given) {
    RecordList records;
    std::copy_if(given.begin(), given.end(), std::back_inserter(records),
                 [](const auto& record) { return record != nullptr; });
    if (records.empty() || !Records || !Slideshow) {
        return {};
    }
    const RecordList removed = ForgetRecords(records);
    if (records.size() == 1) {
        CacheDatabase->RemoveRecord(records.front());
    } else {
        RemoveInShortTransactions(*CacheDatabase, records);
    }
    return removed;
}

// The counterpart of AddRecords for memory only: cache, counts and playlist change, the store
// doesn't. RemoveUnlisted relies on this to remove the rows separately. With ten records given and
// seven held, the counts fall by seven.
UserContext::RecordList UserContext::ForgetRecords(const RecordList& records) {
    if (!Records || !Slideshow) {
        return {};
    }
    const RecordList removed = Records->RemoveAll(records);
    const std::wstring uid = GetUid();
    for (const auto& record : removed) {
        // The same test as in AddRecords, so a pending upload that was never counted isn't
        // subtracted. The check against zero keeps the count from going negative.
        if (record->IsOwnedBy(uid) && !record->IsUploadPending()) {
            std::lock_guard<std::recursive_mutex> guard(StateLock);
            if (Profile && Profile->Uploaded > 0) {
                --Profile->Uploaded;
            }
        }
        if (Friends) {
            Friends->AddPhotoCount(record->GetOwner(), -1);
        }
    }
    if (!removed.empty() && Slideshow->HasPlaylist()) {
        Slideshow->RemoveRecords(removed);
    }
    return removed;
}

// Removes former contacts with their photos and returns how many photos were given up, those known
// only to the store included. The signed-in account is skipped even if it is named.
std::size_t UserContext::RemoveContacts(const std::vector<std::wstring>& former) {
    if (!Records || !CacheDatabase) {
        return 0;
    }
    const std::wstring self = GetUid();
    std::size_t removed = 0;
    for (const std::wstring& name : former) {
        if (name == self) {
            continue;
        }
        // Its records held here, and those only the store holds (a sign-in that kept them
        // offline may not have read them all back).
        RecordList records;
        core::TextSet<> guids;
        for (const auto& record : Records->CopyRecordsOf(name)) {
            // A gallery's photos carry its title as owner, so a contact's name may match them too;
            // the gallery id keeps them out. Pending uploads stay as well.
            if (record && record->GetGlid().empty() && !record->IsUploadPending()) {
                guids.insert(record->GetGuid());
                records.push_back(record);
            }
        }
        for (auto& guid : CacheDatabase->LoadRecordGuidsOf(name)) {
            // With A and B held and B and C stored, only C is added here, so B isn't counted
            // twice.
            if (guids.count(guid) == 0) {
                // Owner and guid are enough to name the row to the store; the cache holds no such
                // record, so the counts don't change for it.
                auto record = std::make_shared<PhotoRecord>();
                record->SetOwner(name);
                record->SetGuid(guid);
                records.push_back(std::move(record));
            }
        }
        removed += records.size();
        RemoveRecords(records);
        CacheDatabase->RemoveUserWithoutRecords(name);
        Lists.Forget(name);
    }
    return removed;
}

void UserContext::NoteAnnounced(const std::wstring& owner, const std::set<std::wstring>& guids) {
    std::lock_guard<std::recursive_mutex> guard(StateLock);
    // New guids join those announced before for the owner; nothing is replaced.
    Announced[owner].insert(guids.begin(), guids.end());
}

std::set<std::wstring> UserContext::GetAnnounced(const std::wstring& owner) const {
    std::lock_guard<std::recursive_mutex> guard(StateLock);
    const auto found = Announced.find(owner);
    // The set is returned as a copy, so the caller can go through it without holding the lock.
    return found == Announced.end() ? std::set<std::wstring>() : found->second;
}

// Includes pending uploads and gallery photos, which UnlistedOf leaves out.
std::set<std::wstring> UserContext::GetHeldGuids(const std::wstring& owner) const {
    std::set<std::wstring> guids;
    if (Records) {
        for (const auto& record : Records->CopyRecordsOf(owner)) {
            guids.insert(record->GetGuid());
        }
    }
    return guids;
}

std::shared_ptr<Record> UserContext::FindRecord(const std::shared_ptr<Record>& record) const {
    if (!record || !Records) {
        // A null record or a missing cache gives an EmptyRecord, not a null pointer.
        return std::make_shared<EmptyRecord>();
    }
    return Records->Find(record);
}

UserContext::StreamList UserContext::GetRecordStreams(const RecordStreamFilter& filter) const {
    return Records ? Records->GetStreams(filter, Friends) : StreamList();
}

void UserContext::SetRecordGuid(const std::wstring& guid, const std::shared_ptr<Record>& record) {
    if (!record) {
        return;
    }
    // The old guid must be read before the change, because the store finds the row by it.
    const std::wstring old = record->GetGuid();
    if (Records) {
        Records->SetGuid(record, guid);
    } else {
        record->SetGuid(guid);
    }
    CacheDatabase->SetRecordGuid(old, guid);
}

// Safe to repeat: the second call finds the photo no longer pending and returns, so the own photo
// that AddRecords left uncounted is added to the profile once.
void UserContext::SetRecordUploaded(const std::shared_ptr<Record>& record) {
    if (!record || !record->IsUploadPending()) {
        return;
    }
    record->SetUploadPending(false);
    if (record->IsOwnedBy(GetUid())) {
        std::lock_guard<std::recursive_mutex> guard(StateLock);
        if (Profile) {
            ++Profile->Uploaded;
        }
    }
}

void UserContext::AddNotifyEvent(const NotifyEvent& event) {
    if (!Notifications) {
        return;
    }
    // A friend listed with another status becomes authorized and shown, and a refresh of their
    // photos is queued. A friend already authorized, or one not listed, changes nothing here.
    if (event.GetType() == AuthorizedNotification && Friends) {
        std::vector<Friend> friends;
        Friends->CopyTo(friends);
        const auto found = std::find_if(friends.begin(), friends.end(), [&](const Friend& value) {
            return value.Name == event.GetOwner() && value.Status != Friend::AuthorizedStatus;
        });
        if (found != friends.end()) {
            Friend authorized(found->Name, Friend::AuthorizedStatus);
            // The entry is built anew from name and status, so the count of cached photos has to
            // be carried over by hand.
            authorized.PhotoCount = found->PhotoCount;
            authorized.IsShown = true;
            const auto provider = LockProvider();
            if (UpdateFriend(authorized) && provider) {
                IOReqManager::instance()->Add(
                    std::make_shared<RecordRefreshIOReq>(authorized.Name, provider));
            }
        }
    }
    // The event is listed in any case, even if updating the friend failed.
    Notifications->Add(event);
}

void UserContext::ShowNotifications() {
    const auto provider = LockProvider();
    if (!provider) {
        return;
    }
    std::vector<NotifyEvent> events;
    if (Notifications) {
        Notifications->CopyTo(events);
    }
    // A missing notification list looks the same as an empty one: the user gets the message, not
    // an empty window.
    if (events.empty()) {
        provider->OpenNotifyMessageWindow(L"No new messages.");
    } else {
        provider->OpenNotifyEventsWindow(events);
    }
}

}  // namespace Logic
