// Saving and loading 10,000 photo records with attributes through the cache database, beside a
// raw loop that inserts the same rows with prepared statements in one transaction; reading the
// settings store beside a large value; the storage folder's clean-up over a store of 1,000,000
// rows.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/db/database.h"
#include "core/text.h"
#include "logic/model/base_record.h"
#include "logic/store/cache_database.h"
#include "logic/store/record_cache.h"
#include "logic/store/registry_store.h"

namespace {

// The save, raw-insert and load benchmarks all use this count, for their data and for
// SetItemsProcessed, so their records-per-second figures can be compared directly.
constexpr int RecordCount = 10000;
const std::wstring Owner = L"bench@example.com";

// The process id gives each run its own folder, and each call within one run gives the same path.
// The benchmarks share this folder, and some of them delete it to start empty.
std::filesystem::path Media() {
    return std::filesystem::temp_directory_path() /
           ("lv-bench-store-" + std::to_string(::getpid()));
}

// Builds the records in memory only. Each has three attributes and two streams, which is the shape
// the raw loop reproduces row by row.
std::vector<std::shared_ptr<Logic::Record>> MakeRecords() {
    std::vector<std::shared_ptr<Logic::Record>> records;
    records.reserve(RecordCount);
    for (int i = 0; i < RecordCount; ++i) {
        auto record = std::make_shared<Logic::PhotoRecord>();
        record->SetOwner(Owner);
        record->SetGuid(L"/photo/" + std::to_wstring(i));
        record->SetDescription(L"Photo number " + std::to_wstring(i));
        // BM_CacheDB_LoadUploadJobs counts on this mark: it expects all 10,000 records back as
        // upload jobs. The raw loop writes one upload_jobs row per record to match.
        record->SetUploadPending(true);
        record->SetAttribute(L"original.name", L"IMG_" + std::to_wstring(i) + L".JPG");
        // The values cycle through 0, 90, 180 and 270; record 6, for example, gets (6 % 4) * 90 =
        // 180.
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
    // Deletes everything under Media(), not just the database, so nothing else that is still
    // needed may live there when this is called.
    std::filesystem::remove_all(Media());
    return std::make_unique<Logic::CacheDB>(Owner, core::from_path(Media()));
}

// The floor's inserts of photo rows, with SQLite's prepared statements alone: a record, an
// attribute of it, and its two streams.
class RawRows {
public:
    // Each statement is prepared once here and then only rebound for each row. The class keeps a
    // reference to the database, which must outlive it, and it opens no transaction: the caller
    // wraps the inserts in BEGIN and COMMIT.
    explicit RawRows(core::db::database& db)
        : db_(db),
          record_(
              "INSERT INTO user_records (record_mime_type_id, record_user_id, record_guid, "
              "record_description) VALUES (1, 1, ?, ?);",
              db),
          attribute_(
              "INSERT INTO user_record_attributes (record_attribute_name_id, "
              "record_attribute_value, record_id) VALUES (?, ?, ?);",
              db),
          stream_(
              "INSERT INTO user_record_streams (record_stream_type_id, record_id) VALUES (?, "
              "?);",
              db) {}
    // The new record's id.
    int Record(const std::string& guid, const std::string& description) {
        record_.bind_text(1, guid);
        record_.bind_text(2, description);
        record_.execute();
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so each
        // insert ends with a reset to be ready for the next row.
        record_.reset();
        // SQLite keeps one last row id per connection, so it has to be read before Attribute or
        // Streams inserts anything else.
        return static_cast<int>(sqlite3_last_insert_rowid(db_.handle()));
    }
    // The name is the id of a row in record_attribute_names, which the caller has to insert
    // beforehand.
    void Attribute(int name, const std::string& value, int id) {
        attribute_.bind_int(1, name);
        attribute_.bind_text(2, value);
        attribute_.bind_int(3, id);
        attribute_.execute();
        attribute_.reset();
    }
    void Streams(int id) {
        for (int type = 1; type <= 2; ++type) {
            stream_.bind_int(1, type);
            stream_.bind_int(2, id);
            stream_.execute();
            stream_.reset();
        }
    }

private:
    core::db::database& db_;
    core::db::statement record_;
    core::db::statement attribute_;
    core::db::statement stream_;
};

// The records are built once, outside the loop. Each iteration gets a new empty database while the
// clock is paused, so every save inserts new rows and never meets those of the save before.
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
        // The CacheDB is a temporary that is destroyed at the end of this statement. What remains
        // is its file with the tables, which the raw connection opens next; the inserts below
        // create no tables themselves.
        std::wstring path = FreshDatabase()->GetDatabasePath();
        core::db::database db(core::wide_to_utf8(path).c_str());
        db.execute("PRAGMA synchronous = 'NORMAL';");
        db.execute("PRAGMA journal_mode = 'TRUNCATE';");
        // In a table that starts empty the ids follow this order: camera 1, original.name 2,
        // rotation 3. The loop below uses the attribute's index plus one as the name id, so this
        // list must keep the order in which GetAttributeAt returns the attributes.
        db.execute(
            "INSERT INTO record_attribute_names (record_attribute_name) VALUES "
            "('camera'), ('original.name'), ('rotation');");
        state.ResumeTiming();

        // One transaction means one commit for all rows instead of one per insert: 10,000 records
        // of 1 record, 3 attribute, 2 stream and 1 job row make 70,000 inserts.
        db.execute("BEGIN IMMEDIATE");
        RawRows rows(db);
        core::db::statement job("INSERT INTO upload_jobs (record_id) VALUES (?);", db);
        for (const auto& r : records) {
            const int id = rows.Record(core::wide_to_utf8(r->GetGuid()),
                                       core::wide_to_utf8(r->GetDescription()));
            std::wstring name;
            std::wstring value;
            // GetAttributeAt returning false ends the loop, so the number of attributes need not
            // be known here.
            for (unsigned a = 0; r->GetAttributeAt(a, name, value); ++a) {
                rows.Attribute(static_cast<int>(a) + 1, core::wide_to_utf8(value), id);
            }
            rows.Streams(id);
            job.bind_int(1, id);
            job.execute();
            job.reset();
        }
        db.execute("COMMIT");
    }
    state.SetItemsProcessed(state.iterations() * RecordCount);
}
BENCHMARK(BM_Raw_InsertRecords)->Unit(benchmark::kMillisecond);

// The database is filled once, before the timed loop, and only read in it. Checking the size keeps
// a load that returns too few records from passing as a fast one.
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
    // 50 << 20 is 52,428,800 characters. Both values are written before the loop and nothing is
    // written inside it, so the file stays unchanged while the reads are timed.
    store.SetValue(key, L"Large", Logic::RegistryValue::FromString(std::wstring(50 << 20, L'x')));
    store.SetValue(key, L"Version", Logic::RegistryValue::FromString(L"1.0.0.1"));
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.QueryValue(key, L"Version"));
    }
}
BENCHMARK(BM_RegistryStore_ReadBesideALargeValue)->Unit(benchmark::kMicrosecond);

// The storage folder's clean-up at a heavy start: a store of 1,000,000 photo rows, the files of
// 16 of them and 16 orphans in its folders, and none or 500,000 records held in memory. Each
// iteration makes the orphans again and runs the clean-up; `peak_mib` is the process's peak
// resident size during the clean-up above the resident size before it.
constexpr int StoredRows = 1000000;

// The peak resident size (VmHWM) set back to the resident size now, and read back, in MiB.
void ResetPeak() {
    // Writing 5 to this file makes Linux reset the peak. The temporary stream closes at the end of
    // the statement, which flushes the write before the caller goes on.
    std::ofstream("/proc/self/clear_refs") << "5";
}
double PeakMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            // Skips the six characters of the label; stod then passes over the blanks and stops at
            // the unit. The kernel gives kB, so 2048 becomes 2.0.
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0;
}
double ResidentMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0;
}

// The offset keeps the number at nine digits for every row, from 100000000 to 100999999. The last
// path segment, such as 100000007-4c1d-9b7e-3a52c0d9e411 for row 7, is also the file name that
// BM_StorageCleanUp gives that row's files, so the two must change together.
std::wstring StoredGuid(int row) {
    return L"/" + Owner + L"/2026-01-01/photo/" + std::to_wstring(100000000 + row) +
           L"-4c1d-9b7e-3a52c0d9e411";
}

// The store of StoredRows rows (written once per run, with SQLite's C API in one transaction).
std::unique_ptr<Logic::CacheDB> HeavyStore() {
    auto store = FreshDatabase();
    const std::string path = core::wide_to_utf8(store->GetDatabasePath());
    core::db::database db(path.c_str());
    // Without waiting for the disk the 4,000,000 inserts finish sooner; a store that is thrown
    // away after the run needs no protection from a power failure.
    db.execute("PRAGMA synchronous = 'OFF';");
    db.execute(
        "INSERT INTO record_attribute_names (record_attribute_name) VALUES ('original.name');");
    db.execute("BEGIN IMMEDIATE");
    RawRows rows(db);
    for (int row = 0; row < StoredRows; ++row) {
        const int id =
            rows.Record(core::wide_to_utf8(StoredGuid(row)), "Photo number " + std::to_string(row));
        rows.Attribute(1, "IMG_" + std::to_string(row) + ".JPG", id);
        rows.Streams(id);
    }
    db.execute("COMMIT");
    return store;
}

void WriteOld(const std::filesystem::path& file) {
    // The temporary stream is closed before the time is set; a write flushed later would make the
    // file look new again.
    std::ofstream(file) << "x";
    std::filesystem::last_write_time(
        file, std::filesystem::file_time_type::clock::now() - std::chrono::hours(3));
}

void BM_StorageCleanUp(benchmark::State& state) {
    // Built on the first call and shared by both arguments. Its file lies under Media(), so a
    // benchmark that clears that folder must not run between its making and its last use;
    // registering this one last keeps to that.
    static std::unique_ptr<Logic::CacheDB> store = HeavyStore();
    Logic::RecordLocalCache cache(Owner, core::from_path(Media()));
    const auto storage = core::to_path(cache.GetPath());
    for (int held = 0; held < state.range(0); ++held) {
        auto record = std::make_shared<Logic::PhotoRecord>();
        record->SetOwner(Owner);
        record->SetGuid(StoredGuid(held));
        record->SetAttribute(L"original.name", L"IMG_" + std::to_wstring(held) + L".JPG");
        for (const auto* type :
             {&Logic::RecordStreamType::Original, &Logic::RecordStreamType::Thumb}) {
            auto kind = record->CreateStream(*type);
            record->AddStream(kind);
            kind->SetParent(record);
        }
        cache.Add(record);
    }
    for (const char* kind : {"original", "thumb"}) {
        std::filesystem::create_directories(storage / kind);
        for (int file = 0; file < 16; ++file) {
            // Spreads the files over the whole store: rows 7, 62507, 125007 and so on to 937507.
            // With 500,000 records held, the first eight belong to held records and the other
            // eight only to rows in the database.
            const int row = file * (StoredRows / 16) + 7;
            WriteOld(storage / kind /
                     (std::to_string(100000000 + row) + "-4c1d-9b7e-3a52c0d9e411.JPG"));
        }
    }
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each clean-up is expected to delete the orphans, so they are made anew while the clock
        // is paused.
        for (int file = 0; file < 16; ++file) {
            WriteOld(storage / "original" / ("orphan-" + std::to_string(file) + ".jpg"));
        }
        // What earlier iterations freed goes back to the system first: the peak is this one's.
        ::malloc_trim(0);
        const double before = ResidentMegabytes();
        ResetPeak();
        state.ResumeTiming();
        cache.RemoveOrphaned(store.get(), std::filesystem::file_time_type::clock::now());
        state.PauseTiming();
        peak = std::max(peak, PeakMegabytes() - before);
        // One sample of each kind: an orphan must be gone, and the thumb of row 7, which the store
        // knows, must still be there.
        if (std::filesystem::exists(storage / "original/orphan-0.jpg") ||
            !std::filesystem::exists(storage / "thumb" / "100000007-4c1d-9b7e-3a52c0d9e411.JPG")) {
            state.SkipWithError("the clean-up removed the wrong files");
        }
        state.ResumeTiming();
    }
    state.counters["peak_mib"] = peak;
}
// The fixed iteration count keeps the library from calling the function repeatedly to find one,
// which would repeat the costly set-up of up to 500,000 records.
BENCHMARK(BM_StorageCleanUp)->Arg(0)->Arg(500000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

// Written out in place of BENCHMARK_MAIN so that the shared folder can be removed after the last
// benchmark.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(Media());
    return 0;
}
