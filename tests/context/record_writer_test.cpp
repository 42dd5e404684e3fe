// The record writer beside another program: a long save runs in short transactions and leaves the
// store free after each, so another connection's write gets in while it runs, and every record
// handed over is written in the end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/db/database.h"
#include "logic/account/context/record_writer.h"
#include "logic/model/base_record.h"
#include "logic/model/record.h"
#include "logic/model/record_stream.h"
#include "logic/model/record_stream_type.h"
#include "logic/store/cache_database.h"
#include "tests/support/temp_folder.h"

namespace {

using Records = std::vector<std::shared_ptr<Logic::Record>>;

constexpr wchar_t Uid[] = L"me@example.com";

Records Photos(int count) {
    Records records;
    for (int index = 0; index < count; ++index) {
        auto record = std::make_shared<Logic::PhotoRecord>();
        record->SetOwner(Uid);
        record->SetGuid(L"/photo/" + std::to_wstring(index));
        record->SetDescription(L"title");
        record->SetAttribute(L"original.name", L"Beach.JPG");
        for (const auto* type :
             {&Logic::RecordStreamType::Original, &Logic::RecordStreamType::Thumb}) {
            auto stream = record->CreateStream(*type);
            record->AddStream(stream);
            stream->SetParent(record);
        }
        records.push_back(record);
    }
    return records;
}

// Another program on the same file while a save runs: it asks for the write lock again and again
// (trying every millisecond while it is held), lets go at once when it has it, and notes each
// commit of the writer by the file's change counter. One thread of its own; the counts are read
// after Stop.
class Prober {
public:
    explicit Prober(const std::string& file) : file_(file) {
        thread_ = std::thread([this] { Run(); });
    }
    ~Prober() { Stop(); }
    Prober(const Prober&) = delete;
    Prober& operator=(const Prober&) = delete;

    void Stop() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    // The writer's commits seen, and the entries between its first commit and its last: each in a
    // gap that the writer left between two transactions.
    int Commits() const { return static_cast<int>(counters_.size()) - 1; }
    int EntriesBetween() const {
        if (counters_.size() < 2) {
            return 0;
        }
        return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), [&](auto seen) {
            return seen > *counters_.begin() && seen < *counters_.rbegin();
        }));
    }

private:
    void Run() {
        core::db::database db(file_.c_str());
        counter_fd_ = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
        Note();
        sqlite3_busy_handler(
            db.handle(),
            [](void* self, int) -> int {
                auto& prober = *static_cast<Prober*>(self);
                prober.Note();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                return prober.stop_ ? 0 : 1;
            },
            this);
        while (!stop_) {
            try {
                db.execute("BEGIN IMMEDIATE");
            } catch (const core::db::sqlite3_error&) {
                continue;  // stopped while the writer held the store
            }
            entries_.push_back(Note());  // the store is held here: no commit moves it
            db.execute("ROLLBACK");
            // Past this gap before asking again: each entry is another gap between transactions.
            std::this_thread::sleep_for(Logic::ShortTransactions::Breather * 3);
            Note();
        }
        ::close(counter_fd_);
    }
    // Notes the file change counter, which each commit moves, and returns it.
    std::uint32_t Note() {
        unsigned char bytes[4] = {};
        if (::pread(counter_fd_, bytes, sizeof bytes, 24) != sizeof bytes) {
            return 0;
        }
        const std::uint32_t counter = (std::uint32_t{bytes[0]} << 24U) |
                                      (std::uint32_t{bytes[1]} << 16U) |
                                      (std::uint32_t{bytes[2]} << 8U) | bytes[3];
        counters_.insert(counter);
        return counter;
    }

    std::string file_;
    int counter_fd_ = -1;
    std::atomic<bool> stop_{false};
    std::vector<std::uint32_t> entries_;  // the change counter at each entry
    std::set<std::uint32_t> counters_;
    std::thread thread_;
};

class RecordWriterTest : public lumivale_test::TempFolderTest {};

// Each way of saving a long list: the writer on its helper (handed over in pieces, as a sign-in
// hands them), and the short transactions on the calling thread. The list grows until its save
// takes several transactions; after each one the other program gets in. Held without a pause,
// or in one long transaction, the store would keep it out until the end.
TEST_F(RecordWriterTest, ALongSaveLetsAnotherProgramWriteAfterEachShortTransaction) {
    using Save = std::function<bool(Logic::CacheDB&, const Records&)>;
    const std::pair<const char*, Save> saves[] = {
        {"record writer",
         [](Logic::CacheDB& database, const Records& records) {
             Logic::RecordWriter writer(
                 std::shared_ptr<Logic::CacheDB>(&database, [](Logic::CacheDB*) {}));
             if (!writer.Start()) {
                 return false;
             }
             constexpr std::size_t Piece = 500;
             for (std::size_t from = 0; from < records.size(); from += Piece) {
                 const auto first = records.begin() + static_cast<std::ptrdiff_t>(from);
                 writer.Add(Records(first, first + static_cast<std::ptrdiff_t>(
                                                       std::min(Piece, records.size() - from))));
             }
             return writer.Finish();
         }},
        {"short transactions", Logic::SaveInShortTransactions},
    };
    for (const auto& [what, save] : saves) {
        SCOPED_TRACE(what);
        Logic::CacheDB database(Uid, (root_ / what).wstring());
        const std::string file =
            (root_ / what / "me@example.com/metadata/me@example.com.db").string();
        for (int count = 16000;; count *= 2) {
            const Records records = Photos(count);
            Prober prober(file);
            ASSERT_TRUE(save(database, records));
            prober.Stop();
            core::db::database other(file.c_str());
            core::db::statement rows("SELECT COUNT(*) FROM user_records;", other);
            core::db::query counted(rows);
            ASSERT_TRUE(counted.has_row());
            ASSERT_EQ(rows.column_int(0), count);
            if (prober.Commits() < 5 && count < 128000) {
                continue;  // too quick to need a pause
            }
            EXPECT_GE(prober.Commits(), 5) << count << " records";
            EXPECT_GE(prober.EntriesBetween(), (prober.Commits() - 1) / 2) << count << " records";
            break;
        }
    }
}

}  // namespace
