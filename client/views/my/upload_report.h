#pragma once
// What the My Photos status strip says about the uploads of one run (from the first start after
// the last run ended until nothing runs or waits): the upload running now, counted once however
// often its job retries, how many photos went up or were kept on this computer (the guest's),
// the failures by file name with their reason (kept until the next run), the photos that may be
// on the service already in one note of them all, and what a Cancel pressed during the run left. A
// plain value owned by the panel, used on the interface thread only; nothing in it fails.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/keyed_hash.h"

namespace Client {

class UploadReport {
public:
    // How one upload ended: Unrecorded is on the service, but this computer's store could not
    // record it (a full disk).
    enum class Outcome { Uploaded, Unrecorded, KeptHere, Failed };

    // An attempt of the upload of `file` started (every retry of one upload starts again);
    // `waiting` uploads are queued behind it.
    void Started(const std::wstring& file, std::size_t waiting);
    // The upload of `file` ended: sent to the service or kept on this computer to be sent later
    // (with `message` said after it, as a title the service refused, when not empty), or failed
    // with the message of its failure event; `waiting` uploads are still queued.
    void Ended(const std::wstring& file, Outcome outcome, const std::wstring& message,
               std::size_t waiting);
    // The user pressed Cancel: uploads ended as cancelled from now on are the user's doing.
    void CancelPressed();

    // The file of the upload running now, if one runs.
    const std::optional<std::wstring>& Running() const { return running_; }
    bool WasCancelPressed() const { return cancelPressed_; }
    // Something runs or waits.
    bool IsBusy() const { return running_.has_value() || waiting_ > 0; }
    std::wstring Text() const;

private:
    // The failed photos of one reason, in the order they failed.
    struct FailureGroup {
        std::wstring reason;
        std::vector<std::wstring> names;
    };
    void BeginRunIfEnded();
    void AddFailure(std::wstring name, std::wstring reason);
    std::wstring SuccessLine() const;
    std::wstring FailureLine() const;
    std::wstring CancelLine() const;
    // One note of the photos whose upload stopped because they may be on the service already.
    std::wstring MaybeOnServiceLine() const;

    std::optional<std::wstring> running_;
    std::size_t waiting_ = 0;
    bool ended_ = true;  // the last run is over; the next report starts a new one
    std::size_t done_ = 0;
    std::size_t uploaded_ = 0;
    std::size_t kept_ = 0;
    std::size_t unrecorded_ = 0;
    // The failures grouped by reason as they come, the reasons in the order each first came.
    std::vector<FailureGroup> failures_;
    core::TextMap<std::size_t, std::wstring> groupOfReason_;
    std::size_t failed_ = 0;
    std::vector<std::wstring> maybeOnService_;  // their names, in the order they ended
    bool cancelPressed_ = false;
    std::size_t cancelled_ = 0;
    std::vector<std::wstring> uploadedDespiteCancel_;
    bool lastSucceeded_ = false;
    std::wstring lastNote_;  // said after the last upload's success
};

}  // namespace Client
