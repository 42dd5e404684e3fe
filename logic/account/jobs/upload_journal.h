#pragma once
// The trace an upload leaves in the account's store while it runs, so that a crash loses nothing:
// before a chosen file is sent, its copies go into the storage folder under a local guid and the
// photo is saved in the cache database as upload-pending (not in the record cache, so nothing
// offers it while this run goes on); the guid the service reserves is kept with that record, and
// so is the service's commit, so a later upload of a committed photo only finishes it (title)
// instead of sending it again.
// A start after a crash finds the record among the upload jobs and offers it for upload, unless
// it was finished already (its trace is dropped) or its files are gone (made again from its
// source file when that is still there, else dropped with a message naming the photo). An upload
// whose trace cannot be written is refused with the reason. Used by the upload job and the sign-in
// on the worker thread; file and database failures are logged and reported in the return values,
// never thrown.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "interop/values/media.h"

namespace Logic {

class Record;
class UserContext;

// "/<owner>/<yyyy-mm-dd>/photo/<new GUID>": the guid of a photo that exists only here.
std::wstring MakeLocalGuid(const std::wstring& owner);

// The absolute, normal form of a chosen file's path: what a pending upload names as its source.
std::wstring UploadSourcePath(const std::wstring& file);

// The upload-pending record of the media's photo, not saved yet, under a new local guid: its
// streams name the copies of the media's tickets, in the storage folder. Throws when it would
// keep no file.
std::shared_ptr<Record> NewUploadJournal(UserContext& context, const Interop::Media& media);
// Copies the media's files (its tickets) to the record's streams, replacing a copy an earlier try
// left unfinished; throws the file system's error.
void CopyUploadFiles(const Record& journal, const Interop::Media& media);
// CopyUploadFiles, never throwing: empty when done, else the refusal shown to the user (logged).
std::wstring KeepUploadCopies(const Record& journal, const Interop::Media& media);

// The upload-pending record of the media's photo, its files copied from the media's tickets and
// saved in the cache database; empty when that failed (logged; nothing is left behind), and then
// `refusal`, when given, says why, in the words shown to the user.
std::shared_ptr<Record> BeginUploadJournal(UserContext& context, const Interop::Media& media,
                                           std::wstring* refusal = nullptr);

// Why a photo could not be kept for its upload, and what the user is told then.
enum class UploadTraceFailure { StoreFull, StoreBusy, Other };
// Writes the records to the cache database in one save; why it failed, if it did (logged).
// `wait`: how long another program's lock is waited for (the store's usual wait when not given).
std::optional<UploadTraceFailure> SaveUploadJournals(
    UserContext& context, const std::vector<std::shared_ptr<Record>>& journals,
    std::optional<std::chrono::milliseconds> wait = std::nullopt);
UploadTraceFailure UploadTraceFailureOf(const std::error_code& error);
std::wstring UploadRefusalText(UploadTraceFailure failure);

// The name the photo of a waiting upload goes by: the original file name kept with it (also what
// its upload sends as the original name), or its stored file's name.
std::wstring OriginalFileName(const Record& record);
// Whether every file of the waiting upload (its folder set) is in the storage folder; a photo
// without its scaled copy has none.
bool HasUploadCopies(const Record& record);
// Makes the files of a waiting upload whose copies were cut short again from the file it names as
// its source (folder set). Made: every copy is in place. NoSource: it names none, or that file is
// gone. Failed: the file is there but could not be read or copied (logged); the record is left as
// it is, as a failed read proves nothing.
enum class RemadeCopies { Made, NoSource, Failed };
RemadeCopies RemakeUploadCopies(const Record& journal);

// What a start does with a waiting upload found in the store (its folder set): offer it; drop
// its trace, its photo being finished already (the finished record is stored under its reserved
// guid); or drop it with a message, its files being gone before the service committed it.
// DetailsLost: a repair of the damaged store lost its original file name, which it must not be
// sent without.
enum class WaitingUpload { Offer, Finished, CopiesMissing, DetailsLost };
WaitingUpload CheckWaitingUpload(UserContext& context, const Record& record);
// The messages about waiting uploads that were dropped, naming the photo.
std::wstring MissingCopiesText(const std::wstring& name);
// A photo kept for its upload whose file (`source`, its whole path) is gone before it was sent.
std::wstring KeptSourceGoneText(const std::wstring& source);
// `name` empty: uploads of which nothing could be read.
std::wstring LostUploadText(const std::wstring& name);
// A waiting upload whose file name a repair lost, by its title.
std::wstring NamelessUploadText(const std::wstring& title);
// A waiting upload whose look-up on the service gave up (the photos of its name there were not
// all compared): its photo may be there already. Offered: the user sends it again with "Upload
// Photos Now" or leaves it by cancelling it; its name or copies lost: the user adds it again or
// leaves it.
std::wstring MaybeOnServiceText(const std::wstring& name);
std::wstring MaybeOnServiceLostText(const std::wstring& name);
// One note for every offered upload of a start whose look-up gave up: their number, the first
// few names, and the one thing to do (one name: MaybeOnServiceText). Empty for no name.
std::wstring MaybeOnServiceText(const std::vector<std::wstring>& names);
// The name a MaybeOnServiceText(name) names; nothing for any other text.
std::optional<std::wstring> MaybeOnServiceName(const std::wstring& text);
// The store was held by another program (`holders` names them, when known), so its waiting
// uploads could not be read at the sign-in: they are kept for the next one.
std::wstring StoreBusyText(const std::wstring& holders);

// The service's guid reserved for the pending photo (empty before its reservation), and whether
// the service is known to have committed it: told by the commit's reply, or learnt from a listing
// that shows the photo after a crash cut the reply off.
std::wstring ReservedGuid(const Record& record);
bool IsKnownCommitted(const Record& record);
// Keeps, in memory, the digest of the scaled copy the waiting upload sends (its file in the
// storage folder), unless it keeps one already: what tells its photo on the service when that copy
// is gone. Nothing when the copy cannot be read.
void NoteCopyDigest(Record& record);
// Keeps the reserved guid with the pending record, in memory and in the cache database, with the
// digest of the copy about to be sent (NoteCopyDigest); a new reservation is not yet committed.
void NoteReserved(UserContext& context, const std::shared_ptr<Record>& record,
                  const std::wstring& guid);
// The service committed the reserved guid; `save` writes it to the cache database too.
void NoteCommitted(UserContext* context, const std::shared_ptr<Record>& record);
// Forgets both (the photo is finished) and frees the listings' claim on the guid.
void ClearUploadTrace(UserContext& context, const std::shared_ptr<Record>& record);

// Removes the trace: the record's database rows and its files.
void DropUploadJournal(UserContext& context, const std::shared_ptr<Record>& journal);
// The waiting upload's photo is on the service as `guid`, finished there by a start, with the
// trace's title: its trace becomes that photo's finished record in the store (its copies go: the
// service has the photo), or, when the store holds that record already, the trace goes and the
// account context's record of the photo shows that title. Either way the finished record
// keeps the file the trace names as its source, so that the command-line upload run again for
// that file finds the photo instead of sending it again. Which of the two is decided in one write
// of the store, so a record of the photo another writer stores meanwhile keeps that name too; a
// write that fails keeps the trace (the next start finds the photo by its reservation again).
void RecordFinishedElsewhere(UserContext& context, const std::shared_ptr<Record>& trace,
                             const std::wstring& guid);

// The attributes of the trace; they are never sent to the service.
inline constexpr wchar_t ReservedAttribute[] = L"upload.guid";
inline constexpr wchar_t CommittedAttribute[] = L"upload.committed";
// The absolute path of the file an upload was made from (UploadSourcePath): a later run of the
// command-line upload finds its own unfinished upload by it, and a start remakes the copies a
// kill cut short from it.
inline constexpr wchar_t SourceAttribute[] = L"upload.source";
// "true" while the record is an upload's trace: a repair that cannot read the list of waiting
// uploads finds them by it.
inline constexpr wchar_t WaitingAttribute[] = L"upload.waiting";
// "true" on a trace a repair of the damaged store carried over without all of its details: its
// photo may be on the service untitled, told only by its copy.
inline constexpr wchar_t RepairedAttribute[] = L"upload.repaired";
// The SHA-256 digest of the scaled copy the upload sends (FileDigest): its photo on the service
// is the one whose copy has this digest. Traces of older versions have none.
inline constexpr wchar_t DigestAttribute[] = L"upload.digest";
// "true" on a trace whose look-up gave up and whose user was told so: its next upload sends it
// again without a look-up.
inline constexpr wchar_t UnsureAttribute[] = L"upload.unsure";
// On a finished photo: the guid of the trace it was uploaded from, so that a batch kept beside the
// store that still names that trace does not bring the photo back as a waiting upload.
inline constexpr wchar_t FinishedTraceAttribute[] = L"upload.trace";
// The name of the file the photo was made from, sent with it.
inline constexpr wchar_t OriginalNameAttribute[] = L"original.name";
bool IsUploadTraceAttribute(const std::wstring& name);

}  // namespace Logic
