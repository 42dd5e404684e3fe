// The storage folder's orphan clean-up.
#include <exception>
#include <filesystem>
#include <system_error>
#include <unordered_set>

#include "core/format.h"
#include "core/log/logger.h"
#include "core/text.h"
#include "interop/values/media_manager.h"
#include "logic/model/path_rules.h"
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
    try {
        // The files come first: the records' paths are worked out only when there is a file.
        struct Entry {
            std::wstring path;
            bool folder;  // a folder of no known file kind, only logged
        };
        std::vector<Entry> entries;
        bool files = false;
        for (const auto& name : DoEnumerateFoldersInStorage(Path)) {
            const std::wstring folder = JoinGenericPath(Path, name);
            if (RecordStreamType::FromName(name) == RecordStreamType::Empty) {
                entries.push_back({folder, true});
                continue;
            }
            for (auto& file : DoEnumerateFilesInStorage(folder)) {
                entries.push_back({std::move(file), false});
                files = true;
            }
        }
        std::unordered_set<std::wstring> known;
        if (files) {
            const std::vector<std::wstring> links = CollectLocalLinks();
            known.insert(links.begin(), links.end());
        }
        for (const Entry& entry : entries) {
            if (entry.folder) {
                core::log::write(
                    4, core::format(L"RemoveOrphaned: # Directory Expired: '%s'.", entry.path));
                continue;
            }
            if (known.count(entry.path) != 0) {
                continue;
            }
            core::log::write(4, core::format(L"RemoveOrphaned: #  File Expired: %s.", entry.path));
            std::error_code error;
            fs::remove(core::to_path(entry.path), error);
            if (error) {
                core::log::write(2, core::utf8_to_wide(error.message()));
            }
        }
    } catch (const std::exception& error) {
        core::log::write(
            1, core::format(L"RemoveOrphaned: Failed to Remove one or more orphaned files (%s).",
                            error.what()));
    }
}

}  // namespace Logic
