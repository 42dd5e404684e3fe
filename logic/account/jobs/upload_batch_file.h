#pragma once
// A batch's traces kept in a small file beside the account's store ("<store>.batch-<id>") from
// the moment the batch is handed over until they are in the store, so that a kill, or a store
// another program holds past the wait, loses none of its photos: the next start (of the client or
// the command-line client) folds the photos of every such file into the store as waiting uploads
// (their copies are made again from their source files by the start; a photo whose file is gone
// is named to the user instead) and removes the file only once that is written. A photo cancelled
// before that leaves its batch's file at once. The end of uploads whose traces are in the store
// (cancelled, or failed with the reason told) is kept the same way, as a file naming them
// cancelled, until the store has dropped them: whoever holds the store, no start folds or offers
// them again. The program that keeps a file holds an flock on it while its batch may still be
// written to the store (or its cancel dropped), so nobody folds it meanwhile; the system lets go
// however the program ends. A file is written whole under a temporary name and renamed, flushed to
// disk with its folder. KeptBatch belongs to its batch (used under the batch's lock);
// FoldKeptBatches may run in any thread and program at once with others. Failures are logged, never
// thrown, and a file that cannot be read whole is left as it is.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Logic {

class Record;
class UserContext;

// The text of a kept batch, and its reading: the title, each photo's guid and source file, and
// the guids of the photos cancelled (a file written by an older version has none). ReadKeptBatch
// throws core::invalid_operation_exception naming what is wrong (bounded: at most
// MaxKeptBatchBytes, each guid under "/<owner>/").
struct KeptPhoto {
    std::wstring Guid;
    std::wstring Source;
};
struct KeptBatchText {
    std::wstring Title;
    std::vector<KeptPhoto> Photos;
    std::vector<std::wstring> Cancelled;
};
inline constexpr std::size_t MaxKeptBatchBytes = 4 * 1024 * 1024;
std::string WriteKeptBatch(const KeptBatchText& batch);
KeptBatchText ReadKeptBatch(const std::string& text, const std::wstring& owner);

// The waiting-upload record of a photo handed over in a batch (not saved, no copies made): the
// photo's file as its source, the batch's title; under `guid` when given, else a new local one.
std::shared_ptr<Record> NewBatchTrace(UserContext& context, const std::wstring& file,
                                      const std::wstring& title,
                                      const std::wstring& guid = std::wstring());

class KeptBatch {
public:
    // Writes the file of the traces (made by NewBatchTrace) and holds it; empty when it could not
    // be written (logged).
    static std::unique_ptr<KeptBatch> Keep(UserContext& context, const std::wstring& title,
                                           const std::vector<std::shared_ptr<Record>>& traces);
    // Lets go of the file, which stays for the next start.
    ~KeptBatch();
    KeptBatch(const KeptBatch&) = delete;
    KeptBatch& operator=(const KeptBatch&) = delete;

    // The traces are in the store: the file goes.
    void Remove();
    // The photo of the guid was cancelled before its trace reached the store: it leaves the file
    // (written again; the file goes with its last photo).
    void Drop(const std::wstring& guid);
    const std::filesystem::path& Path() const { return File; }

private:
    KeptBatch(std::filesystem::path file, int fd, KeptBatchText text)
        : File(std::move(file)), Fd(fd), Text(std::move(text)) {}
    std::filesystem::path File;
    int Fd;
    KeptBatchText Text;
};

// Drops the traces of uploads that ended for good (cancelled, or failed with the reason told):
// the end is kept beside the store first, so that it holds whatever holds the store, then their
// rows and copies go; the kept end goes once the store dropped them, else the next start drops
// them (FoldKeptBatches).
void DropEndedTraces(UserContext& context, const std::vector<std::shared_ptr<Record>>& traces);

// Folds every kept batch of the account that no live program holds into its store: each photo
// not in the store yet becomes a waiting upload, and the trace of each photo kept as cancelled is
// dropped. Returns how many photos were folded in. `cancelled`, when given, receives the guids of
// the photos whose cancel is still kept beside the store (their traces may still be in it): they
// are never offered. A photo whose file is gone is not folded in: `gone`, when given, receives
// the files of those, for the user to be told (KeptSourceGoneText), and the kept file goes all the
// same once the others are in the store; without `gone` (a program that cannot tell its user) a
// kept file with such a photo is left whole for a program that can.
std::size_t FoldKeptBatches(UserContext& context, std::set<std::wstring>* cancelled = nullptr,
                            std::vector<std::wstring>* gone = nullptr);

}  // namespace Logic
