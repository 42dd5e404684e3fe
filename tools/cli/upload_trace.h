#pragma once
// The trace a command-line upload keeps in the account's store, the same one the client's upload
// keeps (logic/account/jobs/upload_journal.h): the pending photo and its copies, the id the
// service reserved and the service's commit, with the absolute path of the source file, so that
// the same command run again after a kill, a timeout or a lost reply finishes that one upload;
// the copies a killed run left that no record names go when the trace is opened.
// The client's next start offers a trace the command left behind as its own. Owns an account
// context without a provider (no jobs, no events); one object per run, on the main thread. The
// constructor and Begin throw core::invalid_operation_exception naming what could not be kept.
#include <memory>
#include <string>
#include <vector>

#include "interop/values/media.h"

namespace Logic {
class Record;
class UserContext;
}  // namespace Logic

namespace lumivale::cli {

class UploadTrace {
public:
    explicit UploadTrace(const std::wstring& uid);
    ~UploadTrace();
    UploadTrace(const UploadTrace&) = delete;
    UploadTrace& operator=(const UploadTrace&) = delete;

    Logic::UserContext& context() { return *context_; }
    // The files of the photos the client kept for their upload that were gone when this run
    // folded them into the store: dropped there, they are for the user to be told of.
    const std::vector<std::wstring>& GoneSources() const { return gone_; }

    // The pending upload that an earlier run made from this source file, or empty.
    std::shared_ptr<Logic::Record> Find(const std::wstring& source) const;
    // The finished photo of an upload that an earlier run made from this source file and another
    // program (the client) finished, or empty.
    std::shared_ptr<Logic::Record> FindFinished(const std::wstring& source) const;
    // That photo no longer names its source file: a later upload of the file is a new photo.
    void ForgetSource(const std::shared_ptr<Logic::Record>& finished);
    // The names of the waiting uploads that a repair of the damaged store lost (each told once),
    // and the waiting uploads it kept without their file name or their source file (the
    // client's traces and this command's always name both).
    std::vector<std::wstring> TakeLost();
    std::vector<std::shared_ptr<Logic::Record>> Nameless() const;
    // Whether a repair of the store lately lost waiting uploads or details of them.
    bool RepairedLately() const;
    // Keeps the media's photo as pending before anything is sent; the source is kept with the
    // trace only, never with the media.
    std::shared_ptr<Logic::Record> Begin(Interop::Media& media, const std::wstring& source);
    // Points the media's tickets at the pending photo's stored copies; false when a copy is
    // missing (its ticket keeps the file it had).
    static bool UseStoredCopies(const Logic::Record& pending, const Interop::Media& media);
    // Keeps a new title with the pending photo.
    void SetTitle(const std::shared_ptr<Logic::Record>& pending, const std::wstring& title);
    // The upload is over, however it ended: its record and copies go.
    void Drop(const std::shared_ptr<Logic::Record>& pending);

private:
    std::shared_ptr<Logic::UserContext> context_;
    std::vector<std::wstring> gone_;
};

}  // namespace lumivale::cli
