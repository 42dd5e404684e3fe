#pragma once
// Looks up, in the service's listing of the account's photos, the photo a waiting upload became
// where its trace cannot say whether it reached the service (its commit mark lost or never
// written, its copies gone, a trace another program left): the photo of the guid reserved for it,
// else one of its original file name, with its title or still untitled, whose copy on the service
// is the scaled copy this upload sends (fetched and compared by digest). A name and a title never
// tell a photo alone: two cameras name different pictures alike. A photo found is finished there
// (given the upload's title where it has none: a title given on the service since stays), never
// uploaded a second time; where the copy cannot be compared, none is
// found, and the photo is offered or sent again (a second copy the user can delete is the lesser
// harm). Runs on the caller's thread (the upload job, the sign-in); a listing, a fetch or a title
// that fails throws its core::core_exception.
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/exceptions.h"
#include "interop/values/media.h"

namespace Logic {

class CacheDB;
class HeldTempFolder;
class Record;
class UserContext;

// What tells an upload's photo in the listing: the guid reserved for it (empty: none known);
// else a photo of its original file name (empty: lost, any name) with its title or untitled (its
// upload cut off between the commit and the title) whose copy on the service is the scaled copy
// this upload sends: the file `Copy`, or the copy whose digest is `Digest` (FileDigest; either may
// be empty). With neither, no photo is told by them. `Copies` false: only the reservation is
// looked for, no copy compared.
struct ListedKey {
    std::wstring Reserved;
    std::wstring Name;
    std::wstring Title;
    std::wstring Copy;
    std::wstring Digest;
    bool Copies = true;
};
// The account's photos as the service lists them (one request).
using ListedPhotos = std::vector<std::shared_ptr<Interop::Media>>;
ListedPhotos ListAccountPhotos(const std::wstring& token, const std::wstring& uid,
                               const std::wstring& folder);

// The most copies on the service one pass of look-ups fetches to compare (those whose digest the
// account's store keeps cost none): past it, a look-up that still has photos of the name to
// compare gives up.
inline constexpr std::size_t MostCopiesFetched = 32;

// A copy on the service that could not be downloaded to be compared (the listing was read): the
// status is the download's (0: no answer).
class CopyDownloadError : public core::http_exception {
public:
    using core::http_exception::http_exception;
};

// What one look-up learnt: the listed photo of the upload; or none, every photo of its name
// compared (`GaveUp` false) or not all of them (the bound reached, or nothing of the upload's own
// copy to compare with): then the photo may be on the service all the same.
struct LookupResult {
    std::shared_ptr<Interop::Media> Listed;
    bool GaveUp = false;
};

// One pass of look-ups (a start's, a run of "Upload Photos Now", a command): the account's
// listing read once, at the first look-up that needs it; the titles of the photos of a name read
// once; each listed photo's copy fetched at most once, its digest kept in the account's store
// (`database`; none: kept for the pass only) and taken from there by later passes and programs;
// at most MostCopiesFetched copies fetched in the pass. Candidates are compared newest first: the
// photos listed on the day of the reserved id first, then the others, each newest first. Used by
// one thread at a time (a mutex guards it); a listing, a title read or a copy download that fails
// throws (the last as CopyDownloadError).
class LookupPass {
public:
    LookupPass(std::wstring token, std::wstring uid, std::wstring folder,
               std::shared_ptr<CacheDB> database, std::size_t mostFetched = MostCopiesFetched);
    ~LookupPass();
    LookupPass(const LookupPass&) = delete;
    LookupPass& operator=(const LookupPass&) = delete;

    LookupResult Find(const ListedKey& key);
    // A photo this pass's uploads sent and the service committed, its copy of the digest: later
    // look-ups of the pass find it without a listing or a download.
    void NoteSent(const std::shared_ptr<Interop::Media>& media, const std::wstring& digest);
    // The copies fetched by this pass so far.
    std::size_t Fetched() const;
    const std::wstring& Token() const { return AccessToken; }

private:
    const ListedPhotos& Listing();
    // The digest of the listed photo's copy: kept, else fetched (counted) and kept; empty when the
    // service holds no copy of it. `fetched` false: the bound is reached, nothing was fetched.
    // A copy is fetched into `scratch`, made at the first fetch.
    std::wstring DigestOf(const Interop::Media& media, std::unique_ptr<HeldTempFolder>& scratch,
                          bool& fetched);

    mutable std::mutex Lock;
    std::wstring AccessToken;
    std::wstring Uid;
    std::wstring Folder;
    std::shared_ptr<CacheDB> Database;
    std::size_t MostFetched;
    std::size_t FetchedCopies = 0;
    std::optional<ListedPhotos> Listed;
    std::map<std::wstring, std::wstring> Titles;   // by guid, read in this pass
    std::map<std::wstring, std::wstring> Digests;  // by guid, known in this pass
};

// One look-up in a pass of its own that keeps no digest.
std::shared_ptr<Interop::Media> FindListed(const std::wstring& token, const std::wstring& uid,
                                           const std::wstring& folder, const ListedKey& key);
// The scaled copy kept in the storage folder (folder set) for a waiting upload, or empty (gone).
std::wstring KeptCopy(const Record& record);
// The key of the waiting upload's photo: its reservation, name, title, kept copy and digest; of
// one whose look-up gave up before (UnsureAttribute: the user was told it may be on the service,
// and decides), its reservation alone, so that no start compares its copies again.
ListedKey KeyOf(const Record& record);
// Whether the waiting upload (folder set) sends the copy of the digest: its kept copy or the
// digest it keeps is that one.
bool SendsCopy(const Record& record, const std::wstring& digest);
// Whether a waiting upload's trace cannot tell whether its photo reached the service, so that
// only a look-up can: a reservation without the commit's mark, or a store repaired since it was
// kept (the trace marked so, or the store's repair note), a reservation the store could not keep
// (its note of that), or the same picture sent or compared
// before (its copy's digest kept in the store). Any other that never reserved an id is not on the
// service: it is offered without a look-up.
bool NeedsLookup(UserContext& context, const Record& record);
// A pass of look-ups for the account of the context, its digests kept in the account's store.
std::shared_ptr<LookupPass> NewLookupPass(UserContext& context);
// The listed photo of the waiting upload in the pass (a pass of its own when none is given).
LookupResult FindOnService(UserContext& context, const Record& record, LookupPass* pass = nullptr);
// Deletes a reservation the service never listed, so that a commit it still holds adds nothing;
// one the service does not know is gone already. Throws when the service refused.
void WithdrawReservation(const std::wstring& token, const std::wstring& guid);
// Gives the listed photo, which the service holds already, the upload's title where it has none
// there (the upload never sent it); a title given on the service since the photo got there stays.
// Returns the photo's title on the service now, which the listed media gets too. Throws when the
// title cannot be read or the service refuses it.
std::wstring FinishTitle(UserContext& context, Interop::Media& listed, const std::wstring& title);

// What became of a waiting upload found at a start: its photo is on the service (and has its
// title now, unless it was given another one since: FinishTitle; a reservation of the upload's
// own that the service never listed is withdrawn), the service does not list it, the look-up gave
// up (it may be there), or that could not be learnt (logged; never throws). `pass`: the start's
// pass.
enum class ListedUpload { OnService, NotListed, GaveUp, Unknown };
// The photo on the service a waiting upload became: its id and its title there now.
struct ServicePhoto {
    std::wstring Guid;
    std::wstring Title;
};
// `photo`, when given, is set to the photo on the service when it is there.
ListedUpload FinishOnService(UserContext& context, const Record& record, LookupPass& pass,
                             ServicePhoto* photo = nullptr) noexcept;
// A photo chosen for upload after a repair of the store lost waiting uploads or details of them
// (CacheDB::RepairedLately): an upload whose trace the repair lost may have reached the service.
// Its listed photo (of the file's name, with its title or untitled, whose copy is the trace's)
// becomes the trace's reservation, known committed, so only the title is sent. False when the
// store was not repaired so, or the service does not list the photo; a listing that fails throws.
bool AdoptAfterRepair(UserContext& context, const std::shared_ptr<Record>& trace,
                      LookupPass* pass = nullptr);

}  // namespace Logic
