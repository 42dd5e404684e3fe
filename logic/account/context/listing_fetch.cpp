#include "logic/account/context/listing_fetch.h"

#include <algorithm>
#include <functional>

#include "core/exceptions.h"
#include "core/heap.h"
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
    void NoRoom() override { Prefetch.NoRoom(Index); }

private:
    ListingPrefetch& Prefetch;
    std::size_t Index;
};

namespace {

[[noreturn]] void ThrowReadLater() {
    throw Interop::ReadLaterException(
        "The photo list is read again once the lists before it are in.");
}

}  // namespace

ListingPrefetch::ListingPrefetch(std::vector<std::wstring> keys, Fetch fetch, std::size_t threads,
                                 std::size_t ahead)
    : Keys(std::move(keys)),
      Read(std::move(fetch)),
      Ahead(ahead),
      Budget(Interop::ValuesBudget::Current()),
      Slots(Keys.size()),
      Readers(HelperCrew::OfThisThread()) {
    for (std::size_t index = 0; index < Keys.size(); ++index) {
        FirstOf.emplace(Keys[index], index);
        Slots[index].future = Slots[index].promise.get_future().share();
    }
    const std::size_t count = std::min(threads, Keys.size());
    const auto flag = Engine::Net::CancelFlag::Current();
    std::size_t started = 0;
    while (started < count && Readers.Start([this, flag] {
        const Engine::Net::CancelScope scope(flag);
        Work(true);
    })) {
        ++started;
    }
    if (started == 0) {
        // No helper at all: the caller's own thread reads them in order, and cannot wait for
        // itself.
        Work(false);
    }
}

ListingPrefetch::~ListingPrefetch() {
    {
        std::lock_guard<std::mutex> guard(Lock);
        Stopping = true;
    }
    Room.notify_all();
    Readers.Wait();
}

std::size_t ListingPrefetch::Charged(const std::wstring& key) const {
    const auto found = FirstOf.find(key);
    std::lock_guard<std::mutex> guard(Lock);
    if (found == FirstOf.end()) {
        return 0;
    }
    const Slot& slot = Slots[found->second];
    return slot.state == State::Done && slot.share ? slot.share->Taken() : 0;
}

std::size_t ListingPrefetch::HeldAhead() const {
    std::lock_guard<std::mutex> guard(Lock);
    return HeldBytes;
}

std::size_t ListingPrefetch::Waiting() const {
    std::lock_guard<std::mutex> guard(Lock);
    return Waiters;
}

std::size_t ListingPrefetch::Reads() const {
    std::lock_guard<std::mutex> guard(Lock);
    return Started;
}

std::size_t ListingPrefetch::Candidate() const {
    if (!Again.empty() && (Next >= Keys.size() || Again.front() < Next)) {
        return Again.front();
    }
    return Next < Keys.size() ? Next : kNone;
}

bool ListingPrefetch::MayStart(std::size_t index, bool gated) const {
    if (First != kNone &&
        (index != First || Settled < First || InFlight.upper_bound(First) != InFlight.end())) {
        // The listing the budget was full for is read once every listing before it is in and
        // none after it is still read; the others wait for it.
        return false;
    }
    if (Slots[index].turn) {
        return Unbounded(index);  // stopped for the bound: read again at its turn
    }
    return !gated || Unbounded(index) || HeldBytes <= Ahead;
}

bool ListingPrefetch::Unbounded(std::size_t index) const {
    return index == Settled && index <= Wanted;
}

std::size_t ListingPrefetch::Pick(std::unique_lock<std::mutex>& lock, bool gated) {
    std::size_t index = Candidate();
    if (index != kNone && !Stopping && !MayStart(index, gated)) {
        ++Waiters;
        Room.wait(lock, [&] {
            index = Candidate();
            return index == kNone || Stopping || MayStart(index, gated);
        });
        --Waiters;
    }
    if (index == kNone) {
        return kNone;
    }
    if (index == Next) {
        ++Next;
    } else {
        Again.erase(Again.begin());
    }
    return index;
}

void ListingPrefetch::Work(bool gated) {
    for (;;) {
        std::shared_ptr<Interop::ValuesBudget> share;
        std::size_t index = kNone;
        {
            std::unique_lock<std::mutex> lock(Lock);
            index = Pick(lock, gated);
            if (index == kNone) {
                return;
            }
            if (Stopping) {
                Slots[index].state = State::Done;
                Slots[index].promise.set_exception(std::make_exception_ptr(
                    core::invalid_operation_exception("The listing was not read.")));
                continue;
            }
            Slots[index].state = State::Reading;
            Slots[index].turn = false;
            InFlight.insert(index);
            ++Started;
            if (Budget) {
                share = std::make_shared<Interop::ValuesBudget>(Budget);
                Slots[index].share = share;
            }
        }
        try {
            ReaderGate gate(*this, index);
            const Interop::HoldingGateScope holding(gated ? &gate : nullptr);
            const Interop::ValuesBudgetScope values(share);
            MediaList listing = Read(Keys[index]);
            Finish(index, &listing, nullptr);
            continue;
        } catch (const Interop::ReadLaterException&) {
            Finish(index, nullptr, nullptr);
        } catch (...) {
            Finish(index, nullptr, std::current_exception());
        }
        // What a list dropped or refused held goes back to the system before the next is read,
        // which may be read into the other heap.
        core::ReturnFreedHeapMemory();
    }
}

void ListingPrefetch::Finish(std::size_t index, MediaList* listing, std::exception_ptr failure) {
    {
        std::lock_guard<std::mutex> guard(Lock);
        Slot& slot = Slots[index];
        InFlight.erase(index);
        if ((listing == nullptr && !failure) || slot.again) {
            ReadAgain(index);
        } else {
            if (listing != nullptr) {
                // The listing is held by its future alone, so that it goes once its job is done
                // with it: the promise goes as soon as it is kept.
                std::promise<MediaList>(std::move(slot.promise)).set_value(std::move(*listing));
                if (index >= Wanted) {
                    Kept.insert(index);  // it holds its share until it is handed over
                }
            } else {
                // What a failed listing took goes back before its taker hears of it. The failure
                // stays with the promise: its exception, which the job may be reading, ends with
                // the prefetch, not on this thread.
                if (slot.share) {
                    slot.share->GiveBack();
                }
                slot.promise.set_exception(failure);
            }
            slot.state = State::Done;
            if (First == index) {
                First = kNone;
            }
            while (Settled < Slots.size() && Slots[Settled].state == State::Done) {
                ++Settled;
            }
        }
    }
    Room.notify_all();
}

void ListingPrefetch::ReadAgain(std::size_t index) {
    Slot& slot = Slots[index];
    if (slot.share) {
        slot.share->GiveBack();
        slot.share.reset();
    }
    HeldBytes -= slot.held;
    slot.held = 0;
    slot.again = false;
    if (slot.state == State::Done) {
        // Read but not handed over: a new promise takes its place, and the listing goes with the
        // old one.
        Kept.erase(index);
        slot.promise = std::promise<MediaList>();
        slot.future = slot.promise.get_future().share();
    }
    slot.state = State::Waiting;
    Again.insert(std::upper_bound(Again.begin(), Again.end(), index), index);
}

void ListingPrefetch::Hold(std::size_t index, std::size_t bytes) {
    std::lock_guard<std::mutex> guard(Lock);
    Slot& slot = Slots[index];
    if (slot.again) {
        ThrowReadLater();
    }
    if (index >= Wanted) {
        slot.held += bytes;
        HeldBytes += bytes;
        if (!Unbounded(index) && HeldBytes > Ahead) {
            // Not the listing read past the bound, and the listings ahead hold too much: the reply
            // stops here rather than wait in the middle, and is read again at its turn.
            slot.turn = true;
            ThrowReadLater();
        }
    }
}

void ListingPrefetch::NoRoom(std::size_t index) {
    {
        std::lock_guard<std::mutex> guard(Lock);
        const bool after =
            InFlight.upper_bound(index) != InFlight.end() || Kept.upper_bound(index) != Kept.end();
        if (Settled >= index && !after) {
            return;  // every listing before it is in, none after it holds anything: refused
        }
        First = std::min(First, index);
        for (auto it = InFlight.upper_bound(index); it != InFlight.end(); ++it) {
            Slots[*it].again = true;
        }
        while (Kept.upper_bound(index) != Kept.end()) {
            ReadAgain(*Kept.upper_bound(index));
        }
        Slots[index].again = true;
    }
    Room.notify_all();
    ThrowReadLater();
}

ListingFuture ListingPrefetch::Get(const std::wstring& key) {
    const auto found = FirstOf.find(key);
    if (found == FirstOf.end()) {
        return {};
    }
    ListingFuture listing;
    {
        // The caller takes this one now: it and every one before it are no longer read ahead.
        std::lock_guard<std::mutex> guard(Lock);
        for (; Wanted <= found->second; ++Wanted) {
            HeldBytes -= Slots[Wanted].held;
            Slots[Wanted].held = 0;
            Kept.erase(Wanted);
        }
        listing = std::move(Slots[found->second].future);
    }
    Room.notify_all();
    return listing;
}

}  // namespace Logic
