#include "logic/account/jobs/upload_lookup.h"

#include <filesystem>
#include <fstream>
#include <iterator>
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

namespace Logic {

namespace {

// The most untitled photos of one name whose copies are fetched to be compared.
constexpr std::size_t MostCompared = 8;

std::wstring ListedName(const Interop::Media& media) {
    const auto& attributes = media.GetAttributes();
    const auto original = attributes.find(OriginalNameAttribute);
    return original != attributes.end() ? original->second : media.GetLid();
}

std::string FileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Whether the listed photo's scaled copy on the service is the file `copy`: fetched into a
// temporary file of its own, compared by size, then byte by byte.
bool HoldsCopy(const std::wstring& token, const Interop::Media& listed,
               const std::filesystem::path& copy) {
    std::error_code error;
    const auto size = std::filesystem::file_size(copy, error);
    if (error) {
        return false;
    }
    const std::filesystem::path fetched =
        core::to_path(core::get_temp_directory()) /
        ("lumivale-lookup-" + core::wide_to_utf8(core::guid_to_string(core::create_guid())));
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
        return false;
    }
    Interop::DownloadMediaRequest({probe}).Invoke();
    return std::filesystem::file_size(fetched, error) == size && !error &&
           FileBytes(fetched) == FileBytes(copy);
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
    // The listing holds no titles: those of the photos of the name are asked for. Only a title
    // tells the photo by its title: an upload without one is told by its copy alone, as any
    // untitled photo of the name would match it.
    const bool byTitle = !key.Title.empty();
    if (!byTitle && key.Copy.empty()) {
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
    for (const auto& media : named) {
        if (byTitle && !media->GetError() && media->GetDescription() == key.Title) {
            core::log::write(2, L"A waiting upload of " + key.Name + L" is on the service as " +
                                    media->GetGuid() + L".");
            return media;
        }
    }
    // Committed, its title never sent: told by its copy, never by its name alone.
    std::size_t compared = 0;
    for (const auto& media : named) {
        if (key.Copy.empty() || compared == MostCompared) {
            break;
        }
        if (media->GetError() || !media->GetDescription().empty()) {
            continue;
        }
        ++compared;
        if (HoldsCopy(token, *media, core::to_path(key.Copy))) {
            core::log::write(2, L"A waiting upload of " + key.Name +
                                    L" is on the service untitled as " + media->GetGuid() + L".");
            return media;
        }
    }
    return nullptr;
}

std::wstring KeptCopy(const Record& record) {
    if (record.GetAttribute(RepairedAttribute) != L"true") {
        return {};  // a whole trace: its reserved id or its title tells its photo
    }
    const auto stream = record.GetStream(RecordStreamType::Original);
    std::error_code error;
    if (!stream || stream->IsEmpty() ||
        !std::filesystem::is_regular_file(core::to_path(stream->GetLocalLink()), error)) {
        return {};
    }
    return stream->GetLocalLink();
}

std::shared_ptr<Interop::Media> FindOnService(UserContext& context, const Record& record) {
    return FindListed(context.GetAuthorizationToken(), context.GetUid(),
                      MetadataFolder(context.GetStorageFolder()),
                      {ReservedGuid(record), record.GetAttribute(OriginalNameAttribute),
                       record.GetDescription(), KeptCopy(record)});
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
    return FindListed(token, context.GetUid(), folder,
                      {ReservedGuid(record), record.GetAttribute(OriginalNameAttribute),
                       record.GetDescription(), KeptCopy(record)},
                      &*listed);
}

}  // namespace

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
    const auto copy = trace->GetStream(RecordStreamType::Original);
    const std::wstring title = trace->GetDescription();
    // Without a title only the copy tells the photo: an untitled one of the name may be another.
    const auto listed =
        FindListed(context.GetAuthorizationToken(), context.GetUid(),
                   MetadataFolder(context.GetStorageFolder()),
                   {L"", title.empty() ? L"" : trace->GetAttribute(OriginalNameAttribute), title,
                    copy && !copy->IsEmpty() ? copy->GetLocalLink() : std::wstring()});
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
