#pragma once
// A batch's traces kept in a small file beside the account's store ("<store>.batch-<id>") from
// the moment the batch is handed over until they are in the store, so that a kill, or a store
// another program holds past the wait, loses none of its photos: the next start (of the client or
// the command-line client) folds the photos of every such file into the store as waiting uploads
// (their copies are made again from their source files by the start) and removes the file only
// once that is written. The program that keeps a file holds an flock on it while its batch may
// still be written to the store, so nobody folds it meanwhile; the system lets go however the
// program ends. A file is written whole under a temporary name and renamed, flushed to disk with
// its folder. KeptBatch belongs to its batch (used under the batch's lock); FoldKeptBatches may
// run in any thread and program at once with others. Failures are logged, never thrown, and a
// file that cannot be read whole is left as it is.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace Logic {

class Record;
class UserContext;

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
    const std::filesystem::path& Path() const { return File; }

private:
    KeptBatch(std::filesystem::path file, int fd) : File(std::move(file)), Fd(fd) {}
    std::filesystem::path File;
    int Fd;
};

// Folds every kept batch of the account that no live program holds into its store: each photo
// not in the store yet becomes a waiting upload. Returns how many photos were folded in.
std::size_t FoldKeptBatches(UserContext& context);

// The text of a kept batch, and its reading: the title and each photo's guid and source file.
// ReadKeptBatch throws core::invalid_operation_exception naming what is wrong (bounded: at most
// MaxKeptBatchBytes, each guid under "/<owner>/").
struct KeptPhoto {
    std::wstring Guid;
    std::wstring Source;
};
struct KeptBatchText {
    std::wstring Title;
    std::vector<KeptPhoto> Photos;
};
inline constexpr std::size_t MaxKeptBatchBytes = 4 * 1024 * 1024;
std::string WriteKeptBatch(const KeptBatchText& batch);
KeptBatchText ReadKeptBatch(const std::string& text, const std::wstring& owner);

}  // namespace Logic
