// The account context's photos that an owner's whole list no longer names: they leave the
// caches, the playlist, the store and the storage folder.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "core/format.h"
#include "core/log/logger.h"
#include "core/text.h"
#include "logic/account/context/record_writer.h"
#include "logic/account/context/user_context.h"
#include "logic/model/path_rules.h"
#include "logic/model/record_stream.h"

namespace Logic {

// The rows come back as a shared constant snapshot, so one reading can serve several calls of
// RemoveUnlisted. Null means no store or a failed read, and RemoveUnlisted accepts null.
std::shared_ptr<const StoredPhotoRows> UserContext::ReadStoredPhotos(
    const std::wstring* owner) const {
    if (!CacheDatabase) {
        return nullptr;
    }
    auto rows = CacheDatabase->ReadPhotoRows(owner);
    return rows ? std::make_shared<const StoredPhotoRows>(std::move(*rows)) : nullptr;
}

// `listed` must be the owner's whole list, since each photo missing from it goes; an empty list
// removes all that may go. With `later` given, the store's part is only collected there and the
// caller must pass it to RemoveFromStore. The result names the photos the cache gave up.
UserContext::RecordList UserContext::RemoveUnlisted(const std::wstring& owner,
                                                    const RecordList& listed,
                                                    const StoredPhotoRows* before,
                                                    StoreRemovals* later) {
    if (!Records || owner.empty()) {
        return {};
    }
    ListedGuids names;
    names.Reserve(listed.size());
    for (const auto& record : listed) {
        if (record) {
            names.Add(record->GetGuid());
        }
    }
    // Comes after the last Add and before the first question to names.
    names.Seal();
    const RecordList unlisted = UnlistedOf(owner, names);
    // Off the screen first, so that no slide reaches for a file about to go.
    RecordList removed = ForgetUnlisted(unlisted);
    RemoveUnlistedRows(owner, names, before, unlisted, later);
    return removed;
}

// Gallery photos and pending uploads are exempt, because their absence from the owner's list
// doesn't mean they are gone. With A, B and a pending C held and only A listed, the result is B.
UserContext::RecordList UserContext::UnlistedOf(const std::wstring& owner,
                                                const ListedGuids& names) const {
    RecordList unlisted;
    if (!Records || owner.empty()) {
        return unlisted;
    }
    for (const auto& record : Records->CopyRecordsOf(owner)) {
        if (record && record->GetGlid().empty() && !record->IsUploadPending() &&
            !names.Names(record->GetGuid())) {
            unlisted.push_back(record);
        }
    }
    return unlisted;
}

UserContext::RecordList UserContext::ForgetUnlisted(const RecordList& unlisted) {
    return unlisted.empty() ? RecordList() : ForgetRecords(unlisted);
}

// With `before`, the snapshot supplies the rows, and held photos fill in what it didn't cover;
// without it, the held photos alone decide. If the snapshot gives hashes 5 and 7 and the unlisted
// photos hash to 7 and 9, only the one with 9 goes into Held.
void UserContext::RemoveUnlistedRows(const std::wstring& owner, const ListedGuids& names,
                                     const StoredPhotoRows* before, const RecordList& unlisted,
                                     StoreRemovals* later) {
    if (!CacheDatabase || owner.empty()) {
        return;
    }
    StoreRemovals found;
    if (before != nullptr) {
        found.Rows = before->UnlistedOf(owner, names);
        // Those held here that the store's rows read before did not cover (stored since, if at
        // all): the rows of the others go above, as they were read.
        std::vector<std::uint64_t> covered;
        covered.reserve(found.Rows.size());
        for (const auto& row : found.Rows) {
            covered.push_back(row.Guid);
        }
        // binary_search below gives right answers only on a sorted list.
        std::sort(covered.begin(), covered.end());
        for (const auto& record : unlisted) {
            if (!std::binary_search(covered.begin(), covered.end(), GuidHash(record->GetGuid()))) {
                found.Held.push_back(record);
            }
        }
    } else {
        found.Held = unlisted;
    }
    if (later != nullptr) {
        // Appended, not assigned, so the removals of several owners can be gathered and carried
        // out together.
        later->Rows.insert(later->Rows.end(), found.Rows.begin(), found.Rows.end());
        later->Held.insert(later->Held.end(), found.Held.begin(), found.Held.end());
    } else {
        RemoveFromStore(found);
    }
}

// Uses up the removals: Rows is moved away and both lists end empty, so a second call with the
// same object does nothing.
void UserContext::RemoveFromStore(StoreRemovals& removals) {
    if (!CacheDatabase) {
        return;
    }
    if (!removals.Rows.empty()) {
        // The store hands the file names of removed rows to the callback, which deletes them from
        // the storage folder.
        const auto gone = CacheDatabase->RemoveRows(
            std::move(removals.Rows), [this](const auto& files) { RemoveStoredFiles(files); });
        if (gone && !gone->empty()) {
            core::log::write(3, core::format(L"UserContext: %u photos left the store: their "
                                             L"lists name them no more.",
                                             static_cast<unsigned>(gone->size())));
        }
    }
    if (!removals.Held.empty()) {
        RemoveInShortTransactions(*CacheDatabase, removals.Held);
    }
    removals = StoreRemovals();
}

void UserContext::RemoveStoredFiles(const std::vector<std::wstring>& names) const {
    const std::wstring folder = GetStorageFolder();
    // With no folder the joined paths would be relative and point into the working directory.
    if (folder.empty()) {
        return;
    }
    for (const RecordStreamType* type : {&RecordStreamType::Original, &RecordStreamType::Thumb}) {
        const std::wstring kind = JoinGenericPath(folder, type->GetText());
        for (const std::wstring& name : names) {
            // An empty name would leave the path of the kind's folder itself, which remove deletes
            // if it is empty.
            if (name.empty()) {
                continue;
            }
            // With an error code, remove doesn't throw, and a file that isn't there counts as no
            // error. One file that can't be deleted is logged and the rest still go.
            std::error_code error;
            // A symbolic link is removed itself, never what it points at.
            std::filesystem::remove(core::to_path(JoinGenericPath(kind, name)), error);
            if (error) {
                core::log::write(2, core::format(L"UserContext: the file '%s' of a photo gone "
                                                 L"could not be deleted (%s).",
                                                 name, core::utf8_to_wide(error.message())));
            }
        }
    }
}

void UserContext::NoteOwnListShort(bool listShort) {
    std::lock_guard<std::recursive_mutex> guard(StateLock);
    OwnListShort = listShort;
}

bool UserContext::IsOwnListShort() const {
    std::lock_guard<std::recursive_mutex> guard(StateLock);
    return OwnListShort;
}

void UserContext::NoteOwnListRead(std::chrono::steady_clock::time_point asked) {
    std::lock_guard<std::recursive_mutex> guard(StateLock);
    // Reads may end out of the order they were asked in; the latest ask counts.
    OwnListRead = std::max(OwnListRead, asked);
}

std::chrono::steady_clock::time_point UserContext::OwnListReadAt() const {
    std::lock_guard<std::recursive_mutex> guard(StateLock);
    return OwnListRead;
}

}  // namespace Logic
