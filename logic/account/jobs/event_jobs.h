#pragma once
// The notification jobs: EventGetNewIOReq fetches the notifications not yet delivered (every
// minute while an account is signed in, and on request), refreshes each sender's photo list once
// and then checks what the service tells no one of (poll_checks.cpp): the account's own photo count
// (one small request whatever the account's size) and, once in a long while, its whole list, the
// lists of a few friends that could not be read, and the photos on screen and next.
// PhotoCheckIOReq makes those checks alone, fetching no notification (the screensaver's poll: the
// notifications stay undelivered for the client). EventGetAllIOReq fetches all of them;
// EventDeleteIOReq deletes one on the service and then from the account's cache. They fill the
// account context's notification cache through the provider and report through their events (the
// fetching ones marked background when automatic). They run on the thread that runs them;
// failures become their failure events (a 403 ends a fetch at once); a failed check is logged and
// removes nothing.
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "logic/account/jobs/io_net_req.h"
#include "logic/account/jobs/reread_backoff.h"

namespace Logic {

// The longest one poll waits, all its re-reads of marked friends' lists together: a list not in
// by then (one that trickles, say) is let go as a failed re-read, its friend stays marked and
// waits longer, and the friends not reached keep their turn, so the poll never holds the job
// thread much longer than this. 4 s unless set otherwise (any thread; the next poll takes it).
std::chrono::milliseconds PollRereadsBound();
void SetPollRereadsBound(std::chrono::milliseconds bound);

// How long the account's own list goes without a whole read: the first poll after it reads the
// list, whatever the service's count says, so a photo added and another deleted elsewhere (the
// count unchanged) reach the account within it and one poll. Any whole read of that list (the
// sign-in's, one for a changed count) starts it over. 9 minutes unless set otherwise (any
// thread; the next poll takes it).
std::chrono::milliseconds OwnListPeriod();
void SetOwnListPeriod(std::chrono::milliseconds period);

// The polls, which differ only in their request (none for the photo check), events and the
// refreshes.
class EventFetchIOReq : public IONetCmdReq {
public:
    // How many unreadable friends' lists one poll reads again at most.
    static constexpr std::size_t UnreadableReadsPerPoll = 3;

protected:
    EventFetchIOReq(const std::shared_ptr<IRecordCacheProvider>& provider, JobKind kind);

    bool DoWork(IRecordCacheProvider& provider) override;
    void RaiseFailed(IRecordCacheProvider& provider, const std::wstring& text) override;
    bool OnHttpFailure(IRecordCacheProvider& provider, const core::http_exception& error) override;

    bool IsNew() const;
    // The screensaver's poll: the checks alone, no notification fetched.
    bool IsCheckOnly() const;

private:
    // What the service tells no one of, found in a few small requests (poll_checks.cpp); the
    // lists `refreshed` names were read in this poll already.
    void CheckPhotos(std::set<std::wstring>& refreshed,
                     const std::shared_ptr<IRecordCacheProvider>& shared);
    // Reads each sender's list again once, however many notifications they sent (those whose
    // list could not be read within the poll's short bound); a list read after a notice of new
    // photos tells the account which photos that notice brought. A sender not read for the bound
    // leaves `refreshed`.
    void RefreshSenders(const std::vector<std::wstring>& senders,
                        const std::set<std::wstring>& announcing, std::set<std::wstring>& refreshed,
                        const std::shared_ptr<IRecordCacheProvider>& shared);
    // The service tells no one of a photo deleted (or added) elsewhere, but its profile counts
    // the account's photos: when that count is not what the photos held here allow (those held,
    // plus any of those waiting for their upload that may have reached it), the account's own
    // list is read again, unless `refreshed` names the account already. A deletion and an
    // addition leave the count as it was: the list is read all the same once its last whole read
    // was asked for OwnListPeriod ago or more (the context's making, before the first). Otherwise
    // it costs one small request, whatever the account's size.
    void CheckOwnCount(std::set<std::wstring>& refreshed,
                       const std::shared_ptr<IRecordCacheProvider>& shared);
    // Reads again the lists of a few friends whose list could not be read (their entries marked),
    // taking turns over the polls, so a mark goes at the first good read; none when no entry is
    // marked. A list refused again costs what its reader took before refusing it (bounded), and
    // that friend's next re-read waits twice as many polls as the last, up to about an hour; a
    // list read in this poll for a notification starts its friend's wait over.
    void ReadUnreadableAgain(std::set<std::wstring>& refreshed,
                             const std::shared_ptr<IRecordCacheProvider>& shared);
    // Asks the service about the playlist's current and next photo (one small request, whatever
    // the account's size) unless refreshed names their owner already; a gallery's photo or one
    // waiting for its upload is not asked about. A photo the service no longer knows leaves the
    // account, and its owner's list is read again for the others that went with it. A failed
    // question removes nothing.
    void CheckShownPhotos(const std::set<std::wstring>& refreshed,
                          const std::shared_ptr<IRecordCacheProvider>& shared);

    // When this poll's re-reads of marked friends' lists end, all of them together: set by the
    // first of them (RereadsUntil), cleared as each poll starts.
    std::chrono::steady_clock::time_point RereadsUntil();
    std::optional<std::chrono::steady_clock::time_point> Rereads;
    // The friend whose list was read again last; the next poll's turn starts after it.
    std::wstring LastReadAgain;
    // When each marked friend's list is due to be read again; a new poll (each sign-in makes
    // one) starts with none waiting.
    RereadBackoff Backoff;
};

// Fetches the notifications not yet delivered and refreshes their senders' photos.
class EventGetNewIOReq : public EventFetchIOReq {
public:
    explicit EventGetNewIOReq(const std::shared_ptr<IRecordCacheProvider>& provider);
};

// The screensaver's poll: the account's own photo count, a few unreadable friends' lists and the
// photos on screen and next, as the notification poll checks them, without fetching a
// notification, which would be the client's to deliver. It raises no event of its own: what it
// finds goes as the lists it reads tell it (RecordsGone, RecordsAdded); a failed check removes
// nothing.
class PhotoCheckIOReq : public EventFetchIOReq {
public:
    explicit PhotoCheckIOReq(const std::shared_ptr<IRecordCacheProvider>& provider);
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
