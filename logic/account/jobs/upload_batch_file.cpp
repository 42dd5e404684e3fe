#include "logic/account/jobs/upload_batch_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

#include "core/exceptions.h"
#include "core/format.h"
#include "core/log/logger.h"
#include "core/process.h"
#include "core/text.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/upload_journal.h"
#include "logic/model/record.h"
#include "logic/store/cache_database.h"
#include "logic/store/upload_media.h"

namespace Logic {

namespace fs = std::filesystem;

namespace {

constexpr char PartSuffix[] = ".part";
// A temporary that no live writer holds and that is older than this was cut short by a kill.
constexpr auto AbandonedPart = std::chrono::seconds(10);
// How long the drop of ended uploads kept beside the store waits for another program's hold.
constexpr std::chrono::milliseconds EndedDropWait{250};

void LogKept(int severity, const std::wstring& text) {
    core::log::write(severity, L"KeptBatch: " + text);
}

std::wstring SystemError(int error) {
    return core::utf8_to_wide(std::generic_category().message(error));
}

// The file's bytes, read through the open descriptor; false (logged) when it cannot be read whole.
bool ReadWhole(int fd, const fs::path& file, std::string& text) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_size < 0 ||
        static_cast<std::size_t>(info.st_size) > MaxKeptBatchBytes) {
        LogKept(2, L"'" + core::from_path(file) +
                       L"' is larger than a kept batch can be; it is "
                       L"left as it is.");
        return false;
    }
    text.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t got =
            ::pread(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            LogKept(2, L"'" + core::from_path(file) +
                           L"' cannot be read; it is left for the "
                           L"next start.");
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

bool WriteWhole(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return ::fsync(fd) == 0;
}

void SyncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        static_cast<void>(::fsync(fd));
        ::close(fd);
    }
}

fs::path StorePath(UserContext& context) {
    const auto database = context.GetCacheDatabase();
    return database ? core::to_path(database->GetDatabasePath()) : fs::path();
}

std::string KeptPrefix(const fs::path& store) {
    return store.filename().string() + ".batch-";
}

bool EndsWith(const std::string& text, const char* suffix) {
    const std::size_t size = std::strlen(suffix);
    return text.size() >= size && text.compare(text.size() - size, size, suffix) == 0;
}

// A new kept file's name beside the store.
fs::path NewKeptFile(const fs::path& store) {
    return store.parent_path() /
           (KeptPrefix(store) + core::wide_to_utf8(core::guid_to_string(core::create_guid())));
}

// Writes the text whole under a temporary name, renamed to `file` (replacing it), and holds it:
// the open descriptor, or -1 when it could not be written (logged; nothing is left).
int WriteHeld(const fs::path& file, const KeptBatchText& text) {
    fs::path part = file;
    part += PartSuffix;
    // The temporary is held from the start: nobody takes it for one a kill left.
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        LogKept(2, L"'" + core::from_path(part) + L"' cannot be made: " + SystemError(errno));
        return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !WriteWhole(fd, WriteKeptBatch(text)) ||
        ::rename(part.c_str(), file.c_str()) != 0) {
        LogKept(2, L"'" + core::from_path(file) + L"' cannot be written: " + SystemError(errno));
        ::unlink(part.c_str());
        ::close(fd);
        return -1;
    }
    SyncFolder(file.parent_path());
    return fd;
}

// A temporary that a killed writer left: nobody holds it and it is old.
void RemoveIfAbandoned(const fs::path& part) {
    std::error_code error;
    const auto written = fs::last_write_time(part, error);
    if (error || fs::file_time_type::clock::now() - written < AbandonedPart) {
        return;
    }
    const int fd = ::open(part.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        fs::remove(part, error);
    }
    ::close(fd);
}

// The photos of the batch that are neither in the store (`waiting`, or finished since) nor
// cancelled, as waiting uploads; the source files of those whose file is gone are added to `gone`
// instead (never sent, so nothing of them can be on the service).
std::vector<std::shared_ptr<Record>> NotYetStored(
    UserContext& context, CacheDB& database, const KeptBatchText& batch,
    const std::vector<std::shared_ptr<Record>>& waiting, const std::set<std::wstring>& cancelled,
    std::vector<std::wstring>& gone) {
    std::set<std::wstring> stored;
    for (const auto& record : waiting) {
        stored.insert(record->GetGuid());
    }
    std::vector<std::shared_ptr<Record>> records;
    for (const KeptPhoto& photo : batch.Photos) {
        if (stored.count(photo.Guid) != 0 || cancelled.count(photo.Guid) != 0 ||
            database.HasFinishedRecord(photo.Guid)) {
            continue;  // written before the kill, cancelled, or finished since
        }
        std::error_code missing;
        if (!fs::exists(core::to_path(photo.Source), missing) && !missing) {
            LogKept(1, L"the file of a kept photo is gone: " + photo.Source);
            gone.push_back(photo.Source);
            continue;
        }
        try {
            records.push_back(NewBatchTrace(context, photo.Source, batch.Title, photo.Guid));
        } catch (const std::exception& e) {
            LogKept(2, L"a kept photo cannot be made a waiting upload: " + photo.Source + L" (" +
                           core::utf8_to_wide(e.what()) + L").");
        }
    }
    return records;
}

// Folds the photos of one kept batch (those of `cancelled` excepted) into the store, which holds
// `waiting`; true when the store holds what the file says. A batch with a photo whose file is gone
// is folded only where the program `tellsGone`.
bool FoldOne(UserContext& context, CacheDB& database, const fs::path& file,
             const KeptBatchText& batch, const std::vector<std::shared_ptr<Record>>& waiting,
             const std::set<std::wstring>& cancelled, bool tellsGone, std::size_t& folded,
             std::vector<std::wstring>& gone) {
    std::vector<std::wstring> missing;
    const auto records = NotYetStored(context, database, batch, waiting, cancelled, missing);
    if (!missing.empty() && !tellsGone) {
        LogKept(2, L"'" + core::from_path(file) +
                       L"' names a photo whose file is gone; it is left for a program that can "
                       L"tell the user.");
        return false;
    }
    if (!records.empty() && SaveUploadJournals(context, records)) {
        LogKept(2, L"'" + core::from_path(file) +
                       L"' could not be written to the store; it is "
                       L"left for the next start.");
        return false;
    }
    folded += records.size();
    gone.insert(gone.end(), missing.begin(), missing.end());
    if (!records.empty()) {
        LogKept(2, core::format(L"%d photo(s) of a batch kept by a program that ended were put "
                                L"among the waiting uploads.",
                                static_cast<int>(records.size())));
    }
    return true;
}

// A kept file read whole; `Fd` is held by this call when it may fold it, else -1.
struct KeptFile {
    fs::path File;
    int Fd = -1;
    KeptBatchText Batch;
};

// Reads the kept file (held by another program or not, unless it was folded meanwhile); false,
// and nothing held, when it cannot be read (logged).
bool ReadKept(UserContext& context, const fs::path& file, KeptFile& kept) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;  // folded by another start meanwhile
    }
    // Not held here: a live program may still write its batch to the store (or drop its cancel).
    // Unlinked: folded or written by another since it was listed.
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    struct stat info {};
    std::string text;
    bool read = ::fstat(fd, &info) == 0 && info.st_nlink > 0 && ReadWhole(fd, file, text);
    if (read) {
        try {
            kept = KeptFile{file, held ? fd : -1, ReadKeptBatch(text, context.GetUid())};
        } catch (const std::exception& e) {
            LogKept(1, L"'" + core::from_path(file) + L"' is not a kept batch that can be read (" +
                           core::utf8_to_wide(e.what()) + L"); it is left as it is.");
            read = false;
        }
    }
    if (!read || !held) {
        ::close(fd);
    }
    return read;
}

// Drops the traces in the store (`waiting`) of the photos that the held files name as cancelled,
// with their copies; false when the store could not drop them.
bool DropCancelled(UserContext& context, CacheDB& database, const std::vector<KeptFile>& files,
                   const std::vector<std::shared_ptr<Record>>& waiting) {
    std::set<std::wstring> cancelled;
    for (const KeptFile& file : files) {
        if (file.Fd >= 0) {
            cancelled.insert(file.Batch.Cancelled.begin(), file.Batch.Cancelled.end());
        }
    }
    std::vector<std::shared_ptr<Record>> ended;
    for (const auto& record : waiting) {
        if (cancelled.count(record->GetGuid()) != 0) {
            ended.push_back(record);
        }
    }
    if (ended.empty()) {
        return true;
    }
    if (!database.RemoveRecords(ended)) {
        LogKept(2,
                L"the store could not drop the cancelled uploads kept beside it; they are left "
                L"for the next start.");
        return false;
    }
    for (const auto& record : ended) {
        record->SetFolder(context.GetStorageFolder());
        record->RemoveStreamFiles();
    }
    LogKept(2, core::format(L"%d cancelled upload(s) kept beside the store were dropped.",
                            static_cast<int>(ended.size())));
    return true;
}

}  // namespace

std::shared_ptr<Record> NewBatchTrace(UserContext& context, const std::wstring& file,
                                      const std::wstring& title, const std::wstring& guid) {
    const auto media = DescribeUploadMedia(file, context.GetUid(), title);
    media->SetAttribute(SourceAttribute, UploadSourcePath(file));
    auto trace = NewUploadJournal(context, *media);
    if (!guid.empty()) {
        trace->SetGuid(guid);
    }
    return trace;
}

std::unique_ptr<KeptBatch> KeptBatch::Keep(UserContext& context, const std::wstring& title,
                                           const std::vector<std::shared_ptr<Record>>& traces) {
    const fs::path store = StorePath(context);
    if (store.empty() || traces.empty()) {
        return nullptr;
    }
    KeptBatchText batch{title, {}, {}};
    for (const auto& trace : traces) {
        batch.Photos.push_back({trace->GetGuid(), trace->GetAttribute(SourceAttribute)});
    }
    const fs::path file = NewKeptFile(store);
    const int fd = WriteHeld(file, batch);
    return fd < 0 ? nullptr : std::unique_ptr<KeptBatch>(new KeptBatch(file, fd, std::move(batch)));
}

void KeptBatch::Drop(const std::wstring& guid) {
    const auto photo = std::find_if(Text.Photos.begin(), Text.Photos.end(),
                                    [&](const KeptPhoto& kept) { return kept.Guid == guid; });
    if (Fd < 0 || photo == Text.Photos.end()) {
        return;
    }
    Text.Photos.erase(photo);
    if (Text.Photos.empty()) {
        Remove();
        return;
    }
    // Written again whole under the same name; the new file is held before the old one is let go.
    const int fd = WriteHeld(File, Text);
    if (fd < 0) {
        // The old text stays: its next start folds the photo, which then waits to be offered.
        LogKept(1, L"a cancelled photo is still in '" + core::from_path(File) + L"'.");
        return;
    }
    ::close(Fd);
    Fd = fd;
}

KeptBatch::~KeptBatch() {
    if (Fd >= 0) {
        ::close(Fd);
    }
}

void KeptBatch::Remove() {
    if (Fd < 0) {
        return;
    }
    if (::unlink(File.c_str()) != 0 && errno != ENOENT) {
        LogKept(1, L"'" + core::from_path(File) + L"' cannot be removed: " + SystemError(errno));
    }
    ::close(Fd);
    Fd = -1;
}

std::size_t FoldKeptBatches(UserContext& context, std::set<std::wstring>* cancelled,
                            std::vector<std::wstring>* gone) {
    const fs::path store = StorePath(context);
    if (store.empty() || context.IsGuest()) {
        return 0;
    }
    const std::string prefix = KeptPrefix(store);
    std::vector<fs::path> names;
    std::error_code error;
    for (fs::directory_iterator it(store.parent_path(), error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        if (EndsWith(name, PartSuffix)) {
            RemoveIfAbandoned(it->path());
        } else {
            names.push_back(it->path());
        }
    }
    // Every kept cancel counts, also one a live program is still dropping: a photo cancelled in
    // one file is never folded from another.
    std::vector<KeptFile> kept;
    std::set<std::wstring> allCancelled;
    for (const fs::path& file : names) {
        KeptFile read;
        if (ReadKept(context, file, read)) {
            allCancelled.insert(read.Batch.Cancelled.begin(), read.Batch.Cancelled.end());
            kept.push_back(std::move(read));
        }
    }
    // One look at the store for all the files. A store that cannot drop the cancelled uploads
    // would not take the folded ones either: then everything is left for the next start.
    const auto database = context.GetCacheDatabase();
    std::vector<std::shared_ptr<Record>> waiting;
    const bool ready = database && database->LoadUploadJobs(waiting) &&
                       DropCancelled(context, *database, kept, waiting);
    std::size_t folded = 0;
    std::set<std::wstring> left;
    std::vector<std::wstring> missing;
    for (KeptFile& file : kept) {
        if (ready && file.Fd >= 0 &&
            FoldOne(context, *database, file.File, file.Batch, waiting, allCancelled,
                    gone != nullptr, folded, missing)) {
            fs::remove(file.File, error);
            SyncFolder(file.File.parent_path());
        } else {
            left.insert(file.Batch.Cancelled.begin(), file.Batch.Cancelled.end());
        }
        if (file.Fd >= 0) {
            ::close(file.Fd);
        }
    }
    if (cancelled != nullptr) {
        *cancelled = std::move(left);
    }
    if (gone != nullptr) {
        *gone = std::move(missing);
    }
    return folded;
}

void DropEndedTraces(UserContext& context, const std::vector<std::shared_ptr<Record>>& traces) {
    std::vector<std::shared_ptr<Record>> ended;
    KeptBatchText note;
    for (const auto& trace : traces) {
        if (trace) {
            ended.push_back(trace);
            note.Cancelled.push_back(trace->GetGuid());
        }
    }
    if (ended.empty()) {
        return;
    }
    // Kept first, whoever holds the store; held until the store dropped them.
    const fs::path store = StorePath(context);
    const fs::path file = store.empty() ? fs::path() : NewKeptFile(store);
    const int fd = file.empty() ? -1 : WriteHeld(file, note);
    const auto database = context.GetCacheDatabase();
    // With the end kept, the store is waited for only briefly: a Cancel never waits for another
    // program's hold.
    const bool dropped =
        database &&
        database->RemoveRecords(ended, fd < 0 ? std::nullopt : std::optional(EndedDropWait));
    if (dropped || fd < 0) {
        for (const auto& trace : ended) {
            trace->RemoveStreamFiles();
        }
    }
    if (fd < 0) {
        return;
    }
    if (dropped) {
        if (::unlink(file.c_str()) != 0) {
            LogKept(1,
                    L"'" + core::from_path(file) + L"' cannot be removed: " + SystemError(errno));
        }
    } else {
        LogKept(2, core::format(L"the store is held: %d cancelled upload(s) are kept as cancelled "
                                L"beside it until the next start drops them.",
                                static_cast<int>(ended.size())));
    }
    ::close(fd);
}

}  // namespace Logic
