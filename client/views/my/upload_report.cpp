/*
 * Counts how the uploads of a run end and words the result for the status strip. Started and Ended
 * keep the running file and the waiting count, from which IsBusy tells whether the run goes on;
 * Ended also sorts each outcome into counts, failure groups or name lists. Text builds its lines
 * from these on request. A finished run's figures stay until the next Started or Ended clears
 * them.
 */
#include "client/views/my/upload_report.h"

#include <algorithm>

#include "client/views/my/photos_panel.h"
#include "logic/account/jobs/record_put.h"
#include "logic/account/jobs/upload_journal.h"

namespace Client {
namespace {

std::wstring JoinNames(const std::vector<std::wstring>& names) {
    std::wstring text;
    for (const auto& name : names) {
        text += (text.empty() ? L"" : L", ") + name;
    }
    return text;
}

}  // namespace

void UploadReport::BeginRunIfEnded() {
    if (!ended_) {
        return;
    }
    *this = UploadReport();
    // A fresh report has ended_ true, so without this line the next call would wipe the run just
    // begun.
    ended_ = false;
}

void UploadReport::Started(const std::wstring& file, std::size_t waiting) {
    BeginRunIfEnded();
    running_ = file;
    waiting_ = waiting;
}

void UploadReport::Ended(const std::wstring& file, Outcome outcome, const std::wstring& message,
                         std::size_t waiting) {
    BeginRunIfEnded();
    waiting_ = waiting;
    // An upload can end while another runs, as when a waiting one is dropped; the running file is
    // then left alone.
    if (running_ && *running_ == file) {
        running_.reset();
    }
    ++done_;
    const bool succeeded = outcome != Outcome::Failed;
    lastSucceeded_ = succeeded;
    // Each end replaces the note, so a failure clears the one left by an earlier success.
    lastNote_ = succeeded ? message : std::wstring();
    if (outcome == Outcome::KeptHere) {
        ++kept_;
    } else if (succeeded) {
        ++(outcome == Outcome::Unrecorded ? unrecorded_ : uploaded_);
        if (cancelPressed_) {
            uploadedDespiteCancel_.push_back(FileNameOf(file));
        }
    } else if (message == Logic::RecordPutIOReq::CancelledText && cancelPressed_) {
        // Reached only when Cancel was pressed; without the press the same message goes on to the
        // tests below. The photo is not listed as a failure, but done_ has counted it, so it stays
        // in the total of FailureLine.
        ++cancelled_;
    } else if (auto name = Logic::MaybeOnServiceName(message)) {
        maybeOnService_.push_back(std::move(*name));
    } else {
        AddFailure(FileNameOf(file), UploadFailureText(message));
    }
    // Between two uploads nothing runs, but a waiting count above zero keeps the run open.
    ended_ = !IsBusy();
}

void UploadReport::AddFailure(std::wstring name, std::wstring reason) {
    // The map holds each reason's index in failures_, and size() is the index a new group is about
    // to get. Reasons X, Y, X give X index 0 and Y index 1, and the third failure joins group 0.
    // The key is a copy, so reason can still be moved into the group.
    const auto [found, added] = groupOfReason_.try_emplace(reason, failures_.size());
    if (added) {
        failures_.push_back({std::move(reason), {}});
    }
    failures_[found->second].names.push_back(std::move(name));
    ++failed_;
}

void UploadReport::CancelPressed() {
    // A press after the run is over is ignored, so the finished run's text does not turn into a
    // cancellation.
    if (!ended_) {
        cancelPressed_ = true;
    }
}

// "Photo uploaded." or "3 photos uploaded.", then the uploaded photos this computer could not
// record, and the photos kept on this computer.
std::wstring UploadReport::SuccessLine() const {
    std::wstring line;
    if (uploaded_ > 0) {
        line = uploaded_ == 1 ? std::wstring(L"Photo uploaded.")
                              : std::to_wstring(uploaded_) + L" photos uploaded.";
    }
    if (unrecorded_ > 0) {
        line += (line.empty() ? L"" : L" ") +
                (unrecorded_ == 1
                     ? std::wstring(L"The photo is on Lumivale, but it could not be recorded on "
                                    L"this computer (the disk may be full).")
                     : std::to_wstring(unrecorded_) +
                           L" photos are on Lumivale, but they could not be recorded on this "
                           L"computer (the disk may be full).");
    }
    if (kept_ > 0) {
        line += (line.empty() ? L"" : L" ") +
                (kept_ == 1 ? std::wstring(L"Photo kept on this computer; sign in to upload it.")
                            : std::to_wstring(kept_) +
                                  L" photos kept on this computer; sign in to upload them.");
    }
    // A note comes only with a success, which also raised one of the three counts, so line is not
    // empty when a note follows it.
    return lastNote_.empty() ? line : line + L" " + lastNote_;
}

// The failures grouped by reason, in the order each reason first came: "a.jpg, c.jpg (reason)".
std::wstring UploadReport::FailureLine() const {
    if (failures_.empty()) {
        return {};
    }
    // With 3 ended, 1 running and 2 waiting the total is 6, and two failures read "2 of 6 photos
    // could not be uploaded". A total of 1 means the single failed photo is the whole run, so
    // there is one group with one name.
    const std::size_t total = done_ + (running_ ? 1 : 0) + waiting_;
    if (total == 1) {
        // A reason that names the photo itself (a dropped waiting upload, the image reader's
        // message) is said as it is.
        const FailureGroup& only = failures_.front();
        const std::wstring& name = only.names.front();
        if (name.empty() || only.reason.find(name) != std::wstring::npos) {
            return only.reason;
        }
        return name + L" could not be uploaded: " + only.reason;
    }
    std::wstring groups;
    for (const auto& group : failures_) {
        groups +=
            (groups.empty() ? L"" : L"; ") + JoinNames(group.names) + L" (" + group.reason + L")";
    }
    return std::to_wstring(failed_) + L" of " + std::to_wstring(total) +
           L" photos could not be uploaded: " + groups;
}

std::wstring UploadReport::CancelLine() const {
    if (!cancelPressed_ || IsBusy()) {
        return {};
    }
    if (uploadedDespiteCancel_.empty()) {
        return Logic::RecordPutIOReq::CancelledText;
    }
    return L"Upload cancelled; " + JoinNames(uploadedDespiteCancel_) +
           L" had already been uploaded.";
}

std::wstring UploadReport::MaybeOnServiceLine() const {
    return Logic::MaybeOnServiceText(maybeOnService_);
}

std::wstring UploadReport::Text() const {
    std::wstring first;
    if (running_) {
        first = L"Uploading " + FileNameOf(*running_);
    } else if (cancelPressed_ && !IsBusy()) {
        first = CancelLine();
    } else if (lastSucceeded_ && (IsBusy() || failures_.empty())) {
        first = SuccessLine();
    }
    std::wstring text;
    for (const std::wstring& line : {first, FailureLine(), MaybeOnServiceLine()}) {
        if (!line.empty()) {
            text += (text.empty() ? L"" : L"\n") + line;
        }
    }
    return text;
}

}  // namespace Client
