// The storage folder's clean-up: photo files that nobody's record names, and the files of
// downloads cut short.
#include <algorithm>
#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>

#include "core/format.h"
#include "core/log/logger.h"
#include "core/text.h"
#include "interop/cached_reply.h"
#include "interop/values/media_manager.h"
#include "logic/model/path_rules.h"
#include "logic/store/cache_database.h"
#include "logic/store/record_cache.h"

namespace Logic {

namespace {

namespace fs = std::filesystem;

// The photo files asked about at once: one short look-up in the store each, and the write
// transaction that removes the orphans among them lasts no longer than that.
constexpr std::size_t FilesAtOnce = 256;

// Hands the entries of a folder to `each` as they are listed, by their own type (a symbolic link
// is never followed), path and name; a name that is not UTF-8 is no name this program gives and is
// passed over. A failure ends the listing and is logged with the given text.
template <class Each>
void VisitEntries(const std::wstring& folder, const wchar_t* failure, Each each) {
    if (folder.empty()) {
        return;
    }
    std::error_code error;
    fs::directory_iterator entries(core::to_path(folder), error);
    const fs::directory_iterator end;
    while (!error && entries != end) {
        const fs::file_type type = entries->symlink_status(error).type();
        if (error) {
            break;
        }
        std::wstring name;
        try {
            name = core::from_path(entries->path().filename());
        } catch (const std::overflow_error&) {
            name.clear();
        }
        if (!name.empty()) {
            each(type, entries->path(), name);
        }
        entries.increment(error);
    }
    if (error) {
        core::log::write(1, core::format(failure, folder));
    }
}

// Hands the regular files of a folder to `each`, by path and name.
template <class Each>
void VisitFiles(const std::wstring& folder, Each each) {
    VisitEntries(folder, L"DoEnumerateFoldersInStorage: Cannot enumarate files in folder: '%s'.",
                 [&](fs::file_type type, const fs::path& path, const std::wstring& name) {
                     if (type == fs::file_type::regular) {
                         each(path, name);
                     }
                 });
}

// Whether the file was last written more than the grace period before `now`; a file whose time
// cannot be read is not.
bool IsOutOfGrace(const std::wstring& path, fs::file_time_type now) {
    std::error_code error;
    const fs::file_time_type written = fs::last_write_time(core::to_path(path), error);
    return !error && written + RecordLocalCache::OrphanGrace < now;
}

void RemoveFile(const std::wstring& path) {
    core::log::write(4, core::format(L"RemoveOrphaned: #  File Expired: %s.", path));
    std::error_code error;
    fs::remove(core::to_path(path), error);
    if (error) {
        core::log::write(2, core::utf8_to_wide(error.message()));
    }
}

void RemoveAbandonedPart(const fs::path& file) {
    if (Interop::RemoveUnheldFile(file)) {
        core::log::write(3, L"RemoveOrphaned: the file of a download cut short was removed: " +
                                core::from_path(file));
    }
}

}  // namespace

std::vector<std::wstring> RecordLocalCache::DoEnumerateFoldersInStorage(
    const std::wstring& folder) {
    std::vector<std::wstring> found;
    VisitEntries(folder, L"DoEnumerateFoldersInStorage: Cannot enumarate folders in folder: '%s'.",
                 [&found](fs::file_type type, const fs::path&, const std::wstring& name) {
                     if (type == fs::file_type::directory) {
                         found.push_back(name);
                     }
                 });
    return found;
}

void RecordLocalCache::RemoveOrphaned() {
    RemoveOrphaned(nullptr, fs::file_time_type::clock::now());
}

void RecordLocalCache::RemoveAbandonedParts(const std::wstring& storageFolder) noexcept {
    try {
        for (const RecordStreamType* type :
             {&RecordStreamType::Original, &RecordStreamType::Thumb}) {
            const std::wstring folder = JoinGenericPath(storageFolder, type->GetText());
            std::error_code error;
            if (storageFolder.empty() || !fs::is_directory(core::to_path(folder), error)) {
                continue;
            }
            VisitFiles(folder, [](const fs::path& path, const std::wstring& name) {
                if (IsDownloadPartName(name)) {
                    RemoveAbandonedPart(path);
                }
            });
        }
    } catch (const std::exception& error) {
        core::log::write(1,
                         L"RemoveOrphaned: the files of downloads cut short could not be "
                         L"looked for (" +
                             core::utf8_to_wide(error.what()) + L").");
    }
}

// One run of RemoveOrphaned over the photo files, a batch of one folder at a time: it owns the
// keys of the held records' files (taken once, when a file first needs them) and whether the run
// stopped deleting. Used on the thread of its run alone; a store that cannot be read stops the
// deletions of the rest of the run (logged once); nothing is thrown but memory exhaustion.
class RecordLocalCache::OrphanSweep {
public:
    OrphanSweep(const RecordLocalCache& cache, CacheDB* store, fs::file_time_type now)
        : Cache(cache), Store(store), Now(now) {}

    struct File {
        std::wstring Path;
        std::wstring Name;
    };

    // Removes the files of the batch known to be nobody's (see RemoveOrphaned).
    void Sweep(const std::vector<File>& batch) {
        if (batch.empty() || Stopped) {
            return;
        }
        if (Store == nullptr) {
            core::log::write(2,
                             L"RemoveOrphaned: the account has no photo store to read, so no "
                             L"file is removed.");
            Stopped = true;
            return;
        }
        // Those a row names (most, at a start) are told apart without holding the store.
        std::vector<const File*> old;
        std::vector<std::wstring> names;
        for (const File& file : batch) {
            if (IsOutOfGrace(file.Path, Now)) {
                old.push_back(&file);
                names.push_back(file.Name);
            }
        }
        if (old.empty()) {
            return;
        }
        const auto named = Store->NamedFiles(names);
        if (!named) {
            Fail();
            return;
        }
        std::vector<const File*> orphans;
        names.clear();
        for (std::size_t at = 0; at < old.size(); ++at) {
            if (!(*named)[at] && !IsHeld(old[at]->Name)) {
                orphans.push_back(old[at]);
                names.push_back(old[at]->Name);
            }
        }
        if (orphans.empty()) {
            return;
        }
        // Asked again while no program can add a record: one stored since keeps its file.
        const bool removed = Store->WithNamedFiles(names, [&](const std::vector<bool>& still) {
            for (std::size_t at = 0; at < orphans.size(); ++at) {
                if (!still[at] && IsOutOfGrace(orphans[at]->Path, Now)) {
                    RemoveFile(orphans[at]->Path);
                }
            }
        });
        if (!removed) {
            Fail();
        }
    }

private:
    void Fail() {
        core::log::write(2,
                         L"RemoveOrphaned: the photo store could not be read, so no file "
                         L"is removed.");
        Stopped = true;
    }

    // Whether a record the cache holds names the file; the keys are taken once, when a file
    // first needs them.
    bool IsHeld(const std::wstring& name) {
        if (!Held) {
            Held = Cache.LocalFileKeys();
        }
        return std::binary_search(Held->begin(), Held->end(), FileKey(name));
    }

    const RecordLocalCache& Cache;
    CacheDB* Store;
    fs::file_time_type Now;
    std::optional<std::vector<std::uint64_t>> Held;
    bool Stopped = false;
};

void RecordLocalCache::RemoveOrphaned(CacheDB* store, fs::file_time_type now) {
    try {
        const auto& media = Interop::MediaManager::instance();
        OrphanSweep sweep(*this, store, now);
        for (const auto& name : DoEnumerateFoldersInStorage(Path)) {
            const std::wstring folder = JoinGenericPath(Path, name);
            if (RecordStreamType::FromName(name) == RecordStreamType::Empty) {
                core::log::write(
                    4, core::format(L"RemoveOrphaned: # Directory Expired: '%s'.", folder));
                continue;
            }
            std::vector<OrphanSweep::File> batch;
            VisitFiles(folder, [&](const fs::path& path, const std::wstring& file) {
                if (IsDownloadPartName(file)) {
                    RemoveAbandonedPart(path);
                } else if (media->IsSupported(file)) {
                    batch.push_back({JoinGenericPath(folder, file), file});
                    if (batch.size() == FilesAtOnce) {
                        sweep.Sweep(batch);
                        batch.clear();
                    }
                }
            });
            sweep.Sweep(batch);
        }
    } catch (const std::exception& error) {
        core::log::write(
            1, core::format(L"RemoveOrphaned: Failed to Remove one or more orphaned files (%s).",
                            error.what()));
    }
}

}  // namespace Logic
