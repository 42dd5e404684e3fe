// Friends and galleries of the cache database.
#include <string>
#include <vector>

#include "logic/store/cache_database.h"
#include "logic/store/cache_database_impl.h"
#include "logic/store/cache_database_sql.h"

namespace Logic {

namespace {

// New friend rows go in this many to a statement: one statement's work instead of one each.
constexpr std::size_t UsersPerInsert = 64;

// The insert of a whole group of new rows, or of one. A name given twice in one list keeps its
// last status and choice, as a second save of it would.
const char* InsertUsers(bool whole) {
    const auto make = [](std::size_t rows) {
        std::string text = "INSERT INTO users (user_uid, user_status_id, user_enabled) VALUES ";
        for (std::size_t i = 0; i < rows; ++i) {
            text += i == 0 ? "(?, ?, ?)" : ", (?, ?, ?)";
        }
        return text +
               " ON CONFLICT (user_uid) DO UPDATE SET user_last_refresh=CURRENT_TIMESTAMP, "
               "user_status_id=excluded.user_status_id, user_enabled=excluded.user_enabled;";
    };
    static const std::string group = make(UsersPerInsert);
    static const std::string one = make(1);
    return whole ? group.c_str() : one.c_str();
}

struct NewUser {
    std::string Name;
    int StatusId;
    int Shown;
};

}  // namespace

bool CacheDB::SaveUsers(const std::vector<Friend>& friends) {
    std::vector<const Friend*> all;
    all.reserve(friends.size());
    for (const Friend& value : friends) {
        all.push_back(&value);
    }
    return SaveUsers(all);
}

bool CacheDB::SaveUsers(const std::vector<const Friend*>& friends) {
    return Run(Access::Write, [&] {
        std::vector<NewUser> added;
        added.reserve(UsersPerInsert);
        // The rows gathered so far: a whole group in one statement, fewer one by one.
        const auto insertAdded = [&] {
            const bool whole = added.size() == UsersPerInsert;
            const std::size_t rows = whole ? UsersPerInsert : 1;
            for (std::size_t from = 0; from < added.size(); from += rows) {
                Use use(Statement(InsertUsers(whole)));
                int index = 1;
                for (std::size_t at = from; at < from + rows; ++at) {
                    use.Stmt.bind_text(index++, added[at].Name);
                    use.Stmt.bind_int(index++, added[at].StatusId);
                    use.Stmt.bind_int(index++, added[at].Shown);
                }
                use.Stmt.execute();
            }
            added.clear();
        };
        for (const Friend* value : friends) {
            std::string name = core::wide_to_utf8(value->Name);
            const int statusId = GetUserStatusId(value->Status);
            const int shown = value->IsShown ? 1 : 0;
            int id = -1;
            bool same = false;
            {
                Use use(Statement(CacheSql::GetUserRow));
                use.Stmt.bind_text(1, name);
                core::db::query rows(use.Stmt);
                if (rows.has_row()) {
                    id = use.Stmt.column_int(0);
                    same = !use.Stmt.column_is_null(1) && !use.Stmt.column_is_null(2) &&
                           use.Stmt.column_int(1) == statusId && use.Stmt.column_int(2) == shown;
                }
            }
            // A row that already says this is left as it is: a refresh of an unchanged list
            // writes nothing.
            if (id == -1) {
                added.push_back({std::move(name), statusId, shown});
                if (added.size() == UsersPerInsert) {
                    insertAdded();
                }
            } else if (!same) {
                Execute(CacheSql::UpdateUser, statusId, shown, id);
            }
        }
        insertAdded();
    });
}

bool CacheDB::SaveUser(const Friend& value) {
    return SaveUsers({value});
}

bool CacheDB::LoadUsers(std::vector<Friend>& out) {
    return Run(Access::Read, [&] {
        Use use(Statement(CacheSql::SelectUsers));
        for (core::db::query rows(use.Stmt); rows.has_row(); rows.next()) {
            const int statusId = use.Stmt.column_int(2);
            int status = 4;
            for (int candidate = 1; candidate <= 3; ++candidate) {
                if (statusId == GetUserStatusId(candidate)) {
                    status = candidate;
                    break;
                }
            }
            Friend value(core::utf8_to_wide(use.Stmt.column_text(1)), status);
            value.IsShown = use.Stmt.column_int(3) == 1;
            out.push_back(std::move(value));
        }
    });
}

std::vector<Friend> CacheDB::LoadUsers() {
    std::vector<Friend> out;
    LoadUsers(out);
    return out;
}

std::vector<std::wstring> CacheDB::LoadRecordGuidsOf(const std::wstring& uid) {
    std::vector<std::wstring> guids;
    const bool read = Run(Access::Read, [&] {
        Use use(Statement(CacheSql::SelectRecordGuidsOfUser));
        use.Stmt.bind_text(1, core::wide_to_utf8(uid));
        for (core::db::query rows(use.Stmt); rows.has_row(); rows.next()) {
            guids.push_back(core::utf8_to_wide(use.Stmt.column_text(0)));
        }
    });
    return read ? guids : std::vector<std::wstring>();
}

bool CacheDB::RemoveUserWithoutRecords(const std::wstring& uid) {
    bool removed = false;
    const bool done = Run(Access::Write, [&] {
        const std::string name = core::wide_to_utf8(uid);
        Execute(CacheSql::DeleteUnusedUser, name);
        removed = QueryId(CacheSql::GetUserId, name) == -1;
    });
    return done && removed;
}

bool CacheDB::SaveGalleries(const std::vector<std::shared_ptr<Gallery>>& galleries) {
    return Run(Access::Write, [&] {
        for (const auto& gallery : galleries) {
            if (!gallery) {
                continue;
            }
            const std::string glid = core::wide_to_utf8(gallery->Id);
            const std::string title = core::wide_to_utf8(gallery->Title);
            const std::string description = core::wide_to_utf8(gallery->Description);
            const int id = QueryId(CacheSql::GetGalleryId, glid);
            const int statusId = GetGalleryStatusId(gallery->Status);
            if (id == -1) {
                Execute(CacheSql::InsertGallery, glid, title, description, statusId);
            } else {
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
    std::vector<std::shared_ptr<Gallery>> out;
    LoadGalleries(out);
    return out;
}

}  // namespace Logic
