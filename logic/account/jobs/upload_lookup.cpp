/*
 * Finds out whether the photo of a waiting upload is already on the service, and finishes it there
 * instead of sending it again. KeyOf turns a trace into a key; Find looks for its reserved guid in
 * the account's listing, then compares copy digests among photos with its name and a fitting
 * title. One pass shares its listing, titles, digests and download count among look-ups, under one
 * lock. FinishOnService acts on a match by withdrawing a differing reservation and settling the
 * title, while AdoptAfterRepair writes the match into the trace.
 */
#include "logic/account/jobs/upload_lookup.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/exceptions.h"
#include "core/log/logger.h"
#include "core/process.h"
#include "core/text.h"
#include "interop/ops/media_changes.h"
#include "interop/ops/media_description.h"
#include "interop/ops/media_listing.h"
#include "interop/ops/view_media.h"
#include "interop/values/coded_values.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/record_jobs.h"
#include "logic/account/jobs/upload_journal.h"
#include "logic/model/base_record.h"
#include "logic/model/record_stream.h"
#include "logic/model/record_stream_type.h"
#include "logic/store/cache_database.h"
#include "logic/store/file_digest.h"
#include "logic/store/held_temp_folder.h"
#include "logic/store/upload_copies.h"

namespace Logic {

namespace {

std::wstring ListedName(const Interop::Media& media) {
    const auto& attributes = media.GetAttributes();
    const auto original = attributes.find(OriginalNameAttribute);
    return original != attributes.end() ? original->second : media.GetLid();
}

// The day a service id names ("/<owner>/<yyyy-mm-dd>/photo/<id>"); empty for ids without one.
std::wstring DayOf(const std::wstring& guid) {
    // For "/o/2024-05-01/photo/x" the marker is at 13 and the slash before the day at 2, so the 10
    // characters from 3 are taken. A marker at 0 is refused because kind - 1 would wrap round and
    // search the whole id.
    const auto kind = guid.rfind(L"/photo/");
    if (kind == std::wstring::npos || kind == 0) {
        return {};
    }
    const auto day = guid.rfind(L'/', kind - 1);
    return day == std::wstring::npos ? std::wstring() : guid.substr(day + 1, kind - day - 1);
}

// The digest of the listed photo's scaled copy on the service, fetched into a held folder of its
// own (a kill leaves it to the next start's clean-up of upload folders); empty when the service
// holds no copy of it. A download that fails throws CopyDownloadError naming it.
std::wstring ServiceCopyDigest(const std::wstring& token, const Interop::Media& listed,
                               const HeldTempFolder& scratch) {
    const std::filesystem::path fetched =
        scratch.Path() / core::wide_to_utf8(core::guid_to_string(core::create_guid()));
    // Deletes the fetched copy on every way out, exceptions included, and only after the digest
    // has been taken. The error_code form keeps a failed removal from throwing out of the
    // destructor.
    struct Remover {
        std::filesystem::path file;
        ~Remover() {
            std::error_code ignored;
            std::filesystem::remove(file, ignored);
        }
    } remover{fetched};
    // A separate media carries the request, so the ticket and any error land on it and the entry
    // in the shared listing stays as it was.
    auto probe = std::make_shared<Interop::Media>(listed.GetMimeType());
    probe->SetGuid(listed.GetGuid());
    auto ticket = std::make_shared<Interop::Ticket>(Interop::TicketType::Original());
    ticket->SetLocalURL(core::from_path(fetched));
    probe->AddTicket(ticket);
    Interop::ViewMediaRequest(token, {probe}).Invoke();
    if (probe->GetError() || ticket->GetRemoteURL().empty()) {
        return {};
    }
    try {
        Interop::DownloadMediaRequest({probe}).Invoke();
    } catch (const core::http_exception& e) {
        if (e.status() == 404) {
            return {};  // the service holds no copy of it
        }
        throw CopyDownloadError(
            "The copy of the photo " + core::wide_to_utf8(listed.GetGuid()) +
                " on the service could not be downloaded to be compared (" +
                (e.status() != 0 ? "status " + std::to_string(e.status()) : "no answer") + ").",
            e.status());
    } catch (const core::network_exception& e) {
        throw CopyDownloadError("The copy of the photo " + core::wide_to_utf8(listed.GetGuid()) +
                                    " on the service could not be downloaded to be compared (" +
                                    e.what() + ").",
                                0);
    }
    return FileDigest(fetched);
}

}  // namespace

ListedPhotos ListAccountPhotos(const std::wstring& token, const std::wstring& uid,
                               const std::wstring& folder) {
    auto owner = std::make_shared<Interop::Contact>(uid, Interop::ContactStatus::Unknown());
    const auto reply = Interop::GetUserMediaRequest(owner, token, folder).Invoke();
    if (!reply) {
        // Throwing keeps a missing reply apart from an account without photos, which would read as
        // "not on the service" and let the photo be sent twice.
        throw core::core_exception("The service sent no listing of the account's photos.");
    }
    return reply->GetAllMedia();
}

LookupPass::LookupPass(std::wstring token, std::wstring uid, std::wstring folder,
                       std::shared_ptr<CacheDB> database, std::size_t mostFetched)
    : AccessToken(std::move(token)),
      Uid(std::move(uid)),
      Folder(std::move(folder)),
      Database(std::move(database)),
      MostFetched(mostFetched) {}

LookupPass::~LookupPass() = default;

std::size_t LookupPass::Fetched() const {
    std::lock_guard<std::mutex> guard(Lock);
    return FetchedCopies;
}

// Asks the service once per pass. A listing that throws leaves Listed unset, so the next look-up
// asks again. Takes no lock itself: Find holds Lock when it calls this, and a std::mutex must not
// be locked twice by one thread.
const ListedPhotos& LookupPass::Listing() {
    if (!Listed) {
        Listed = ListAccountPhotos(AccessToken, Uid, Folder);
    }
    return *Listed;
}

// Looks in the pass's memory, then in the store, and only then downloads. Called with Lock held.
// On return, fetched says whether the answer is known, from whichever source; an empty digest with
// fetched true means the service has no copy, while fetched false means the limit was reached.
std::wstring LookupPass::DigestOf(const Interop::Media& media,
                                  std::unique_ptr<HeldTempFolder>& scratch, bool& fetched) {
    fetched = true;
    const std::wstring& guid = media.GetGuid();
    if (const auto known = Digests.find(guid); known != Digests.end()) {
        return known->second;
    }
    if (Database) {
        if (std::wstring kept = Database->CopyDigest(guid); !kept.empty()) {
            Digests[guid] = kept;
            return kept;
        }
    }
    // With a limit of 2, the third photo that needs a download is left undecided, while photos
    // whose digest is already known are still answered above.
    if (FetchedCopies >= MostFetched) {
        fetched = false;
        return {};
    }
    // Counted before the download, so a failed one uses up the limit too.
    ++FetchedCopies;
    if (!scratch) {
        scratch = std::make_unique<HeldTempFolder>(UploadFolderPrefix);
    }
    std::wstring digest = ServiceCopyDigest(AccessToken, media, *scratch);
    // An empty answer is remembered for this pass only, as the store is given none: a later pass
    // asks again, and the copy may be there by then.
    Digests[guid] = digest;
    if (Database && !digest.empty()) {
        Database->KeepCopyDigest(guid, digest);
    }
    return digest;
}

// Tells the pass about a photo sent while it is in use, so that a later look-up for the same
// picture finds it without a new listing or download. Media without a guid is ignored; an empty
// digest still notes the title and the listing entry.
void LookupPass::NoteSent(const std::shared_ptr<Interop::Media>& media,
                          const std::wstring& digest) {
    std::lock_guard<std::mutex> guard(Lock);
    if (!media || media->GetGuid().empty()) {
        return;
    }
    if (!digest.empty()) {
        Digests[media->GetGuid()] = digest;
        if (Database) {
            Database->KeepCopyDigest(media->GetGuid(), digest);
        }
    }
    Titles[media->GetGuid()] = media->GetDescription();
    // Without a listing there is nothing to add to, since the first Find fetches one. The new
    // entry goes to the back, which Find reads first, and carries its name in both places
    // ListedName looks.
    if (Listed) {
        auto listed = std::make_shared<Interop::Media>(media->GetMimeType());
        listed->SetGuid(media->GetGuid());
        listed->SetLid(media->GetLid());
        listed->SetAttribute(OriginalNameAttribute, media->GetLid());
        Listed->push_back(std::move(listed));
    }
}

// Holds Lock through its requests and downloads, so NoteSent, Fetched and other look-ups on the
// pass wait until it ends. A result without a photo means "not there" when its flag is false and
// "could not be told" when it is true. Failed listings and downloads are thrown to the caller.
LookupResult LookupPass::Find(const ListedKey& key) {
    std::lock_guard<std::mutex> guard(Lock);
    const ListedPhotos& listed = Listing();
    // A listed reserved guid settles the matter without any comparison of name, title or copy.
    if (!key.Reserved.empty()) {
        for (const auto& media : listed) {
            if (media->GetGuid() == key.Reserved) {
                return {media, false};
            }
        }
    }
    if (!key.Copies) {
        return {};
    }
    // A photo of the name is this upload's only by its copy: the listing holds no titles, so
    // those of the photos of the name are asked for, and only the copies of the photos with the
    // upload's title or none are compared, newest first.
    Interop::MediaRequest::Collection named;
    for (auto media = listed.rbegin(); media != listed.rend(); ++media) {
        // A key without a name takes in every listed photo, leaving title and copy to decide.
        if (key.Name.empty() || ListedName(**media) == key.Name) {
            named.push_back(*media);
        }
    }
    if (named.empty()) {
        return {};
    }
    const std::wstring& digest = key.Digest;
    const std::wstring kept =
        key.Copy.empty() ? std::wstring() : FileDigest(core::to_path(key.Copy));
    if (digest.empty() && kept.empty()) {
        // Photos of its name are listed, and nothing tells whether one of them is this upload's.
        core::log::write(2, L"A waiting upload of " + key.Name +
                                L" keeps no copy to compare with the photos of its name.");
        return {nullptr, true};
    }
    // Photos of the reservation's day come first, so that the limited downloads go to the
    // likeliest ones. The partition must be stable to keep newest first within both groups.
    if (const std::wstring day = DayOf(key.Reserved); !day.empty()) {
        std::stable_partition(named.begin(), named.end(),
                              [&](const auto& media) { return DayOf(media->GetGuid()) == day; });
    }
    Interop::MediaRequest::Collection untold;
    // Only titles this pass has not seen are asked for, in one request. A title that came back
    // with an error is not noted, so the next look-up asks for it again.
    for (const auto& media : named) {
        if (Titles.count(media->GetGuid()) == 0) {
            untold.push_back(media);
        }
    }
    if (!untold.empty()) {
        Interop::GetDescriptionRequest(AccessToken, untold).Invoke();
        for (const auto& media : untold) {
            if (!media->GetError()) {
                Titles[media->GetGuid()] = media->GetDescription();
            }
        }
    }
    bool gaveUp = false;
    std::unique_ptr<HeldTempFolder> scratch;  // the copies fetched by this look-up, gone with it
    for (const auto& media : named) {
        const auto title = Titles.find(media->GetGuid());
        // An untitled photo stays a candidate because the title is finished after the commit, and
        // a crash between the two leaves the photo without one. For an upload titled "Pier",
        // photos titled "Pier" or nothing are compared and one titled "Dunes" is passed over.
        if (title == Titles.end() || (!title->second.empty() && title->second != key.Title)) {
            continue;
        }
        bool compared = false;
        const std::wstring held = DigestOf(*media, scratch, compared);
        if (!compared) {
            gaveUp = true;  // only the copies kept already are compared from here on
            continue;
        }
        // Either digest will do: the one noted in the trace or that of the file now in the storage
        // folder. The check for an empty held digest matters because one of those two may be empty
        // as well, and two empty strings would pass for a match.
        if (!held.empty() && (held == digest || held == kept)) {
            core::log::write(2, L"A waiting upload of " + key.Name + L" is on the service as " +
                                    media->GetGuid() + L", its copy the one sent.");
            return {media, false};
        }
    }
    if (gaveUp) {
        core::log::write(2, L"A waiting upload of " + key.Name +
                                L" was not compared with every photo of its name: the pass "
                                L"fetched the most copies it fetches.");
    }
    return {nullptr, gaveUp};
}

// A single look-up with a pass of its own and no store, so digests are neither read from it nor
// kept. Only the photo is returned: null covers both "not there" and "gave up".
std::shared_ptr<Interop::Media> FindListed(const std::wstring& token, const std::wstring& uid,
                                           const std::wstring& folder, const ListedKey& key) {
    return LookupPass(token, uid, folder, nullptr).Find(key).Listed;
}

// The link of the record's Original stream, but only while a regular file is there. The error_code
// form makes a path that cannot be checked count as no copy.
std::wstring KeptCopy(const Record& record) {
    const auto stream = record.GetStream(RecordStreamType::Original);
    std::error_code error;
    if (!stream || stream->IsEmpty() ||
        !std::filesystem::is_regular_file(core::to_path(stream->GetLocalLink()), error)) {
        return {};
    }
    return stream->GetLocalLink();
}

// An unsure trace gets a key with its reservation alone and copy comparison off, so Find can match
// it by guid but never gives up on it again.
ListedKey KeyOf(const Record& record) {
    if (record.GetAttribute(UnsureAttribute) == L"true") {
        return {ReservedGuid(record), {}, {}, {}, {}, false};
    }
    return {ReservedGuid(record), record.GetAttribute(OriginalNameAttribute),
            record.GetDescription(), KeptCopy(record), record.GetAttribute(DigestAttribute)};
}

bool SendsCopy(const Record& record, const std::wstring& digest) {
    // An empty digest would otherwise equal the empty attribute of a trace that has none.
    if (digest.empty()) {
        return false;
    }
    if (record.GetAttribute(DigestAttribute) == digest) {
        return true;
    }
    // The file is read only when the noted digest does not settle it.
    const std::wstring kept = KeptCopy(record);
    return !kept.empty() && FileDigest(core::to_path(kept)) == digest;
}

// Decides from the trace and the store alone, without asking the service. The order matters: a
// reservation is judged before the store's state, so a reserved upload is looked up unless its
// commit is known, whatever the store holds.
bool NeedsLookup(UserContext& context, const Record& record) {
    if (context.IsGuest() || record.GetAttribute(UnsureAttribute) == L"true") {
        return false;  // the guest's photos wait only here; the user chose to send it again
    }
    if (!ReservedGuid(record).empty()) {
        return !IsKnownCommitted(record);
    }
    if (record.GetAttribute(RepairedAttribute) == L"true") {
        return true;
    }
    const auto database = context.GetCacheDatabase();
    if (!database) {
        return false;
    }
    // After a repair, the absence of a reservation or digest here does not prove that the photo
    // was never sent.
    if (database->RepairedLately() || database->UnnotedUploads()) {
        return true;
    }
    // Never reserved here: its photo is on the service only where the same picture was sent or
    // compared before, its copy's digest kept in the store.
    std::wstring digest = record.GetAttribute(DigestAttribute);
    if (const std::wstring kept = KeptCopy(record); digest.empty() && !kept.empty()) {
        digest = FileDigest(core::to_path(kept));
    }
    // The store learns these digests from NoteSent and from the copies DigestOf downloads, so a
    // picture met in neither way needs no look-up on this ground.
    return !digest.empty() && database->HasCopyDigest(digest);
}

// The token is taken now and kept for the life of the pass; a pass does not follow a later change
// of it.
std::shared_ptr<LookupPass> NewLookupPass(UserContext& context) {
    return std::make_shared<LookupPass>(context.GetAuthorizationToken(), context.GetUid(),
                                        MetadataFolder(context.GetStorageFolder()),
                                        context.GetCacheDatabase());
}

// Several look-ups should share one pass: without it each call fetches the listing anew and starts
// its own download count.
LookupResult FindOnService(UserContext& context, const Record& record, LookupPass* pass) {
    if (pass) {
        return pass->Find(KeyOf(record));
    }
    return NewLookupPass(context)->Find(KeyOf(record));
}

void WithdrawReservation(const std::wstring& token, const std::wstring& guid) {
    auto earlier = std::make_shared<Interop::Media>(Interop::MediaMimeType::Photo());
    earlier->SetGuid(guid);
    Interop::DeleteMediaRequest(token, {earlier}).Invoke();
    const auto& error = earlier->GetError();
    // A guid the service does not know counts as withdrawn, so repeating the call after an
    // interrupted run succeeds. A failure may also come as a status without an error, hence the
    // second test.
    if ((error && error->GetCode() != Interop::MessageErrorCode::UnknownMediaGuid()) ||
        (!error && earlier->GetStatus() == Interop::Status::Failure().Text())) {
        throw core::core_exception("The earlier reservation " + core::wide_to_utf8(guid) +
                                   " could not be withdrawn.");
    }
}

namespace {

// Sends the title on a separate media and changes the listed one only once the service has
// accepted it. Equal titles, two empty ones included, send nothing.
void SendTitleTo(UserContext& context, Interop::Media& listed, const std::wstring& title) {
    if (listed.GetDescription() == title) {
        return;
    }
    auto media = std::make_shared<Interop::Media>(listed.GetMimeType());
    media->SetGuid(listed.GetGuid());
    media->SetDescription(title);
    Interop::UpdateDescriptionRequest(context.GetAuthorizationToken(), {media}).Invoke();
    if (media->GetError() || media->GetStatus() == Interop::Status::Failure().Text()) {
        throw core::core_exception("The service refused the title of " +
                                   core::wide_to_utf8(listed.GetGuid()) + ".");
    }
    listed.SetDescription(title);
}

}  // namespace

// A title already on the service wins over the upload's own. With "Pier" there and "Dunes" in the
// trace, "Pier" is kept and returned; with none there, "Dunes" is sent and returned. Throws when
// the title can be neither read nor set.
std::wstring FinishTitle(UserContext& context, Interop::Media& listed, const std::wstring& title) {
    auto probe = std::make_shared<Interop::Media>(listed.GetMimeType());
    probe->SetGuid(listed.GetGuid());
    Interop::GetDescriptionRequest(context.GetAuthorizationToken(), {probe}).Invoke();
    if (probe->GetError()) {
        throw core::core_exception("The title of " + core::wide_to_utf8(listed.GetGuid()) +
                                   " could not be read.");
    }
    listed.SetDescription(probe->GetDescription());
    if (listed.GetDescription().empty()) {
        SendTitleTo(context, listed, title);  // the upload's own, never sent
    }
    return listed.GetDescription();
}

// Leaves the trace itself unchanged; the caller acts on the result. The photo is filled in only
// for OnService, after the reservation and the title are settled, so a failure in either step
// gives Unknown and leaves it untouched.
ListedUpload FinishOnService(UserContext& context, const Record& record, LookupPass& pass,
                             ServicePhoto* photo) noexcept {
    try {
        if (context.IsGuest()) {
            return ListedUpload::NotListed;  // the guest's photos wait only here
        }
        const LookupResult found = pass.Find(KeyOf(record));
        const auto& listed = found.Listed;
        if (!listed) {
            return found.GaveUp ? ListedUpload::GaveUp : ListedUpload::NotListed;
        }
        if (const std::wstring reserved = ReservedGuid(record);
            !reserved.empty() && reserved != listed->GetGuid()) {
            // Found by its copy: its own reservation, never listed, must not commit it again.
            WithdrawReservation(context.GetAuthorizationToken(), reserved);
        }
        std::wstring title = FinishTitle(context, *listed, record.GetDescription());
        if (photo != nullptr) {
            *photo = {listed->GetGuid(), std::move(title)};
        }
        return ListedUpload::OnService;
    } catch (const std::exception& e) {
        // Building or writing the message can throw too, and an exception leaving a noexcept
        // function would end the program.
        try {
            core::log::write(1, L"The service could not be asked about the waiting upload of " +
                                    OriginalFileName(record) + L": " +
                                    core::utf8_to_wide(e.what()));
        } catch (...) {
            // The trace stays; nothing is left to report with.
        }
    }
    return ListedUpload::Unknown;
}

// Returns true once the trace carries the found photo's guid as its own committed reservation, so
// the upload only has to finish it. A look-up that gave up counts as not found, and failures are
// thrown to the caller.
bool AdoptAfterRepair(UserContext& context, const std::shared_ptr<Record>& trace,
                      LookupPass* pass) {
    const auto database = context.GetCacheDatabase();
    if (context.IsGuest() || !database || !database->RepairedLately()) {
        return false;
    }
    // Only the copy tells the photo: one of the name and title may be another picture.
    ListedKey key = KeyOf(*trace);
    // Without the reserved guid Find has to compare copies. For an unsure trace, whose key has
    // that comparison off, nothing is left to match and the answer is false.
    key.Reserved.clear();
    const auto listed = pass ? pass->Find(key).Listed : NewLookupPass(context)->Find(key).Listed;
    if (!listed) {
        return false;
    }
    core::log::write(2, L"The photo " + OriginalFileName(*trace) + L" is on the service as " +
                            listed->GetGuid() +
                            L" from an upload a repair lost; it is not sent "
                            L"again.");
    // The order is fixed: noting a reservation marks it as not yet committed, so the commit has to
    // be noted after it.
    NoteReserved(context, trace, listed->GetGuid());
    NoteCommitted(&context, trace);
    return true;
}

}  // namespace Logic
