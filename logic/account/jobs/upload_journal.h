#pragma once
// The trace an upload leaves in the account's store while it runs, so that a crash loses nothing:
// before a chosen file is sent, its copies go into the storage folder under a local guid and the
// photo is saved in the cache database as upload-pending (not in the record cache, so nothing
// offers it while this run goes on); the guid the service reserves is kept with that record, and
// so is the service's commit, so a later upload of a committed photo only finishes it (title)
// instead of sending it again.
// A start after a crash finds the record among the upload jobs and offers it for upload.
// Used by the upload job on the worker thread; file and database failures are logged, never
// thrown: the upload goes on without its trace.
#include <memory>
#include <string>

#include "interop/values/media.h"

namespace Logic {

class Record;
class UserContext;

// "/<owner>/<yyyy-mm-dd>/photo/<new GUID>": the guid of a photo that exists only here.
std::wstring MakeLocalGuid(const std::wstring& owner);

// The upload-pending record of the media's photo, its files copied from the media's tickets and
// saved in the cache database; empty when that failed (logged; nothing is left behind).
std::shared_ptr<Record> BeginUploadJournal(UserContext& context, const Interop::Media& media);

// The service's guid reserved for the pending photo (empty before its reservation), and whether
// the service is known to have committed it: told by the commit's reply, or learnt from a listing
// that shows the photo after a crash cut the reply off.
std::wstring ReservedGuid(const Record& record);
bool IsKnownCommitted(const Record& record);
// Keeps the reserved guid with the pending record, in memory and in the cache database; a new
// reservation is not yet committed.
void NoteReserved(UserContext& context, const std::shared_ptr<Record>& record,
                  const std::wstring& guid);
// The service committed the reserved guid; `save` writes it to the cache database too.
void NoteCommitted(UserContext* context, const std::shared_ptr<Record>& record);
// Forgets both (the photo is finished) and frees the listings' claim on the guid.
void ClearUploadTrace(UserContext& context, const std::shared_ptr<Record>& record);

// Removes the trace: the record's database rows and its files.
void DropUploadJournal(UserContext& context, const std::shared_ptr<Record>& journal);

// The attributes of the trace; they are never sent to the service.
inline constexpr wchar_t ReservedAttribute[] = L"upload.guid";
inline constexpr wchar_t CommittedAttribute[] = L"upload.committed";
// The absolute path of the file a command-line upload was made from: a later run of the same
// command finds its own unfinished upload by it.
inline constexpr wchar_t SourceAttribute[] = L"upload.source";
bool IsUploadTraceAttribute(const std::wstring& name);

}  // namespace Logic
