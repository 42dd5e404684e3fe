// The upload command. The upload keeps the client's trace in the account's store (upload_trace.h)
// from before anything is sent until the photo is on the service with its title, so the same
// command run again after a kill, a time-out or a lost reply finishes that one upload and never
// sends a second copy. A reply that never came is checked against the service before anything is
// reported, and every failure says what is on the service and whether running the same command
// again finishes the upload.
#include <filesystem>
#include <iostream>
#include <optional>
#include <ostream>
#include <system_error>

#include "core/exceptions.h"
#include "core/text.h"
#include "interop/ops/media_changes.h"
#include "interop/ops/media_description.h"
#include "interop/ops/media_listing.h"
#include "interop/ops/media_upload.h"
#include "interop/values/media_manager.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/upload_journal.h"
#include "logic/account/jobs/upload_lookup.h"
#include "logic/model/base_record.h"
#include "logic/model/photo_title.h"
#include "logic/store/file_digest.h"
#include "logic/store/upload_copies.h"
#include "logic/store/upload_media.h"
#include "tools/cli/commands.h"
#include "tools/cli/upload_trace.h"

namespace lumivale::cli {

namespace {

using Interop::Media;

constexpr char RunAgain[] = " Run the same command again to finish this upload.";

// The text without its closing full stop, for a sentence that goes on.
std::string Bare(std::string text) {
    if (!text.empty() && text.back() == '.') {
        text.pop_back();
    }
    return text;
}

// The failure's text as a sentence, followed by the next one.
std::string Then(const std::string& failure, const std::string& next) {
    const bool closed = !failure.empty() && failure.back() == '.';
    return failure + (closed ? " " : ". ") + next;
}

// True when the service's answer never came or could not be read (a time-out, a cut connection):
// the request may have been carried out all the same.
bool NoAnswer(const core::core_exception& failure) {
    if (const auto* http = dynamic_cast<const core::http_exception*>(&failure)) {
        return http->status() == 0;
    }
    return dynamic_cast<const core::network_exception*>(&failure) != nullptr ||
           dynamic_cast<const core::xml_exception*>(&failure) != nullptr;
}

// Whether the service lists the photo among the account's own; empty, with the reason, when the
// listing could not be read.
std::optional<bool> IsListed(Session& session, const std::wstring& guid, std::string& failure) {
    try {
        auto owner =
            std::make_shared<Interop::Contact>(session.uid(), Interop::ContactStatus::Unknown());
        const auto listed =
            Interop::GetUserMediaRequest(owner, session.token(), session.cache_folder())
                .Invoke()
                ->GetAllMedia();
        for (const auto& media : listed) {
            if (media->GetGuid() == guid) {
                return true;
            }
        }
        return false;
    } catch (const core::core_exception& e) {
        if (IsRefusedCredential(e)) {
            throw;  // told as the password refused, as every command tells it
        }
        failure = e.what();
        return std::nullopt;
    }
}

// The photo's title as the service has it, for a message: "with the title "..."", "without a
// title", or why it could not be read.
std::string TitleOnService(Session& session, const std::wstring& guid,
                           std::optional<std::wstring>& title) {
    try {
        auto media = PhotoOf(guid);
        Interop::GetDescriptionRequest(session.token(), {media}).Invoke();
        if (media->GetError()) {
            throw core::core_exception(ErrorText(media->GetError(), "no title came back"));
        }
        title = media->GetDescription();
        return title->empty() ? "without a title" : "with the title \"" + Printable(*title) + "\"";
    } catch (const core::core_exception& e) {
        return "with a title that could not be read (" + Bare(e.what()) + ")";
    }
}

// An upload an earlier run of this command began and another program (the client) finished: the
// photo listed on the service gets this run's title where it has none there (a title given on the
// service since stays); false when the service does not list it (nothing was done).
bool ConfirmFinished(Session& session, const std::wstring& guid, const std::wstring& title,
                     const std::string& name) {
    std::string failure;
    const auto listed = IsListed(session, guid, failure);
    if (!listed) {
        throw core::core_exception(
            "An earlier run of this upload was finished by another program, "
            "and the service's listing could not be read (" +
            Bare(failure) + "): it is not known whether " + name + " is still on the service as " +
            Printable(guid) + ". Nothing was sent." + RunAgain);
    }
    if (!*listed) {
        return false;
    }
    std::optional<std::wstring> kept;
    TitleOnService(session, guid, kept);
    if (!title.empty() && (!kept || kept->empty())) {
        auto media = PhotoOf(guid);
        media->SetDescription(title);
        try {
            Interop::UpdateDescriptionRequest(session.token(), {media}).Invoke();
            CheckChanged(*media, "The service refused the title.");
        } catch (const core::core_exception& e) {
            throw core::core_exception(
                Then(std::string("Setting the title failed: ") + e.what(),
                     name + " is on the service as " + Printable(guid) + "." + RunAgain));
        }
    }
    return true;
}

// The photo of the file in the service's listing: by the guid reserved for it, else by its name,
// with its title or untitled, and its copy. Empty when it is not listed. A copy that could not be
// downloaded to be compared, and a look-up that gave up, send nothing: the digests compared are
// kept in the account's store, so the same command run again goes on from there.
std::wstring Listed(Logic::LookupPass& pass, const Logic::ListedKey& key) {
    Logic::LookupResult found;
    try {
        found = pass.Find(key);
    } catch (const Logic::CopyDownloadError& e) {
        throw core::core_exception(
            "The trace of an earlier run of this upload may be incomplete, and a copy on the "
            "service could not be downloaded to compare it with this photo: " +
            std::string(e.what()) + " Nothing was sent." + RunAgain);
    } catch (const core::core_exception& e) {
        if (IsRefusedCredential(e)) {
            throw;
        }
        throw core::core_exception(
            "The trace of an earlier run of this upload may be incomplete, and the service's "
            "listing could not be read (" +
            Bare(e.what()) + "). Nothing was sent." + RunAgain);
    }
    if (found.GaveUp) {
        throw core::core_exception(
            Printable(key.Name) +
            " may already be on the service: it could not yet be told apart from every photo "
            "of its name there. Nothing was sent. Run the same command again to compare it with "
            "the others.");
    }
    return found.Listed ? found.Listed->GetGuid() : std::wstring();
}

// A repair of the damaged store (now, or lately by another program) may have lost this upload's
// trace, or kept it without its source file or name: the service's listing is asked for the
// photo (of the reserved guid a kept trace of this photo still names, else of the file's name,
// with its title or untitled, whose copy is this one) before anything is sent or the user is told
// to add a photo again. A kept trace is this photo's only when its copy is this one: another
// picture of the same name and title is not. Its guid when listed, with its title now; the damaged
// traces that are this upload's go either way (sent now or found).
std::wstring ListedAfterRepair(Session& session, Logic::LookupPass& pass, UploadTrace& trace,
                               const std::wstring& name, const std::wstring& title,
                               const std::wstring& copy) {
    const auto lost = trace.TakeLost();
    const std::wstring digest = Logic::FileDigest(core::to_path(copy));
    std::vector<std::shared_ptr<Logic::Record>> mine;
    for (const auto& record : trace.Nameless()) {
        const std::wstring kept = record->GetAttribute(Logic::OriginalNameAttribute);
        if ((kept.empty() || kept == name) && record->GetDescription() == title &&
            Logic::SendsCopy(*record, digest)) {
            mine.push_back(record);
        }
    }
    std::wstring found;
    if (!lost.empty() || !mine.empty() || trace.RepairedLately()) {
        Logic::ListedKey key{L"", name, title, copy, digest};
        for (const auto& record : mine) {
            if (key.Reserved.empty()) {
                key.Reserved = Logic::ReservedGuid(*record);
            }
        }
        found = Listed(pass, key);
        if (!found.empty() && !ConfirmFinished(session, found, title, Printable(name))) {
            found.clear();  // deleted since it was listed: sent anew
        }
    }
    // Only what is truly gone is named: this photo, found, is not; nor, once it is found, are
    // uploads of which nothing could be read (it may be the one, and a photo added again after
    // this repair is looked up on the service before it is sent).
    for (const auto& gone : lost) {
        if (found.empty() || (!gone.empty() && gone != name)) {
            std::cerr << Printable(Logic::LostUploadText(gone)) << "\n";
        }
    }
    for (const auto& record : mine) {
        trace.Drop(record);
    }
    return found;
}

// The file of the media's scaled copy, as it is sent.
std::wstring SentCopy(const Media& media) {
    const auto ticket = media.TryFindTicketByType(Interop::TicketType::Original());
    return ticket ? ticket->GetLocalURL() : std::wstring();
}

// One upload from the reservation to the title, with its trace.
class UploadRun {
public:
    UploadRun(Session& session, UploadTrace& trace, std::shared_ptr<Logic::Record> pending,
              std::shared_ptr<Media> media)
        : session_(session),
          trace_(trace),
          pending_(std::move(pending)),
          media_(std::move(media)),
          name_(Printable(media_->GetLid())) {}

    // Learns from the service's listing whether the reservation of an earlier run was committed.
    bool EarlierCommit() {
        const std::wstring reserved = Logic::ReservedGuid(*pending_);
        if (reserved.empty()) {
            return false;
        }
        std::string failure;
        const auto listed = IsListed(session_, reserved, failure);
        if (!listed) {
            throw core::core_exception(
                "An earlier run of this upload was cut off, and the service's listing could not "
                "be read (" +
                Bare(failure) + "): it is not known whether " + name_ + " is on the service as " +
                Printable(reserved) + ". Nothing was sent." + RunAgain);
        }
        if (*listed) {
            Logic::NoteCommitted(&trace_.context(), pending_);
        }
        return *listed;
    }

    // Reserves, sends and commits the photo; afterwards the service holds it (untitled).
    void Send() {
        WithdrawEarlierReservation();
        Interop::PutMediaRequest put(session_.token());
        put.AddMedia(media_);
        try {
            const auto granted = put.Invoke();
            if (granted->GetError() || media_->GetError() || media_->GetGuid().empty()) {
                throw core::core_exception(
                    ErrorText(granted->GetError() ? granted->GetError() : media_->GetError(),
                              "The service reserved no photo."));
            }
        } catch (const core::core_exception& e) {
            if (IsRefusedCredential(e)) {
                trace_.Drop(pending_);  // nothing was reserved
                throw;
            }
            Abandon("Reserving the upload failed: ", e);
        }
        Logic::NoteReserved(trace_.context(), pending_, media_->GetGuid());
        try {
            Interop::UploadMediaRequest({media_}).Invoke();
        } catch (const core::core_exception& e) {
            Abandon("Sending the photo failed: ", e);
        }
        try {
            Interop::CommitMediaRequest(put, session_.token()).Invoke();
        } catch (const core::core_exception& e) {
            CheckCommit(e);
        }
        Logic::NoteCommitted(&trace_.context(), pending_);
        // The copy sent is that photo's on the service: the same picture sent again is found by
        // it without a download.
        if (const auto database = trace_.context().GetCacheDatabase()) {
            database->KeepCopyDigest(media_->GetGuid(),
                                     pending_->GetAttribute(Logic::DigestAttribute));
        }
    }

    // Gives the photo an earlier run committed its title, unless it has one on the service (sent
    // by that run, or given there since: it stays).
    void FinishTitle(const std::wstring& title) {
        std::optional<std::wstring> kept;
        TitleOnService(session_, media_->GetGuid(), kept);
        if (!kept || kept->empty()) {
            SetTitle(title);
        }
    }

    // Gives the photo on the service its title. A title the service refused takes the photo
    // back, so a failed upload leaves nothing behind.
    void SetTitle(const std::wstring& title) {
        if (title.empty()) {
            return;
        }
        const std::string guid = Printable(media_->GetGuid());
        try {
            media_->SetStatus(std::wstring());
            Interop::UpdateDescriptionRequest(session_.token(), {media_}).Invoke();
            CheckChanged(*media_, "The service refused the title.");
            return;
        } catch (const core::core_exception& e) {
            std::optional<std::wstring> kept;
            const std::string onService = TitleOnService(session_, media_->GetGuid(), kept);
            if (kept == title) {
                return;  // the title went through; only its answer was lost
            }
            const std::string reason = std::string("Setting the title failed: ") + e.what();
            if (NoAnswer(e)) {
                throw core::core_exception(Then(reason, name_ + " is on the service as " + guid +
                                                            ", " + onService + "." + RunAgain));
            }
            std::string kept_failure;
            if (!TakeBack(kept_failure)) {
                throw core::core_exception(
                    Then(reason, name_ + " is on the service as " + guid + ", " + onService +
                                     ", and could not be deleted again (" + Bare(kept_failure) +
                                     "); run the same command again to give it its title, or "
                                     "remove it with 'delete " +
                                     guid + "'."));
            }
            trace_.Drop(pending_);
            throw core::core_exception(Then(
                reason, "The uploaded photo was deleted again. Nothing of it is on the service."));
        }
    }

private:
    // The reservation an earlier, cut-off run left (not listed: EarlierCommit said so) may still
    // be committed by the service: it is deleted before a new one is made, so the service never
    // holds the photo twice.
    void WithdrawEarlierReservation() {
        const std::wstring reserved = Logic::ReservedGuid(*pending_);
        if (reserved.empty()) {
            return;
        }
        auto earlier = PhotoOf(reserved);
        try {
            Interop::DeleteMediaRequest(session_.token(), {earlier}).Invoke();
            const auto& error = earlier->GetError();
            if (!error || error->GetCode() != Interop::MessageErrorCode::UnknownMediaGuid()) {
                CheckChanged(*earlier, "The earlier reservation was not withdrawn.");
            }
        } catch (const core::core_exception& e) {
            throw core::core_exception(
                "An earlier run of this upload reserved " + Printable(reserved) +
                " on the service, and that reservation could not be withdrawn (" + Bare(e.what()) +
                "). Nothing was sent." + RunAgain);
        }
    }

    // Deletes the photo from the service again; a deletion whose answer is lost is checked
    // against the listing. False, with the reason, when the photo may still be there.
    bool TakeBack(std::string& failure) {
        try {
            auto gone = PhotoOf(media_->GetGuid());
            Interop::DeleteMediaRequest(session_.token(), {gone}).Invoke();
            CheckChanged(*gone, "The photo was not deleted.");
            return true;
        } catch (const core::core_exception& e) {
            failure = e.what();
        }
        std::string listing;
        return IsListed(session_, media_->GetGuid(), listing) == false;
    }

    // A failure before the commit was sent: nothing is on the service, and nothing is kept.
    [[noreturn]] void Abandon(const char* step, const core::core_exception& failure) {
        trace_.Drop(pending_);
        throw core::core_exception(
            Then(std::string(step) + failure.what(), name_ + " is not on the service."));
    }

    // The commit failed or its answer was lost: the listing tells whether the service has the
    // photo. Returns when it has; otherwise the trace stays for the same command run again.
    void CheckCommit(const core::core_exception& failure) {
        const std::string reason = std::string("Committing the upload failed: ") + failure.what();
        std::string listing;
        const auto listed = IsListed(session_, media_->GetGuid(), listing);
        if (listed == true) {
            return;
        }
        if (!listed) {
            throw core::core_exception(
                Bare(reason) + ", and the service's listing could not be read (" + Bare(listing) +
                "): it is not known whether " + name_ + " is on the service." + RunAgain);
        }
        if (!NoAnswer(failure)) {
            Abandon("Committing the upload failed: ", failure);
        }
        throw core::core_exception(Then(reason, "The service does not list " + name_ +
                                                    " now; it may still commit the photo sent." +
                                                    RunAgain));
    }

    Session& session_;
    UploadTrace& trace_;
    std::shared_ptr<Logic::Record> pending_;
    std::shared_ptr<Media> media_;
    std::string name_;
};

}  // namespace

void RunUpload(Session& session, const Arguments& args) {
    // Copy folders that crashed or killed runs of any of the programs left behind.
    Logic::RemoveLeftoverUploadCopies();
    const std::wstring& file = args.at(0);
    // The extension decides the media type: only JPEG photos are sent, as the client sends them.
    if (!Interop::MediaManager::instance()->IsSupported(file)) {
        throw core::argument_exception("'" + Printable(file) +
                                       "' is not a JPEG photo (.jpg or .jpeg); only JPEG photos "
                                       "are uploaded.");
    }
    std::error_code error;
    const std::filesystem::path path = core::to_path(file);
    if (!std::filesystem::is_regular_file(path, error)) {
        throw core::invalid_operation_exception("Cannot read the file '" + Printable(file) + "'.");
    }
    const std::wstring source = Logic::UploadSourcePath(file);
    const std::wstring title = args.size() > 1 ? Logic::CleanPhotoTitle(args.at(1)) : L"";
    // The media with the upload copy and the thumbnail, made as the client's upload makes them.
    Logic::UploadMedia made = Logic::PrepareUploadMedia(file, session.uid(), title);
    const std::shared_ptr<Media>& media = made.Media;

    UploadTrace trace(session.uid());
    // The run's look-ups: one listing, each copy on the service compared once for the account.
    Logic::LookupPass pass(session.token(), session.uid(), session.cache_folder(),
                           trace.context().GetCacheDatabase());
    for (const auto& gone : trace.GoneSources()) {
        std::cerr << Printable(Logic::KeptSourceGoneText(gone)) << "\n";
    }
    auto pending = trace.Find(source);
    if (!pending) {
        if (const auto finished = trace.FindFinished(source)) {
            const std::wstring guid = finished->GetGuid();
            if (ConfirmFinished(session, guid, title, Printable(media->GetLid()))) {
                session.out() << "Uploaded " << Printable(media->GetLid()) << " as "
                              << Printable(guid) << std::endl;
                trace.ForgetSource(finished);
                return;
            }
            trace.ForgetSource(finished);  // deleted from the service since: sent anew
        } else if (const std::wstring listed = ListedAfterRepair(
                       session, pass, trace, media->GetLid(), title, SentCopy(*media));
                   !listed.empty()) {
            session.out() << "Uploaded " << Printable(media->GetLid()) << " as "
                          << Printable(listed) << std::endl;
            return;
        }
    }
    const bool resumed = pending != nullptr;
    if (resumed) {
        trace.SetTitle(pending, title);
    } else {
        pending = trace.Begin(*media, source);
    }
    // The copies kept with the trace are the ones sent; the private copies go at once.
    if (UploadTrace::UseStoredCopies(*pending, *media)) {
        made.Copies.reset();
    }

    UploadRun upload(session, trace, pending, media);
    if (resumed && Logic::ReservedGuid(*pending).empty() &&
        pending->GetAttribute(Logic::RepairedAttribute) == L"true") {
        // A repair may have lost the reserved guid: only the listing tells.
        if (const std::wstring listed =
                Listed(pass, {L"", media->GetLid(), title, SentCopy(*media),
                              pending->GetAttribute(Logic::DigestAttribute)});
            !listed.empty()) {
            Logic::NoteReserved(trace.context(), pending, listed);
        }
    }
    if (resumed && upload.EarlierCommit()) {
        media->SetGuid(Logic::ReservedGuid(*pending));  // sent before: only the title is left
        upload.FinishTitle(title);
    } else {
        upload.Send();
        upload.SetTitle(title);
    }
    // Printed before the trace goes: a run cut off in between has told the user the photo is on
    // the service, and the same command run again only confirms it.
    session.out() << "Uploaded " << Printable(media->GetLid()) << " as "
                  << Printable(media->GetGuid()) << std::endl;
    trace.Drop(pending);
}

}  // namespace lumivale::cli
