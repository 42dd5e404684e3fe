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

// The rows a query selects (id, owner id and guid in its columns, by owner), each owner noted
// once, unnamed.
void AddPhotoRows(core::db::statement& rows, StoredPhotoRows& stored) {
    for (core::db::query row(rows); row.has_row(); row.next()) {
        const int owner = rows.column_int(1);
        if (stored.Owners.empty() || stored.Owners.back().Id != owner) {
            stored.Owners.push_back({std::wstring(), owner});
        }
        stored.Rows.push_back({rows.column_int(0), owner, GuidHash(rows.column_view(2))});
    }
}

}  // namespace

std::optional<StoredPhotoRows> CacheDB::ReadPhotoRows(const std::wstring* uid) {
    StoredPhotoRows stored;
    const bool read = Run(Access::Read, [&] {
        stored.Rows.clear();
        stored.Owners.clear();
        Use use(Statement(uid != nullptr ? CacheSql::SelectPhotoRowsOfUser
                                         : CacheSql::SelectPhotoRows));
        if (uid != nullptr) {
            CacheBind::BindAll(use.Stmt, core::wide_to_utf8(*uid));
        }
        AddPhotoRows(use.Stmt, stored);
        // Each owner's name: `uid` when the rows were that user's alone, otherwise its users
        // row's (one look-up by id each); an owner without one stays unnamed and matches no list.
        for (auto& owner : stored.Owners) {
            if (uid != nullptr) {
                owner.Uid = *uid;
                continue;
            }
            Use lookup(Statement(CacheSql::GetUserUid));
            CacheBind::BindAll(lookup.Stmt, owner.Id);
            core::db::query found(lookup.Stmt);
            if (found.has_row()) {
                owner.Uid = core::utf8_to_wide(lookup.Stmt.column_text(0));
            }
        }
    });
    if (!read) {
        return std::nullopt;
    }
    std::sort(stored.Owners.begin(), stored.Owners.end(),
              [](const auto& a, const auto& b) { return a.Uid < b.Uid; });
    return stored;
}

std::optional<std::vector<std::wstring>> CacheDB::RemoveRows(std::vector<StoredPhotoRows::Row> rows,
                                                             const GoneFilesWork& files) {
    std::vector<std::wstring> removed;
    if (rows.empty()) {
        return removed;  // the store is not touched
    }
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.Id < b.Id; });
    for (std::size_t from = 0; from < rows.size(); from += RemovedAtOnce) {
        if (from != 0) {
            std::this_thread::sleep_for(Breather);
        }
        const std::size_t to = std::min(rows.size(), from + RemovedAtOnce);
        std::vector<std::wstring> gone;
        std::vector<std::wstring> names;
        const bool done = Run(Access::Write, [&] {
            gone.clear();
            names.clear();
            for (std::size_t at = from; at < to; ++at) {
                RemoveUnlistedRow(rows[at], gone, names);
            }
            // A file another row names stays; asked inside the transaction, so no row written
            // meanwhile names one that goes.
            std::erase_if(names, [&](const std::wstring& name) { return NamesFile(name); });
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

void CacheDB::RemoveUnlistedRow(const StoredPhotoRows::Row& row, std::vector<std::wstring>& gone,
                                std::vector<std::wstring>& names) {
    std::string guid;
    std::string name;
    {
        Use use(Statement(CacheSql::SelectRecordForRemoval));
        CacheBind::BindAll(use.Stmt, row.Id);
        core::db::query found(use.Stmt);
        // Gone already, or no longer what was read before the list: it stays as it is.
        if (!found.has_row() || use.Stmt.column_int(0) != row.Owner ||
            use.Stmt.column_int(3) != 0) {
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
