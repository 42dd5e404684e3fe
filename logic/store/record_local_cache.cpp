// The storage folder's orphan clean-up.
#include <exception>
#include <filesystem>
#include <system_error>

#include "core/format.h"
#include "core/keyed_hash.h"
#include "core/log/logger.h"
#include "core/text.h"
#include "interop/values/media_manager.h"
#include "logic/model/path_rules.h"
#include "logic/store/cache_database.h"
#include "logic/store/record_cache.h"

namespace Logic {

namespace {

namespace fs = std::filesystem;

// Lists the entries of a folder whose own type (a symbolic link is never followed) passes keep.
// A failure ends the listing with what was found so far and is logged with the given text.
template <class Keep>
std::vector<std::wstring> ListEntries(const std::wstring& folder, const wchar_t* failure,
                                      Keep keep) {
    std::vector<std::wstring> found;
    if (folder.empty()) {
        return found;
    }
    std::error_code error;
    fs::directory_iterator entries(core::to_path(folder), error);
    const fs::directory_iterator end;
    while (!error && entries != end) {
        const fs::file_type type = entries->symlink_status(error).type();
        if (error) {
            break;
        }
        const std::wstring name = core::from_path(entries->path().filename());
        if (!name.empty() && keep(type, name)) {
            found.push_back(name);
        }
        entries.increment(error);
    }
    if (error) {
        core::log::write(1, core::format(failure, folder));
    }
    return found;
}

}  // namespace

std::vector<std::wstring> RecordLocalCache::DoEnumerateFoldersInStorage(
    const std::wstring& folder) {
    return ListEntries(
        folder, L"DoEnumerateFoldersInStorage: Cannot enumarate folders in folder: '%s'.",
        [](fs::file_type type, const std::wstring&) { return type == fs::file_type::directory; });
}

std::vector<std::wstring> RecordLocalCache::DoEnumerateFilesInStorage(const std::wstring& folder) {
    const auto& media = Interop::MediaManager::instance();
    std::vector<std::wstring> paths =
        ListEntries(folder, L"DoEnumerateFoldersInStorage: Cannot enumarate files in folder: '%s'.",
                    [&](fs::file_type type, const std::wstring& name) {
                        return type == fs::file_type::regular && media->IsSupported(name);
                    });
    for (auto& path : paths) {
        path = JoinGenericPath(folder, path);
    }
    return paths;
}

void RecordLocalCache::RemoveOrphaned() {
    RemoveOrphaned(nullptr, fs::file_time_type::clock::now());
}

namespace {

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

}  // namespace

void RecordLocalCache::RemoveOrphaned(CacheDB* store, fs::file_time_type now) {
    try {
        // The files come first: the records are read only when there is a file.
        struct Entry {
            std::wstring path;
            std::wstring name;
        };
        std::vector<Entry> files;
        for (const auto& name : DoEnumerateFoldersInStorage(Path)) {
            const std::wstring folder = JoinGenericPath(Path, name);
            if (RecordStreamType::FromName(name) == RecordStreamType::Empty) {
                core::log::write(
                    4, core::format(L"RemoveOrphaned: # Directory Expired: '%s'.", folder));
                continue;
            }
            for (auto& file : DoEnumerateFilesInStorage(folder)) {
                std::wstring fileName = core::from_path(core::to_path(file).filename());
                files.push_back({std::move(file), std::move(fileName)});
            }
        }
        if (files.empty()) {
            return;
        }
        if (store == nullptr) {
            core::log::write(2,
                             L"RemoveOrphaned: the account has no photo store to read, so no "
                             L"file is removed.");
            return;
        }
        const std::vector<std::wstring> links = CollectLocalLinks();
        const core::TextSet<> cached(links.begin(), links.end());
        const bool read = store->WithStoredFileNames([&](const auto& stored) {
            for (const Entry& file : files) {
                if (cached.count(file.path) == 0 && stored.count(file.name) == 0 &&
                    IsOutOfGrace(file.path, now)) {
                    RemoveFile(file.path);
                }
            }
        });
        if (!read) {
            core::log::write(2,
                             L"RemoveOrphaned: the photo store could not be read, so no file "
                             L"is removed.");
        }
    } catch (const std::exception& error) {
        core::log::write(
            1, core::format(L"RemoveOrphaned: Failed to Remove one or more orphaned files (%s).",
                            error.what()));
    }
}

}  // namespace Logic
