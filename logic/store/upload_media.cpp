/*
 * Turns a photo file into the media object an upload sends, together with its scaled copies on
 * disk. The description is built first, without scaling; preparing starts from it, makes the
 * copies and then points each ticket at its file. The result holds both parts, so the paths in the
 * tickets are good only while the copies in the same object live.
 */
#include "logic/store/upload_media.h"

#include "interop/values/coded_values.h"
#include "interop/values/media_manager.h"

namespace Logic {

std::shared_ptr<Interop::Media> DescribeUploadMedia(const std::wstring& file,
                                                    const std::wstring& owner,
                                                    const std::wstring& description) {
    const auto& type = Interop::MediaManager::instance()->GetMediaMimeType(file);
    const std::wstring lid = Interop::ExtractFileName(file);
    auto media = std::make_shared<Interop::Media>(type);
    media->SetLid(lid);
    media->SetOwnerUid(owner);
    media->SetDescription(description);
    for (const auto& kind : {Interop::TicketType::Original(), Interop::TicketType::Thumb()}) {
        media->AddTicket(std::make_shared<Interop::Ticket>(kind));
    }
    media->SetAttribute(L"original.name", lid);
    return media;
}

UploadMedia PrepareUploadMedia(const std::wstring& file, const std::wstring& owner,
                               const std::wstring& description) {
    UploadMedia upload;
    upload.Media = DescribeUploadMedia(file, owner, description);
    upload.Copies = std::make_unique<UploadCopies>(*GetImageScaler(), file, upload.Media->GetLid());
    for (const auto& ticket : upload.Media->GetTickets()) {
        // A ticket of any kind but the original gets the thumbnail, which fits the two kinds that
        // DescribeUploadMedia adds.
        ticket->SetLocalURL(ticket->GetType() == Interop::TicketType::Original()
                                ? upload.Copies->GetOriginal()
                                : upload.Copies->GetThumb());
    }
    return upload;
}

}  // namespace Logic
