#pragma once
// Three small network jobs others lean on: RecordStreamGetIOReq makes one photo file available
// on disk (downloading it when needed) and reports whether it is there, and removes a photo the
// service no longer has from the account context; RecordRefreshIOReq reads one account's whole
// photo list into the account context, dropping that account's photos it no longer names (the
// photos either drops are told in RecordsGone, those a list adds in RecordsAdded); IsAliveIOReq
// asks whether the service is reachable and reports only the connection state. They follow the run
// and retry protocol of their bases and run on the thread that runs them; failures become their
// failure events.
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "logic/account/context/listing_fetch.h"
#include "logic/account/jobs/io_net_req.h"

namespace Logic {

class HeldLists;

class Record;
class RecordStream;
struct StoreRemovals;
struct StoredPhotoRows;
class UserContext;

// Queues the fetch of the photo the slideshow waits for ahead of the jobs already queued (lists
// read, look-ups, uploads): the first slide after a sign-in, and each one after it, waits at most
// for the job running now, never for the queue behind it.
void QueueSlideFetch(const std::shared_ptr<IRecordCacheProvider>& provider,
                     std::shared_ptr<RecordStream> stream);

// Makes one photo file available on disk, downloading it when needed.
class RecordStreamGetIOReq : public IONetCmdReq {
public:
    RecordStreamGetIOReq(const std::shared_ptr<IRecordCacheProvider>& provider,
                         std::shared_ptr<RecordStream> stream);

    std::shared_ptr<RecordStream> Stream;

protected:
    bool DoWork(IRecordCacheProvider& provider) override;
    void RaiseFailed(IRecordCacheProvider& provider, const std::wstring& text) override;
    void LogError(const std::wstring& text) override;

private:
    // A photo the service said it no longer has is removed from the account context, and the
    // views are told (RecordsGone); true then.
    bool ForgetGone(IRecordCacheProvider& provider);
    // The same for a photo the account's store no longer keeps (another program may have
    // removed it from the store they share): it is never shown. False when the store keeps it,
    // could not tell, or is not the photo's (a gallery's or a waiting photo, one of an owner it
    // keeps nothing of, or a sign-in under way).
    bool LeftTheStore(IRecordCacheProvider& provider);
};

// The longest a friend's photo list is waited for, all its tries together (a read ahead at a
// sign-in has the same bound of its own); one not in by then is left out as one the service could
// not send. 60 s unless set otherwise (any thread; the next read takes it).
std::chrono::milliseconds FriendListBound();
void SetFriendListBound(std::chrono::milliseconds bound);

// Outside a sign-in (no budget on this thread), a list of the owner's photos is read on the room
// the account's other lists leave it; while there is no more room than when the owner's list was
// left out, it is not asked for at all (refused, as lists too many together). A list that
// `replaces` the owner's held one is noted with what it took, or the room it found too small; one
// read beside it notes nothing. A sign-in's read counts against its budget.
MediaList ReadOnRoom(HeldLists& held, const std::wstring& owner, bool replaces,
                     const std::function<MediaList()>& read);

// The refreshes that read one photo list, which may have been read ahead for them.
class ListingRefreshReq : public IONetCmdReq {
public:
    // The photo list read ahead for this job; taken in place of the first attempt's exchange.
    void SetPrefetched(ListingFuture listing) { Prefetched.Set(std::move(listing)); }
    // Why the last attempt's photo list was refused for its size (a value past its bound, more
    // than the reader may hold, a body longer than a reply may be), naming it; empty when it was
    // not.
    const std::wstring& ReplyRefusal() const { return Refusal; }
    // The refusal says nothing of this list by itself: the sign-in's lists together would have
    // held more than its budget.
    bool RefusedTogether() const { return Together; }
    // What the user is told of the owner's list that could not be read, in plain words
    // (refusal_text.h).
    std::wstring UnreadableSentence(const std::wstring& owner) const;
    // The plain reason of that sentence, when the last attempt's list failed for its reply (an
    // error, a bound, a reply that cannot be read: ListFailureReason); empty when it did not,
    // the service not reached among others.
    const std::wstring& UnreadableReason() const { return Reason; }

protected:
    using IONetCmdReq::IONetCmdReq;

    // Reads the list as the job's first exchange, noting why it failed when its reply is at
    // fault.
    MediaList TakeListing(const std::function<MediaList()>& read);
    // After the last try of a friend's list that got no whole reply (none, one cut off, or none
    // within FriendListBound) while the service still answers the account's own requests: the
    // list is left out as one the service could not send now (ListNotSentText). A failure that
    // says nothing of the friend (the service silent, its identity, a cancel) leaves no reason.
    void NoteUnanswered(const std::exception_ptr& failure);
    // A new run starts a new bound.
    void OnRunStarting() override;

    PrefetchedListing Prefetched;
    // When a friend's list stops being waited for, once its first try started.
    std::optional<std::chrono::steady_clock::time_point> Until;

private:
    std::wstring Refusal;
    std::wstring Reason;
    bool Together = false;
};

// Reads one account's photo list into the account context.
class RecordRefreshIOReq : public ListingRefreshReq {
public:
    RecordRefreshIOReq(const std::wstring& uid,
                       const std::shared_ptr<IRecordCacheProvider>& provider);

    // What the store held of photo records before the list was asked for (a sign-in reads it once
    // for all its lists); without it the job reads its owner's rows before it asks.
    void SetStoredBefore(std::shared_ptr<const StoredPhotoRows> rows) {
        StoredBefore = std::move(rows);
    }
    // How many photos the service counted of the owner in the same poll or sign-in: a list that
    // names fewer removes nothing (the account's own is read again at the next poll).
    void SetServiceCount(std::int64_t count) { ServiceCount = count; }
    // Where what the whole list finds gone waits to leave the store together with the other
    // lists' (a sign-in's); without it, it leaves the store once the list is read.
    void SetStoreRemovals(StoreRemovals* removals) { Removals = removals; }

    std::wstring Account;

protected:
    RecordRefreshIOReq(const std::wstring& uid,
                       const std::shared_ptr<IRecordCacheProvider>& provider, JobKind kind);

    bool DoWork(IRecordCacheProvider& provider) override;
    void RaiseFailed(IRecordCacheProvider& provider, const std::wstring& text) override;
    void LogError(const std::wstring& text) override;
    // Stores the list read: the owner's photos it no longer names leave (those of `before`, what
    // the store held before the list was asked for, with their rows and files), the others join,
    // and the views are told (RecordsGone, RecordsAdded, RecordRefreshSucceeded). Here all on the
    // thread that read the list. True once stored; false when nothing was stored and the job ends
    // without a word.
    virtual bool StoreListed(IRecordCacheProvider& provider, UserContext& context, MediaList& items,
                             const StoredPhotoRows* before);
    // The records of the list's photos; each media goes as soon as its record is made.
    std::vector<std::shared_ptr<Record>> MakeRecords(MediaList& items) const;
    // The owner's entry is no longer marked: its list was read.
    void NoteReadable(UserContext& context, IRecordCacheProvider& provider) const;

private:
    // Whether a list naming `listed` photos is the owner's whole list, as the service's count (if
    // given) tells; the account's own list notes the answer in the context.
    bool WholeList(UserContext& context, std::size_t listed) const;

    std::shared_ptr<const StoredPhotoRows> StoredBefore;
    std::int64_t ServiceCount = -1;
    // When this attempt asked for the list: the own list's whole read counts from then.
    std::chrono::steady_clock::time_point Asked;
    StoreRemovals* Removals = nullptr;
};

// Asks whether the service is reachable; reports only the connection state.
class IsAliveIOReq : public IONetReq {
public:
    explicit IsAliveIOReq(const std::shared_ptr<IRecordCacheProvider>& provider);

    bool IsSame(const IOReq& other) const override;
    std::wstring GetName() const override;

protected:
    bool DoWork(IRecordCacheProvider& provider) override;
    void RaiseFailed(IRecordCacheProvider& provider, const std::wstring& text) override;
    void LogError(const std::wstring& text) override;
};

// The folder where the jobs keep the service's replies: the storage folder's "metadata".
std::wstring MetadataFolder(const std::wstring& storageFolder);

}  // namespace Logic
