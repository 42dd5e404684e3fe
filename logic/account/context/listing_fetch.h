#pragma once
// The photo listings that the refresh jobs read: one owner's (or one gallery's) media list with
// the descriptions filled in, and ListingPrefetch, which reads many listings ahead on a few
// threads of its own while the caller works through them in order. A prefetched listing is handed
// to the job that would have read it, which takes it in place of its first exchange: the job's
// outcome, events and stored data are what reading it then would give, failures included (a
// prefetch failure is rethrown in that job's first attempt). The reads run on the calling thread's
// helper crew (logic/account/context/helper_crew.h), whose threads and connections stay for the
// next read-ahead, and carry the caller's request cancel flag and budget of reply values
// (interop/reply_handler.h). The listings are admitted to that budget in their order, as if read
// one after the other: a listing that finds the budget full while a listing before it is still
// read, or one after it holds a share, is read again later; the listings after it drop what they
// read and wait for it, so it is refused only when every listing before it is in and none after
// it holds anything. A reply is never held up in the middle: a reader of a listing past the one
// the caller takes next starts it only while the listings read ahead and not yet handed over hold
// at most the prefetch's bound (kReadAheadBytes of reply values), and stops it, to read it again
// at its turn, as soon as they hold more; only the first listing not read yet, once the caller
// took every one before it, is never stopped for that bound, so that one large listing at a time
// is read past it. The destructor stops what has not started and waits for what has.
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/keyed_hash.h"
#include "interop/media_request.h"
#include "interop/reply_handler.h"
#include "logic/account/context/helper_crew.h"

namespace Logic {

using MediaList = Interop::MediaRequest::Collection;
using ListingFuture = std::shared_future<MediaList>;

// An account's photos with their descriptions; the reply is kept in the folder.
MediaList FetchUserListing(const std::wstring& uid, const std::wstring& token,
                           const std::wstring& folder);
// A gallery's photos with their descriptions; the reply is kept in the folder.
MediaList FetchGalleryListing(const std::wstring& glid, const std::wstring& token,
                              const std::wstring& folder);

// The listing a refresh job reads: the one read ahead for it, taken once in place of the first
// attempt's exchange (its failure rethrown there), otherwise a live read.
class PrefetchedListing {
public:
    void Set(ListingFuture listing) { Listing = std::move(listing); }
    MediaList Take(const std::function<MediaList()>& read);

private:
    ListingFuture Listing;
};

// Reads listings ahead on the caller's helper crew; waits for its reads when it goes.
class ListingPrefetch {
public:
    using Fetch = std::function<MediaList(const std::wstring& key)>;

    // Starts reading the listings of the keys, in order, at most `threads` at once, holding at
    // most `ahead` bytes of reply values read ahead; when no helper can be had, the calling
    // thread reads them all here.
    ListingPrefetch(std::vector<std::wstring> keys, Fetch fetch, std::size_t threads,
                    std::size_t ahead = Interop::kReadAheadBytes);
    ~ListingPrefetch();
    ListingPrefetch(const ListingPrefetch&) = delete;
    ListingPrefetch& operator=(const ListingPrefetch&) = delete;

    // The listing of the key (the first one given with that key), handed over: the prefetch
    // keeps nothing of it, so it goes when its taker is done. Invalid for an unknown key or one
    // already handed over.
    ListingFuture Get(const std::wstring& key);

    // What the key's listing took of the caller's budget, once read (0 while it is not, or
    // without a budget).
    std::size_t Charged(const std::wstring& key) const;

    // The bytes the listings read ahead and not yet handed over hold now, the readers waiting
    // to start a listing, and the reads started so far (a listing read again counts again).
    std::size_t HeldAhead() const;
    std::size_t Waiting() const;
    std::size_t Reads() const;

private:
    class ReaderGate;
    enum class State { Waiting, Reading, Done };
    // One listing: its result as it is handed over, and what it holds while it is read.
    struct Slot {
        std::promise<MediaList> promise;
        ListingFuture future;
        std::shared_ptr<Interop::ValuesBudget> share;  // what it took of the caller's budget
        std::size_t held = 0;                          // bytes read ahead, not yet handed over
        State state = State::Waiting;
        bool again = false;  // to be read again: its reader stops at its next value
        bool turn = false;   // stopped for the read-ahead bound: read again at its turn
    };
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    // Reads listings until none is left; a gated reader waits for room to read ahead.
    void Work(bool gated);
    // The next listing to read, once it may start (kNone when none is left); under the lock.
    std::size_t Pick(std::unique_lock<std::mutex>& lock, bool gated);
    std::size_t Candidate() const;
    bool MayStart(std::size_t index, bool gated) const;
    // True for the one listing the read-ahead bound never stops: the first not read yet, once the
    // caller took every listing before it.
    bool Unbounded(std::size_t index) const;
    // The listing's read ended with its result or its failure (null for either: read again).
    void Finish(std::size_t index, MediaList* listing, std::exception_ptr failure);
    // The listing goes back in line to be read again; what it held is dropped. Under the lock.
    void ReadAgain(std::size_t index);
    // The reader of the listing at `index` is handed `bytes` more; throws when it is to stop, for
    // a listing before it or for the read-ahead bound.
    void Hold(std::size_t index, std::size_t bytes);
    // The budget is full for the listing at `index`: returns when it is refused for good,
    // otherwise the listings after it drop their share and it throws to be read again.
    void NoRoom(std::size_t index);

    std::vector<std::wstring> Keys;
    Fetch Read;
    core::TextMap<std::size_t> FirstOf;  // key -> its first place in Keys
    const std::size_t Ahead;
    const std::shared_ptr<Interop::ValuesBudget> Budget;  // the caller's, shared out per listing
    mutable std::mutex Lock;
    std::condition_variable Room;
    std::vector<Slot> Slots;
    std::size_t Next = 0;            // the first listing not started yet
    std::vector<std::size_t> Again;  // listings to read again, in order
    std::set<std::size_t> InFlight;  // listings being read
    std::set<std::size_t> Kept;      // listings read and not handed over
    std::size_t Settled = 0;         // every listing before it is read
    std::size_t First = kNone;       // the listing the budget was full for, read before others
    bool Stopping = false;
    std::size_t HeldBytes = 0;  // what the listings not handed over hold together
    std::size_t Wanted = 0;     // the place of the listing the caller takes next
    std::size_t Waiters = 0;    // readers waiting to start a listing
    std::size_t Started = 0;    // reads started
    TaskGroup Readers;
};

}  // namespace Logic
