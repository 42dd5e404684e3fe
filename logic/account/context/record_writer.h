#pragma once
// Writes lists of records into a cache database on a helper of the starting thread's crew
// (logic/account/context/helper_crew.h), in the order the lists were handed over, in short
// transactions of their own: what was handed over while the last one ran is written together, a
// transaction is cut once it has run for about ShortTransaction, and between two of them the
// store is left free for a moment, so another program's writer gets in. The store is never held
// while the caller waits for anything else (a request to the service). Add may be called from any
// thread (lists are written in the order their Add calls took the writer's lock); Start and Finish
// belong to the thread that owns the writer, and Finish must not be called while holding a lock
// the database needs. The writer's helper only calls the database, whose lock keeps its
// operations apart from everyone else's. Start is false, and nothing is begun, when no helper
// could be had; failed saves are reported by Finish.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "logic/account/context/helper_crew.h"
#include "logic/store/cache_database.h"

namespace Logic {

class RecordWriter {
public:
    using RecordList = std::vector<std::shared_ptr<Record>>;

    // About how long one transaction of the writer holds the store, and how long the store is
    // left free before the next one when more is waiting.
    static constexpr std::chrono::milliseconds ShortTransaction{40};
    static constexpr std::chrono::milliseconds Breather{10};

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

    std::shared_ptr<CacheDB> Database;
    std::mutex Lock;
    std::condition_variable Changed;
    std::vector<RecordList> Pending;
    bool Done = false;
    bool Saved = true;
    // The writing task, while there is one; its end waits for the task.
    std::optional<TaskGroup> Task;
};

// Saves the records in short transactions (as RecordWriter does, on the calling thread): false
// when a save failed (the others are still written).
bool SaveInShortTransactions(CacheDB& database,
                             const std::vector<std::shared_ptr<Record>>& records);

}  // namespace Logic
