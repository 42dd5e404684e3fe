#include "logic/account/jobs/upload_batch_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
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

constexpr char KeptBatchHeader[] = "lumivale-upload-batch 1";
constexpr char PartSuffix[] = ".part";
constexpr std::size_t MaxKeptField = 32 * 1024;
// A temporary that no live writer holds and that is older than this was cut short by a kill.
constexpr auto AbandonedPart = std::chrono::seconds(10);

void LogKept(int severity, const std::wstring& text) {
    core::log::write(severity, L"KeptBatch: " + text);
}

std::wstring SystemError(int error) {
    return core::utf8_to_wide(std::generic_category().message(error));
}

// Tabs, line ends and backslashes are written as "\t", "\n", "\r" and "\\".
std::string Escape(const std::wstring& text) {
    std::string out;
    for (const char c : core::wide_to_utf8(text)) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

[[noreturn]] void Refuse(std::size_t line, const std::string& what) {
    throw core::invalid_operation_exception("line " + std::to_string(line) + ": " + what);
}

std::wstring Unescape(const std::string& field, std::size_t line) {
    if (field.size() > MaxKeptField) {
        Refuse(line, "a field is longer than " + std::to_string(MaxKeptField) + " bytes");
    }
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\r') {
            Refuse(line, "a carriage return that is not written as \"\\r\"");
        }
        if (field[i] != '\\') {
            out += field[i];
            continue;
        }
        const char next = i + 1 < field.size() ? field[++i] : '\0';
        switch (next) {
            case '\\':
                out += '\\';
                break;
            case 't':
                out += '\t';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            default:
                Refuse(line, "an unknown escape");
        }
    }
    return core::utf8_to_wide(out);
}

std::vector<std::string> SplitFields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', from);
        fields.push_back(line.substr(from, tab == std::string::npos ? tab : tab - from));
        if (tab == std::string::npos) {
            return fields;
        }
        from = tab + 1;
    }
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

// The photos of the batch that are not in the store yet, as waiting uploads; false when the store
// could not say which are there (nothing is folded then).
bool NotYetStored(UserContext& context, const KeptBatchText& batch,
                  std::vector<std::shared_ptr<Record>>& records) {
    const auto database = context.GetCacheDatabase();
    std::vector<std::shared_ptr<Record>> waiting;
    if (!database || !database->LoadUploadJobs(waiting)) {
        return false;
    }
    std::set<std::wstring> stored;
    for (const auto& record : waiting) {
        stored.insert(record->GetGuid());
    }
    for (const KeptPhoto& photo : batch.Photos) {
        if (stored.count(photo.Guid) != 0 || database->HasFinishedRecord(photo.Guid)) {
            continue;  // written before the kill, or finished since
        }
        try {
            records.push_back(NewBatchTrace(context, photo.Source, batch.Title, photo.Guid));
        } catch (const std::exception& e) {
            LogKept(2, L"a kept photo cannot be made a waiting upload: " + photo.Source + L" (" +
                           core::utf8_to_wide(e.what()) + L").");
        }
    }
    return true;
}

// Folds one kept batch that this call holds; true when its photos are in the store.
bool FoldOne(UserContext& context, int fd, const fs::path& file, std::size_t& folded) {
    std::string text;
    if (!ReadWhole(fd, file, text)) {
        return false;
    }
    KeptBatchText batch;
    try {
        batch = ReadKeptBatch(text, context.GetUid());
    } catch (const std::exception& e) {
        LogKept(1, L"'" + core::from_path(file) + L"' is not a kept batch that can be read (" +
                       core::utf8_to_wide(e.what()) + L"); it is left as it is.");
        return false;
    }
    std::vector<std::shared_ptr<Record>> records;
    if (!NotYetStored(context, batch, records)) {
        return false;
    }
    if (!records.empty() && SaveUploadJournals(context, records)) {
        LogKept(2, L"'" + core::from_path(file) +
                       L"' could not be written to the store; it is "
                       L"left for the next start.");
        return false;
    }
    folded += records.size();
    LogKept(2, core::format(L"%d photo(s) of a batch kept by a program that ended were put "
                            L"among the waiting uploads.",
                            static_cast<int>(records.size())));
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

std::string WriteKeptBatch(const KeptBatchText& batch) {
    std::string text = std::string(KeptBatchHeader) + "\ntitle\t" + Escape(batch.Title) + "\n";
    for (const KeptPhoto& photo : batch.Photos) {
        text += "photo\t" + Escape(photo.Guid) + "\t" + Escape(photo.Source) + "\n";
    }
    return text + "end\n";
}

KeptBatchText ReadKeptBatch(const std::string& text, const std::wstring& owner) {
    if (text.size() > MaxKeptBatchBytes) {
        Refuse(0, "longer than " + std::to_string(MaxKeptBatchBytes) + " bytes");
    }
    if (!core::is_utf8(text.data(), text.data() + text.size())) {
        Refuse(0, "not UTF-8 text");
    }
    KeptBatchText batch;
    const std::wstring guidStart = L"/" + owner + L"/";
    std::size_t line = 0;
    std::size_t from = 0;
    bool titled = false;
    bool ended = false;
    while (from < text.size()) {
        const std::size_t end = text.find('\n', from);
        if (end == std::string::npos) {
            Refuse(line + 1, "the last line has no end");
        }
        const std::string content = text.substr(from, end - from);
        from = end + 1;
        ++line;
        if (ended) {
            Refuse(line, "text after the end");
        }
        const auto fields = SplitFields(content);
        if (line == 1) {
            if (content != KeptBatchHeader) {
                Refuse(line, "not the header of a kept batch");
            }
        } else if (fields[0] == "title" && fields.size() == 2 && !titled && line == 2) {
            batch.Title = Unescape(fields[1], line);
            titled = true;
        } else if (fields[0] == "photo" && fields.size() == 3 && titled) {
            KeptPhoto photo{Unescape(fields[1], line), Unescape(fields[2], line)};
            if (photo.Guid.compare(0, guidStart.size(), guidStart) != 0 ||
                photo.Guid.size() == guidStart.size()) {
                Refuse(line, "a photo's id is not one of the account's");
            }
            if (photo.Source.empty() || photo.Source.front() != L'/') {
                Refuse(line, "a photo's source is not an absolute path");
            }
            batch.Photos.push_back(std::move(photo));
        } else if (content == "end" && titled) {
            ended = true;
        } else {
            Refuse(line, "an unknown or misplaced line");
        }
    }
    if (!ended) {
        Refuse(line, "no end line");
    }
    return batch;
}

std::unique_ptr<KeptBatch> KeptBatch::Keep(UserContext& context, const std::wstring& title,
                                           const std::vector<std::shared_ptr<Record>>& traces) {
    const fs::path store = StorePath(context);
    if (store.empty() || traces.empty()) {
        return nullptr;
    }
    KeptBatchText batch{title, {}};
    for (const auto& trace : traces) {
        batch.Photos.push_back({trace->GetGuid(), trace->GetAttribute(SourceAttribute)});
    }
    const fs::path file =
        store.parent_path() /
        (KeptPrefix(store) + core::wide_to_utf8(core::guid_to_string(core::create_guid())));
    fs::path part = file;
    part += PartSuffix;
    // The temporary is held from the start: nobody takes it for one a kill left.
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        LogKept(2, L"'" + core::from_path(part) + L"' cannot be made: " + SystemError(errno));
        return nullptr;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !WriteWhole(fd, WriteKeptBatch(batch)) ||
        ::rename(part.c_str(), file.c_str()) != 0) {
        LogKept(2, L"'" + core::from_path(file) + L"' cannot be written: " + SystemError(errno));
        ::unlink(part.c_str());
        ::close(fd);
        return nullptr;
    }
    SyncFolder(file.parent_path());
    return std::unique_ptr<KeptBatch>(new KeptBatch(file, fd));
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

std::size_t FoldKeptBatches(UserContext& context) {
    const fs::path store = StorePath(context);
    if (store.empty() || context.IsGuest()) {
        return 0;
    }
    const std::string prefix = KeptPrefix(store);
    std::vector<fs::path> kept;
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
            kept.push_back(it->path());
        }
    }
    std::size_t folded = 0;
    for (const fs::path& file : kept) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            continue;  // folded by another start meanwhile
        }
        struct stat info {};
        // Held: its batch is still being written by a live program. Unlinked: folded or written
        // by another since it was listed.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &info) == 0 && info.st_nlink > 0 &&
            FoldOne(context, fd, file, folded)) {
            fs::remove(file, error);
            SyncFolder(file.parent_path());
        }
        ::close(fd);
    }
    return folded;
}

}  // namespace Logic
