#pragma once
// Writes over the first page of a table or index of an SQLite file, as a damaged disk block does
// (pages of 4096 bytes, the cache database's size).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/db/database.h"

namespace lumivale::test {

inline void DamagePageOf(const std::filesystem::path& file, const std::string& object) {
    int page = 0;
    {
        core::db::database db(file.string().c_str());
        core::db::statement find("SELECT rootpage FROM sqlite_master WHERE name=(?);", db);
        find.bind_text(1, object);
        core::db::query row(find);
        ASSERT_TRUE(row.has_row()) << object;
        page = find.column_int(0);
    }
    std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(static_cast<std::streamoff>(page - 1) * 4096);
    const std::string garbage(4096, '\x5a');
    out.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
}

}  // namespace lumivale::test
