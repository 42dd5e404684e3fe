#pragma once
// The cache database tests' fixture: one account's database under a fresh temporary folder, and
// queries on a connection of their own, as another program would make them.
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/db/database.h"
#include "core/text.h"
#include "logic/model/base_record.h"
#include "logic/model/record_stream.h"
#include "logic/store/cache_database.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"

namespace lumivale_test {

using Rows = std::vector<std::vector<std::string>>;

// A photo record of the owner titled "title", named Beach.JPG, with both kinds of file.
inline std::shared_ptr<Logic::Record> Photo(const std::wstring& owner, const std::wstring& guid,
                                            bool pending = false) {
    auto record = std::make_shared<Logic::PhotoRecord>();
    record->SetOwner(owner);
    record->SetGuid(guid);
    record->SetDescription(L"title");
    record->SetUploadPending(pending);
    record->SetAttribute(L"original.name", L"Beach.JPG");
    for (const auto* type : {&Logic::RecordStreamType::Original, &Logic::RecordStreamType::Thumb}) {
        auto stream = record->CreateStream(*type);
        record->AddStream(stream);
        stream->SetParent(record);
    }
    return record;
}

class CacheDatabase : public lumivale_test::TempFolderTest {
protected:
    const std::wstring Uid = L"me@example.com";

    std::wstring Media() const { return core::from_path(root_ / "media"); }
    std::filesystem::path File() const {
        return root_ / "media/me@example.com/metadata/me@example.com.db";
    }
    std::unique_ptr<Logic::CacheDB> Open(
        std::chrono::milliseconds wait = Logic::CacheDB::DefaultWait) {
        return std::make_unique<Logic::CacheDB>(Uid, Media(), wait);
    }

    // Every row of a query on a separate connection, columns as text ("NULL" for null).
    Rows Query(const std::string& sql) {
        core::db::database db(File().c_str());
        core::db::statement stmt(sql.c_str(), db);
        Rows rows;
        for (core::db::query q(stmt); q.has_row(); q.next()) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(stmt.handle()); ++i) {
                row.push_back(stmt.column_is_null(i) ? "NULL" : stmt.column_text(i));
            }
            rows.push_back(row);
        }
        return rows;
    }
    void Execute(const std::string& sql) {
        core::db::database db(File().c_str());
        db.execute(sql.c_str());
    }
    std::string Scalar(const std::string& sql) {
        const Rows rows = Query(sql);
        return rows.empty() ? "none" : rows[0][0];
    }
};

}  // namespace lumivale_test
