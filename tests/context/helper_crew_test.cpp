// The helper crew: helpers kept from one group of tasks to the next, a group's wait, and a task
// that throws.
#include <gtest/gtest.h>

#include <barrier>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "logic/account/context/helper_crew.h"

namespace {

using Logic::HelperCrew;
using Logic::TaskGroup;

// Runs `count` tasks at once on the crew (each waits until all have started) and returns the
// threads they ran on.
std::set<std::thread::id> RunTogether(HelperCrew& crew, int count, int& done) {
    std::barrier all_started(count);
    std::mutex lock;
    std::set<std::thread::id> threads;
    TaskGroup group(crew);
    for (int task = 0; task < count; ++task) {
        EXPECT_TRUE(group.Start([&] {
            all_started.arrive_and_wait();
            const std::lock_guard<std::mutex> guard(lock);
            threads.insert(std::this_thread::get_id());
            ++done;
        }));
    }
    group.Wait();
    return threads;
}

TEST(HelperCrew, KeepsItsHelpersForTheNextGroupAndOutlivesAThrowingTask) {
    HelperCrew crew;
    int done = 0;
    const auto first = RunTogether(crew, 4, done);
    EXPECT_EQ(done, 4);
    EXPECT_EQ(first.size(), 4U);
    EXPECT_EQ(first.count(std::this_thread::get_id()), 0U);

    // A group's wait returns only once its helpers are free again, so the next group finds them.
    {
        TaskGroup group(crew);
        EXPECT_TRUE(group.Start([] { throw std::runtime_error("dropped on the helper"); }));
    }
    const auto second = RunTogether(crew, 4, done);
    EXPECT_EQ(done, 8);
    EXPECT_EQ(second, first);
    EXPECT_EQ(crew.Size(), 4U);

    // More at once than it has: the crew grows.
    EXPECT_EQ(RunTogether(crew, 6, done).size(), 6U);
    EXPECT_EQ(crew.Size(), 6U);
}

TEST(HelperCrew, EachThreadHasItsOwnCrew) {
    HelperCrew* mine = &HelperCrew::OfThisThread();
    HelperCrew* other = nullptr;
    std::thread([&] { other = &HelperCrew::OfThisThread(); }).join();
    EXPECT_NE(mine, other);
    EXPECT_EQ(mine, &HelperCrew::OfThisThread());
}

}  // namespace
