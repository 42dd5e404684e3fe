// A waiting upload's trace finished against the photo on the service, in the cache database:
// joined with the photo's finished record, renamed to the photo's guid, or left as it is.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/logic/records_database_fixture.h"

namespace {

using lumivale_test::CacheDatabase;
using lumivale_test::Photo;
using lumivale_test::Rows;
using Finish = Logic::CacheDB::TraceFinish;

const char* NameOf(Finish finish) {
    switch (finish) {
        case Finish::Joined:
            return "joined";
        case Finish::Renamed:
            return "renamed";
        case Finish::Failed:
            return "failed";
    }
    return "?";
}

// Each case stores its rows in the emptied database, finishes the trace "local/t" (or the one it
// names) as the photo "/photo/g", and reads back the outcome, the records left, the ones that
// still wait for upload and the photo's source attribute. A trace already stored under the photo's
// guid is never joined with itself, and a record of the guid that itself waits for its upload is
// never joined with.
TEST_F(CacheDatabase, FinishingATraceJoinsOnlyAnotherFinishedRecordOfThePhoto) {
    struct Stored {
        const wchar_t* guid;
        bool pending;
    };
    struct Case {
        const char* what;
        std::vector<Stored> stored;
        const wchar_t* trace;
        const wchar_t* source;
        Finish finish;
        Rows records;  // guids, in the order stored
        Rows waiting;
        Rows source_of_photo;
    };
    const Case cases[] = {
        {"no record of the photo: the trace takes its guid",
         {{L"local/t", true}},
         L"local/t",
         L"/home/me/a.jpg",
         Finish::Renamed,
         {{"/photo/g"}},
         {{"/photo/g"}},
         {}},
        {"neither stored: nothing to rename",
         {},
         L"local/t",
         L"/home/me/a.jpg",
         Finish::Renamed,
         {},
         {},
         {}},
        {"the photo's finished record: joined, the trace goes",
         {{L"local/t", true}, {L"/photo/g", false}},
         L"local/t",
         L"/home/me/a.jpg",
         Finish::Joined,
         {{"/photo/g"}},
         {},
         {{"/home/me/a.jpg"}}},
        {"joined without a source: no attribute written",
         {{L"local/t", true}, {L"/photo/g", false}},
         L"local/t",
         L"",
         Finish::Joined,
         {{"/photo/g"}},
         {},
         {}},
        {"the photo's finished record, the trace not stored: joined",
         {{L"/photo/g", false}},
         L"local/t",
         L"/home/me/a.jpg",
         Finish::Joined,
         {{"/photo/g"}},
         {},
         {{"/home/me/a.jpg"}}},
        {"the trace stored under the photo's guid, finished: kept as it is",
         {{L"/photo/g", false}},
         L"/photo/g",
         L"/home/me/a.jpg",
         Finish::Renamed,
         {{"/photo/g"}},
         {},
         {}},
        {"the trace stored under the photo's guid, waiting: kept as it is",
         {{L"/photo/g", true}},
         L"/photo/g",
         L"/home/me/a.jpg",
         Finish::Renamed,
         {{"/photo/g"}},
         {{"/photo/g"}},
         {}},
        {"the photo's record waits for its own upload: nothing written",
         {{L"local/t", true}, {L"/photo/g", true}},
         L"local/t",
         L"/home/me/a.jpg",
         Finish::Failed,
         {{"local/t"}, {"/photo/g"}},
         {{"local/t"}, {"/photo/g"}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto db = Open();
        Execute(
            "DELETE FROM user_record_attributes; DELETE FROM user_record_streams; "
            "DELETE FROM upload_jobs; DELETE FROM user_records;");
        for (const Stored& stored : c.stored) {
            ASSERT_TRUE(db->SaveRecords({Photo(Uid, stored.guid, stored.pending)}));
        }
        EXPECT_STREQ(NameOf(db->FinishTrace(c.trace, L"/photo/g", L"upload.source", c.source)),
                     NameOf(c.finish));
        EXPECT_EQ(Query("SELECT record_guid FROM user_records ORDER BY record_id"), c.records);
        EXPECT_EQ(Query("SELECT r.record_guid FROM upload_jobs j, user_records r "
                        "WHERE r.record_id = j.record_id ORDER BY j.job_id"),
                  c.waiting);
        EXPECT_EQ(Query("SELECT a.record_attribute_value FROM user_record_attributes a, "
                        "record_attribute_names n, user_records r WHERE "
                        "n.record_attribute_name_id = a.record_attribute_name_id AND "
                        "n.record_attribute_name = 'upload.source' AND "
                        "r.record_id = a.record_id AND r.record_guid = '/photo/g'"),
                  c.source_of_photo);
        // Each record left keeps its two files; a trace's go with its row.
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM user_record_streams"),
                  std::to_string(2 * c.records.size()));
    }
}

}  // namespace
