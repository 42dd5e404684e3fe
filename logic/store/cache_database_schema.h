#pragma once
// The file format of the per-account cache database: the schema version, the statements that
// create its tables and indexes, and the seed rows whose ids the program relies on. These texts
// are stored by SQLite in the file itself, so they never change without a new version number.
#include <array>
#include <cstddef>

namespace Logic::CacheSchema {

inline constexpr int Version = 5;
// The oldest version whose file a newer program takes over in place (Upgrade): a file of that
// version or a later one, sound and with exactly its tables, gets the tables and indexes added
// since and keeps its rows.
inline constexpr int OldestUpgradableVersion = 3;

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
extern const std::array<const char*, 16> Tables;
// How many of Tables (the first ones) a file of each version holds, from OldestUpgradableVersion
// to Version: 3 had no kept digests, 4 no index of the guids' last parts.
inline constexpr std::array<std::size_t, 3> TablesOfVersion = {13, 15, 16};
static_assert(TablesOfVersion.size() == Version - OldestUpgradableVersion + 1);
static_assert(TablesOfVersion.back() == std::tuple_size_v<decltype(Tables)>);

// Seed rows, in insertion order (their ids are fixed by that order).
extern const std::array<const char*, 5> Seeds;

inline constexpr const char* InsertOwner =
    "INSERT INTO users (user_uid, user_status_id) VALUES (?, ?);";
inline constexpr const char* SetVersion = "PRAGMA user_version=5;";
inline constexpr const char* IntegrityCheck = "PRAGMA integrity_check;";
inline constexpr const char* GetVersion = "PRAGMA user_version;";
// Every table and index of the file, as SQLite keeps their statements.
inline constexpr const char* ListObjects =
    "SELECT sql FROM sqlite_master WHERE name NOT LIKE 'sqlite_%';";

}  // namespace Logic::CacheSchema
