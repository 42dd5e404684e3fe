// The photo records of an owner's whole list that the store holds no more: what the store held
// before the list was asked for, compared with the list, and the rows and files of those gone.
#include <algorithm>
#include <chrono>
#include <iterator>
#include <thread>

#include "logic/model/path_rules.h"
#include "logic/store/cache_database.h"
#include "logic/store/cache_database_impl.h"
#include "logic/store/cache_database_sql.h"

namespace Logic {

namespace {

using Row = StoredPhotoRows::Row;

// The rows one write transaction removes at most, and the pause between two, so that another
// program's writer gets in.
constexpr std::size_t RemovedAtOnce = 256;
constexpr std::chrono::milliseconds Breather{10};

std::uint64_t NameHash(const std::wstring& name) {
    return core::TextHash{}(name);
}

// The hashes of the file names the rows a query selects name (id, guid and original name in its
// columns), past the rows whose ids `skipped` holds (sorted); `last` becomes the highest id seen.
void AddNamedFiles(core::db::statement& rows, const std::vector<int>& skipped,
                   std::vector<std::uint64_t>& named, int& last) {
    for (core::db::query row(rows); row.has_row(); row.next()) {
        const int id = rows.column_int(0);
        last = std::max(last, id);
        if (!std::binary_search(skipped.begin(), skipped.end(), id)) {
            named.push_back(NameHash(MakeStoredFileName(core::utf8_to_wide(rows.column_text(1)),
                                                        core::utf8_to_wide(rows.column_text(2)))));
        }
    }
}

}  // namespace

std::optional<StoredPhotoRows> CacheDB::ReadPhotoRows(const std::wstring* uid) {
    StoredPhotoRows stored;
    const bool read = Run(Access::Read, [&] {
        stored.Rows.clear();
        Use use(Statement(uid != nullptr ? CacheSql::SelectPhotoRowsOfUser
                                         : CacheSql::SelectPhotoRows));
        if (uid != nullptr) {
            CacheBind::BindAll(use.Stmt, core::wide_to_utf8(*uid));
        }
        for (core::db::query rows(use.Stmt); rows.has_row(); rows.next()) {
            stored.Rows.push_back({use.Stmt.column_int(0), use.Stmt.column_int(1),
                                   GuidHash(use.Stmt.column_view(2))});
        }
    });
    if (!read) {
        return std::nullopt;
    }
    return stored;
}

std::optional<std::vector<std::wstring>> CacheDB::RemoveUnlisted(const std::wstring& uid,
                                                                 const StoredPhotoRows& before,
                                                                 const ListedGuids& listed,
                                                                 const GoneFilesWork& files) {
    int owner = -1;
    if (!Run(Access::Read,
             [&] { owner = QueryId(CacheSql::GetUserId, core::wide_to_utf8(uid)); })) {
        return std::nullopt;
    }
    std::vector<std::wstring> removed;
    if (owner == -1) {
        return removed;
    }
    // The owner's rows as they were before the list was asked for, that it does not name.
    const auto first = std::lower_bound(before.Rows.begin(), before.Rows.end(), owner,
                                        [](const Row& row, int id) { return row.Owner < id; });
    std::vector<Row> unlisted;
    for (auto row = first; row != before.Rows.end() && row->Owner == owner; ++row) {
        if (!listed.Names(row->Guid)) {
            unlisted.push_back(*row);
        }
    }
    if (unlisted.empty()) {
        return removed;
    }
    std::sort(unlisted.begin(), unlisted.end(),
              [](const Row& a, const Row& b) { return a.Id < b.Id; });
    std::vector<int> ids;
    ids.reserve(unlisted.size());
    std::transform(unlisted.begin(), unlisted.end(), std::back_inserter(ids),
                   [](const Row& row) { return row.Id; });
    // The files every other row names, read once.
    std::vector<std::uint64_t> named;
    int last = 0;
    if (!Run(Access::Read, [&] {
            named.clear();
            Use use(Statement(CacheSql::SelectRecordFileNamesAfter));
            CacheBind::BindAll(use.Stmt, 0);
            AddNamedFiles(use.Stmt, ids, named, last);
        })) {
        return std::nullopt;
    }
    std::sort(named.begin(), named.end());
    for (std::size_t from = 0; from < unlisted.size(); from += RemovedAtOnce) {
        if (from != 0) {
            std::this_thread::sleep_for(Breather);
        }
        const std::size_t to = std::min(unlisted.size(), from + RemovedAtOnce);
        std::vector<std::wstring> gone;
        std::vector<std::wstring> names;
        const bool done = Run(Access::Write, [&] {
            gone.clear();
            names.clear();
            for (std::size_t at = from; at < to; ++at) {
                RemoveUnlistedRow(unlisted[at], owner, gone, names);
            }
            // The rows made since the names were read may name a file too.
            std::vector<std::uint64_t> lately;
            int seen = last;
            Use use(Statement(CacheSql::SelectRecordFileNamesAfter));
            CacheBind::BindAll(use.Stmt, last);
            AddNamedFiles(use.Stmt, {}, lately, seen);
            std::erase_if(names, [&](const std::wstring& name) {
                const std::uint64_t hash = NameHash(name);
                return std::binary_search(named.begin(), named.end(), hash) ||
                       std::find(lately.begin(), lately.end(), hash) != lately.end();
            });
            if (!names.empty() && files) {
                files(names);
            }
        });
        if (!done) {
            return std::nullopt;
        }
        removed.insert(removed.end(), std::make_move_iterator(gone.begin()),
                       std::make_move_iterator(gone.end()));
    }
    return removed;
}

void CacheDB::RemoveUnlistedRow(const StoredPhotoRows::Row& row, int owner,
                                std::vector<std::wstring>& gone, std::vector<std::wstring>& names) {
    std::string guid;
    std::string name;
    {
        Use use(Statement(CacheSql::SelectRecordForRemoval));
        CacheBind::BindAll(use.Stmt, row.Id);
        core::db::query found(use.Stmt);
        // Gone already, or no longer what was read before the list: it stays as it is.
        if (!found.has_row() || use.Stmt.column_int(0) != owner || use.Stmt.column_int(3) != 0) {
            return;
        }
        guid = use.Stmt.column_text(1);
        name = use.Stmt.column_text(2);
    }
    if (GuidHash(guid) != row.Guid) {
        return;
    }
    const std::wstring wide = core::utf8_to_wide(guid);
    names.push_back(MakeStoredFileName(wide, core::utf8_to_wide(name)));
    gone.push_back(wide);
    DeleteRecordRow(row.Id);
    Execute(CacheSql::DeleteCopyDigest, guid);
}

std::optional<bool> CacheDB::KeepsPhoto(const std::wstring& owner, const std::wstring& guid) {
    int user = -1;
    int record = -1;
    if (!Run(Access::Read, [&] {
            user = QueryId(CacheSql::GetUserId, core::wide_to_utf8(owner));
            record = QueryId(CacheSql::GetRecordId, core::wide_to_utf8(guid));
        })) {
        return std::nullopt;
    }
    if (record != -1) {
        return true;
    }
    return user != -1 ? std::optional<bool>(false) : std::nullopt;
}

}  // namespace Logic
