#pragma once
// Writes lists of records into a cache database on a helper of the starting thread's crew
// (logic/account/context/helper_crew.h), in the order the lists were handed over, in short
// transactions (ShortTransactions): what is handed over while one runs joins it until it has run
// for about ShortTransaction, it commits as soon as nothing more is waiting, and once the store
// has been held for that long the writer leaves it free for a moment, so another program's writer
// gets in. The store is never held while anything is waited for (a request to the service). Add
// may be called from any thread (lists are written in the order their Add calls took the writer's
// lock); Start and Finish belong to the thread that owns the writer, and Finish must not be called
// while holding a lock the database needs. The writer's helper only calls the database, whose
// lock keeps its operations apart from everyone else's. Start is false, and nothing is begun,
// when no helper could be had; failed saves are reported by Finish.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "logic/account/context/helper_crew.h"
#include "logic/store/cache_database.h"

namespace Logic {

// Writes (or removes) what a source hands out (a few hundred records a call; empty: nothing more
// now) in transactions of about ShortTransaction, each committed as soon as the source has nothing
// more; once the store has been held for ShortTransaction with gaps shorter than Breather, it is
// left free for Breather before the next. One object per writing thread; failures are reported.
class ShortTransactions {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds ShortTransaction{100};
    static constexpr std::chrono::milliseconds Breather{10};
    // The records a source hands out at a time.
    static constexpr std::size_t Share = 256;

    explicit ShortTransactions(CacheDB& database) : Database(database) {}
    // Writes until the source has nothing more; false when a save failed.
    bool Write(const CacheDB::RecordSource& source);
    // Removes the source's records from the store in the same transactions.
    bool Remove(const CacheDB::RecordSource& source);

private:
    using Transaction = bool (CacheDB::*)(const CacheDB::RecordSource&);
    bool Run(const CacheDB::RecordSource& source, Transaction transaction);

    CacheDB& Database;
    std::optional<Clock::time_point> LastEnded;
    Clock::time_point HeldSince{};
};

class RecordWriter {
public:
    using RecordList = std::vector<std::shared_ptr<Record>>;

    explicit RecordWriter(std::shared_ptr<CacheDB> database);
    // Finishes what was started.
    ~RecordWriter();
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;

    bool Start();
    void Add(const RecordList& records);
    // Waits until every list is written; true when every save did.
    bool Finish();

private:
    void Work();
    // The next records to write (at most ShortTransactions::Share); empty when none wait.
    RecordList Take();

    std::shared_ptr<CacheDB> Database;
    std::mutex Lock;
    std::condition_variable Changed;
    std::vector<RecordList> Pending;
    // Taken from Pending by the writing task, not written yet (from TakenFrom on).
    RecordList Taken;
    std::size_t TakenFrom = 0;
    bool Done = false;
    bool Saved = true;
    // The writing task, while there is one; its end waits for the task.
    std::optional<TaskGroup> Task;
};

// Saves the records in short transactions, as RecordWriter does, on the calling thread: false
// when a save failed.
bool SaveInShortTransactions(CacheDB& database,
                             const std::vector<std::shared_ptr<Record>>& records);
// Removes the records from the store in such transactions, on the calling thread: false when a
// removal failed.
bool RemoveInShortTransactions(CacheDB& database,
                               const std::vector<std::shared_ptr<Record>>& records);

}  // namespace Logic
