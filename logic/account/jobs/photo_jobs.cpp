/*
 * Carries out the photo commands against the service and brings the account's context into line
 * with the result. The jobs on a single photo share one path: DoWork sends a request built on
 * MakeMedia, CheckReply throws on a refusal and keeps its text in Refusal, and RaiseFailed words
 * the failure event from that text through FailureText. Photos still waiting for upload are
 * deleted or changed in the context alone, with no request. The job for unseen photos reads a
 * whole list instead and stamps what it adds with a batch number from a counter shared by the
 * process.
 */
#include "logic/account/jobs/photo_jobs.h"

#include <atomic>
#include <chrono>

#include "core/format.h"
#include "core/log/logger.h"
#include "engine/net/deadline_scope.h"
#include "interop/ops/media_changes.h"
#include "interop/ops/media_description.h"
#include "interop/ops/media_listing.h"
#include "interop/reply_handler.h"
#include "logic/account/context/record_cache_provider.h"
#include "logic/account/context/remote_record_stream.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/record_jobs.h"
#include "logic/account/jobs/refusal_text.h"
#include "logic/account/jobs/upload_journal.h"
#include "logic/events/events.h"
#include "logic/model/record.h"
#include "logic/model/record_stream.h"
#include "logic/store/friend_cache.h"

namespace Logic {

namespace {

// Only the worker thread changes it; atomic so that readers elsewhere see whole values.
std::atomic<int> UnshownGeneration{0};

// Throws for a null stream as well as for a missing or empty parent, so the deletion job is never
// built without a real photo.
std::shared_ptr<Record> ParentOf(const std::shared_ptr<RecordStream>& stream) {
    std::shared_ptr<Record> parent = stream ? stream->GetParent() : nullptr;
    if (!parent || parent->IsEmpty()) {
        throw core::invalid_operation_exception("Unable to get parent Record of the RecordStream.");
    }
    return parent;
}

}  // namespace

RecordIOReq::RecordIOReq(const std::shared_ptr<IRecordCacheProvider>& provider, JobKind kind,
                         std::shared_ptr<Record> record)
    : IONetCmdReq(provider, kind), TargetRecord(std::move(record)) {
    // Checked once here, so the other methods use TargetRecord without a null test.
    if (!TargetRecord) {
        throw core::argument_exception("A photo job needs a record.");
    }
}

// Fills in just what identifies the photo: type, guid and owner. Jobs that change something add
// their title or attributes to the result, so a request carries no other field of the record.
std::shared_ptr<Interop::Media> RecordIOReq::MakeMedia() const {
    auto media = std::make_shared<Interop::Media>(
        Interop::MediaMimeType::Parse(TargetRecord->GetType().GetText()));
    media->SetGuid(TargetRecord->GetGuid());
    media->SetOwnerUid(TargetRecord->GetOwner());
    return media;
}

// Looks at the first item alone, which is enough because the jobs calling it send one photo per
// request. An answer without an item counts as a failure, and so does an item with the failure
// status.
std::shared_ptr<Interop::Media> RecordIOReq::CheckReply(
    const Interop::MediaRequest::Collection& reply) {
    if (reply.empty() || !reply.front()) {
        throw core::invalid_operation_exception("The service's reply names no photo.");
    }
    const std::shared_ptr<Interop::Media>& media = reply.front();
    if (media->GetStatus() == Interop::Status::Failure().Text()) {
        const auto& error = media->GetError();
        // Stored before the throw, because FailureText later tells a refusal from a missing answer
        // by whether Refusal is empty; the fallback sentence keeps it non-empty when the service
        // gives no message.
        Refusal = error && !error->GetMessage().empty() ? error->GetMessage()
                                                        : L"The service refused the change.";
        throw core::invalid_operation_exception(core::wide_to_utf8(Refusal));
    }
    return media;
}

// Joins the two sentences when the service refused: "Title not saved." with the refusal "Title too
// long." gives "Title not saved. Title too long." Otherwise the caller's text for an unanswered
// request is used alone.
std::wstring RecordIOReq::FailureText(const wchar_t* what, const wchar_t* unanswered) const {
    if (Refusal.empty()) {
        return unanswered;
    }
    return core::format(L"%s %s", what, Refusal);
}

void RecordIOReq::LogError(const std::wstring& text) {
    core::log::write(GetSettings().ErrorSeverity,
                     core::format(L"%s (Type: %s), Execute: '%s'", GetSettings().Name,
                                  TargetRecord->GetType().GetText(), text));
}

// Deletion.

RecordRemoveIOReq::RecordRemoveIOReq(const std::shared_ptr<IRecordCacheProvider>& provider,
                                     const std::shared_ptr<RecordStream>& stream)
    : RecordIOReq(provider, JobKind::RecordRemove, ParentOf(stream)) {}

bool RecordRemoveIOReq::DoWork(IRecordCacheProvider& provider) {
    // Copied before the removal, so that the started and succeeded events name the same photo
    // whatever the removal does to the record.
    const std::wstring guid = TargetRecord->GetGuid();
    provider.Fire(Event::RecordDelStarted(guid, TargetRecord));
    if (TargetRecord->IsUploadPending()) {
        // Only on this computer: nothing to ask; its stored files stay.
        Context()->RemoveRecord(TargetRecord);
    } else {
        // The service is asked first: a refusal throws here, before the record leaves the context
        // or its files are deleted, so the photo stays in place locally.
        CheckReply(Interop::DeleteMediaRequest(Token, {MakeMedia()}).Invoke()->GetAllMedia());
        Context()->RemoveRecord(TargetRecord);
        TargetRecord->RemoveStreamFiles();
    }
    // Comes after the removal in both branches, when the context has already let go of the photo.
    provider.ReloadCurrentItem();
    provider.Fire(Event::RecordDelSucceeded(guid, TargetRecord));
    return true;
}

void RecordRemoveIOReq::RaiseFailed(IRecordCacheProvider& provider, const std::wstring&) {
    provider.Fire(Event::RecordDelFailed(
        TargetRecord->GetGuid(),
        FailureText(L"Photo not deleted.", GiveUp ? FailedText : OfflineText)));
}

void RecordRemoveIOReq::LogError(const std::wstring& text) {
    core::log::write(GetSettings().ErrorSeverity,
                     core::format(L"RecordRemoveIOReq (Guid: %s), Execute: '%s'",
                                  TargetRecord->GetGuid(), text));
}

// Attributes.

RecordUpdateAttributesIOReq::RecordUpdateAttributesIOReq(
    const std::shared_ptr<IRecordCacheProvider>& provider, std::shared_ptr<Record> record)
    : RecordIOReq(provider, JobKind::RecordUpdateAttributes, std::move(record)) {}

bool RecordUpdateAttributesIOReq::DoWork(IRecordCacheProvider& provider) {
    // A photo the service does not have yet cannot be updated there, so the record goes back to
    // the context instead.
    if (TargetRecord->IsUploadPending()) {
        Context()->AddRecord(TargetRecord);
    } else {
        auto media = MakeMedia();
        std::wstring name;
        std::wstring value;
        // GetAttributeAt answers false past the last attribute, which ends the loop. The request
        // carries the full remaining set, not just the attribute that changed.
        for (unsigned index = 0; TargetRecord->GetAttributeAt(index, name, value); ++index) {
            if (!IsUploadTraceAttribute(name)) {  // the client's own, never the service's
                media->SetAttribute(name, value);
            }
        }
        CheckReply(Interop::UpdateMediaAttributesRequest(Token, {media}).Invoke()->GetAllMedia());
    }
    provider.Fire(Event::RecordUpdateAttributesSucceeded(TargetRecord));
    return true;
}

void RecordUpdateAttributesIOReq::RaiseFailed(IRecordCacheProvider& provider, const std::wstring&) {
    provider.Fire(Event::RecordUpdateAttributesFailed(
        TargetRecord, FailureText(L"Photo not turned.",
                                  L"We were unable to turn the photo. Please try again later.")));
}

// Title upload.

RecordDescriptionUpdateIOReq::RecordDescriptionUpdateIOReq(
    const std::shared_ptr<IRecordCacheProvider>& provider, std::shared_ptr<Record> record)
    : RecordIOReq(provider, JobKind::RecordDescriptionUpdate, std::move(record)) {}

bool RecordDescriptionUpdateIOReq::DoWork(IRecordCacheProvider& provider) {
    provider.Fire(Event::RecordDescriptionUpdateStarted(TargetRecord->GetDescription()));
    // As with the attributes, a photo not uploaded yet is handed to the context and no request is
    // made.
    if (TargetRecord->IsUploadPending()) {
        Context()->AddRecord(TargetRecord);
    } else {
        auto media = MakeMedia();
        media->SetDescription(TargetRecord->GetDescription());
        CheckReply(Interop::UpdateDescriptionRequest(Token, {media}).Invoke()->GetAllMedia());
        // The context may hold another object for the same photo. Its title is changed only after
        // the service has accepted the new one, so a refused title never reaches it through this
        // job.
        const std::shared_ptr<Record> held = Context()->FindRecord(TargetRecord);
        if (held && !held->IsEmpty() && held != TargetRecord) {
            held->SetDescription(TargetRecord->GetDescription());
        }
    }
    provider.Fire(Event::RecordDescriptionUpdateSucceeded(TargetRecord));
    return true;
}

void RecordDescriptionUpdateIOReq::RaiseFailed(IRecordCacheProvider& provider,
                                               const std::wstring&) {
    provider.Fire(Event::RecordDescriptionUpdateFailed(
        TargetRecord,
        FailureText(L"Title not saved.",
                    L"We were unable to save the photo's title. Please try again later.")));
}

// Title download.

RecordDescriptionGetIOReq::RecordDescriptionGetIOReq(
    const std::shared_ptr<IRecordCacheProvider>& provider, std::shared_ptr<Record> record)
    : RecordIOReq(provider, JobKind::RecordDescriptionGet, std::move(record)) {}

bool RecordDescriptionGetIOReq::DoWork(IRecordCacheProvider& provider) {
    const auto media =
        CheckReply(Interop::GetDescriptionRequest(Token, {MakeMedia()}).Invoke()->GetAllMedia());
    // The title goes to the record the context holds now, which need not be the object this job
    // was built with. When the photo is no longer held, the title is dropped and the job still
    // succeeds.
    const std::shared_ptr<Record> held = Context()->FindRecord(TargetRecord);
    if (held && !held->IsEmpty()) {
        held->SetDescription(media->GetDescription());
    }
    provider.Fire(Event::RecordDescriptionGetSucceeded(TargetRecord));
    return true;
}

void RecordDescriptionGetIOReq::RaiseFailed(IRecordCacheProvider& provider, const std::wstring&) {
    provider.Fire(Event::RecordDescriptionGetFailed(TargetRecord));
}

// Unseen photos.

RecordGetUnshownIOReq::RecordGetUnshownIOReq(const std::shared_ptr<IRecordCacheProvider>& provider,
                                             std::wstring account)
    : IONetCmdReq(provider, JobKind::RecordGetUnshown), Account(std::move(account)) {}

// The number of the latest batch that had photos, or 0 before the first one.
int RecordGetUnshownIOReq::GetUnshownGeneration() {
    return UnshownGeneration.load();
}

void RecordGetUnshownIOReq::OnRunStarting() {
    // A job object can be run more than once, and each run gets a time limit of its own; the
    // attempts within a run share the one set in ReadUnshown.
    Until.reset();
    IONetCmdReq::OnRunStarting();
}

Interop::MediaRequest::Collection RecordGetUnshownIOReq::ReadUnshown(
    IRecordCacheProvider& provider) {
    const auto& context = Context();
    // The account's own photos are read without the time limit and the room check below.
    if (Account == context->GetUid()) {
        return Interop::GetUnshownUserMediaRequest(Token, Account).Invoke()->GetAllMedia();
    }
    // Another owner's photos are read as their list is after the sign-in: within the time one
    // friend's list may take (all attempts together), and on the room the lists held leave
    // them. An owner whose list is not held (left out, or not read) brings in what this read
    // takes; one whose list is held brings in photos it mostly holds already.
    if (!Until) {
        Until = std::chrono::steady_clock::now() + FriendListBound();
    }
    const auto friends = context->GetFriends();
    // Without a friends object the list counts as held. Otherwise it is held when the friend's
    // entry names no reason for being unreadable.
    const bool listHeld = !friends || friends->Find(Account).Unreadable.empty();
    try {
        return ReadOnRoom(context->GetHeldLists(), Account, !listHeld, [&] {
            // Opened inside the callback, so that the limit is in force around the request itself.
            const Engine::Net::DeadlineScope bound(*Until);
            return Interop::GetUnshownUserMediaRequest(Token, Account).Invoke()->GetAllMedia();
        });
    } catch (const Interop::ReplyRefusedException& refused) {
        // Only a refusal over the size of the lists together is explained to the user here. The
        // exception goes on in either case, so the read still counts as failed.
        if (refused.Together()) {
            provider.OpenNotifyMessageWindow(LeftOutSentence(Account, ListsTogetherTooLargeText));
        }
        throw;
    }
}

bool RecordGetUnshownIOReq::DoWork(IRecordCacheProvider& provider) {
    auto media = ReadUnshown(provider);
    // An older photo the account has not seen yet is not one of those the notifications told of:
    // when those are gone, nothing is left to show.
    if (const auto announced = Context()->GetAnnounced(Account); !announced.empty()) {
        std::erase_if(media, [&announced](const std::shared_ptr<Interop::Media>& item) {
            return !item || announced.count(item->GetGuid()) == 0;
        });
    }
    // Zero stands for an empty batch. The counter moves only when photos are left: the first such
    // read gets 1, an empty one after it reports 0, and the next with photos gets 2.
    int generation = 0;
    if (!media.empty()) {
        generation = ++UnshownGeneration;
        for (const auto& item : media) {
            // An item from which no record can be made is skipped, and the rest of the batch still
            // goes in.
            if (auto record = RecordAmazonS3Proxy::CreateRecord(item, Provider, 3, generation)) {
                Context()->AddRecord(record);
                // A photo already held (listed at sign-in, say) joins the batch as well, so that
                // the batch's filter finds every photo that came back.
                Context()->FindRecord(record)->SetGeneration(generation);
            }
        }
    }
    // Fired after the loop, when the whole batch carries its number, so a listener that filters by
    // generation finds it complete. An empty result is a success too, reported with generation 0.
    provider.Fire(Event::RecordGetUnshownSucceeded(Account, IsInvokedByUser, generation));
    return true;
}

void RecordGetUnshownIOReq::RaiseFailed(IRecordCacheProvider& provider, const std::wstring&) {
    provider.Fire(Event::RecordGetUnshownFailed(Account));
}

void RecordGetUnshownIOReq::LogError(const std::wstring& text) {
    core::log::write(
        GetSettings().ErrorSeverity,
        core::format(L"RecordGetUnshownIOReq (Account: %s), Execute: '%s'", Account, text));
}

}  // namespace Logic
