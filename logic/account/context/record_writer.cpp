#include "logic/account/context/record_writer.h"

#include <algorithm>
#include <thread>

namespace Logic {

namespace {

using WriterClock = std::chrono::steady_clock;

// The records of one short transaction: as many as took about ShortTransaction the last time,
// between these bounds.
constexpr std::size_t FirstShare = 256;
constexpr std::size_t LeastShare = 16;
constexpr std::size_t MostShare = 8192;

std::size_t NextShare(std::size_t share, WriterClock::duration took) {
    const auto spent =
        std::max<long long>(1, std::chrono::duration_cast<std::chrono::microseconds>(took).count());
    const auto target =
        std::chrono::duration_cast<std::chrono::microseconds>(RecordWriter::ShortTransaction)
            .count();
    const auto next = static_cast<long long>(share) * target / spent;
    return static_cast<std::size_t>(std::clamp<long long>(next, LeastShare, MostShare));
}

}  // namespace

bool SaveInShortTransactions(CacheDB& database,
                             const std::vector<std::shared_ptr<Record>>& records) {
    bool saved = true;
    std::size_t share = FirstShare;
    for (auto from = records.begin(); from != records.end();) {
        const auto to =
            from + static_cast<std::ptrdiff_t>(std::min<std::size_t>(share, records.end() - from));
        const auto began = WriterClock::now();
        saved = database.SaveRecords(std::vector<std::shared_ptr<Record>>(from, to)) && saved;
        share = NextShare(share, WriterClock::now() - began);
        from = to;
        if (from != records.end()) {
            std::this_thread::sleep_for(RecordWriter::Breather);
        }
    }
    return saved;
}

RecordWriter::RecordWriter(std::shared_ptr<CacheDB> database) : Database(std::move(database)) {}

RecordWriter::~RecordWriter() {
    if (Task) {
        Finish();
    }
}

bool RecordWriter::Start() {
    if (!Database || Task) {
        return false;
    }
    Task.emplace(HelperCrew::OfThisThread());
    if (!Task->Start([this] { Work(); })) {
        Task.reset();
        return false;
    }
    return true;
}

void RecordWriter::Add(const RecordList& records) {
    {
        std::lock_guard<std::mutex> guard(Lock);
        Pending.push_back(records);
    }
    Changed.notify_one();
}

bool RecordWriter::Finish() {
    if (!Task) {
        return false;
    }
    {
        std::lock_guard<std::mutex> guard(Lock);
        Done = true;
    }
    Changed.notify_one();
    Task.reset();
    std::lock_guard<std::mutex> guard(Lock);
    return Saved;
}

void RecordWriter::Work() {
    std::optional<WriterClock::time_point> lastEnded;
    for (;;) {
        RecordList records;
        {
            std::unique_lock<std::mutex> lock(Lock);
            Changed.wait(lock, [&] { return Done || !Pending.empty(); });
            if (Pending.empty()) {
                return;  // done, and everything written
            }
            for (RecordList& list : Pending) {
                records.insert(records.end(), list.begin(), list.end());
            }
            Pending.clear();
        }
        if (lastEnded) {
            std::this_thread::sleep_until(*lastEnded + Breather);
        }
        const bool saved = SaveInShortTransactions(*Database, records);
        lastEnded = WriterClock::now();
        std::lock_guard<std::mutex> guard(Lock);
        Saved = Saved && saved;
    }
}

}  // namespace Logic
