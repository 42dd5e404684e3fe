// Friends and galleries of the cache database.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "logic/store/cache_database.h"
#include "logic/store/cache_database_impl.h"
#include "logic/store/cache_database_sql.h"

namespace Logic {

namespace {

// Friend rows go into the store this many to a statement: one statement's work instead of one
// each.
constexpr std::size_t UsersPerInsert = 64;

// The save of a whole group of friends, or of one: a new friend's row is inserted; a stored row is
// updated only where its status or shown choice differs (a row that already says the same is not
// written, so a refresh of an unchanged list writes nothing); a name given twice in one list keeps
// its last status and choice.
const char* SaveUsersSql(bool whole) {
    // The text grows with the row count: make(2) gives "VALUES (?, ?, ?), (?, ?, ?)" before the
    // conflict clause, so the caller has to bind three parameters for each row.
    const auto make = [](std::size_t rows) {
        std::string text = "INSERT INTO users (user_uid, user_status_id, user_enabled) VALUES ";
        for (std::size_t i = 0; i < rows; ++i) {
            text += i == 0 ? "(?, ?, ?)" : ", (?, ?, ?)";
        }
        // IS NOT also compares NULL with a value as different, where <> would yield NULL and leave
        // the row unchanged.
        return text +
               " ON CONFLICT (user_uid) DO UPDATE SET user_last_refresh=CURRENT_TIMESTAMP, "
               "user_status_id=excluded.user_status_id, user_enabled=excluded.user_enabled "
               "WHERE users.user_status_id IS NOT excluded.user_status_id "
               "OR users.user_enabled IS NOT excluded.user_enabled;";
    };
    // Both texts are built once, on the first call, and live until the program ends, so the
    // returned pointers stay valid.
    static const std::string group = make(UsersPerInsert);
    static const std::string one = make(1);
    return whole ? group.c_str() : one.c_str();
}

}  // namespace

bool CacheDB::SaveUsers(const std::vector<Friend>& friends) {
    std::vector<const Friend*> all;
    all.reserve(friends.size());
    for (const Friend& value : friends) {
        // Only addresses are collected; they point into the caller's list, which outlives the
        // call, so no Friend is copied.
        all.push_back(&value);
    }
    return SaveUsers(all);
}

// The pointers must not be null, since each is dereferenced unchecked. The list goes in within one
// write transaction, and a failure is told by the result.
bool CacheDB::SaveUsers(const std::vector<const Friend*>& friends) {
    return Run(Access::Write, [&] {
        // The part that fills whole groups: of 150 friends, 150 % 64 = 22 are left over, so whole
        // is 128. That makes two statements of 64 rows, then 22 of one row. With fewer than 64
        // friends it is 0 and each row goes alone.
        const std::size_t whole = friends.size() - friends.size() % UsersPerInsert;
        for (std::size_t from = 0; from < friends.size();) {
            const bool group = from < whole;
            const std::size_t rows = group ? UsersPerInsert : 1;
            Use use(Statement(SaveUsersSql(group)));
            // SQLite numbers parameters from 1. The counter runs on across the rows of a group, up
            // to 64 * 3 = 192, and the binds below must keep the column order of the INSERT.
            int index = 1;
            for (std::size_t at = from; at < from + rows; ++at) {
                const Friend& value = *friends[at];
                use.Stmt.bind_text(index++, core::wide_to_utf8(value.Name));
                // The column holds the id of the status's row, not the status number itself;
                // ReadUsers turns it back.
                use.Stmt.bind_int(index++, GetUserStatusId(value.Status));
                use.Stmt.bind_int(index++, value.IsShown ? 1 : 0);
            }
            use.Stmt.execute();
            from += rows;
        }
    });
}

bool CacheDB::SaveUser(const Friend& value) {
    return SaveUsers(std::vector<const Friend*>{&value});
}

// Hands the friends to the visitor one at a time, without building a list. The name is passed as a
// view, so a visitor that wants to keep it makes its own string, as LoadUsers does.
bool CacheDB::ReadUsers(const UserVisitor& each) {
    return Run(Access::Read, [&] {
        // The ids of the statuses, looked up once for the whole list.
        std::array<int, 3> statusIds{};
        for (int candidate = 1; candidate <= 3; ++candidate) {
            // Status 1 to 3 sits at index 0 to 2, hence the shift by one here and back below.
            statusIds[static_cast<std::size_t>(candidate - 1)] = GetUserStatusId(candidate);
        }
        Use use(Statement(CacheSql::SelectUsers));
        for (core::db::query rows(use.Stmt); rows.has_row(); rows.next()) {
            const int statusId = use.Stmt.column_int(2);
            const auto known = std::find(statusIds.begin(), statusIds.end(), statusId);
            // The position in the array gives the status: with ids {5, 6, 7}, a stored 6 is found
            // at index 1 and becomes status 2. An id that is not among the three gives end(), so
            // status 4.
            each(use.Stmt.column_view(1), static_cast<int>(known - statusIds.begin()) + 1,
                 use.Stmt.column_int(3) == 1);
        }
    });
}

// Appends to `out` and leaves what it already holds.
bool CacheDB::LoadUsers(std::vector<Friend>& out) {
    return ReadUsers([&](std::string_view uid, int status, bool shown) {
        Friend value(core::utf8_to_wide(uid.data(), uid.data() + uid.size()), status);
        value.IsShown = shown;
        out.push_back(std::move(value));
    });
}

// A failed read is not told apart from a store without friends; a caller that needs the difference
// uses the overload with a result.
std::vector<Friend> CacheDB::LoadUsers() {
    std::vector<Friend> out;
    LoadUsers(out);
    return out;
}

// Records still waiting for upload are left out by the query.
std::vector<std::wstring> CacheDB::LoadRecordGuidsOf(const std::wstring& uid) {
    std::vector<std::wstring> guids;
    const bool read = Run(Access::Read, [&] {
        Use use(Statement(CacheSql::SelectRecordGuidsOfUser));
        use.Stmt.bind_text(1, core::wide_to_utf8(uid));
        for (core::db::query rows(use.Stmt); rows.has_row(); rows.next()) {
            guids.push_back(core::utf8_to_wide(use.Stmt.column_text(0)));
        }
    });
    // A read that failed midway gives no guids at all, not the part collected so far.
    return read ? guids : std::vector<std::wstring>();
}

bool CacheDB::RemoveUserWithoutRecords(const std::wstring& uid) {
    bool removed = false;
    const bool done = Run(Access::Write, [&] {
        const std::string name = core::wide_to_utf8(uid);
        Execute(CacheSql::DeleteUnusedUser, name);
        // The delete does nothing while a record names the user, so the row is looked up again to
        // learn the outcome. A uid that was never stored therefore counts as removed too.
        removed = QueryId(CacheSql::GetUserId, name) == -1;
    });
    return done && removed;
}

bool CacheDB::SaveGalleries(const std::vector<std::shared_ptr<Gallery>>& galleries) {
    return Run(Access::Write, [&] {
        for (const auto& gallery : galleries) {
            // Null entries are passed over and do not fail the save.
            if (!gallery) {
                continue;
            }
            const std::string glid = core::wide_to_utf8(gallery->Id);
            const std::string title = core::wide_to_utf8(gallery->Title);
            const std::string description = core::wide_to_utf8(gallery->Description);
            // -1 means that no row has this glid. A gallery given twice in one list is inserted
            // the first time and updated the second, because the lookup sees the row just written.
            const int id = QueryId(CacheSql::GetGalleryId, glid);
            const int statusId = GetGalleryStatusId(gallery->Status);
            if (id == -1) {
                Execute(CacheSql::InsertGallery, glid, title, description, statusId);
            } else {
                // Unlike a friend's row, a known gallery is written even when nothing differs,
                // which renews its refresh time.
                Execute(CacheSql::UpdateGallery, title, description, statusId, id);
            }
        }
    });
}

bool CacheDB::SaveGallery(const std::shared_ptr<Gallery>& gallery) {
    return SaveGalleries({gallery});
}

bool CacheDB::LoadGalleries(std::vector<std::shared_ptr<Gallery>>& out) {
    return Run(Access::Read, [&] {
        Use use(Statement(CacheSql::SelectGalleries));
        for (core::db::query rows(use.Stmt); rows.has_row(); rows.next()) {
            const int statusId = use.Stmt.column_int(4);
            // Status 1 stands when the stored id matches none of the candidates 0 to 3.
            int status = 1;
            for (int candidate = 0; candidate <= 3; ++candidate) {
                if (statusId == GetGalleryStatusId(candidate)) {
                    status = candidate;
                    break;
                }
            }
            auto gallery = std::make_shared<Gallery>(core::utf8_to_wide(use.Stmt.column_text(1)));
            gallery->Title = core::utf8_to_wide(use.Stmt.column_text(2));
            gallery->Description = core::utf8_to_wide(use.Stmt.column_text(3));
            gallery->Status = status;
            out.push_back(std::move(gallery));
        }
    });
}

std::vector<std::shared_ptr<Gallery>> CacheDB::LoadGalleries() {
    // As with LoadUsers, the result of the read is dropped here.
    std::vector<std::shared_ptr<Gallery>> out;
    LoadGalleries(out);
    return out;
}

}  // namespace Logic
