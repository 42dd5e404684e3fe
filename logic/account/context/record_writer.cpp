#include "logic/account/context/record_writer.h"

namespace Logic {

RecordWriter::RecordWriter(std::shared_ptr<CacheDB> database) : Database(std::move(database)) {}

RecordWriter::~RecordWriter() {
    if (Task) {
        Finish();
    }
}

bool RecordWriter::Start() {
    if (!Database || Task || !Database->BeginBatch()) {
        return false;
    }
    Task.emplace(HelperCrew::OfThisThread());
    if (!Task->Start([this] { Work(); })) {
        Task.reset();
        Database->CommitBatch();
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
    const bool committed = Database->CommitBatch();
    std::lock_guard<std::mutex> guard(Lock);
    return Saved && committed;
}

void RecordWriter::Work() {
    for (;;) {
        std::vector<RecordList> lists;
        {
            std::unique_lock<std::mutex> lock(Lock);
            Changed.wait(lock, [&] { return Done || !Pending.empty(); });
            if (Pending.empty()) {
                return;  // done, and everything written
            }
            lists.swap(Pending);
        }
        bool saved = true;
        for (const RecordList& records : lists) {
            saved = Database->SaveRecords(records) && saved;
        }
        std::lock_guard<std::mutex> guard(Lock);
        Saved = Saved && saved;
    }
}

}  // namespace Logic
