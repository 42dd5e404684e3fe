/*
 * Moves records into or out of the store in time-limited transactions, either on the calling
 * thread or through a queue that one helper task drains. Run paces the transactions and pulls its
 * records from a source: SharesOf cuts up a plain list, while Take serves what Add has queued.
 * Lock guards Pending, Done and Saved; Taken and TakenFrom belong to the task alone. Lists added
 * before Start wait in Pending until the task runs.
 */
#include "logic/account/context/record_writer.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace Logic {

bool ShortTransactions::Write(const CacheDB::RecordSource& source) {
    return Run(source, &CacheDB::SaveRecordsFrom);
}

bool ShortTransactions::Remove(const CacheDB::RecordSource& source) {
    return Run(source, &CacheDB::RemoveRecordsFrom);
}

bool ShortTransactions::Run(const CacheDB::RecordSource& source, Transaction transaction) {
    bool saved = true;
    for (;;) {
        // The first share is fetched before a transaction is opened, so an empty source leaves the
        // store untouched.
        auto first = source();
        if (first.empty()) {
            return saved;
        }
        auto now = Clock::now();
        // HeldSince marks the start of a run of transactions with gaps under 10 ms. For example,
        // one from 0 to 60 ms and one from 62 to 122 ms form a run; a third wanted at 124 ms finds
        // 124 >= 100, sleeps 10 ms and starts a new run.
        if (!LastEnded || now - *LastEnded >= Breather) {
            HeldSince = now;  // the store was free for long enough since the last one
        } else if (now - HeldSince >= ShortTransaction) {
            std::this_thread::sleep_for(Breather);
            now = Clock::now();
            HeldSince = now;
        }
        const auto began = now;
        bool given = false;
        // The call stands left of "&& saved" so that later records are still tried after a
        // failure, while one failure keeps the result false.
        saved = (Database.*transaction)([&]() -> std::vector<std::shared_ptr<Record>> {
                    if (!std::exchange(given, true)) {
                        return std::move(first);
                    }
                    // The time is tested before the source is asked: a share taken and then not
                    // returned would be lost. The outer loop fetches the rest for the next
                    // transaction.
                    if (Clock::now() - began >= ShortTransaction) {
                        return {};
                    }
                    return source();
                }) &&
                saved;
        LastEnded = Clock::now();
    }
}

namespace {

// Hands out the records a share at a time.
CacheDB::RecordSource SharesOf(const std::vector<std::shared_ptr<Record>>& records) {
    // The position lives in the closure, and the list is held by reference, so it must outlive the
    // source. 600 records come out as 256, 256 and 88, then an empty share ends the run.
    return [&records, from = std::size_t{0}]() mutable {
        const std::size_t count = std::min(ShortTransactions::Share, records.size() - from);
        const auto begin = records.begin() + static_cast<std::ptrdiff_t>(from);
        from += count;
        return std::vector<std::shared_ptr<Record>>(begin,
                                                    begin + static_cast<std::ptrdiff_t>(count));
    };
}

}  // namespace

bool SaveInShortTransactions(CacheDB& database,
                             const std::vector<std::shared_ptr<Record>>& records) {
    return ShortTransactions(database).Write(SharesOf(records));
}

bool RemoveInShortTransactions(CacheDB& database,
                               const std::vector<std::shared_ptr<Record>>& records) {
    return ShortTransactions(database).Remove(SharesOf(records));
}

RecordWriter::RecordWriter(std::shared_ptr<CacheDB> database) : Database(std::move(database)) {}

// The result of Finish is dropped here, so an owner that wants to know about failed saves calls
// Finish itself.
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
    // Without a helper the group is dropped again, so Finish and the destructor do not take it for
    // a running task.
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
        // Set under the lock, so the task cannot miss it between testing its condition and going
        // to sleep.
        Done = true;
    }
    Changed.notify_one();
    // Ends only after Work has returned, so the value of Saved read below is final.
    Task.reset();
    std::lock_guard<std::mutex> guard(Lock);
    return Saved;
}

RecordWriter::RecordList RecordWriter::Take() {
    // Pending is emptied in one go once the previous haul is used up, which keeps Add's wait for
    // the lock short. Lists are joined in order: three of 100 records are handed out as 256 and
    // 44.
    if (TakenFrom == Taken.size()) {
        Taken.clear();
        TakenFrom = 0;
        std::lock_guard<std::mutex> guard(Lock);
        for (RecordList& list : Pending) {
            Taken.insert(Taken.end(), list.begin(), list.end());
        }
        Pending.clear();
    }
    const std::size_t count = std::min(ShortTransactions::Share, Taken.size() - TakenFrom);
    const auto begin = Taken.begin() + static_cast<std::ptrdiff_t>(TakenFrom);
    TakenFrom += count;
    return RecordList(begin, begin + static_cast<std::ptrdiff_t>(count));
}

void RecordWriter::Work() {
    // One object for the task's whole life, so the pacing carries over from one burst of lists to
    // the next.
    ShortTransactions writer(*Database);
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(Lock);
            // Testing Pending is enough: Write returns after Take gave an empty share, and by then
            // Taken is used up as well. Done alone does not end the loop while lists are waiting.
            Changed.wait(lock, [&] { return Done || !Pending.empty(); });
            if (Pending.empty()) {
                return;  // done, and everything written
            }
        }
        const bool saved = writer.Write([this] { return Take(); });
        std::lock_guard<std::mutex> guard(Lock);
        Saved = Saved && saved;
    }
}

}  // namespace Logic
