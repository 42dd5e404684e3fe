/*
 * Keeps the account's galleries and their photo records in step with the service, from the whole
 * offer down to one gallery. Each job asks the service, writes the answer into the account context
 * and reports the outcome through an event fired on the provider. The refresh of the subscribed
 * galleries and a successful subscribe both run the one-gallery record refresh inline, and its
 * failure is logged without failing them. That refresh, like the subscribed one, looks galleries
 * up in the cache, which the refresh of the whole offer fills. The stored gallery status links the
 * jobs: a guest's refused unsubscribe is remembered there, and the later refresh of the subscribed
 * galleries honours it.
 */
#include "logic/account/jobs/gallery_jobs.h"

#include <algorithm>

#include "core/format.h"
#include "core/log/logger.h"
#include "core/text.h"
#include "interop/ops/galleries.h"
#include "logic/account/context/record_cache_provider.h"
#include "logic/account/context/remote_record_stream.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/friend_jobs.h"
#include "logic/account/jobs/record_jobs.h"
#include "logic/account/jobs/refusal_text.h"

namespace Logic {

namespace {

// Values of a gallery's stored status. GuestUnsubscribed is set when the service refuses a guest's
// unsubscribe with a 403, so the gallery can still be in the service's subscribed list while it is
// kept out here.
constexpr int Subscribed = 0;
constexpr int Unsubscribed = 1;
constexpr int GuestUnsubscribed = 3;

// The gallery the job works on; a failure of the job when the cache does not hold it.
std::shared_ptr<Gallery> CachedGallery(const UserContext& context, const std::wstring& glid) {
    auto gallery = context.FindGallery(glid);
    if (!gallery) {
        throw core::invalid_operation_exception("Gallery '" + core::wide_to_utf8(glid) +
                                                "' not found in the cache");
    }
    return gallery;
}

// The icon becomes a record owned by the gallery's title, the same owner the gallery's photos get
// in GalleryRecordRefreshIOReq; the GalleryIcon attribute marks it as the icon. The result can be
// null, which the caller checks.
std::shared_ptr<Record> IconRecord(const Interop::Gallery& source,
                                   const std::weak_ptr<IRecordCacheProvider>& provider) {
    auto media = std::make_shared<Interop::Media>(Interop::MediaMimeType::Photo());
    media->SetGuid(source.GetIconGuid());
    media->SetOwnerUid(source.GetTitle());
    media->SetAttribute(L"GalleryIcon", L"true");
    return RecordAmazonS3Proxy::CreateRecord(media, provider, 2, 0);
}

}  // namespace

GalleryRefreshAllIOReq::GalleryRefreshAllIOReq(
    const std::shared_ptr<IRecordCacheProvider>& provider)
    : IONetCmdReq(provider, JobKind::GalleryRefreshAll) {}

bool GalleryRefreshAllIOReq::DoWork(IRecordCacheProvider& provider) {
    const auto& context = Context();
    // The service is asked before the cache is cleared: a request that throws leaves the cached
    // galleries as they were.
    const auto offered = Interop::GetAllGalleriesRequest(Token).Invoke();
    context->GetGalleries()->Clear();
    const auto stored = context->LoadGalleries();
    std::vector<std::shared_ptr<Gallery>> galleries;
    UserContext::RecordList icons;
    for (const auto& source : offered) {
        auto gallery = std::make_shared<Gallery>(source->GetGlid());
        gallery->Title = source->GetTitle();
        gallery->Description = source->GetDescription();
        const auto known = std::find_if(stored.begin(), stored.end(), [&](const auto& old) {
            return old && old->Id == gallery->Id;
        });
        // The offer says nothing of the subscription, so the status comes from the stored gallery
        // of the same id. One stored with status 3 keeps 3; one seen for the first time starts as
        // Unsubscribed.
        gallery->Status = known == stored.end() ? Unsubscribed : (*known)->Status;
        if (!source->GetIconGuid().empty()) {
            auto icon = IconRecord(*source, Provider);
            if (!icon) {
                core::log::write(4, L"Cannot create a new thumbnail record for the gallery.");
                // Leaves the whole gallery out of the saved list and of the event, not just its
                // thumbnail. A gallery with no icon guid does not come this way: it is kept
                // without a thumbnail.
                continue;
            }
            gallery->Thumbnail = icon;
            icons.push_back(std::move(icon));
        }
        galleries.push_back(std::move(gallery));
    }
    context->SaveGalleries(galleries);
    context->AddRecords(icons, true);
    provider.Fire(Event::GalleryRefreshAllSucceeded(galleries));
    return true;
}

void GalleryRefreshAllIOReq::RaiseFailed(IRecordCacheProvider& provider, const std::wstring&) {
    provider.Fire(Event::GalleryRefreshAllFailed());
}

GalleryRefreshMyIOReq::GalleryRefreshMyIOReq(const std::shared_ptr<IRecordCacheProvider>& provider)
    : IONetCmdReq(provider, JobKind::GalleryRefreshMy) {}

bool GalleryRefreshMyIOReq::DoWork(IRecordCacheProvider& provider) {
    // The job can run again after a failed attempt; reasons gathered by the earlier run must not
    // be listed twice.
    Unreadable.clear();
    const auto& context = Context();
    const auto listed = Interop::GetSubscribedGalleriesRequest(Token).Invoke();
    const bool guest = context->IsGuest();
    // True for a gallery a guest has unsubscribed from here although the service still lists it.
    // For an account that is not a guest a stored status 3 does not count, and the loop below sets
    // it back to 0.
    const auto keepsOut = [&](const std::shared_ptr<Gallery>& gallery) {
        return guest && context->GetGalleryStatus(gallery) == GuestUnsubscribed;
    };

    // The photo lists of the galleries refreshed below, read ahead in the same order.
    std::vector<std::wstring> ahead;
    // Applies the same tests as the refresh loop, so nothing is read for a gallery that loop
    // skips. With A, B and C listed and B kept out, the lists of A and C are read ahead.
    for (const auto& source : listed) {
        const auto gallery = context->FindGallery(source->GetGlid());
        if (gallery && !keepsOut(gallery)) {
            ahead.push_back(gallery->Id);
        }
    }
    const std::wstring folder = MetadataFolder(context->GetStorageFolder());
    std::unique_ptr<ListingPrefetch> prefetch;
    // With a single gallery, or no folder, there is nothing to gain from reading ahead: each
    // refresh then gets its own list.
    if (ReadAhead > 1 && ahead.size() > 1 && !folder.empty()) {
        prefetch = std::make_unique<ListingPrefetch>(
            ahead,
            [token = Token, folder](const std::wstring& glid) {
                return FetchGalleryListing(glid, token, folder);
            },
            ReadAhead);
    }

    // Held through the loop, as the inline refreshes take a shared pointer while the job itself
    // has only a weak one.
    const auto self = Provider.lock();
    std::vector<std::shared_ptr<Gallery>> subscribed;
    for (const auto& source : listed) {
        const auto gallery = context->FindGallery(source->GetGlid());
        if (!gallery) {
            core::log::write(
                2, core::format(L"Gallery '%s' not found in the cache", source->GetGlid()));
            continue;
        }
        const bool out = keepsOut(gallery);
        context->SetGalleryStatus(gallery, out ? GuestUnsubscribed : Subscribed);
        if (out) {
            continue;
        }
        // Added before its records are refreshed: a gallery whose photo list cannot be read still
        // counts as subscribed, and is saved and reported as such.
        subscribed.push_back(gallery);
        GalleryRecordRefreshIOReq refresh(gallery->Id, self);
        if (prefetch) {
            refresh.SetPrefetched(prefetch->Get(gallery->Id));
        }
        if (!refresh.Execute()) {
            core::log::write(
                2,
                core::format(L"GalleryRecordRefreshIOReq, Cannot refresh the record list for: '%s'",
                             gallery->Id));
            // Only a failure that left a reason is passed on, under the gallery's title; others
            // are just logged.
            if (!refresh.UnreadableReason().empty()) {
                Unreadable.push_back(
                    {L"the gallery \"" + gallery->Title + L"\"", refresh.UnreadableReason()});
            }
        }
    }
    context->SaveGalleries(subscribed);
    provider.Fire(Event::GalleryRefreshMySucceeded(subscribed));
    return true;
}

void GalleryRefreshMyIOReq::RaiseFailed(IRecordCacheProvider& provider, const std::wstring&) {
    provider.Fire(Event::GalleryRefreshMyFailed());
}

GalleryRecordRefreshIOReq::GalleryRecordRefreshIOReq(
    const std::wstring& glid, const std::shared_ptr<IRecordCacheProvider>& provider)
    : ListingRefreshReq(provider, JobKind::GalleryRecordRefresh), GalleryId(glid) {}

bool GalleryRecordRefreshIOReq::DoWork(IRecordCacheProvider& provider) {
    const auto& context = Context();
    const std::wstring folder = MetadataFolder(context->GetStorageFolder());
    if (folder.empty()) {
        return false;
    }
    const MediaList items =
        TakeListing([&] { return FetchGalleryListing(GalleryId, Token, folder); });
    // Looked up once the listing is in, since the records need its title as their owner. A gallery
    // missing from the cache throws here, before any record is added.
    const auto gallery = CachedGallery(*context, GalleryId);
    UserContext::RecordList records;
    records.reserve(items.size());
    for (const auto& item : items) {
        item->SetOwnerUid(gallery->Title);
        // An item no record can be made of is skipped, and the rest of the list is still added.
        if (auto record = RecordAmazonS3Proxy::CreateRecord(item, Provider, 3, 0)) {
            records.push_back(std::move(record));
        }
    }
    context->AddRecords(records, true);
    provider.Fire(Event::GalleryRecordRefreshSucceeded(GalleryId));
    return true;
}

void GalleryRecordRefreshIOReq::RaiseFailed(IRecordCacheProvider& provider, const std::wstring&) {
    provider.Fire(Event::GalleryRecordRefreshFailed(GalleryId));
}

void GalleryRecordRefreshIOReq::LogError(const std::wstring& text) {
    core::log::write(
        GetSettings().ErrorSeverity,
        core::format(L"GalleryRecordRefreshIOReq (Account: %s), Execute: '%s'", GalleryId, text));
}

GallerySubscriptionReq::GallerySubscriptionReq(
    const std::wstring& glid, const std::shared_ptr<IRecordCacheProvider>& provider, JobKind kind,
    bool subscribe)
    : IONetCmdReq(provider, kind), GalleryId(glid), Subscribe(subscribe) {}

bool GallerySubscriptionReq::DoWork(IRecordCacheProvider& provider) {
    const Interop::GalleryCollection sent{std::make_shared<Interop::Gallery>(GalleryId)};
    const auto answered = Subscribe ? Interop::SubscribeGalleriesRequest(Token, sent).Invoke()
                                    : Interop::UnsubscribeGalleriesRequest(Token, sent).Invoke();
    // One gallery was sent, so only the first answer is looked at; an empty or null answer counts
    // as a failure.
    if (answered.empty() || !answered.front()) {
        throw core::invalid_operation_exception("The service answered for no gallery.");
    }
    const auto& reply = *answered.front();
    if (reply.GetStatus().ToString() != Interop::Status::Success().ToString()) {
        const auto error = reply.GetError();
        throw core::invalid_operation_exception(
            core::wide_to_utf8(error ? error->GetCode().ToString() : L"failure"));
    }
    // Reached only when the service reported success, so a refusal in the reply changes no status
    // here.
    Apply(provider, CachedGallery(*Context(), GalleryId), Subscribe ? Subscribed : Unsubscribed);
    return true;
}

// Shared by the accepted answer and the guest's refused one. The branch follows Subscribe, not the
// status, so GuestUnsubscribed removes the records just as Unsubscribed does.
void GallerySubscriptionReq::Apply(IRecordCacheProvider& provider,
                                   const std::shared_ptr<Gallery>& gallery, int status) {
    const auto& context = Context();
    context->SetGalleryStatus(gallery, status);
    context->SaveGallery(gallery);
    if (Subscribe) {
        GalleryRecordRefreshIOReq refresh(GalleryId, Provider.lock());
        // The subscription already stands, so a failed record refresh is only logged and the
        // success event still follows.
        if (!refresh.Execute()) {
            core::log::write(2, core::format(L"GalleryRecordRefreshIOReq, Cannot refresh the "
                                             L"gallery record list for GLID: '%s'",
                                             GalleryId));
        }
        provider.Fire(Event::GallerySubscribeSucceeded(GalleryId));
    } else {
        // The records go before the current item is reloaded, so that the reload no longer finds
        // them.
        context->RemoveGalleryRecords(gallery);
        provider.ReloadCurrentItem();
        provider.Fire(Event::GalleryUnsubscribeSucceeded(GalleryId));
    }
}

bool GallerySubscriptionReq::OnHttpFailure(IRecordCacheProvider& provider,
                                           const core::http_exception& error) {
    if (error.status() != 403) {
        return IONetCmdReq::OnHttpFailure(provider, error);
    }
    const auto& context = Context();
    const auto gallery = context ? context->FindGallery(GalleryId) : nullptr;
    // The guest account keeps its choice here when the service refuses it.
    if (gallery && context->IsGuest() &&
        (!Subscribe || context->GetGalleryStatus(gallery) == GuestUnsubscribed)) {
        Apply(provider, gallery, Subscribe ? Subscribed : GuestUnsubscribed);
        return true;
    }
    LogError(core::utf8_to_wide(error.what()));
    GiveUp = true;
    RaiseFailed(provider, RefusalText(context.get()));
    return false;
}

void GallerySubscriptionReq::RaiseFailed(IRecordCacheProvider& provider, const std::wstring& text) {
    // Only the two refusal texts reach the user as they are. A service error code, or "failure",
    // is replaced by the general sentence for the direction, such as "Gallery cannot be removed at
    // this time" when Subscribe is false.
    const std::wstring message =
        text == JoinServiceText || text == CredentialRefusedText ? text
        : Subscribe ? L"Gallery cannot be added at this time. Please try again later."
                    : L"Gallery cannot be removed at this time. Please try again later.";
    if (Subscribe) {
        provider.Fire(Event::GallerySubscribeFailed(GalleryId, message));
    } else {
        provider.Fire(Event::GalleryUnsubscribeFailed(GalleryId, message));
    }
}

// This job and the unsubscribe job below differ only in the job kind and the Subscribe flag they
// hand to the base.
GallerySubscribeIOReq::GallerySubscribeIOReq(const std::wstring& glid,
                                             const std::shared_ptr<IRecordCacheProvider>& provider)
    : GallerySubscriptionReq(glid, provider, JobKind::GallerySubscribe, true) {}

GalleryUnsubscribeIOReq::GalleryUnsubscribeIOReq(
    const std::wstring& glid, const std::shared_ptr<IRecordCacheProvider>& provider)
    : GallerySubscriptionReq(glid, provider, JobKind::GalleryUnsubscribe, false) {}

}  // namespace Logic
