// The photo commands: listing with titles, download, upload with a title, retitling, deletion.
#include <filesystem>

#include "core/exceptions.h"
#include "core/text.h"
#include "interop/ops/media_changes.h"
#include "interop/ops/media_description.h"
#include "interop/ops/media_listing.h"
#include "interop/ops/media_upload.h"
#include "interop/ops/view_media.h"
#include "interop/values/media_manager.h"
#include "logic/model/photo_title.h"
#include "logic/store/upload_media.h"
#include "tools/cli/commands.h"

namespace lumivale::cli {

namespace {

using Interop::Media;
using Interop::Ticket;

std::shared_ptr<Media> PhotoOf(const std::wstring& guid) {
    auto media = std::make_shared<Media>(Interop::MediaMimeType::Photo());
    media->SetGuid(guid);
    return media;
}

// Fails unless the service answered the change of the media with "success".
void CheckChanged(const Media& media, const std::string& failure) {
    if (media.GetStatus() != Interop::Status::Success().Text() || media.GetError()) {
        throw core::core_exception(ErrorText(media.GetError(), failure));
    }
}

std::wstring AttributeOf(const Media& media, const std::wstring& name) {
    const auto it = media.GetAttributes().find(name);
    return it == media.GetAttributes().end() ? std::wstring() : it->second;
}

// Runs one step of an upload; its failure names the step.
template <class Action>
void Step(const char* name, Action&& action) {
    try {
        action();
    } catch (const core::core_exception& e) {
        throw core::core_exception(std::string(name) + " failed: " + e.what());
    }
}

// Gives the just uploaded photo its title. When the service refuses the title the photo is
// deleted again, so that a failed upload leaves nothing behind and a second try makes no
// duplicate; when that deletion fails too, the text names the photo that is left.
void SetUploadedTitle(Session& session, const std::shared_ptr<Media>& media) {
    try {
        media->SetStatus(std::wstring());
        Interop::UpdateDescriptionRequest(session.token(), {media}).Invoke();
        CheckChanged(*media, "The service refused the title.");
        return;
    } catch (const core::core_exception& refused) {
        const std::string reason = std::string("Setting the title failed: ") + refused.what();
        const std::string guid = Printable(media->GetGuid());
        try {
            auto gone = PhotoOf(media->GetGuid());
            Interop::DeleteMediaRequest(session.token(), {gone}).Invoke();
            CheckChanged(*gone, "The photo was not deleted.");
        } catch (const core::core_exception& kept) {
            throw core::core_exception(reason + " The photo was uploaded as " + guid +
                                       " without its title and could not be deleted again (" +
                                       kept.what() + "); give it a title with 'title " + guid +
                                       " TITLE' or remove it with 'delete " + guid + "'.");
        }
        throw core::core_exception(reason + " The uploaded photo was deleted again.");
    }
}

}  // namespace

void RunPhotos(Session& session, const Arguments& args) {
    const std::wstring owner = args.empty() ? session.uid() : args.at(0);
    auto contact = std::make_shared<Interop::Contact>(owner, Interop::ContactStatus::Unknown());
    const auto media =
        Interop::GetUserMediaRequest(contact, session.token(), session.cache_folder())
            .Invoke()
            ->GetAllMedia();
    if (!media.empty()) {
        Interop::GetDescriptionRequest(session.token(), media).Invoke();
    }
    session.out() << media.size() << (media.size() == 1 ? " photo" : " photos") << " of "
                  << Printable(owner) << "\n";
    for (const auto& item : media) {
        session.out() << "  " << Printable(item->GetGuid()) << "  "
                      << Printable(AttributeOf(*item, L"original.name")) << "  \""
                      << Printable(item->GetDescription()) << "\"\n";
    }
}

void RunDownload(Session& session, const Arguments& args) {
    auto media = PhotoOf(args.at(0));
    auto ticket = std::make_shared<Ticket>(Interop::TicketType::Original());
    ticket->SetLocalURL(args.at(1));
    media->AddTicket(ticket);
    Interop::ViewMediaRequest(session.token(), {media}).Invoke();
    if (media->GetError()) {
        throw core::core_exception(ErrorText(media->GetError(), "The photo cannot be viewed."));
    }
    if (ticket->GetRemoteURL().empty()) {
        throw core::core_exception("The service granted no ticket for the photo '" +
                                   Printable(args.at(0)) + "'.");
    }
    Interop::DownloadMediaRequest({media}).Invoke();
    session.out() << "Saved " << Printable(args.at(0)) << " as " << Printable(args.at(1)) << "\n";
}

void RunUpload(Session& session, const Arguments& args) {
    const std::wstring& file = args.at(0);
    // The extension decides the media type; an unknown one fails here.
    Interop::MediaManager::instance()->GetMediaMimeType(file);
    std::error_code error;
    if (!std::filesystem::is_regular_file(core::to_path(file), error)) {
        throw core::invalid_operation_exception("Cannot read the file '" + Printable(file) + "'.");
    }
    const std::wstring title = args.size() > 1 ? Logic::CleanPhotoTitle(args.at(1)) : L"";
    // The media with the upload copy and the thumbnail, made as the client's upload makes them.
    const Logic::UploadMedia upload = Logic::PrepareUploadMedia(file, session.uid(), title);
    const std::shared_ptr<Media>& media = upload.Media;
    const std::wstring lid = media->GetLid();

    Interop::PutMediaRequest put(session.token());
    put.AddMedia(media);
    Step("Reserving the upload", [&] {
        const auto granted = put.Invoke();
        if (granted->GetError()) {
            throw core::core_exception(ErrorText(granted->GetError(), "The upload was refused."));
        }
        if (media->GetError()) {
            throw core::core_exception(ErrorText(media->GetError(), "The upload was refused."));
        }
    });
    Step("Sending the photo", [&] { Interop::UploadMediaRequest({media}).Invoke(); });
    Step("Committing the upload",
         [&] { Interop::CommitMediaRequest(put, session.token()).Invoke(); });
    if (!title.empty()) {
        SetUploadedTitle(session, media);
    }
    session.out() << "Uploaded " << Printable(lid) << " as " << Printable(media->GetGuid()) << "\n";
}

void RunTitle(Session& session, const Arguments& args) {
    auto media = PhotoOf(args.at(0));
    media->SetDescription(Logic::CleanPhotoTitle(args.at(1)));
    Interop::UpdateDescriptionRequest(session.token(), {media}).Invoke();
    CheckChanged(*media, "The title was not changed.");
    session.out() << "Title of " << Printable(args.at(0)) << " set.\n";
}

void RunDelete(Session& session, const Arguments& args) {
    auto media = PhotoOf(args.at(0));
    Interop::DeleteMediaRequest(session.token(), {media}).Invoke();
    CheckChanged(*media, "The photo was not deleted.");
    session.out() << "Deleted " << Printable(args.at(0)) << ".\n";
}

}  // namespace lumivale::cli
