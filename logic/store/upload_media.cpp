#include "logic/store/upload_media.h"

#include <utility>

#include "interop/values/coded_values.h"
#include "interop/values/media_manager.h"

namespace Logic {

UploadMedia PrepareUploadMedia(const std::wstring& file, const std::wstring& owner,
                               const std::wstring& description) {
    const auto& type = Interop::MediaManager::instance()->GetMediaMimeType(file);
    const std::wstring lid = Interop::ExtractFileName(file);
    UploadMedia upload;
    upload.Media = std::make_shared<Interop::Media>(type);
    upload.Media->SetLid(lid);
    upload.Media->SetOwnerUid(owner);
    upload.Media->SetDescription(description);
    upload.Copies = std::make_unique<UploadCopies>(*GetImageScaler(), file, lid);
    for (const auto& [kind, path] :
         {std::pair{Interop::TicketType::Original(), upload.Copies->GetOriginal()},
          std::pair{Interop::TicketType::Thumb(), upload.Copies->GetThumb()}}) {
        auto ticket = std::make_shared<Interop::Ticket>(kind);
        ticket->SetLocalURL(path);
        upload.Media->AddTicket(ticket);
    }
    upload.Media->SetAttribute(L"original.name", lid);
    return upload;
}

}  // namespace Logic
