#include "logic/account/jobs/record_put.h"

#include <filesystem>
#include <utility>

#include "core/exceptions.h"
#include "core/format.h"
#include "core/log/logger.h"
#include "core/process.h"
#include "interop/ops/media_changes.h"
#include "interop/ops/media_description.h"
#include "interop/ops/media_upload.h"
#include "interop/values/coded_values.h"
#include "interop/values/media_manager.h"
#include "logic/account/context/record_cache_provider.h"
#include "logic/account/context/remote_record_stream.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/photo_jobs.h"
#include "logic/account/jobs/refusal_text.h"
#include "logic/account/jobs/upload_batch.h"
#include "logic/account/jobs/upload_batch_file.h"
#include "logic/account/jobs/upload_journal.h"
#include "logic/account/jobs/upload_lookup.h"
#include "logic/events/events.h"
#include "logic/model/base_record.h"
#include "logic/model/record_stream.h"
#include "logic/model/record_stream_type.h"
#include "logic/store/cache_database.h"
#include "logic/store/private_file.h"
#include "logic/store/upload_copies.h"
#include "logic/store/upload_media.h"

namespace Logic {

namespace {

// Whether the store holds the finished photo of the guid (read back: its writes may have failed).
bool IsRecorded(UserContext& context, const std::wstring& guid) {
    const auto database = context.GetCacheDatabase();
    return database && database->HasFinishedRecord(guid);
}

std::wstring ErrorText(const std::shared_ptr<Interop::MessageError>& error,
                       const wchar_t* fallback) {
    return error && !error->GetMessage().empty() ? error->GetMessage() : std::wstring(fallback);
}

}  // namespace

namespace {

std::shared_ptr<LookupPass> SharedPass(const std::shared_ptr<IRecordCacheProvider>& provider) {
    const auto context = provider ? provider->GetUserContext() : nullptr;
    return context && !context->IsGuest() ? context->SharedLookupPass() : nullptr;
}

}  // namespace

RecordPutIOReq::RecordPutIOReq(std::wstring file, std::wstring description,
                               const std::shared_ptr<IRecordCacheProvider>& provider)
    : IONetCmdReq(provider, JobKind::RecordPut),
      File(std::move(file)),
      Description(std::move(description)),
      Pass(SharedPass(provider)) {}

RecordPutIOReq::RecordPutIOReq(std::wstring file, std::wstring description,
                               std::shared_ptr<UploadBatch> batch,
                               const std::shared_ptr<IRecordCacheProvider>& provider)
    : RecordPutIOReq(std::move(file), std::move(description), provider) {
    Batch = std::move(batch);
}

void RecordPutIOReq::DropBatchTrace(UserContext& context) const {
    if (Batch) {
        Batch->DropTrace(context, File);
    }
}

RecordPutIOReq::RecordPutIOReq(const std::shared_ptr<IRecordCacheProvider>& provider,
                               std::shared_ptr<Record> pending)
    : IONetCmdReq(provider, JobKind::RecordPut),
      PendingRecord(std::move(pending)),
      Pass(SharedPass(provider)) {}

RecordPutIOReq::~RecordPutIOReq() = default;

bool RecordPutIOReq::IsSame(const IOReq& other) const {
    return dynamic_cast<const RecordPutIOReq*>(&other) != nullptr;
}

bool RecordPutIOReq::AcceptAbort() {
    std::lock_guard<std::mutex> guard(AbortLock);
    if (Committing) {
        return false;
    }
    Aborted = true;
    return true;
}

void RecordPutIOReq::PassPointOfNoReturn() {
    std::lock_guard<std::mutex> guard(AbortLock);
    if (Aborted) {
        throw core::http_exception("The request was cancelled.", 0);
    }
    Committing = true;
}

bool RecordPutIOReq::WasAborted() {
    std::lock_guard<std::mutex> guard(AbortLock);
    return Aborted;
}

std::shared_ptr<Record> RecordPutIOReq::CreatePlaceholderRecord() {
    auto record = std::make_shared<PhotoRecord>();
    for (const auto* type : {&RecordStreamType::Original, &RecordStreamType::Thumb}) {
        auto stream = record->CreateStream(*type);
        stream->SetParent(record);
        record->AddStream(stream);
    }
    return record;
}

void RecordPutIOReq::OnRunStarting() {
    IONetCmdReq::OnRunStarting();
    Reserved.reset();
    Journal.reset();
}

std::shared_ptr<Interop::Media> RecordPutIOReq::PrepareMedia(
    std::unique_ptr<UploadCopies>& copies) {
    UploadMedia upload = PrepareUploadMedia(File, Context()->GetUid(), Description);
    copies = std::move(upload.Copies);
    return upload.Media;
}

std::shared_ptr<Interop::Media> RecordPutIOReq::PrepareStoredMedia() const {
    auto media = std::make_shared<Interop::Media>(Interop::MediaMimeType::Photo());
    // The commit names the photo by its lid: the chosen file's name, kept with the record.
    media->SetLid(OriginalFileName(*PendingRecord));
    media->SetOwnerUid(PendingRecord->GetOwner());
    media->SetDescription(PendingRecord->GetDescription());
    for (const auto* type : {&RecordStreamType::Original, &RecordStreamType::Thumb}) {
        const auto stream = PendingRecord->GetStream(*type);
        if (stream && !stream->IsEmpty()) {
            auto ticket = std::make_shared<Interop::Ticket>(type->GetText());
            ticket->SetLocalURL(stream->GetLocalLink());
            media->AddTicket(ticket);
        }
    }
    std::wstring name;
    std::wstring value;
    for (unsigned index = 0; PendingRecord->GetAttributeAt(index, name, value); ++index) {
        if (!IsUploadTraceAttribute(name)) {
            media->SetAttribute(name, value);
        }
    }
    return media;
}

void RecordPutIOReq::Upload(const std::shared_ptr<Interop::Media>& media,
                            const std::shared_ptr<Record>& pending) {
    try {
        Interop::PutMediaRequest put(Token);
        put.AddMedia(media);
        if (Reserved) {
            // A re-run sends to the reservation of the first attempt.
            media->SetGuid(Reserved->GetGuid());
            for (const auto& ticket : media->GetTickets()) {
                if (const auto kept = Reserved->TryFindTicketByType(ticket->GetType())) {
                    ticket->SetRemoteURL(kept->GetRemoteURL());
                }
            }
        } else {
            const auto reply = put.Invoke();
            if (reply && reply->GetError()) {
                if (reply->GetError()->GetCode() ==
                    Interop::MessageErrorCode::MediaLimitExceeded()) {
                    throw core::invalid_operation_exception(core::wide_to_utf8(MediaLimitText));
                }
                throw core::core_exception(core::wide_to_utf8(
                    ErrorText(reply->GetError(), L"The service refused the upload.")));
            }
            if (media->GetError() || media->GetGuid().empty()) {
                throw core::core_exception(core::wide_to_utf8(
                    ErrorText(media->GetError(), L"The service reserved no photo.")));
            }
            Reserved = media;
            if (pending) {
                NoteReserved(*Context(), pending, media->GetGuid());
            }
        }
        Interop::UploadMediaRequest({media}).Invoke();
        PassPointOfNoReturn();
        Interop::CommitMediaRequest(put, Token).Invoke();
    } catch (const core::core_exception& e) {
        LogError(core::utf8_to_wide(e.what()));
        throw;
    }
}

bool RecordPutIOReq::ServiceHas(const std::wstring& guid, std::wstring& title) {
    auto probe = std::make_shared<Interop::Media>(Interop::MediaMimeType::Photo());
    probe->SetGuid(guid);
    Interop::GetDescriptionRequest(Token, {probe}).Invoke();
    const auto& error = probe->GetError();
    title = error ? std::wstring() : probe->GetDescription();
    return !error || error->GetCode() != Interop::MessageErrorCode::UnknownMediaGuid();
}

void RecordPutIOReq::RetireEarlierReservation(UserContext& context,
                                              const std::shared_ptr<Record>& pending) {
    const std::wstring reserved = ReservedGuid(*pending);
    if (reserved.empty() || Reserved) {
        return;  // none, or this run's own: sent to again
    }
    WithdrawReservation(Token, reserved);
    core::log::write(2, L"RecordPutIOReq: the earlier reservation " + reserved +
                            L" was withdrawn before the photo is sent again.");
    ClearUploadTrace(context, pending);
}

std::shared_ptr<Record> RecordPutIOReq::AdoptListed(UserContext& context) {
    const LookupResult found = FindOnService(context, *PendingRecord, Pass.get());
    const auto& listed = found.Listed;
    if (found.GaveUp) {
        // It may be on the service: the user was told so, and the next upload sends it again.
        PendingRecord->SetAttribute(UnsureAttribute, L"true");
        if (const auto database = context.GetCacheDatabase()) {
            database->SaveRecords({PendingRecord});
        }
        throw core::invalid_operation_exception(
            core::wide_to_utf8(MaybeOnServiceText(OriginalFileName(*PendingRecord))));
    }
    if (!listed) {
        return nullptr;
    }
    auto probe = std::make_shared<PhotoRecord>();
    probe->SetOwner(PendingRecord->GetOwner());
    probe->SetGuid(listed->GetGuid());
    const auto held = context.FindRecord(probe);
    const bool isHeld = !held->IsEmpty() && held != PendingRecord;
    if (listed->GetGuid() != ReservedGuid(*PendingRecord)) {
        RetireEarlierReservation(context, PendingRecord);  // found by its copy
    }
    if (HasUploadCopies(*PendingRecord)) {
        // The waiting record becomes the listed photo, with its copies; a record the listing
        // made of it gives way.
        if (isHeld) {
            context.RemoveRecord(held);
        }
        NoteReserved(context, PendingRecord, listed->GetGuid());
        NoteCommitted(&context, PendingRecord);
        return nullptr;
    }
    // Its copies gone: the listed photo, given its title where it has none, takes the waiting
    // record's place.
    const std::wstring title = FinishTitle(context, *listed, PendingRecord->GetDescription());
    const auto shown = isHeld ? held : RecordAmazonS3Proxy::CreateRecord(listed, Provider, 3, 0);
    if (!shown) {
        throw core::invalid_operation_exception("Unable to prepare media for uploading.");
    }
    shown->SetDescription(title);
    DropWaiting(context);
    if (!isHeld) {
        shown->SetFolder(context.GetStorageFolder());
        context.AddRecord(shown);
    }
    return shown;
}

void RecordPutIOReq::DropWaiting(UserContext& context) {
    context.RemoveRecord(PendingRecord);
    DropUploadJournal(context, PendingRecord);
}

bool RecordPutIOReq::UpdateDescription(const std::shared_ptr<Record>& record) {
    const std::shared_ptr<IRecordCacheProvider> provider = Provider.lock();
    if (!provider) {
        return false;
    }
    // The title goes to this upload's account, even when another one has signed in since.
    RecordDescriptionUpdateIOReq title(provider, record);
    title.BindAsStepOf(Context());
    return title.Execute();
}

bool RecordPutIOReq::CopyToStorage(const std::shared_ptr<Record>& record,
                                   const Interop::Media& media, std::wstring& failure) const {
    std::vector<std::filesystem::path> copied;
    for (const auto& ticket : media.GetTickets()) {
        const auto stream = record->GetStream(RecordStreamType::FromName(ticket->GetType()));
        const std::wstring destination = stream ? stream->GetLocalLink() : std::wstring();
        core::log::write(4, core::format(L"CopyToStorage ['%s' --> '%s']", File, destination));
        const std::filesystem::path to = core::to_path(destination);
        std::error_code error;
        if (destination.empty()) {
            error = std::make_error_code(std::errc::invalid_argument);
        } else {
            try {
                MakePrivateFolder(to.parent_path());
            } catch (const core::core_exception&) {
                error = std::make_error_code(std::errc::permission_denied);
            }
            if (!error) {
                std::filesystem::copy_file(core::to_path(ticket->GetLocalURL()), to, error);
            }
        }
        if (error) {
            failure = L"Cannot copy source file: '" + ticket->GetLocalURL() +
                      L"' to the destination: '" + destination + L"' (" +
                      core::utf8_to_wide(error.message()) + L")'.";
            core::log::write(1, core::format(L"CopyToStorage, %s.", failure));
            for (const auto& done : copied) {
                std::filesystem::remove(done, error);
            }
            return false;
        }
        copied.push_back(to);
    }
    return true;
}

bool RecordPutIOReq::DoWork(IRecordCacheProvider& provider) {
    try {
        if (Batch && !PendingRecord) {
            // Every photo of the batch is on record before the first one is scaled.
            if (const auto context = Context(); context && !context->IsGuest()) {
                Batch->WriteRecords(*context);
            }
        }
        std::unique_ptr<UploadCopies> copies;  // removed when the attempt ends, however it ends
        const auto media = PendingRecord ? PrepareStoredMedia() : PrepareMedia(copies);
        provider.Fire(Event::RecordPutStarted(File, CreatePlaceholderRecord()));

        const auto& context = Context();
        const bool guest = context->IsGuest();
        std::wstring titled;  // the title of a photo the service held before this run
        if (guest) {
            PassPointOfNoReturn();
            media->SetGuid(MakeLocalGuid(media->GetOwnerUid()));
            core::log::write(
                1, core::format(L"Forbidden. File will be uploaded later. LocalGUID: '%s'",
                                media->GetGuid()));
        } else {
            // Until the service has committed the photo and its title is sent, it waits in the
            // store as upload-pending: a crash leaves it to be offered at the next start.
            // A photo that could not be kept so is not sent at all: a crash would lose it.
            if (!PendingRecord && !Journal) {
                std::wstring refusal;
                if (Batch) {
                    Journal = Batch->TakeTrace(*context, File, refusal);
                }
                if (!Journal && refusal.empty()) {
                    Journal = BeginUploadJournal(*context, *media, &refusal);
                }
                if (!Journal) {
                    throw core::invalid_operation_exception(core::wide_to_utf8(refusal));
                }
            }
            const auto& pending = PendingRecord ? PendingRecord : Journal;
            if (PendingRecord && NeedsLookup(*context, *PendingRecord)) {
                if (const auto shown = AdoptListed(*context)) {
                    provider.Fire(Event::RecordPutSucceeded(File, shown));
                    return true;
                }
            } else if (!PendingRecord && ReservedGuid(*Journal).empty()) {
                // After a repair that lost uploads, the photo may be on the service already.
                AdoptAfterRepair(*context, Journal, Pass.get());
            }
            if (IsKnownCommitted(*pending) && !ServiceHas(ReservedGuid(*pending), titled)) {
                // Marked committed, but the service does not have it: it is sent again.
                core::log::write(1, L"RecordPutIOReq: the service does not know the photo " +
                                        ReservedGuid(*pending) + L"; it is uploaded again.");
                ClearUploadTrace(*context, pending);
            }
            if (IsKnownCommitted(*pending)) {
                media->SetGuid(ReservedGuid(*pending));  // sent before: only the title is left
                if (!titled.empty()) {
                    // A title the photo has on the service (given there since) stays: none is
                    // sent, and the photo shows that one here.
                    media->SetDescription(titled);
                    pending->SetDescription(titled);
                }
            } else {
                if (PendingRecord && !HasUploadCopies(*PendingRecord)) {
                    DropWaiting(*context);
                    throw core::invalid_operation_exception(
                        core::wide_to_utf8(MissingCopiesText(OriginalFileName(*PendingRecord))));
                }
                if (pending) {
                    RetireEarlierReservation(*context, pending);
                }
                Upload(media, pending);
                if (pending) {
                    NoteCommitted(context.get(), pending);
                    if (Pass) {
                        Pass->NoteSent(media, pending->GetAttribute(DigestAttribute));
                    }
                }
            }
        }
        const bool uploaded = !guest;

        const std::shared_ptr<Record> record =
            RecordAmazonS3Proxy::CreateRecord(media, Provider, 3, 0);
        if (!record) {
            throw core::invalid_operation_exception("Unable to prepare media for uploading.");
        }
        record->SetUploadPending(!uploaded);
        if (uploaded && titled.empty() && !UpdateDescription(record)) {
            // The photo is on the service without its title (its failure event said so): shown
            // untitled here too.
            record->SetDescription(std::wstring());
            if (PendingRecord) {
                PendingRecord->SetDescription(std::wstring());
            }
        }

        // The files go into the storage folder before the record joins the account, so that a
        // record is never kept without them. An uploaded photo whose copy failed is still the
        // account's: its files come from the service when they are first needed.
        record->SetFolder(context->GetStorageFolder());
        std::wstring failure;
        const bool copied = CopyToStorage(record, *media, failure);
        if (!copied && !uploaded) {
            throw core::invalid_operation_exception(core::wide_to_utf8(failure));
        }
        // The trace the store holds for this upload until its finish is recorded.
        const auto& trace = PendingRecord ? PendingRecord : Journal;
        const std::wstring traceGuid = trace ? trace->GetGuid() : std::wstring();
        if (uploaded && !traceGuid.empty()) {
            record->SetAttribute(FinishedTraceAttribute, traceGuid);
        }
        if (PendingRecord) {
            context->SetRecordGuid(media->GetGuid(), PendingRecord);
            if (uploaded) {
                context->SetRecordUploaded(PendingRecord);
                PendingRecord->SetAttribute(WaitingAttribute, std::wstring());
            } else {
                PendingRecord->SetUploadPending(true);
            }
            ClearUploadTrace(*context, PendingRecord);
        }
        context->AddRecord(record);
        DropUploadJournal(*context, std::exchange(Journal, nullptr));
        const auto shown = PendingRecord ? PendingRecord : record;
        if (uploaded && !traceGuid.empty() && !IsRecorded(*context, media->GetGuid())) {
            // On the service, but the store still holds the trace (a full disk): the photo is
            // shown once here, and the trace is not offered again as a waiting photo.
            core::log::write(1, L"RecordPutIOReq: the photo " + media->GetGuid() +
                                    L" is on the service but could not be recorded here.");
            context->NoteUnrecorded(traceGuid, shown);
        }
        if (PendingRecord && copied) {
            // The stored files under the local guid's name, now copied under the new one.
            for (const auto& ticket : media->GetTickets()) {
                std::error_code ignored;
                std::filesystem::remove(core::to_path(ticket->GetLocalURL()), ignored);
            }
        }
        Reserved.reset();
        copies.reset();
        provider.Fire(Event::RecordPutSucceeded(File, shown));
        return true;
    } catch (const core::invalid_operation_exception& e) {
        const std::wstring text = core::utf8_to_wide(e.what());
        return Fail(provider, text, text, true);
    }
}

bool RecordPutIOReq::Fail(IRecordCacheProvider& provider, const std::wstring& logged,
                          const std::wstring& shown, bool give_up) {
    LogError(logged);
    // An aborted upload is neither retried nor taken for a lost connection.
    const bool aborted = WasAborted();
    GiveUp = GiveUp || give_up || aborted;
    if (aborted) {
        RaiseFailed(provider, CancelledText);
    } else if (give_up || IsLastAttempt()) {
        RaiseFailed(provider, shown);
    }
    return false;
}

void RecordPutIOReq::RaiseFailed(IRecordCacheProvider& provider, const std::wstring& text) {
    // A failure the user is told about keeps nothing for later; an upload cut off because the
    // program is closing stays waiting, to be offered at the next start, and so does one whose
    // account's credential the service refused: the account's next sign-in offers it.
    const bool refused = FailedForbidden() && !WasAborted();
    if (const auto context = Context(); context && !provider.IsClosed() && !refused) {
        DropBatchTrace(*context);  // failed before it took the record the batch wrote for it
        DropEndedTraces(*context, {Journal});
    }
    Journal.reset();
    provider.Fire(Event::RecordPutFailed(File, text));
}

bool RecordPutIOReq::OnHttpFailure(IRecordCacheProvider& provider,
                                   const core::http_exception& error) {
    const std::wstring text = core::utf8_to_wide(error.what());
    if (error.status() == 403) {
        return Fail(provider, text, RefusalText(Context().get()), true);
    }
    return Fail(provider, text, RetryLaterText, false);
}

bool RecordPutIOReq::OnNetworkFailure(IRecordCacheProvider& provider, const std::wstring& text) {
    return Fail(provider, text, UnexpectedText, true);
}

bool RecordPutIOReq::OnOtherFailure(IRecordCacheProvider& provider, const std::wstring& text) {
    return Fail(provider, text, UnexpectedText, true);
}

void RecordPutIOReq::LogExecuting() {
    core::log::write(4, L"Executing RecordPutIOReq...");
}

void RecordPutIOReq::LogError(const std::wstring& text) {
    core::log::write(1,
                     core::format(L"RecordPutIOReq (File: %s), Execute Error: '%s'", File, text));
}

}  // namespace Logic
