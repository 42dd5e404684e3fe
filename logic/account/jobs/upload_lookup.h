#pragma once
// Looks up, in the service's listing of the account's photos, the photo a waiting upload became
// where its trace cannot say whether it reached the service (its commit mark lost or never
// written, its copies gone, a trace another program left): the photo of the guid reserved for it,
// else one under its original file name with its title. A photo found there is finished there
// (its title sent), never uploaded a second time. Runs on the caller's thread (the upload job,
// the sign-in); a listing or a title that fails throws its core::core_exception.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "interop/values/media.h"

namespace Logic {

class Record;
class UserContext;

// What tells an upload's photo in the listing: the guid reserved for it (empty: none known),
// else its original file name (empty: lost; the title alone tells it then) with its title, else,
// for a photo of the name still without a title (its upload cut off between the commit and the
// title), its scaled copy as sent, compared with the service's (`Copy`: that file; empty: none).
// An upload without a title is told by its copy alone.
struct ListedKey {
    std::wstring Reserved;
    std::wstring Name;
    std::wstring Title;
    std::wstring Copy;
};
// The account's photos as the service lists them (one request).
using ListedPhotos = std::vector<std::shared_ptr<Interop::Media>>;
ListedPhotos ListAccountPhotos(const std::wstring& token, const std::wstring& uid,
                               const std::wstring& folder);
// `listed`: the listing read already for several look-ups (else it is read here).
std::shared_ptr<Interop::Media> FindListed(const std::wstring& token, const std::wstring& uid,
                                           const std::wstring& folder, const ListedKey& key,
                                           const ListedPhotos* listed = nullptr);
// The scaled copy kept in the storage folder (folder set) of a waiting upload a repair carried
// over without all of its details, or empty (gone, or a whole trace).
std::wstring KeptCopy(const Record& record);
// The listed photo of the waiting upload, or empty when the service has none.
std::shared_ptr<Interop::Media> FindOnService(UserContext& context, const Record& record);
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
// Its listed photo (by the file's name with the title, or, untitled, by the trace's copy) becomes
// the trace's reservation, known committed, so only the title is sent. False when the store was
// not repaired so, or the service does not list the photo; a listing that fails throws.
bool AdoptAfterRepair(UserContext& context, const std::shared_ptr<Record>& trace);

}  // namespace Logic
