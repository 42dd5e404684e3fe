/*
 * Builds photo records from media descriptions or stored records, with streams that download a
 * missing file when their link is asked for. RecordAmazonS3Proxy wraps the record's local streams
 * in proxies. A proxy's GetLink tests the disk, takes the lock for the local path, tests again,
 * then has GetUrl obtain a transfer ticket and GetFile carry it out. The ticket is the hand-over
 * between the two: GetUrl fills in both URLs, and GetFile refuses a ticket that lacks either. The
 * flags Gone and Unverified tell the caller more about an empty link.
 */
#include "logic/account/context/remote_record_stream.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <system_error>

#include "core/exceptions.h"
#include "core/format.h"
#include "core/log/logger.h"
#include "core/text.h"
#include "interop/ops/media_description.h"
#include "interop/ops/view_media.h"
#include "logic/account/context/record_cache_provider.h"
#include "logic/account/context/user_context.h"
#include "logic/model/base_record.h"
#include "logic/model/path_rules.h"
#include "logic/store/image_services.h"
#include "logic/store/private_file.h"

namespace Logic {

namespace {

namespace fs = std::filesystem;

// One lock per local path, alive while somebody holds or waits for it.
class PathLocks {
public:
    // Holds one path from construction to destruction, so each way out of the fetching code,
    // exceptions included, gives it back.
    class Guard {
    public:
        Guard(PathLocks& owner, std::wstring path) : Owner(owner), Path(std::move(path)) {
            std::unique_lock<std::mutex> lock(Owner.Lock);
            Entry& entry = Owner.Entries[Path];
            // Counted before waiting, so that the holder's departure does not erase the entry this
            // thread refers to. With two threads on one path Users is 2; the first to leave makes
            // it 1 and frees Busy, the second makes it 0 and erases the entry. References into a
            // std::map stay valid while other paths come and go.
            ++entry.Users;
            Owner.Released.wait(lock, [&] { return !entry.Busy; });
            entry.Busy = true;
        }
        ~Guard() {
            std::lock_guard<std::mutex> lock(Owner.Lock);
            const auto found = Owner.Entries.find(Path);
            found->second.Busy = false;
            if (--found->second.Users == 0) {
                Owner.Entries.erase(found);
            }
            // One condition variable serves all paths, so everyone is woken: waking a single
            // thread could pick one that waits for another path and leave the right one asleep.
            Owner.Released.notify_all();
        }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        PathLocks& Owner;
        std::wstring Path;
    };

private:
    struct Entry {
        int Users = 0;
        bool Busy = false;
    };
    std::mutex Lock;
    std::condition_variable Released;
    std::map<std::wstring, Entry> Entries;
};

// A single table for the whole process, because different stream objects can point at the same
// local path.
PathLocks& FetchLocks() {
    static PathLocks locks;
    return locks;
}

// A name beside the file that no other download of this or another process uses.
std::wstring TemporaryName(const std::wstring& path) {
    // The random number, drawn once per run, tells processes apart, and the counter tells apart
    // the downloads within this one.
    static const unsigned process = std::random_device{}();
    static std::atomic<unsigned> counter{0};
    return MakeDownloadPartName(path, process, counter.fetch_add(1));
}

// A downloaded file held (flock) from the moment its transfer put it under its name until it has
// its final name or is removed, so that a clean-up of abandoned downloads (RemoveUnheldFile)
// leaves it; the transfer held it until then. Owns the descriptor; one download, on its thread.
// Throws core::invalid_operation_exception when the file was taken away before it was held.
class HeldDownload {
public:
    explicit HeldDownload(const fs::path& file)
        : Fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)) {
        // fstat describes the file that was opened, stat the one now under the name. Equal inode
        // and device numbers show that the locked file is still the named one; a lock on a file
        // already unlinked would protect nothing.
        struct stat held {};
        struct stat named {};
        // A clean-up that took it first, in the moment between the two holds, removes it.
        if (Fd < 0 || ::flock(Fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(Fd, &held) != 0 ||
            ::stat(file.c_str(), &named) != 0 || held.st_ino != named.st_ino ||
            held.st_dev != named.st_dev) {
            throw core::invalid_operation_exception(
                "The downloaded file was removed before it was kept.");
        }
    }
    // Closing the descriptor also ends the flock, as it is not duplicated here, so no separate
    // unlock is needed.
    ~HeldDownload() {
        if (Fd >= 0) {
            ::close(Fd);
        }
    }
    HeldDownload(const HeldDownload&) = delete;
    HeldDownload& operator=(const HeldDownload&) = delete;

private:
    int Fd;
};

// Asked after the service granted no ticket for the photo: true when it answers that it does not
// know the photo (deleted, or no longer shared with this account), per photo as its description
// reply tells.
bool ServiceLacksPhoto(const std::wstring& token, const Record& record) {
    auto probe =
        std::make_shared<Interop::Media>(Interop::MediaMimeType::Parse(record.GetType().GetText()));
    probe->SetGuid(record.GetGuid());
    probe->SetOwnerUid(record.GetOwner());
    Interop::GetDescriptionRequest(token, {probe}).Invoke();
    // The answer is read from the medium, not from the request as a whole. No error, or one with
    // another code, gives false, so a different trouble does not mark the photo as gone.
    const auto& error = probe->GetError();
    return error && error->GetCode() == Interop::MessageErrorCode::UnknownMediaGuid();
}

void LogLink(const wchar_t* text) {
    core::log::write(2, core::format(L"RecordStreamAmazonS3Proxy, GetLink: '%s'", text));
}

}  // namespace

bool IsFetchedFile(const std::wstring& path) {
    if (path.empty()) {
        return false;
    }
    std::error_code error;
    const fs::path file = core::to_path(path);
    // The error test has to come last: on failure file_size returns the largest possible value,
    // which would pass the "> 0" test on its own.
    return fs::is_regular_file(file, error) && fs::file_size(file, error) > 0 && !error;
}

RecordStreamAmazonS3Proxy::RecordStreamAmazonS3Proxy(std::weak_ptr<IRecordCacheProvider> provider,
                                                     std::shared_ptr<RecordStream> inner)
    : RecordStreamProxy(std::move(inner)), Provider(std::move(provider)) {}

std::wstring RecordStreamAmazonS3Proxy::GetLocalLink() const {
    return IsEmpty() ? std::wstring() : Inner->GetLink();
}

std::wstring RecordStreamAmazonS3Proxy::GetLink() {
    // A record whose id names no file would point at the stream-type folder: never fetched.
    if (IsEmpty() || GetRecord()->GetFileName().empty()) {
        return std::wstring();
    }
    const std::wstring local = Inner->GetLocalLink();
    // A file already present is answered without taking the path's lock, so only a missing one
    // costs a wait.
    if (IsFetchedFile(local)) {
        return Inner->GetLink();
    }
    // Held through the second test, the request and the download. Of two threads that both miss
    // the file, one downloads it while the other waits here, then finds it in the test below and
    // asks the service for nothing.
    PathLocks::Guard guard(FetchLocks(), local);
    // Cleared for each new attempt, so it speaks of the latest one. Gone is not cleared anywhere:
    // once set, it stays for the life of the stream.
    Unverified = false;
    // Another thread may have fetched it while this one waited.
    if (!IsFetchedFile(local)) {
        std::shared_ptr<Interop::Ticket> ticket;
        if (!GetUrl(ticket)) {
            LogLink(L"Unable to get an URL for the ticket.");
            return std::wstring();
        }
        if (!GetFile(ticket)) {
            LogLink(L"Unable to receive the file from the server.");
            return std::wstring();
        }
    }
    return Inner->GetLink();
}

bool RecordStreamAmazonS3Proxy::GetUrl(std::shared_ptr<Interop::Ticket>& ticket) {
    const auto provider = Provider.lock();
    if (!provider) {
        return false;
    }
    try {
        const auto record = GetRecord();
        auto media = std::make_shared<Interop::Media>(
            Interop::MediaMimeType::Parse(record->GetType().GetText()));
        media->SetGuid(record->GetGuid());
        media->SetOwnerUid(record->GetOwner());
        media->SetGlid(record->GetGlid());
        ticket = std::make_shared<Interop::Ticket>(Interop::TicketType::Parse(GetType().GetText()));
        media->AddTicket(ticket);
        const Interop::MediaRequest::Collection list{media};

        // Chooses one of three requests. A non-empty Glid takes the gallery request, whatever the
        // attributes say; without one, GalleryIcon set to exactly "true" takes the icon request;
        // the rest take the ordinary one. The icon request carries no token, so it works without a
        // signed-in context, while the other two fail when there is none.
        const bool gallery = !record->GetGlid().empty();
        const bool icon = !gallery && record->GetAttribute(L"GalleryIcon") == L"true";
        std::wstring token;
        if (icon) {
            Interop::ViewGalleryIconRequest(list).Invoke();
        } else {
            // One copy of the current context: it may be replaced on another thread meanwhile.
            const auto context = provider->GetUserContext();
            if (!context || context->GetUid().empty()) {
                return false;
            }
            token = context->GetAuthorizationToken();
            if (gallery) {
                Interop::ViewGalleryMediaRequest(token, list).Invoke();
            } else {
                Interop::ViewMediaRequest(token, list).Invoke();
            }
        }
        // The test also catches an empty list, and it guards the access to ticket 0 below.
        if (media->GetTickets().size() != 1) {
            core::log::write(2,
                             L"RecordStreamAmazonS3Proxy, GetUrl: 'There are more than 1 ticket "
                             L"inside the collection'.");
            return false;
        }
        const std::wstring remote = media->GetTicketAt(0)->GetRemoteURL();
        const std::wstring local = Inner->GetLink();
        // An empty URL alone does not prove that the photo is gone, so a second request asks about
        // it. That is done for ordinary photos only; a gallery or icon request without a URL
        // simply fails below and leaves Gone as it was.
        if (remote.empty() && !gallery && !icon && ServiceLacksPhoto(token, *record)) {
            Gone = true;
            LogLink(L"The service no longer has the photo.");
            return false;
        }
        if (remote.empty() || local.empty()) {
            return false;
        }
        ticket->SetLocalURL(local);
        ticket->SetRemoteURL(remote);
        return true;
    } catch (const core::identity_exception& e) {
        // This handler stands before the one for core_exception, which would otherwise take the
        // exception and leave the flag unset.
        Unverified = true;
        core::log::write(2, core::format(L"RecordStreamAmazonS3Proxy, GetUrl: '%s'",
                                         core::utf8_to_wide(e.what())));
        return false;
    } catch (const core::core_exception& e) {
        core::log::write(2, core::format(L"RecordStreamAmazonS3Proxy, GetUrl: '%s'",
                                         core::utf8_to_wide(e.what())));
        return false;
    }
}

bool RecordStreamAmazonS3Proxy::GetFile(const std::shared_ptr<Interop::Ticket>& ticket) {
    // The provider is only tested for being alive; nothing is asked of it during the transfer.
    if (!Provider.lock() || !ticket || ticket->GetRemoteURL().empty() ||
        ticket->GetLocalURL().empty()) {
        return false;
    }
    const std::wstring local = ticket->GetLocalURL();
    const fs::path target = core::to_path(local);
    // The stream-type folder is made here (0700); a missing storage folder is the caller's
    // failure.
    if (!fs::exists(target.parent_path())) {
        CreatePrivateFolder(target.parent_path(), false);
    }
    // Chosen before the try block because the handler needs the name to remove what a failed
    // transfer left behind.
    const std::wstring partial = TemporaryName(local);
    std::error_code ignored;
    try {
        const auto record = GetRecord();
        // Thrown inside the try block on purpose of sharing one exit: the handler below logs it
        // and returns false, as for a failed transfer.
        if (record->IsEmpty()) {
            throw core::invalid_operation_exception(
                "Unable to get parent Record of the RecordStream.");
        }
        auto media = std::make_shared<Interop::Media>(
            Interop::MediaMimeType::Parse(record->GetType().GetText()));
        media->SetGuid(record->GetGuid());
        media->SetOwnerUid(record->GetOwner());
        auto transfer = std::make_shared<Interop::Ticket>(ticket->GetType());
        // A second ticket carries the temporary path, so the caller's ticket keeps the final one
        // and the transfer cannot write straight to the target.
        transfer->SetRemoteURL(ticket->GetRemoteURL());
        transfer->SetLocalURL(partial);
        media->AddTicket(transfer);
        Interop::DownloadMediaRequest({media}).Invoke();
        if (!IsFetchedFile(partial)) {
            throw core::invalid_operation_exception("The downloaded file is empty.");
        }
        // Lives to the end of the try block and so past the rename. The lock belongs to the open
        // file, not to its name, and therefore stays in force while the name changes.
        const HeldDownload held(core::to_path(partial));
        // A file that is not a picture is never kept as the photo.
        CheckPictureIfAble(partial);
        std::error_code error;
        // Renaming within one folder replaces the target in a single step, so another reader sees
        // either the earlier state or the complete picture, not a half-written file. It comes
        // after the picture check, so content that fails the check does not reach the final name.
        fs::rename(core::to_path(partial), target, error);
        if (error) {
            throw core::invalid_operation_exception("Cannot store the downloaded file: " +
                                                    error.message());
        }
        return true;
    } catch (const core::core_exception& e) {
        // One handler serves both kinds of exception, since both need the same clean-up; the cast
        // tells them apart. The flag is assigned either way, so another failure leaves it false.
        Unverified = dynamic_cast<const core::identity_exception*>(&e) != nullptr;
        // The transfer may have failed before creating the file, so an error from the removal is
        // ignored.
        fs::remove(core::to_path(partial), ignored);
        core::log::write(2, core::format(L"RecordStreamAmazonS3Proxy, GetFile: '%s'",
                                         core::utf8_to_wide(e.what())));
        return false;
    }
}

std::shared_ptr<Record> RecordAmazonS3Proxy::CreateRecord(
    const std::shared_ptr<Interop::Media>& media,
    const std::weak_ptr<IRecordCacheProvider>& provider, int streams, int generation) {
    if (!media) {
        return nullptr;
    }
    if (media->GetMimeType().ToString() != L"photo") {
        core::log::write(1, core::format(L"RecordAmazonS3Proxy, CreateRecord: MimeMediaType (%s) "
                                         L"is not supported.",
                                         media->GetMimeType().ToString()));
        return nullptr;
    }
    // Filled through the concrete type and handed out as the base type at the end. The generation
    // comes from the caller, not from the medium.
    auto record = std::make_shared<PhotoRecord>();
    record->SetGuid(media->GetGuid());
    record->SetGlid(media->GetGlid());
    record->SetOwner(media->GetOwnerUid());
    record->SetGeneration(generation);
    record->SetDescription(media->GetDescription());
    const std::shared_ptr<Record> shared = record;
    // The bits can be combined: 3 gives both streams, 2 the thumb alone, and 0 a record without
    // streams. FromStored uses the same pairs in the other direction, so a change here must be
    // made there too.
    for (const auto& [bit, type] :
         {std::pair{1, &RecordStreamType::Original}, std::pair{2, &RecordStreamType::Thumb}}) {
        if ((streams & bit) == 0) {
            continue;
        }
        auto proxy =
            std::make_shared<RecordStreamAmazonS3Proxy>(provider, record->CreateStream(*type));
        // The parent is set only when the record accepted the stream; a refused proxy is dropped
        // at the end of this round.
        if (record->AddStream(proxy)) {
            proxy->SetParent(shared);
        }
    }
    std::wstring name;
    std::wstring value;
    // Copies attributes by index until the medium reports that there are no more, so an empty set
    // passes straight through.
    for (std::size_t index = 0; media->GetAttributeAt(index, name, value); ++index) {
        record->SetAttribute(name, value);
    }
    // The same condition under which GetLink refuses to fetch: such a record could never get its
    // file, so it is left out here.
    if (record->GetFileName().empty()) {
        core::log::write(2, core::format(L"RecordAmazonS3Proxy, CreateRecord: the photo id '%s' "
                                         L"names no file; the photo is left out.",
                                         media->GetGuid()));
        return nullptr;
    }
    return shared;
}

// Translates the stored record back into a medium and lets CreateRecord do the building, so both
// ways apply the same checks and a null result is possible here too. The Glid is not carried over.
std::shared_ptr<Record> RecordAmazonS3Proxy::FromStored(
    const Record& stored, const std::weak_ptr<IRecordCacheProvider>& provider) {
    auto media =
        std::make_shared<Interop::Media>(Interop::MediaMimeType::Parse(stored.GetType().GetText()));
    media->SetGuid(stored.GetGuid());
    media->SetOwnerUid(stored.GetOwner());
    media->SetDescription(stored.GetDescription());
    std::wstring name;
    std::wstring value;
    // The GalleryIcon attribute travels with the others, so GetUrl still finds it on the rebuilt
    // record.
    for (unsigned index = 0; stored.GetAttributeAt(index, name, value); ++index) {
        media->SetAttribute(name, value);
    }
    int streams = 0;
    for (const auto& [bit, type] :
         {std::pair{1, &RecordStreamType::Original}, std::pair{2, &RecordStreamType::Thumb}}) {
        // Works out the flags from the streams that are not empty: an original alone gives 1, a
        // thumb alone 2, both 3. Only the kinds are taken over; CreateRecord makes new streams
        // around the given provider.
        if (!stored.GetStream(*type)->IsEmpty()) {
            streams |= bit;
        }
    }
    return CreateRecord(media, provider, streams, 0);
}

}  // namespace Logic
