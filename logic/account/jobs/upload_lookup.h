#pragma once
// Looks up, in the service's listing of the account's photos, the photo a waiting upload became
// where its trace cannot say whether it reached the service (its commit mark lost or never
// written, its copies gone, a trace another program left): the photo of the guid reserved for it,
// else one of its original file name, with its title or still untitled, whose copy on the service
// is the scaled copy this upload sends (fetched and compared by digest). A name and a title never
// tell a photo alone: two cameras name different pictures alike. A photo found is finished there
// (its title sent), never uploaded a second time; where the copy cannot be compared, none is
// found, and the photo is offered or sent again (a second copy the user can delete is the lesser
// harm). Runs on the caller's thread (the upload job, the sign-in); a listing, a fetch or a title
// that fails throws its core::core_exception.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "interop/values/media.h"

namespace Logic {

class Record;
class UserContext;

// What tells an upload's photo in the listing: the guid reserved for it (empty: none known);
// else a photo of its original file name (empty: lost, any name) with its title or untitled (its
// upload cut off between the commit and the title) whose copy on the service is the scaled copy
// this upload sends: the file `Copy`, or the copy whose digest is `Digest` (FileDigest; either may
// be empty). With neither, no photo is told by them.
struct ListedKey {
    std::wstring Reserved;
    std::wstring Name;
    std::wstring Title;
    std::wstring Copy;
    std::wstring Digest;
};
// The account's photos as the service lists them (one request).
using ListedPhotos = std::vector<std::shared_ptr<Interop::Media>>;
ListedPhotos ListAccountPhotos(const std::wstring& token, const std::wstring& uid,
                               const std::wstring& folder);
// `listed`: the listing read already for several look-ups (else it is read here).
std::shared_ptr<Interop::Media> FindListed(const std::wstring& token, const std::wstring& uid,
                                           const std::wstring& folder, const ListedKey& key,
                                           const ListedPhotos* listed = nullptr);
// The scaled copy kept in the storage folder (folder set) for a waiting upload, or empty (gone).
std::wstring KeptCopy(const Record& record);
// The key of the waiting upload's photo: its reservation, name, title, kept copy and digest.
ListedKey KeyOf(const Record& record);
// Whether the waiting upload (folder set) sends the copy of the digest: its kept copy or the
// digest it keeps is that one.
bool SendsCopy(const Record& record, const std::wstring& digest);
// The listed photo of the waiting upload, or empty when the service has none.
std::shared_ptr<Interop::Media> FindOnService(UserContext& context, const Record& record);
// Deletes a reservation the service never listed, so that a commit it still holds adds nothing;
// one the service does not know is gone already. Throws when the service refused.
void WithdrawReservation(const std::wstring& token, const std::wstring& guid);
// Gives the listed photo the title unless it has it already.
void SendTitleTo(UserContext& context, Interop::Media& listed, const std::wstring& title);

// What became of a waiting upload found at a start: its photo is on the service (and has its
// title now, unless it was given another one since), the service does not list it, or that could
// not be learnt (logged; never throws). `listed`: the account's listing, read at the first call
// that needs it and kept for the later ones (empty until then).
enum class ListedUpload { OnService, NotListed, Unknown };
// `guid`, when given, is set to the photo's id on the service when it is there.
ListedUpload FinishOnService(UserContext& context, const Record& record,
                             std::optional<ListedPhotos>* listed = nullptr,
                             std::wstring* guid = nullptr) noexcept;
// A photo chosen for upload after a repair of the store lost waiting uploads or details of them
// (CacheDB::RepairedLately): an upload whose trace the repair lost may have reached the service.
// Its listed photo (of the file's name, with its title or untitled, whose copy is the trace's)
// becomes the trace's reservation, known committed, so only the title is sent. False when the
// store was not repaired so, or the service does not list the photo; a listing that fails throws.
bool AdoptAfterRepair(UserContext& context, const std::shared_ptr<Record>& trace);

}  // namespace Logic
