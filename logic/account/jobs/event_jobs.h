#pragma once
// The notification jobs: EventGetNewIOReq fetches the notifications not yet delivered (every
// minute while an account is signed in, and on request), refreshes each sender's photo list and
// asks the service about the photos on screen and next (the service tells nobody of a deleted
// photo, so this is how one whose file is already here leaves the screen: only an owner whose
// photo the service no longer knows has its list read again); EventGetAllIOReq fetches all of
// them; EventDeleteIOReq deletes one on the service and then from the account's cache. They
// fill the account context's notification cache through the provider and report through their
// events (the fetching ones marked background when automatic). They run on the thread that runs
// them; failures become their failure events (a 403 ends a fetch at once).
#include <memory>
#include <set>
#include <string>

#include "logic/account/jobs/io_net_req.h"

namespace Logic {

// The two fetching jobs, which differ only in their request, events and the refreshes.
class EventFetchIOReq : public IONetCmdReq {
protected:
    EventFetchIOReq(const std::shared_ptr<IRecordCacheProvider>& provider, JobKind kind);

    bool DoWork(IRecordCacheProvider& provider) override;
    void RaiseFailed(IRecordCacheProvider& provider, const std::wstring& text) override;
    bool OnHttpFailure(IRecordCacheProvider& provider, const core::http_exception& error) override;

    bool IsNew() const;

private:
    // Asks the service about the playlist's current and next photo (one small request, whatever
    // the account's size) unless refreshed names their owner already; a gallery's photo or one
    // waiting for its upload is not asked about. A photo the service no longer knows leaves the
    // account, and its owner's list is read again for the others that went with it. A failed
    // question removes nothing.
    void CheckShownPhotos(const std::set<std::wstring>& refreshed,
                          const std::shared_ptr<IRecordCacheProvider>& shared);
};

// Fetches the notifications not yet delivered and refreshes their senders' photos.
class EventGetNewIOReq : public EventFetchIOReq {
public:
    explicit EventGetNewIOReq(const std::shared_ptr<IRecordCacheProvider>& provider);
};

// Fetches all of the account's notifications.
class EventGetAllIOReq : public EventFetchIOReq {
public:
    explicit EventGetAllIOReq(const std::shared_ptr<IRecordCacheProvider>& provider);
};

// Deletes one notification on the service, then from the account's cache.
class EventDeleteIOReq : public IONetCmdReq {
public:
    EventDeleteIOReq(const std::shared_ptr<IRecordCacheProvider>& provider, std::wstring eid);

    std::wstring Eid;

protected:
    bool DoWork(IRecordCacheProvider& provider) override;
    void RaiseFailed(IRecordCacheProvider& provider, const std::wstring& text) override;
    void LogError(const std::wstring& text) override;
};

}  // namespace Logic
