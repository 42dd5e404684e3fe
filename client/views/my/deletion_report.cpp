/*
 * Keeps the running tally of one deletion run and turns it into a sentence. Asked opens a run with
 * zeroed counters, Started and Ended move it on, and Text reads the counters. A run counts as over
 * once deletions and failures together reach asked_.
 */
#include "client/views/my/deletion_report.h"

#include <algorithm>

namespace Client {
namespace {

// "Photo <done>." for one photo, "<n> photos <done>." for more.
std::wstring Counted(int count, const wchar_t* done) {
    return count == 1 ? std::wstring(L"Photo ") + done + L"."
                      : std::to_wstring(count) + L" photos " + done + L".";
}

}  // namespace

void DeletionReport::Asked(int count) {
    asked_ = std::max(count, 0);
    deleted_ = 0;
    failed_ = 0;
    running_ = false;
    failure_.clear();
}

void DeletionReport::OpenIfDone() {
    // After Asked(2), one Ended leaves 1 of 2 and the run stays open; the second makes 2 of 2, so
    // the next deletion opens a run of one. The initial 0 of 0 counts as over too.
    if (deleted_ + failed_ >= asked_) {
        Asked(1);
    }
}

void DeletionReport::Started() {
    if (!running_) {
        OpenIfDone();
    }
    running_ = true;
}

void DeletionReport::Ended(bool deleted, const std::wstring& failure) {
    if (!running_) {
        OpenIfDone();
    }
    running_ = false;
    if (deleted) {
        ++deleted_;
    } else {
        ++failed_;
        failure_ = failure;
    }
    // More ended than were asked for (a deletion of another run): the run grows with them.
    asked_ = std::max(asked_, deleted_ + failed_);
}

std::wstring DeletionReport::Text() const {
    if (running_) {
        return asked_ <= 1 ? std::wstring(L"Deleting photo...")
                           : L"Deleting " + std::to_wstring(asked_) + L" photos...";
    }
    std::wstring text;
    if (deleted_ > 0) {
        text = deleted_ == asked_ ? Counted(deleted_, L"deleted")
                                  : std::to_wstring(deleted_) + L" of " + std::to_wstring(asked_) +
                                        L" photos deleted.";
    }
    // A failure without a text is counted but adds no words.
    if (failed_ > 0 && !failure_.empty()) {
        text += (text.empty() ? L"" : L" ") + failure_;
    }
    return text;
}

}  // namespace Client
