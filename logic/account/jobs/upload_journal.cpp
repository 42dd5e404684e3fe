/*
 * Keeps a photo on this computer until its upload is done, as a record marked waiting (the trace
 * or journal) with its own copies of the photo's files. BeginUploadJournal makes the record,
 * copies the files, notes their digest and only then saves the row. As the upload goes on,
 * NoteReserved, NoteCommitted and ClearUploadTrace move its state through attributes saved with
 * the record, which CheckWaitingUpload reads later to decide whether it can be offered again.
 * DropUploadJournal and RecordFinishedElsewhere end a trace. Other functions word the messages for
 * the user, and one of them reads a name back out of such a message.
 */
#include "logic/account/jobs/upload_journal.h"

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <optional>
#include <system_error>

#include "core/format.h"
#include "core/log/logger.h"
#include "core/process.h"
#include "core/text.h"
#include "logic/account/context/user_context.h"
#include "logic/model/base_record.h"
#include "logic/model/record_stream.h"
#include "logic/model/record_stream_type.h"
#include "logic/store/cache_database.h"
#include "logic/store/file_digest.h"
#include "logic/store/private_file.h"
#include "logic/store/upload_media.h"

namespace Logic {

namespace fs = std::filesystem;

namespace {

// Logs why a photo could not be kept for its upload, and tells which refusal that is.
UploadTraceFailure FailureOf(const std::exception& e) {
    core::log::write(2, core::format(L"UploadJournal: the photo could not be kept for a "
                                     L"later upload (%s).",
                                     core::utf8_to_wide(e.what())));
    // Only a filesystem error carries a code that can tell a full disk; any other exception counts
    // as Other.
    const auto* file = dynamic_cast<const fs::filesystem_error*>(&e);
    return file != nullptr ? UploadTraceFailureOf(file->code()) : UploadTraceFailure::Other;
}

}  // namespace

// Builds "/<owner>/<year-month-day>/photo/<new guid>" from the computer's local date. The random
// part makes it unique; the owner at its start is what ReadKeptBatch demands of a kept photo.
// tm_year counts from 1900 and tm_mon from 0, so 124 and 2 are written 2024-03.
std::wstring MakeLocalGuid(const std::wstring& owner) {
    const std::wstring guid = core::guid_to_string(core::create_guid());
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return core::format(L"/%s/%04d-%02d-%02d/photo/%s", owner, local.tm_year + 1900,
                        local.tm_mon + 1, local.tm_mday, guid);
}

// A relative path would lose its meaning in a program started from another folder, and
// ReadKeptBatch refuses one. The path is normalized as text only: "/a/b/../c.jpg" becomes
// "/a/c.jpg" and links are not resolved. If the absolute path cannot be had, the given one is
// used.
std::wstring UploadSourcePath(const std::wstring& file) {
    std::error_code error;
    const fs::path absolute = fs::absolute(core::to_path(file), error);
    return core::from_path((error ? core::to_path(file) : absolute).lexically_normal());
}

// Only builds the record in memory; copying the files and saving the row are left to the caller.
// Throws when no ticket yields a stream, since there would be nothing to upload later.
std::shared_ptr<Record> NewUploadJournal(UserContext& context, const Interop::Media& media) {
    auto record = std::make_shared<PhotoRecord>();
    record->SetOwner(media.GetOwnerUid());
    record->SetGuid(MakeLocalGuid(media.GetOwnerUid()));
    record->SetDescription(media.GetDescription());
    std::wstring name;
    std::wstring value;
    for (std::size_t index = 0; media.GetAttributeAt(index, name, value); ++index) {
        record->SetAttribute(name, value);
    }
    // Set after the media's own attributes, so that none of those can replace the mark.
    record->SetAttribute(WaitingAttribute, L"true");
    record->SetUploadPending(true);
    record->SetFolder(context.GetStorageFolder());
    const std::shared_ptr<Record> journal = record;
    for (const auto& ticket : media.GetTickets()) {
        // CopyUploadFiles finds the stream of a ticket again by this same type name, so both must
        // map it alike.
        auto stream = record->CreateStream(RecordStreamType::FromName(ticket->GetType()));
        if (!stream->IsEmpty() && record->AddStream(stream)) {
            stream->SetParent(journal);
        }
    }
    if (record->GetStreamCount() == 0) {
        throw core::invalid_operation_exception("The photo has no file to keep.");
    }
    return journal;
}

// An empty result means success; a value names the refusal. All journals go to the store in one
// call, so the answer is for the group and not for a single photo.
std::optional<UploadTraceFailure> SaveUploadJournals(
    UserContext& context, const std::vector<std::shared_ptr<Record>>& journals,
    std::optional<std::chrono::milliseconds> wait) {
    const auto database = context.GetCacheDatabase();
    if (!database) {
        core::log::write(2, L"UploadJournal: the account has no cache database.");
        return UploadTraceFailure::Other;
    }
    switch (database->TrySaveRecords(journals, wait)) {
        case CacheDB::Failure::None:
            return std::nullopt;
        case CacheDB::Failure::Full:
            return UploadTraceFailure::StoreFull;
        case CacheDB::Failure::Busy:
            return UploadTraceFailure::StoreBusy;
        case CacheDB::Failure::Other:
            break;
    }
    return UploadTraceFailure::Other;
}

// Pairs each ticket with the journal's stream of its type and skips tickets without one. Throws at
// the first file that fails and leaves the copies made before it, so cleaning up is the caller's
// part.
void CopyUploadFiles(const Record& journal, const Interop::Media& media) {
    for (const auto& ticket : media.GetTickets()) {
        const auto stream = journal.GetStream(RecordStreamType::FromName(ticket->GetType()));
        if (!stream || stream->IsEmpty()) {
            continue;
        }
        const fs::path to = core::to_path(stream->GetLocalLink());
        // copy_file does not create folders, so the target's folder has to be there first.
        MakePrivateFolder(to.parent_path());
        // The name is the record's own: a file there is a copy an earlier try left unfinished.
        fs::copy_file(core::to_path(ticket->GetLocalURL()), to,
                      fs::copy_options::overwrite_existing);
    }
}

// An empty text means the copies were made; otherwise it is the refusal to show the user.
std::wstring KeepUploadCopies(const Record& journal, const Interop::Media& media) {
    try {
        CopyUploadFiles(journal, media);
        return std::wstring();
    } catch (const std::exception& e) {
        return UploadRefusalText(FailureOf(e));
    }
}

// Returns the saved journal, or null with the reason in `refusal` when that is given; `refusal` is
// left untouched on success.
std::shared_ptr<Record> BeginUploadJournal(UserContext& context, const Interop::Media& media,
                                           std::wstring* refusal) {
    UploadTraceFailure failure = UploadTraceFailure::Other;
    std::shared_ptr<Record> journal;
    try {
        journal = NewUploadJournal(context, media);
        // The copies come before the row, so a row in the store does not promise files that were
        // never made. The digest is read from the copy and saved with the row, so it has to stand
        // between the two.
        CopyUploadFiles(*journal, media);
        NoteCopyDigest(*journal);
        const auto failed = SaveUploadJournals(context, {journal});
        if (!failed) {
            return journal;
        }
        failure = *failed;
        core::log::write(2, L"UploadJournal: the photo could not be kept for a later upload.");
    } catch (const std::exception& e) {
        failure = FailureOf(e);
    }
    // Reached only on failure. The journal is null when building it threw, and then no file was
    // copied; otherwise copies may exist that no row refers to.
    if (journal) {
        journal->RemoveStreamFiles();
    }
    if (refusal != nullptr) {
        *refusal = UploadRefusalText(failure);
    }
    return nullptr;
}

RemadeCopies RemakeUploadCopies(const Record& journal) {
    const std::wstring source = journal.GetAttribute(SourceAttribute);
    std::error_code error;
    // The source counts as gone only when the system says so for certain. If the look itself
    // fails, as in a folder that may not be read, the code goes on and a failure there is reported
    // as Failed instead of NoSource.
    if (source.empty() || (!fs::exists(core::to_path(source), error) && !error)) {
        return RemadeCopies::NoSource;
    }
    try {
        const UploadMedia made =
            PrepareUploadMedia(source, journal.GetOwner(), journal.GetDescription());
        CopyUploadFiles(journal, *made.Media);
    } catch (const std::exception& e) {
        // Called for its log line; the kind of failure is not needed here.
        FailureOf(e);
        return RemadeCopies::Failed;
    }
    // Copying without an exception is not enough: the media made now may lack a ticket for one of
    // the journal's streams, which would then still have no file.
    return HasUploadCopies(journal) ? RemadeCopies::Made : RemadeCopies::Failed;
}

UploadTraceFailure UploadTraceFailureOf(const std::error_code& error) {
    // The disk quota error EDQUOT has no std::errc name, so its raw value is compared, in both
    // categories an error may carry.
    if (error == std::errc::no_space_on_device || error == std::errc::file_too_large ||
        (error.category() == std::generic_category() && error.value() == EDQUOT) ||
        (error.category() == std::system_category() && error.value() == EDQUOT)) {
        return UploadTraceFailure::StoreFull;
    }
    return UploadTraceFailure::Other;
}

std::wstring UploadRefusalText(UploadTraceFailure failure) {
    switch (failure) {
        case UploadTraceFailure::StoreFull:
            return L"The disk is full, so the photo could not be kept safe on "
                   L"this computer until its upload is done.";
        case UploadTraceFailure::StoreBusy:
            return L"The photo store is busy in another program. Please try "
                   L"again later.";
        case UploadTraceFailure::Other:
            break;
    }
    return L"The photo could not be kept safe on this computer until its "
           L"upload is done.";
}

std::wstring OriginalFileName(const Record& record) {
    const std::wstring original = record.GetAttribute(L"original.name");
    return original.empty() ? record.GetFileName() : original;
}

// The original is required. Each other stream counts only if it is not empty, and one missing file
// among them makes the answer false. A file that cannot be looked up counts as missing.
bool HasUploadCopies(const Record& record) {
    const auto original = record.GetStream(RecordStreamType::Original);
    if (!original || original->IsEmpty()) {
        return false;
    }
    for (unsigned index = 0; index < record.GetStreamCount(); ++index) {
        const auto stream = record.GetStreamAt(index);
        std::error_code error;
        if (stream && !stream->IsEmpty() &&
            !fs::is_regular_file(core::to_path(stream->GetLocalLink()), error)) {
            return false;
        }
    }
    return true;
}

// The first answer that fits wins. Finished is asked first, so an upload that is done is not
// reported for lost details or copies.
WaitingUpload CheckWaitingUpload(UserContext& context, const Record& record) {
    const std::wstring reserved = ReservedGuid(record);
    if (const auto database = context.GetCacheDatabase();
        database && !reserved.empty() && database->HasFinishedRecord(reserved)) {
        return WaitingUpload::Finished;
    }
    if (!context.IsGuest() && record.GetAttribute(OriginalNameAttribute).empty()) {
        return WaitingUpload::DetailsLost;
    }
    // A photo known to be committed needs no copies any more, so their absence does not stop it
    // from being offered.
    if (!IsKnownCommitted(record) && !HasUploadCopies(record)) {
        return WaitingUpload::CopiesMissing;
    }
    return WaitingUpload::Offer;
}

std::wstring MissingCopiesText(const std::wstring& name) {
    return L"The waiting upload of " + name +
           L" was dropped: its copy on this computer is gone. Please add the photo again.";
}

std::wstring KeptSourceGoneText(const std::wstring& source) {
    return L"The waiting upload of " + core::from_path(core::to_path(source).filename()) +
           L" was dropped: its file " + source + L" is gone. Please add the photo again.";
}

std::wstring LostUploadText(const std::wstring& name) {
    // Without a name the text speaks of uploads in general, in the plural.
    if (name.empty()) {
        return L"Waiting uploads were lost when the damaged photo store was repaired. Please add "
               L"those photos again.";
    }
    return L"The waiting upload of " + name +
           L" was lost when the damaged photo store was repaired. Please add the photo again.";
}

std::wstring NamelessUploadText(const std::wstring& title) {
    return L"A waiting upload" +
           (title.empty() ? std::wstring() : L" with the title \"" + title + L"\"") +
           L" lost its file name when the damaged photo store was repaired, so it was not sent. "
           L"Please add the photo again.";
}

// MaybeOnServiceName takes this text apart again. Its tail is derived from here, but the opening
// words are repeated there and have to be changed in both places.
std::wstring MaybeOnServiceText(const std::wstring& name) {
    return L"The photo " + name +
           L" may already be on Lumivale: it could not be told apart from the photos of its "
           L"name there. To send it again, choose Upload Photos Now; to leave it, cancel its "
           L"upload.";
}

// No names give an empty text and one name gives the single photo's text. Of five names, three are
// listed and the rest counted: "a, b, c and 2 more".
std::wstring MaybeOnServiceText(const std::vector<std::wstring>& names) {
    if (names.size() <= 1) {
        return names.empty() ? std::wstring() : MaybeOnServiceText(names.front());
    }
    constexpr std::size_t kNamed = 3;
    std::wstring named;
    for (std::size_t i = 0; i < names.size() && i < kNamed; ++i) {
        named += (i == 0 ? L"" : L", ") + names[i];
    }
    if (names.size() > kNamed) {
        named += L" and " + std::to_wstring(names.size() - kNamed) + L" more";
    }
    return std::to_wstring(names.size()) + L" waiting photos may already be on Lumivale (" + named +
           L"): they could not be told apart from the photos of their names there. To send them "
           L"again, choose Upload Photos Now.";
}

// Measures the text against the one made for an empty name: for "a.jpg" it is 5 characters longer,
// so the 5 characters after the 10 of the opening are the name. Texts that begin or end otherwise,
// such as the one for several photos, give nothing.
std::optional<std::wstring> MaybeOnServiceName(const std::wstring& text) {
    const std::wstring empty = MaybeOnServiceText(std::wstring());
    const std::wstring head = L"The photo ";
    const std::wstring tail = empty.substr(head.size());
    // The length is tested first: it keeps the subtraction for the tail from wrapping around and
    // the opening and tail from overlapping. A text with an empty name is turned down here as
    // well.
    if (text.size() <= empty.size() || text.compare(0, head.size(), head) != 0 ||
        text.compare(text.size() - tail.size(), tail.size(), tail) != 0) {
        return std::nullopt;
    }
    return text.substr(head.size(), text.size() - empty.size());
}

std::wstring MaybeOnServiceLostText(const std::wstring& name) {
    return L"The photo " + name +
           L" may already be on Lumivale: it could not be told apart from the photos of its "
           L"name there, and its waiting upload lost its copy on this computer. To send it "
           L"again, add the photo again; otherwise leave it.";
}

std::wstring StoreBusyText(const std::wstring& holders) {
    return L"The photo store is busy in another program" +
           (holders.empty() ? std::wstring() : L" (" + holders + L")") +
           L", so the photos waiting for their upload cannot be read now. They are kept on this "
           L"computer and offered at your next sign-in.";
}

// An attribute newly added to the upload's bookkeeping belongs in this list, and in the one
// RecordFinishedElsewhere clears if a finished photo should not carry it.
bool IsUploadTraceAttribute(const std::wstring& name) {
    return name == ReservedAttribute || name == CommittedAttribute || name == SourceAttribute ||
           name == WaitingAttribute || name == RepairedAttribute ||
           name == FinishedTraceAttribute || name == DigestAttribute || name == UnsureAttribute;
}

std::wstring ReservedGuid(const Record& record) {
    return record.GetAttribute(ReservedAttribute);
}

// Both parts are needed: a "true" without a reserved guid does not count, as it would not say
// which photo was committed.
bool IsKnownCommitted(const Record& record) {
    return !ReservedGuid(record).empty() && record.GetAttribute(CommittedAttribute) == L"true";
}

namespace {

// False also when the account has no cache database.
bool Save(UserContext& context, const std::shared_ptr<Record>& record) {
    const auto database = context.GetCacheDatabase();
    return database && database->SaveRecords({record});
}

}  // namespace

void NoteCopyDigest(Record& record) {
    // The first digest stays, so it goes on describing the copy as it was when first noted.
    if (!record.GetAttribute(DigestAttribute).empty()) {
        return;
    }
    const auto copy = record.GetStream(RecordStreamType::Original);
    if (copy && !copy->IsEmpty()) {
        record.SetAttribute(DigestAttribute, FileDigest(core::to_path(copy->GetLocalLink())));
    }
}

void NoteReserved(UserContext& context, const std::shared_ptr<Record>& record,
                  const std::wstring& guid) {
    NoteCopyDigest(*record);
    record->SetAttribute(ReservedAttribute, guid);
    // Also takes back a "true" left by an earlier reservation, which would otherwise pass for the
    // new guid's.
    record->SetAttribute(CommittedAttribute, L"false");
    if (!Save(context, record)) {
        // The store cannot tell this upload's outcome now: the next start looks its waiting
        // uploads up on the service.
        if (const auto database = context.GetCacheDatabase()) {
            database->NoteUnnotedUpload();
        }
    }
}

// Without a context the commit is noted in memory only, and the stored row keeps what it said
// before.
void NoteCommitted(UserContext* context, const std::shared_ptr<Record>& record) {
    record->SetAttribute(CommittedAttribute, L"true");
    if (context) {
        Save(*context, record);
    }
}

void ClearUploadTrace(UserContext& context, const std::shared_ptr<Record>& record) {
    // Read before the attribute is emptied, because the guid is needed for the release at the end.
    // Without a reservation there is nothing to clear, save or release.
    const std::wstring reserved = ReservedGuid(*record);
    if (reserved.empty()) {
        return;
    }
    record->SetAttribute(ReservedAttribute, std::wstring());
    record->SetAttribute(CommittedAttribute, std::wstring());
    Save(context, record);
    context.ReleaseClaimedGuid(reserved);
}

// The row goes before the files: a stop between the two leaves stray files and not a waiting
// upload without its copies. The files go even when there is no database.
void DropUploadJournal(UserContext& context, const std::shared_ptr<Record>& journal) {
    if (!journal) {
        return;
    }
    if (const auto database = context.GetCacheDatabase()) {
        database->RemoveRecord(journal);
    }
    journal->RemoveStreamFiles();
}

void RecordFinishedElsewhere(UserContext& context, const std::shared_ptr<Record>& trace,
                             const std::wstring& guid) {
    const auto database = context.GetCacheDatabase();
    // With no store, or no guid to file the photo under, nothing can be recorded, so the trace is
    // dropped whole.
    if (!database || guid.empty()) {
        DropUploadJournal(context, trace);
        return;
    }
    // The service has the photo: the trace's copies go whatever the store says next. Whether the
    // store holds the photo's record already is decided in the same write that joins or renames
    // the trace, so a record of it written meanwhile (this start's listing, another program's)
    // never takes the source file's name away from it.
    trace->RemoveStreamFiles();
    const std::wstring source = trace->GetAttribute(SourceAttribute);
    // The trace is looked up by its local guid, so its own guid and attributes stay unchanged
    // until the answer is known; after Failed they still hold the reservation.
    switch (database->FinishTrace(trace->GetGuid(), guid, SourceAttribute, source)) {
        case CacheDB::TraceFinish::Joined: {
            // The record the listing made shows the title the trace has now, as a title job's
            // does.
            auto probe = std::make_shared<PhotoRecord>();
            probe->SetOwner(trace->GetOwner());
            probe->SetGuid(guid);
            // Changes only a record the context finds; when there is none, the title is left
            // alone.
            if (const auto held = context.FindRecord(probe); held && !held->IsEmpty()) {
                held->SetDescription(trace->GetDescription());
            }
            return;
        }
        case CacheDB::TraceFinish::Failed:
            // Kept: the next start finds the photo by its reservation again.
            core::log::write(1, L"The finished upload of " + OriginalFileName(*trace) +
                                    L" could not be recorded in the store; its trace stays.");
            return;
        case CacheDB::TraceFinish::Renamed:
            break;
    }
    // The store has renamed the row; now the object in memory follows, and is saved under the new
    // guid.
    trace->SetGuid(guid);
    trace->SetUploadPending(false);
    // SourceAttribute is left out on purpose of this list: the finished photo keeps the name of
    // its source file.
    for (const wchar_t* name : {ReservedAttribute, CommittedAttribute, WaitingAttribute,
                                RepairedAttribute, DigestAttribute, UnsureAttribute}) {
        trace->SetAttribute(name, std::wstring());
    }
    database->SaveRecords({trace});
}

}  // namespace Logic
