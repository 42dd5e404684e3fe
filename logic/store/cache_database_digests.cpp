// The digests of the listed photos' copies on the service, kept so that each copy is fetched to
// be compared at most once for the account, whichever program fetched it.
#include "core/text.h"
#include "logic/store/cache_database.h"
#include "logic/store/cache_database_impl.h"
#include "logic/store/cache_database_sql.h"

namespace Logic {

std::wstring CacheDB::CopyDigest(const std::wstring& guid) {
    std::wstring digest;
    Run(Access::Read, [&] {
        Use use(Statement(CacheSql::GetCopyDigest));
        CacheBind::BindAll(use.Stmt, core::wide_to_utf8(guid));
        core::db::query rows(use.Stmt);
        if (rows.has_row()) {
            digest = core::utf8_to_wide(use.Stmt.column_text(0));
        }
    });
    return digest;
}

bool CacheDB::HasCopyDigest(const std::wstring& digest) {
    bool found = false;
    Run(Access::Read,
        [&] { found = QueryId(CacheSql::HasCopyDigest, core::wide_to_utf8(digest)) != -1; });
    return found;
}

bool CacheDB::KeepCopyDigest(const std::wstring& guid, const std::wstring& digest) {
    if (guid.empty() || digest.empty()) {
        return false;
    }
    return Run(Access::Write, [&] {
        Execute(CacheSql::KeepCopyDigest, core::wide_to_utf8(guid), core::wide_to_utf8(digest));
    });
}

}  // namespace Logic
