// The stored files' names that the storage folder's clean-up keeps.
#include "logic/model/path_rules.h"
#include "logic/store/cache_database.h"
#include "logic/store/cache_database_impl.h"
#include "logic/store/cache_database_sql.h"

namespace Logic {

bool CacheDB::WithStoredFileNames(const StoredNamesWork& work) {
    // A write transaction: another program's new record waits until the work is done, so what
    // the work deletes cannot be named by a record written meanwhile.
    return Run(Access::Write, [&] {
        core::TextSet<> names;
        {
            Use use(Statement(CacheSql::SelectRecordFileNamesAfter));
            CacheBind::BindAll(use.Stmt, 0);
            for (core::db::query rows(use.Stmt); rows.has_row(); rows.next()) {
                names.insert(MakeStoredFileName(core::utf8_to_wide(use.Stmt.column_text(1)),
                                                core::utf8_to_wide(use.Stmt.column_text(2))));
            }
        }
        work(names);
    });
}

}  // namespace Logic
