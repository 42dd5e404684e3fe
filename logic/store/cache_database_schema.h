#pragma once
// The file format of the per-account cache database: the schema version, the statements that
// create its tables and indexes, and the seed rows whose ids the program relies on. These texts
// are stored by SQLite in the file itself, so they never change without a new version number.
#include <array>
#include <cstddef>

namespace Logic::CacheSchema {

inline constexpr int Version = 4;
// The last version whose file a newer program takes over in place (Upgrade): a file of that
// version, sound and with exactly its tables, gets the tables added since and keeps its rows.
inline constexpr int UpgradableVersion = 3;

// Connection settings, executed one by one after every open. The page cache may grow to 16 MiB:
// a sign-in writes its records in short transactions of a few thousand rows, which fit it, and
// what the file's index pages need beyond it the system's file cache answers (the sign-in gives
// the pages back once its outcome is told).
inline constexpr std::array<const char*, 7> Pragmas = {
    "PRAGMA page_size=4096;",
    "PRAGMA encoding = 'UTF-8';",
    "PRAGMA legacy_file_format = 'OFF';",
    "PRAGMA synchronous = 'NORMAL';",
    "PRAGMA temp_store = 'MEMORY';",
    "PRAGMA journal_mode = 'TRUNCATE';",
    "PRAGMA cache_size = -16384;",
};

// Tables and indexes, in creation order.
extern const std::array<const char*, 15> Tables;
// The tables added since UpgradableVersion (the last ones of Tables), in creation order.
inline constexpr std::size_t AddedTables = 2;

// Seed rows, in insertion order (their ids are fixed by that order).
extern const std::array<const char*, 5> Seeds;

inline constexpr const char* InsertOwner =
    "INSERT INTO users (user_uid, user_status_id) VALUES (?, ?);";
inline constexpr const char* SetVersion = "PRAGMA user_version=4;";
inline constexpr const char* IntegrityCheck = "PRAGMA integrity_check;";
inline constexpr const char* GetVersion = "PRAGMA user_version;";
// Every table and index of the file, as SQLite keeps their statements.
inline constexpr const char* ListObjects =
    "SELECT sql FROM sqlite_master WHERE name NOT LIKE 'sqlite_%';";

}  // namespace Logic::CacheSchema
