// Saving and loading 10,000 photo records with attributes through the cache database, beside a
// raw loop that inserts the same rows with prepared statements in one transaction; reading the
// settings store beside a large value.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/db/database.h"
#include "core/text.h"
#include "logic/store/cache_database.h"
#include "logic/model/base_record.h"
#include "logic/store/registry_store.h"

namespace {

constexpr int RecordCount = 10000;
const std::wstring Owner = L"bench@example.com";

std::filesystem::path Media() {
    return std::filesystem::temp_directory_path() /
           ("lv-bench-store-" + std::to_string(::getpid()));
}

std::vector<std::shared_ptr<Logic::Record>> MakeRecords() {
    std::vector<std::shared_ptr<Logic::Record>> records;
    records.reserve(RecordCount);
    for (int i = 0; i < RecordCount; ++i) {
        auto record = std::make_shared<Logic::PhotoRecord>();
        record->SetOwner(Owner);
        record->SetGuid(L"/photo/" + std::to_wstring(i));
        record->SetDescription(L"Photo number " + std::to_wstring(i));
        record->SetUploadPending(true);
        record->SetAttribute(L"original.name", L"IMG_" + std::to_wstring(i) + L".JPG");
        record->SetAttribute(L"rotation", std::to_wstring((i % 4) * 90));
        record->SetAttribute(L"camera", L"Bench camera");
        for (const auto* type :
             {&Logic::RecordStreamType::Original, &Logic::RecordStreamType::Thumb}) {
            auto stream = record->CreateStream(*type);
            record->AddStream(stream);
            stream->SetParent(record);
        }
        records.push_back(std::move(record));
    }
    return records;
}

// A fresh, empty cache database.
std::unique_ptr<Logic::CacheDB> FreshDatabase() {
    std::filesystem::remove_all(Media());
    return std::make_unique<Logic::CacheDB>(Owner, core::from_path(Media()));
}

void BM_CacheDB_SaveRecords(benchmark::State& state) {
    const auto records = MakeRecords();
    for (auto _ : state) {
        state.PauseTiming();
        auto db = FreshDatabase();
        state.ResumeTiming();
        if (!db->SaveRecords(records)) {
            state.SkipWithError("SaveRecords failed");
        }
    }
    state.SetItemsProcessed(state.iterations() * RecordCount);
}
BENCHMARK(BM_CacheDB_SaveRecords)->Unit(benchmark::kMillisecond);

void BM_Raw_InsertRecords(benchmark::State& state) {
    const auto records = MakeRecords();
    for (auto _ : state) {
        state.PauseTiming();
        std::wstring path = FreshDatabase()->GetDatabasePath();
        core::db::database db(core::wide_to_utf8(path).c_str());
        db.execute("PRAGMA synchronous = 'NORMAL';");
        db.execute("PRAGMA journal_mode = 'TRUNCATE';");
        db.execute(
            "INSERT INTO record_attribute_names (record_attribute_name) VALUES "
            "('camera'), ('original.name'), ('rotation');");
        state.ResumeTiming();

        db.execute("BEGIN IMMEDIATE");
        core::db::statement record(
            "INSERT INTO user_records (record_mime_type_id, record_user_id, record_guid, "
            "record_description) VALUES (?, ?, ?, ?);",
            db);
        core::db::statement attribute(
            "INSERT INTO user_record_attributes (record_attribute_name_id, record_attribute_value, "
            "record_id) VALUES (?, ?, ?);",
            db);
        core::db::statement stream(
            "INSERT INTO user_record_streams (record_stream_type_id, record_id) VALUES (?, ?);",
            db);
        core::db::statement job("INSERT INTO upload_jobs (record_id) VALUES (?);", db);
        for (const auto& r : records) {
            record.bind_int(1, 1);
            record.bind_int(2, 1);
            record.bind_text(3, core::wide_to_utf8(r->GetGuid()));
            record.bind_text(4, core::wide_to_utf8(r->GetDescription()));
            record.execute();
            record.reset();
            const int id = static_cast<int>(sqlite3_last_insert_rowid(db.handle()));
            std::wstring name;
            std::wstring value;
            for (unsigned a = 0; r->GetAttributeAt(a, name, value); ++a) {
                attribute.bind_int(1, static_cast<int>(a) + 1);
                attribute.bind_text(2, core::wide_to_utf8(value));
                attribute.bind_int(3, id);
                attribute.execute();
                attribute.reset();
            }
            for (int type = 1; type <= 2; ++type) {
                stream.bind_int(1, type);
                stream.bind_int(2, id);
                stream.execute();
                stream.reset();
            }
            job.bind_int(1, id);
            job.execute();
            job.reset();
        }
        db.execute("COMMIT");
    }
    state.SetItemsProcessed(state.iterations() * RecordCount);
}
BENCHMARK(BM_Raw_InsertRecords)->Unit(benchmark::kMillisecond);

void BM_CacheDB_LoadUploadJobs(benchmark::State& state) {
    auto db = FreshDatabase();
    if (!db->SaveRecords(MakeRecords())) {
        state.SkipWithError("SaveRecords failed");
        return;
    }
    for (auto _ : state) {
        std::vector<std::shared_ptr<Logic::Record>> loaded;
        if (!db->LoadUploadJobs(loaded) || loaded.size() != RecordCount) {
            state.SkipWithError("LoadUploadJobs failed");
        }
        benchmark::DoNotOptimize(loaded);
    }
    state.SetItemsProcessed(state.iterations() * RecordCount);
}
BENCHMARK(BM_CacheDB_LoadUploadJobs)->Unit(benchmark::kMillisecond);

// Reading one small value from a settings store that also holds a 50 MB value: the file is parsed
// once, later reads only look at whether it changed.
void BM_RegistryStore_ReadBesideALargeValue(benchmark::State& state) {
    const std::filesystem::path file = Media() / "registry";
    std::filesystem::remove_all(Media());
    Logic::RegistryStore store(file);
    const std::wstring key = L"Software\\Lumivale";
    store.CreateKey(key);
    store.SetValue(key, L"Large", Logic::RegistryValue::FromString(std::wstring(50 << 20, L'x')));
    store.SetValue(key, L"Version", Logic::RegistryValue::FromString(L"1.0.0.1"));
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.QueryValue(key, L"Version"));
    }
}
BENCHMARK(BM_RegistryStore_ReadBesideALargeValue)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(Media());
    return 0;
}
