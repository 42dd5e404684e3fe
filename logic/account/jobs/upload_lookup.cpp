#include "logic/account/jobs/upload_lookup.h"

#include "core/exceptions.h"
#include "core/log/logger.h"
#include "core/text.h"
#include "interop/ops/media_changes.h"
#include "interop/ops/media_description.h"
#include "interop/ops/media_listing.h"
#include "interop/values/coded_values.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/record_jobs.h"
#include "logic/account/jobs/upload_journal.h"
#include "logic/model/base_record.h"

namespace Logic {

namespace {

std::wstring ListedName(const Interop::Media& media) {
    const auto& attributes = media.GetAttributes();
    const auto original = attributes.find(OriginalNameAttribute);
    return original != attributes.end() ? original->second : media.GetLid();
}

}  // namespace

std::shared_ptr<Interop::Media> FindListed(const std::wstring& token, const std::wstring& uid,
                                           const std::wstring& folder, const ListedKey& key) {
    auto owner = std::make_shared<Interop::Contact>(uid, Interop::ContactStatus::Unknown());
    const auto reply = Interop::GetUserMediaRequest(owner, token, folder).Invoke();
    if (!reply) {
        throw core::core_exception("The service sent no listing of the account's photos.");
    }
    const auto listed = reply->GetAllMedia();
    if (!key.Reserved.empty()) {
        for (const auto& media : listed) {
            if (media->GetGuid() == key.Reserved) {
                return media;
            }
        }
    }
    // The listing holds no titles: those of the photos of the name are asked for. Without a
    // name, only a title tells the photo.
    if (key.Name.empty() && key.Title.empty()) {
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
        if (!media->GetError() && media->GetDescription() == key.Title) {
            core::log::write(2, L"A waiting upload of " + key.Name + L" is on the service as " +
                                    media->GetGuid() + L".");
            return media;
        }
    }
    return nullptr;
}

std::shared_ptr<Interop::Media> FindOnService(UserContext& context, const Record& record) {
    return FindListed(context.GetAuthorizationToken(), context.GetUid(),
                      MetadataFolder(context.GetStorageFolder()),
                      {ReservedGuid(record), record.GetAttribute(OriginalNameAttribute),
                       record.GetDescription()});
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

ListedUpload FinishOnService(UserContext& context, const Record& record) noexcept {
    try {
        if (context.IsGuest()) {
            return ListedUpload::NotListed;  // the guest's photos wait only here
        }
        const auto listed = FindOnService(context, record);
        if (!listed) {
            return ListedUpload::NotListed;
        }
        SendTitleTo(context, *listed, record.GetDescription());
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

}  // namespace Logic
