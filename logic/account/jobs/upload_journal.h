#pragma once
// The trace an upload leaves in the account's store while it runs, so that a crash loses nothing:
// before a chosen file is sent, its copies go into the storage folder under a local guid and the
// photo is saved in the cache database as upload-pending (not in the record cache, so nothing
// offers it while this run goes on); once the service has committed the photo, its guid is kept
// with that record, so a later upload of it only finishes (title) instead of sending it again.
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

// The service's guid of the committed photo, kept with the pending record; empty before.
std::wstring CommittedGuid(const Record& record);
// Keeps the committed guid with the pending record, in memory and in the cache database.
void MarkCommitted(UserContext& context, const std::shared_ptr<Record>& record,
                   const std::wstring& guid);
// Forgets the committed guid again (the photo is finished).
void ClearCommitted(UserContext& context, const std::shared_ptr<Record>& record);

// Removes the trace: the record's database rows and its files.
void DropUploadJournal(UserContext& context, const std::shared_ptr<Record>& journal);

// The attribute that holds the committed guid; it is never sent to the service.
inline constexpr wchar_t CommittedAttribute[] = L"upload.committed";

}  // namespace Logic
