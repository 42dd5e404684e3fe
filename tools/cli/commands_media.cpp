// The photo commands: listing with titles, download, retitling, deletion (upload:
// commands_upload.cpp).
#include <cstddef>
#include <exception>
#include <memory>

#include "core/exceptions.h"
#include "core/format.h"
#include "core/text.h"
#include "interop/ops/account_ops.h"
#include "interop/ops/media_changes.h"
#include "interop/ops/media_description.h"
#include "interop/ops/media_listing.h"
#include "interop/ops/view_media.h"
#include "interop/reply_handler.h"
#include "logic/account/jobs/refusal_text.h"
#include "logic/model/photo_title.h"
#include "tools/cli/commands.h"
#include "tools/cli/photos_bounds.h"

namespace lumivale::cli {

using Interop::Media;
using Interop::Ticket;

std::shared_ptr<Media> PhotoOf(const std::wstring& guid) {
    auto media = std::make_shared<Media>(Interop::MediaMimeType::Photo());
    media->SetGuid(guid);
    return media;
}

void CheckChanged(const Media& media, const std::string& failure) {
    if (media.GetStatus() != Interop::Status::Success().Text() || media.GetError()) {
        throw core::core_exception(ErrorText(media.GetError(), failure));
    }
}

namespace {

// The one attribute of a photo that the listing prints; the listing holds no other.
const wchar_t* const kShownAttribute = L"original.name";

std::wstring AttributeOf(const Media& media, const std::wstring& name) {
    const auto it = media.GetAttributes().find(name);
    return it == media.GetAttributes().end() ? std::wstring() : it->second;
}

// Why another owner's list that got no whole reply (none, or one cut off) failed, in plain words,
// when the service still answers the account's own request; empty otherwise.
std::wstring NotSentReason(Session& session, const std::wstring& owner,
                           const std::exception_ptr& failure) {
    if (owner == session.uid()) {
        return {};
    }
    try {
        std::rethrow_exception(failure);
    } catch (const core::identity_exception&) {
        return {};
    } catch (const core::http_exception& error) {
        if (error.status() != 0) {
            return {};
        }
    } catch (...) {
        return {};
    }
    try {
        Interop::GetAccountProfileRequest(session.token()).Invoke();
        return Logic::ListNotSentText;
    } catch (...) {
        return {};
    }
}

// The owner's photos with their descriptions. A list that fails for its reply (an error, a
// bound, a reply that cannot be read), or another owner's that did not come while the service
// answers the account, is told as that owner's, in plain words and then the reply's own text;
// any other failure (the service not reached, the credential) passes as it is.
Interop::MediaRequest::Collection ReadPhotosOf(Session& session, const std::wstring& owner) {
    try {
        auto contact = std::make_shared<Interop::Contact>(owner, Interop::ContactStatus::Unknown());
        Interop::GetUserMediaRequest listing(contact, session.token(), session.cache_folder());
        listing.KeepAttributes({kShownAttribute});
        listing.CountMediaAt(kListedPhotoBytes);
        const Interop::ValuesBudgetScope budget(
            std::make_shared<Interop::ValuesBudget>(kPhotosValuesBytes));
        auto media = listing.Invoke()->GetAllMedia();
        if (!media.empty()) {
            Interop::GetDescriptionRequest(session.token(), media).Invoke();
        }
        return media;
    } catch (const std::exception& failure) {
        const auto* refused = dynamic_cast<const Interop::ReplyRefusedException*>(&failure);
        if (refused != nullptr && refused->Together()) {
            throw core::core_exception(
                core::wide_to_utf8(L"The photos of " + core::utf8_to_wide(Printable(owner)) +
                                   L" are not listed: with their titles they are more than " +
                                   std::to_wstring(kPhotosValuesBytes / (1024U * 1024U)) +
                                   L" MiB, more than lumivale-cli holds at once."));
        }
        std::wstring reason = Logic::ListFailureReason(std::current_exception());
        if (reason.empty()) {
            reason = NotSentReason(session, owner, std::current_exception());
        }
        if (reason.empty()) {
            throw;
        }
        throw core::core_exception(
            core::wide_to_utf8(core::format(Logic::ListUnreadableText,
                                            core::utf8_to_wide(Printable(owner)), reason)) +
            " (" + failure.what() + ")");
    }
}

}  // namespace

void RunPhotos(Session& session, const Arguments& args) {
    const std::wstring owner = args.empty() ? session.uid() : args.at(0);
    const auto media = ReadPhotosOf(session, owner);
    session.out() << media.size() << (media.size() == 1 ? " photo" : " photos") << " of "
                  << Printable(owner) << "\n";
    for (const auto& item : media) {
        session.out() << "  " << Printable(item->GetGuid()) << "  "
                      << Printable(AttributeOf(*item, kShownAttribute)) << "  \""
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
        // The service grants no ticket for a photo it does not know or does not show this account.
        throw core::core_exception("There is no photo '" + Printable(args.at(0)) + "' that " +
                                   Printable(session.uid()) +
                                   " can see; the command 'photos [OWNER]' lists the photos with "
                                   "their ids.");
    }
    Interop::DownloadMediaRequest({media}).Invoke();
    session.out() << "Saved " << Printable(args.at(0)) << " as " << Printable(args.at(1)) << "\n";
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
