#include "logic/account/jobs/upload_lookup.h"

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

// The most photos of one name whose copies are fetched to be compared with an upload's.
constexpr std::size_t MostCompared = 8;

std::wstring ListedName(const Interop::Media& media) {
    const auto& attributes = media.GetAttributes();
    const auto original = attributes.find(OriginalNameAttribute);
    return original != attributes.end() ? original->second : media.GetLid();
}

// The digest of the listed photo's scaled copy on the service, fetched into a held folder of its
// own (a kill leaves it to the next start's clean-up of upload folders); empty when the service
// holds no copy of it.
std::wstring ServiceCopyDigest(const std::wstring& token, const Interop::Media& listed,
                               const HeldTempFolder& scratch) {
    const std::filesystem::path fetched =
        scratch.Path() / core::wide_to_utf8(core::guid_to_string(core::create_guid()));
    struct Remover {
        std::filesystem::path file;
        ~Remover() {
            std::error_code ignored;
            std::filesystem::remove(file, ignored);
        }
    } remover{fetched};
    auto probe = std::make_shared<Interop::Media>(listed.GetMimeType());
    probe->SetGuid(listed.GetGuid());
    auto ticket = std::make_shared<Interop::Ticket>(Interop::TicketType::Original());
    ticket->SetLocalURL(core::from_path(fetched));
    probe->AddTicket(ticket);
    Interop::ViewMediaRequest(token, {probe}).Invoke();
    if (probe->GetError() || ticket->GetRemoteURL().empty()) {
        return {};
    }
    Interop::DownloadMediaRequest({probe}).Invoke();
    return FileDigest(fetched);
}

}  // namespace

ListedPhotos ListAccountPhotos(const std::wstring& token, const std::wstring& uid,
                               const std::wstring& folder) {
    auto owner = std::make_shared<Interop::Contact>(uid, Interop::ContactStatus::Unknown());
    const auto reply = Interop::GetUserMediaRequest(owner, token, folder).Invoke();
    if (!reply) {
        throw core::core_exception("The service sent no listing of the account's photos.");
    }
    return reply->GetAllMedia();
}

std::shared_ptr<Interop::Media> FindListed(const std::wstring& token, const std::wstring& uid,
                                           const std::wstring& folder, const ListedKey& key,
                                           const ListedPhotos* given) {
    const ListedPhotos listed = given ? *given : ListAccountPhotos(token, uid, folder);
    if (!key.Reserved.empty()) {
        for (const auto& media : listed) {
            if (media->GetGuid() == key.Reserved) {
                return media;
            }
        }
    }
    // A photo of the name is this upload's only by its copy: the listing holds no titles, so
    // those of the photos of the name are asked for, and only the copies of the photos with the
    // upload's title or none are fetched.
    const std::wstring& digest = key.Digest;
    const std::wstring kept =
        key.Copy.empty() ? std::wstring() : FileDigest(core::to_path(key.Copy));
    if (digest.empty() && kept.empty()) {
        return nullptr;
    }
    Interop::MediaRequest::Collection named;
    for (const auto& media : listed) {
        if (key.Name.empty() || ListedName(*media) == key.Name) {
            named.push_back(media);
        }
    }
    if (named.empty()) {
        return nullptr;
    }
    Interop::GetDescriptionRequest(token, named).Invoke();
    std::optional<HeldTempFolder> scratch;
    std::size_t compared = 0;
    for (const auto& media : named) {
        const std::wstring& title = media->GetDescription();
        if (media->GetError() || (!title.empty() && title != key.Title)) {
            continue;
        }
        if (compared++ == MostCompared) {
            core::log::write(2, L"A waiting upload of " + key.Name +
                                    L" was compared with the most photos of its name; it is "
                                    L"taken for none of the others.");
            break;
        }
        if (!scratch) {
            scratch.emplace(UploadFolderPrefix);
        }
        const std::wstring held = ServiceCopyDigest(token, *media, *scratch);
        if (!held.empty() && (held == digest || held == kept)) {
            core::log::write(2, L"A waiting upload of " + key.Name + L" is on the service as " +
                                    media->GetGuid() + L", its copy the one sent.");
            return media;
        }
    }
    return nullptr;
}

std::wstring KeptCopy(const Record& record) {
    const auto stream = record.GetStream(RecordStreamType::Original);
    std::error_code error;
    if (!stream || stream->IsEmpty() ||
        !std::filesystem::is_regular_file(core::to_path(stream->GetLocalLink()), error)) {
        return {};
    }
    return stream->GetLocalLink();
}

ListedKey KeyOf(const Record& record) {
    return {ReservedGuid(record), record.GetAttribute(OriginalNameAttribute),
            record.GetDescription(), KeptCopy(record), record.GetAttribute(DigestAttribute)};
}

bool SendsCopy(const Record& record, const std::wstring& digest) {
    if (digest.empty()) {
        return false;
    }
    if (record.GetAttribute(DigestAttribute) == digest) {
        return true;
    }
    const std::wstring kept = KeptCopy(record);
    return !kept.empty() && FileDigest(core::to_path(kept)) == digest;
}

std::shared_ptr<Interop::Media> FindOnService(UserContext& context, const Record& record) {
    return FindListed(context.GetAuthorizationToken(), context.GetUid(),
                      MetadataFolder(context.GetStorageFolder()), KeyOf(record));
}

namespace {

// The listed photo of the waiting upload, the listing read once for all of a start's look-ups.
std::shared_ptr<Interop::Media> FindOnService(UserContext& context, const Record& record,
                                              std::optional<ListedPhotos>& listed) {
    const std::wstring token = context.GetAuthorizationToken();
    const std::wstring folder = MetadataFolder(context.GetStorageFolder());
    if (!listed) {
        listed = ListAccountPhotos(token, context.GetUid(), folder);
    }
    return FindListed(token, context.GetUid(), folder, KeyOf(record), &*listed);
}

}  // namespace

void WithdrawReservation(const std::wstring& token, const std::wstring& guid) {
    auto earlier = std::make_shared<Interop::Media>(Interop::MediaMimeType::Photo());
    earlier->SetGuid(guid);
    Interop::DeleteMediaRequest(token, {earlier}).Invoke();
    const auto& error = earlier->GetError();
    if ((error && error->GetCode() != Interop::MessageErrorCode::UnknownMediaGuid()) ||
        (!error && earlier->GetStatus() == Interop::Status::Failure().Text())) {
        throw core::core_exception("The earlier reservation " + core::wide_to_utf8(guid) +
                                   " could not be withdrawn.");
    }
}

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

ListedUpload FinishOnService(UserContext& context, const Record& record,
                             std::optional<ListedPhotos>* listing, std::wstring* guid) noexcept {
    try {
        if (context.IsGuest()) {
            return ListedUpload::NotListed;  // the guest's photos wait only here
        }
        std::optional<ListedPhotos> own;
        const auto listed = FindOnService(context, record, listing ? *listing : own);
        if (!listed) {
            return ListedUpload::NotListed;
        }
        if (const std::wstring reserved = ReservedGuid(record);
            !reserved.empty() && reserved != listed->GetGuid()) {
            // Found by its copy: its own reservation, never listed, must not commit it again.
            WithdrawReservation(context.GetAuthorizationToken(), reserved);
        }
        // Only a title the upload never sent is sent: one given since stays.
        Interop::GetDescriptionRequest(context.GetAuthorizationToken(), {listed}).Invoke();
        if (listed->GetError()) {
            throw core::core_exception("The title of " + core::wide_to_utf8(listed->GetGuid()) +
                                       " could not be read.");
        }
        if (listed->GetDescription().empty()) {
            SendTitleTo(context, *listed, record.GetDescription());
        }
        if (guid != nullptr) {
            *guid = listed->GetGuid();
        }
        return ListedUpload::OnService;
    } catch (const std::exception& e) {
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

bool AdoptAfterRepair(UserContext& context, const std::shared_ptr<Record>& trace) {
    const auto database = context.GetCacheDatabase();
    if (context.IsGuest() || !database || !database->RepairedLately()) {
        return false;
    }
    // Only the copy tells the photo: one of the name and title may be another picture.
    ListedKey key = KeyOf(*trace);
    key.Reserved.clear();
    const auto listed = FindListed(context.GetAuthorizationToken(), context.GetUid(),
                                   MetadataFolder(context.GetStorageFolder()), key);
    if (!listed) {
        return false;
    }
    core::log::write(2, L"The photo " + OriginalFileName(*trace) + L" is on the service as " +
                            listed->GetGuid() +
                            L" from an upload a repair lost; it is not sent "
                            L"again.");
    NoteReserved(context, trace, listed->GetGuid());
    NoteCommitted(&context, trace);
    return true;
}

}  // namespace Logic
