#pragma once
// The gallery jobs keep the account's galleries in step with the service: every gallery offered
// with its icon record (GalleryRefreshAllIOReq), the subscribed ones and their photos
// (GalleryRefreshMyIOReq, which reads the galleries' photo lists a few at a time ahead of the
// refreshes it runs in order), one gallery's photos (GalleryRecordRefreshIOReq), and changes of
// one subscription (GallerySubscribeIOReq, GalleryUnsubscribeIOReq), which the guest account keeps
// locally when the service answers 403. Network command jobs on the retry protocol; they update
// the bound account context and report every outcome as an application event.
#include <memory>
#include <string>
#include <vector>

#include "logic/account/jobs/io_net_req.h"
#include "logic/account/jobs/record_jobs.h"
#include "logic/account/jobs/refusal_text.h"

namespace Logic {

class Gallery;

// Reads every gallery offered, each with its icon record.
class GalleryRefreshAllIOReq : public IONetCmdReq {
public:
    explicit GalleryRefreshAllIOReq(const std::shared_ptr<IRecordCacheProvider>& provider);

protected:
    bool DoWork(IRecordCacheProvider& provider) override;
    void RaiseFailed(IRecordCacheProvider& provider, const std::wstring& text) override;
};

// Reads the subscribed galleries and refreshes their photos, lists read ahead.
class GalleryRefreshMyIOReq : public IONetCmdReq {
public:
    explicit GalleryRefreshMyIOReq(const std::shared_ptr<IRecordCacheProvider>& provider);

    // How many photo lists are read at once ahead of their refreshes (1: none ahead).
    std::size_t ReadAhead = 4;
    // For each gallery whose photo list failed for its reply (an error, a bound, a reply that
    // cannot be read), what the user is told (ListUnreadableText); the other galleries are read
    // all the same.
    std::vector<UnreadableList> Unreadable;

protected:
    bool DoWork(IRecordCacheProvider& provider) override;
    void RaiseFailed(IRecordCacheProvider& provider, const std::wstring& text) override;
};

// Reads one gallery's photo list into the account context.
class GalleryRecordRefreshIOReq : public ListingRefreshReq {
public:
    GalleryRecordRefreshIOReq(const std::wstring& glid,
                              const std::shared_ptr<IRecordCacheProvider>& provider);

    std::wstring GalleryId;

protected:
    bool DoWork(IRecordCacheProvider& provider) override;
    void RaiseFailed(IRecordCacheProvider& provider, const std::wstring& text) override;
    void LogError(const std::wstring& text) override;
};

// Subscribing and unsubscribing: one request for one gallery, then the local change.
class GallerySubscriptionReq : public IONetCmdReq {
public:
    std::wstring GalleryId;

protected:
    GallerySubscriptionReq(const std::wstring& glid,
                           const std::shared_ptr<IRecordCacheProvider>& provider, JobKind kind,
                           bool subscribe);

    bool DoWork(IRecordCacheProvider& provider) override;
    void RaiseFailed(IRecordCacheProvider& provider, const std::wstring& text) override;
    bool OnHttpFailure(IRecordCacheProvider& provider, const core::http_exception& error) override;

private:
    // Stores the gallery's new status and brings its photos in or takes them out.
    void Apply(IRecordCacheProvider& provider, const std::shared_ptr<Gallery>& gallery, int status);

    bool Subscribe;
};

// Subscribes to one gallery and brings its photos in.
class GallerySubscribeIOReq : public GallerySubscriptionReq {
public:
    GallerySubscribeIOReq(const std::wstring& glid,
                          const std::shared_ptr<IRecordCacheProvider>& provider);
};

// Unsubscribes from one gallery and takes its photos out.
class GalleryUnsubscribeIOReq : public GallerySubscriptionReq {
public:
    GalleryUnsubscribeIOReq(const std::wstring& glid,
                            const std::shared_ptr<IRecordCacheProvider>& provider);
};

}  // namespace Logic
