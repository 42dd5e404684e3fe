// The look-ups on the service of the waiting uploads a start found uncertain, run after the
// sign-in one at a time, and the pass of look-ups the uploads of waiting photos share.
#include <utility>

#include "core/log/logger.h"
#include "logic/account/context/record_cache_provider.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/io_req_manager.h"
#include "logic/account/jobs/upload_journal.h"
#include "logic/account/jobs/upload_lookup.h"
#include "logic/account/jobs/upload_lookup_job.h"
#include "logic/events/events.h"

namespace Logic {

void UserContext::TellDropped(
    const std::vector<std::pair<std::wstring, std::wstring>>& dropped) const {
    // One message names them all: a later one would take an earlier one's place.
    if (const auto provider = LockProvider(); provider && !dropped.empty()) {
        std::wstring text;
        for (const auto& [name, said] : dropped) {
            text += (text.empty() ? L"" : L"\n") + said;
        }
        provider->Fire(Event::RecordPutFailed(dropped.size() == 1 ? dropped[0].first : L"", text));
    }
}

void UserContext::LookUpUnsureUploads() {
    {
        std::lock_guard<std::recursive_mutex> guard(StateLock);
        if (Unsure.empty()) {
            if (CacheDatabase) {
                CacheDatabase->ForgetUnnotedUploads();  // no waiting upload left to answer
            }
            return;
        }
    }
    if (const auto provider = LockProvider()) {
        // Behind the sign-in that restored them; each look-up queues the next one behind what
        // was queued meanwhile (the slideshow's start, the user's commands).
        IOReqManager::instance()->Add(std::make_shared<UploadLookupIOReq>(provider));
        return;
    }
    while (FinishNextUnsureUpload()) {
    }
}

bool UserContext::HasUnsureUploads() const {
    std::lock_guard<std::recursive_mutex> guard(StateLock);
    return !Unsure.empty();
}

std::shared_ptr<LookupPass> UserContext::SharedLookupPass() {
    std::lock_guard<std::recursive_mutex> guard(StateLock);
    auto pass = UploadPass.lock();
    if (!pass) {
        pass = NewLookupPass(*this);
        UploadPass = pass;
    }
    return pass;
}

bool UserContext::FinishNextUnsureUpload() {
    std::shared_ptr<Record> record;
    WaitingUpload state = WaitingUpload::Offer;
    std::shared_ptr<LookupPass> pass;
    bool tells = false;
    {
        std::lock_guard<std::recursive_mutex> guard(StateLock);
        if (Unsure.empty()) {
            return false;
        }
        std::tie(record, state) = Unsure.front();
        Unsure.erase(Unsure.begin());
        if (!StartPass) {
            StartPass = NewLookupPass(*this);
        }
        pass = StartPass;
        tells = UnsureTells;
    }
    std::vector<std::pair<std::wstring, std::wstring>> told;
    bool unsure = false;  // offered, its look-up gave up: said in the start's one note of them
    ServicePhoto onService;
    const ListedUpload found = FinishOnService(*this, *record, *pass, &onService);
    if (found == ListedUpload::OnService) {
        record->SetDescription(onService.Title);  // the title the service lists wins
    }
    const std::wstring name = OriginalFileName(*record);
    const bool sendable = state == WaitingUpload::Offer;
    bool offer = false;
    if (state == WaitingUpload::Finished) {
        // Killed after its finished record was saved: that record shows the photo, which got
        // the title its upload may not have sent; not asked, it is asked again at the next start.
        if (found != ListedUpload::Unknown) {
            core::log::write(2, L"A waiting upload was finished already: " + name);
            RecordFinishedElsewhere(*this, record, ReservedGuid(*record));
        }
    } else if (found == ListedUpload::OnService) {
        // The listing the sign-in read shows the photo, or the next one will.
        core::log::write(2, L"A waiting upload is on the service already: " + name);
        RecordFinishedElsewhere(*this, record, onService.Guid);
    } else if (found == ListedUpload::GaveUp) {
        // Nothing says it was not sent: the user decides.
        if (sendable) {
            record->SetAttribute(UnsureAttribute, L"true");
            if (CacheDatabase) {
                CacheDatabase->SaveRecords({record});
            }
            unsure = true;
            offer = true;
        } else if (tells) {
            DropUploadJournal(*this, record);
            told.emplace_back(name, MaybeOnServiceLostText(name));
        }
    } else if (found == ListedUpload::NotListed) {
        if (sendable) {
            offer = true;
        } else if (tells) {
            core::log::write(1, L"A waiting upload lost its files: " + name);
            DropUploadJournal(*this, record);
            told.emplace_back(name, state == WaitingUpload::DetailsLost
                                        ? NamelessUploadText(record->GetDescription())
                                        : MissingCopiesText(name));
        }
    } else {
        // The service could not be asked: one with its copies and name is offered as before (its
        // upload looks it up again); another is asked about again at the next start.
        offer = sendable;
    }
    if (offer) {
        {
            std::lock_guard<std::recursive_mutex> guard(StateLock);
            if (const std::wstring reserved = ReservedGuid(*record); !reserved.empty()) {
                ClaimedGuids[reserved] = record;
            }
        }
        AddRecords({record}, false);
    }
    bool more = false;
    bool answered = false;
    std::vector<std::wstring> offered;
    {
        std::lock_guard<std::recursive_mutex> guard(StateLock);
        UnsureTold.insert(UnsureTold.end(), told.begin(), told.end());
        if (unsure) {
            UnsureOffered.push_back(name);
        }
        UnsureAnswered = UnsureAnswered && found != ListedUpload::Unknown;
        more = !Unsure.empty();
        answered = UnsureAnswered;
        told = more ? decltype(told)() : std::exchange(UnsureTold, {});
        if (!more) {
            offered = std::exchange(UnsureOffered, {});
        }
    }
    if (!more) {
        if (answered && CacheDatabase) {
            CacheDatabase->ForgetUnnotedUploads();  // every waiting upload was answered
        }
        // The offered uploads that may be on the service share one note, the first one said.
        if (!offered.empty()) {
            told.insert(told.begin(), {offered.size() == 1 ? offered.front() : std::wstring(),
                                       MaybeOnServiceText(offered)});
        }
        TellDropped(told);
    }
    return more;
}

}  // namespace Logic
