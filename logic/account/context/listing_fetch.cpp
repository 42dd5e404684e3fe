#include "logic/account/context/listing_fetch.h"

#include <algorithm>
#include <functional>

#include "core/exceptions.h"
#include "engine/net/cancel_flag.h"
#include "interop/ops/gallery_media.h"
#include "interop/ops/media_description.h"
#include "interop/ops/media_listing.h"
#include "interop/reply_handler.h"
#include "interop/values/contact.h"
#include "interop/values/gallery.h"

namespace Logic {

namespace {

template <class Reply>
MediaList ItemsOf(const std::shared_ptr<Reply>& reply) {
    if (!reply) {
        throw core::invalid_operation_exception("The service sent no media list.");
    }
    return reply->GetAllMedia();
}

// Reads one list on a share of the thread's budget: a list that fails, refused or not, gives
// back what it took before it failed, so that it leaves the others of the sign-in as much room
// as if it had never been read.
MediaList OnShareOfTheBudget(const std::function<MediaList()>& read) {
    const auto whole = Interop::ValuesBudget::Current();
    if (!whole) {
        return read();
    }
    const auto share = std::make_shared<Interop::ValuesBudget>(whole);
    const Interop::ValuesBudgetScope scope(share);
    try {
        return read();
    } catch (...) {
        share->GiveBack();
        throw;
    }
}

}  // namespace

MediaList FetchUserListing(const std::wstring& uid, const std::wstring& token,
                           const std::wstring& folder) {
    return OnShareOfTheBudget([&] {
        auto owner = std::make_shared<Interop::Contact>(uid, Interop::ContactStatus::Unknown());
        Interop::GetUserMediaRequest request(owner, token, folder);
        MediaList items = ItemsOf(request.Invoke());
        if (!items.empty()) {
            Interop::GetDescriptionRequest(token, items).Invoke();
        }
        return items;
    });
}

MediaList FetchGalleryListing(const std::wstring& glid, const std::wstring& token,
                              const std::wstring& folder) {
    return OnShareOfTheBudget([&] {
        auto gallery = std::make_shared<Interop::Gallery>(glid);
        Interop::GetGalleryMediaRequest request(gallery, token, folder);
        MediaList items = ItemsOf(request.Invoke());
        if (!items.empty()) {
            Interop::GetGalleryMediaDescriptionRequest(token, items).Invoke();
        }
        return items;
    });
}

MediaList PrefetchedListing::Take(const std::function<MediaList()>& read) {
    if (!Listing.valid()) {
        return read();
    }
    const ListingFuture listing = std::move(Listing);
    Listing = ListingFuture();
    return listing.get();
}

// The gate of one reader while it reads one listing.
class ListingPrefetch::ReaderGate : public Interop::HoldingGate {
public:
    ReaderGate(ListingPrefetch& prefetch, std::size_t index) : Prefetch(prefetch), Index(index) {}
    void Hold(std::size_t bytes) override { Prefetch.Hold(Index, bytes); }

private:
    ListingPrefetch& Prefetch;
    std::size_t Index;
};

ListingPrefetch::ListingPrefetch(std::vector<std::wstring> keys, Fetch fetch, std::size_t threads,
                                 std::size_t ahead)
    : Keys(std::move(keys)),
      Read(std::move(fetch)),
      Promises(Keys.size()),
      Ahead(ahead),
      Held(Keys.size(), 0),
      Readers(HelperCrew::OfThisThread()) {
    Futures.reserve(Keys.size());
    for (auto& promise : Promises) {
        Futures.push_back(promise.get_future().share());
    }
    for (std::size_t index = 0; index < Keys.size(); ++index) {
        FirstOf.emplace(Keys[index], index);
    }
    const std::size_t count = std::min(threads, Keys.size());
    const auto flag = Engine::Net::CancelFlag::Current();
    const auto budget = Interop::ValuesBudget::Current();
    std::size_t started = 0;
    while (started < count && Readers.Start([this, flag, budget] {
        const Engine::Net::CancelScope scope(flag);
        const Interop::ValuesBudgetScope values(budget);
        Work(true);
    })) {
        ++started;
    }
    if (started == 0) {
        // No helper at all: the caller's own thread reads them, and cannot wait for itself.
        Work(false);
    }
}

ListingPrefetch::~ListingPrefetch() {
    {
        std::lock_guard<std::mutex> guard(HeldLock);
        Stopping = true;
    }
    Room.notify_all();
    Readers.Wait();
}

std::size_t ListingPrefetch::HeldAhead() const {
    std::lock_guard<std::mutex> guard(HeldLock);
    return HeldBytes;
}

void ListingPrefetch::Hold(std::size_t index, std::size_t bytes) {
    std::unique_lock<std::mutex> lock(HeldLock);
    if (index < Wanted) {
        return;  // handed over: its taker holds it now
    }
    Held[index] += bytes;
    HeldBytes += bytes;
    const auto room = [&] { return Stopping || index <= Wanted || HeldBytes <= Ahead; };
    if (!room()) {
        ++Waiters;
        Room.wait(lock, room);
        --Waiters;
    }
}

std::size_t ListingPrefetch::Waiting() const {
    std::lock_guard<std::mutex> guard(HeldLock);
    return Waiters;
}

void ListingPrefetch::Work(bool gated) {
    for (;;) {
        const std::size_t index = Next.fetch_add(1);
        if (index >= Keys.size()) {
            return;
        }
        if (Stopping) {
            Promises[index].set_exception(std::make_exception_ptr(
                core::invalid_operation_exception("The listing was not read.")));
            continue;
        }
        try {
            ReaderGate gate(*this, index);
            const Interop::HoldingGateScope holding(gated ? &gate : nullptr);
            Promises[index].set_value(Read(Keys[index]));
            // The listing is held by its future alone, so that it goes once its job is done with
            // it. A failure stays with the promise: its exception, which the job may be reading,
            // ends with the prefetch, not on this thread.
            Promises[index] = std::promise<MediaList>();
        } catch (...) {
            Promises[index].set_exception(std::current_exception());
        }
    }
}

ListingFuture ListingPrefetch::Get(const std::wstring& key) {
    const auto found = FirstOf.find(key);
    if (found == FirstOf.end()) {
        return {};
    }
    {
        // The caller takes this one now: it and every one before it are no longer read ahead.
        std::lock_guard<std::mutex> guard(HeldLock);
        for (; Wanted <= found->second; ++Wanted) {
            HeldBytes -= Held[Wanted];
            Held[Wanted] = 0;
        }
    }
    Room.notify_all();
    return std::move(Futures[found->second]);
}

}  // namespace Logic
