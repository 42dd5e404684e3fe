#pragma once
// The photo listings that the refresh jobs read: one owner's (or one gallery's) media list with
// the descriptions filled in, and ListingPrefetch, which reads many listings ahead on a few
// threads of its own while the caller works through them in order. A prefetched listing is handed
// to the job that would have read it, which takes it in place of its first exchange: the job's
// outcome, events and stored data are what reading it then would give, failures included (a
// prefetch failure is rethrown in that job's first attempt). The reads run on the calling thread's
// helper crew (logic/account/context/helper_crew.h), whose threads and connections stay for the
// next read-ahead, and carry the caller's request cancel flag and budget of reply values
// (interop/reply_handler.h). What the listings read ahead hold is bounded: a reader of a listing
// past the one the caller takes next waits, in the middle of its reply, while the listings read
// ahead and not yet handed over hold more than the prefetch's bound (kReadAheadBytes of reply
// values), so the read-ahead never holds many large listings at once; the caller's next listing
// never waits. The destructor stops what has not started, lets every waiting reader go on, and
// waits for what has started.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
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

    // The bytes the listings read ahead and not yet handed over hold now, and the readers
    // waiting for room.
    std::size_t HeldAhead() const;
    std::size_t Waiting() const;

private:
    class ReaderGate;
    // Reads listings until none is left; a gated reader waits for room to read ahead.
    void Work(bool gated);
    // The reader of the listing at `index` is handed `bytes` more; waits while it is read ahead
    // and the listings read ahead hold too much.
    void Hold(std::size_t index, std::size_t bytes);

    std::vector<std::wstring> Keys;
    Fetch Read;
    std::vector<std::promise<MediaList>> Promises;
    std::vector<ListingFuture> Futures;
    core::TextMap<std::size_t> FirstOf;  // key -> its first place in Keys
    std::atomic<std::size_t> Next{0};
    std::atomic<bool> Stopping{false};
    const std::size_t Ahead;
    mutable std::mutex HeldLock;
    std::condition_variable Room;
    std::vector<std::size_t> Held;  // bytes of each listing not yet handed over
    std::size_t HeldBytes = 0;      // their sum
    std::size_t Wanted = 0;         // the place of the listing the caller takes next
    std::size_t Waiters = 0;        // readers waiting for room
    TaskGroup Readers;
};

}  // namespace Logic
