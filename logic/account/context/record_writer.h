#pragma once
// Writes lists of records into a cache database on a helper of the starting thread's crew
// (logic/account/context/helper_crew.h), inside one batch of the
// database (CacheDB::BeginBatch), in the order the lists were handed over; Finish waits for the
// last one and commits the batch. So the account context can go on while its records are saved,
// and they reach the file in one commit. Add may be called from any thread (lists are written in
// the order their Add calls took the writer's lock); Start and Finish belong to the thread that
// owns the writer, and Finish must not be called while holding a lock the database needs. The
// writer's helper only calls the database, whose lock keeps its operations apart from everyone
// else's. Start is false, and nothing is begun, when no batch or no helper could be had; failed
// saves are reported by Finish.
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

    explicit RecordWriter(std::shared_ptr<CacheDB> database);
    // Finishes (and commits) what was started.
    ~RecordWriter();
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;

    bool Start();
    void Add(const RecordList& records);
    // Waits until every list is written, then commits; true when every save and the commit did.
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

}  // namespace Logic
