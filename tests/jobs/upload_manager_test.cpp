// The pending upload list: a table of add/remove/clear sequences with the paths left, entries of
// one file told apart by their ids, the refusal of a file already in flight, and threads adding
// and removing at once (the ThreadSanitizer pass runs this suite).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "logic/account/jobs/upload_manager.h"

namespace {

using Logic::upload_manager;

// One call on the list. Clear ignores the path, and result is compared for Remove steps alone, so
// a step written without it expects a removal that succeeds.
struct ListStep {
    enum Kind { Add, Remove, Clear } kind;
    std::wstring path;
    bool result = true;  // Remove's result
};

TEST(UploadManagerTest, SequencesLeaveTheExpectedPaths) {
    struct Case {
        const char* label;
        std::vector<ListStep> steps;
        std::vector<std::wstring> left;
    };
    // The first case pins duplicates: two adds of one path make two entries, one removal takes
    // one, so one is left. A list that merged equal paths would end empty. With a, b, a the
    // removal must take the front entry: the result is b, a and not a, b.
    const std::vector<Case> cases = {
        {"add a, add a, remove a",
         {{ListStep::Add, L"/p/a.jpg"},
          {ListStep::Add, L"/p/a.jpg"},
          {ListStep::Remove, L"/p/a.jpg"}},
         {L"/p/a.jpg"}},
        {"remove an unknown path",
         {{ListStep::Add, L"/p/a.jpg"}, {ListStep::Remove, L"/p/b.jpg", false}},
         {L"/p/a.jpg"}},
        {"remove the empty path (a re-upload's result)",
         {{ListStep::Add, L"/p/a.jpg"}, {ListStep::Remove, L"", false}},
         {L"/p/a.jpg"}},
        {"paths compare exactly",
         {{ListStep::Add, L"/p/A.jpg"}, {ListStep::Remove, L"/p/a.jpg", false}},
         {L"/p/A.jpg"}},
        {"clear an empty list", {{ListStep::Clear, L""}}, {}},
        {"remove takes the oldest, order kept",
         {{ListStep::Add, L"a"},
          {ListStep::Add, L"b"},
          {ListStep::Add, L"a"},
          {ListStep::Remove, L"a"}},
         {L"b", L"a"}},
        {"clear drops all",
         {{ListStep::Add, L"a"}, {ListStep::Add, L"b"}, {ListStep::Clear, L""}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case gets a fresh list, so entries left by one sequence cannot reach the next.
        upload_manager list;
        for (const ListStep& step : c.steps) {
            switch (step.kind) {
                case ListStep::Add:
                    list.Add(step.path);
                    break;
                case ListStep::Remove:
                    EXPECT_EQ(list.Remove(step.path), step.result);
                    break;
                case ListStep::Clear:
                    list.Clear();
                    break;
            }
        }
        EXPECT_EQ(list.Pending(), c.left);
        // The count is held against the same expected list, so it cannot drift from what Pending
        // returns.
        EXPECT_EQ(list.Count(), c.left.size());
    }
}

TEST(UploadManagerTest, IdsTellUploadsOfOneFileApartAndAFileInFlightIsRefused) {
    upload_manager list;
    const std::uint64_t first = list.Add(L"/p/a.jpg");
    const std::uint64_t second = list.Add(L"/p/a.jpg");
    EXPECT_NE(first, 0U);
    EXPECT_NE(first, second);
    // The newer entry can be reached by its id while the older one stays; a removal by path would
    // have taken the older. The id is spent after that, so the second call reports false.
    EXPECT_TRUE(list.RemoveId(second));
    EXPECT_FALSE(list.RemoveId(second));
    EXPECT_EQ(list.Entries(), (std::vector<upload_manager::Entry>{{first, L"/p/a.jpg"}}));

    EXPECT_TRUE(list.Contains(L"/p/a.jpg"));
    EXPECT_FALSE(list.AddIfAbsent(L"/p/a.jpg")) << "in flight";
    // The result tests false on a refusal and otherwise carries the new id, which must be greater
    // than the earlier one.
    const auto other = list.AddIfAbsent(L"/p/b.jpg");
    ASSERT_TRUE(other);
    EXPECT_GT(*other, first);
    EXPECT_TRUE(list.Remove(L"/p/a.jpg"));
    EXPECT_FALSE(list.Contains(L"/p/a.jpg"));
    EXPECT_TRUE(list.AddIfAbsent(L"/p/a.jpg")) << "ended: may go again";
    // The two entries are b.jpg and the a.jpg that was let in again.
    EXPECT_EQ(list.Count(), 2U);
}

TEST(UploadManagerTest, ThreadsAddingAndRemovingAtOnceLoseNothing) {
    // The instance is shared by the whole process, so it is emptied first; the counts below rely
    // on starting from zero.
    upload_manager& list = *upload_manager::instance();
    list.Clear();
    constexpr int Threads = 4;
    constexpr int Rounds = 500;
    std::atomic<bool> done{false};
    // Sized before the threads start, and each worker appends to its own inner vector, so the test
    // itself needs no lock here.
    std::vector<std::vector<std::uint64_t>> ids(Threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t) {
        workers.emplace_back([&list, &ids, t] {
            // A path of its own lets a worker predict every result in its round, whatever the
            // other workers do meanwhile.
            const std::wstring mine = L"/p/" + std::to_wstring(t) + L".jpg";
            for (int i = 0; i < Rounds; ++i) {
                const std::uint64_t older = list.Add(mine);
                const std::uint64_t newer = list.Add(mine);
                ids[t].push_back(older);
                ids[t].push_back(newer);
                EXPECT_TRUE(list.Contains(mine));
                EXPECT_TRUE(list.Remove(mine));  // the older one
                EXPECT_FALSE(list.RemoveId(older));
                EXPECT_TRUE(list.RemoveId(newer));
            }
        });
    }
    // A reader alongside, as the status strip reads the count.
    std::thread reader([&] {
        while (!done.load()) {
            // A worker has at most two entries in the list at a time, so four workers never hold
            // more than 8.
            EXPECT_LE(list.Count(), static_cast<std::size_t>(2 * Threads));
            list.Pending();
        }
    });
    for (auto& worker : workers) {
        worker.join();
    }
    // Set after the workers are joined, so the reader can run alongside them to their end. It must
    // come before joining the reader, whose loop ends on this flag.
    done.store(true);
    reader.join();
    EXPECT_EQ(list.Count(), 0U);
    std::set<std::uint64_t> unique;
    for (const auto& mine : ids) {
        unique.insert(mine.begin(), mine.end());
    }
    // 2 * 4 * 500 = 4000 ids went in; an id handed out twice would make the set smaller.
    EXPECT_EQ(unique.size(), static_cast<std::size_t>(2 * Threads * Rounds)) << "every id its own";
}

}  // namespace
