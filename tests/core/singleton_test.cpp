#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/singleton.h"

namespace {

std::atomic<int> constructed{0};

class counted : public core::singleton<counted> {
public:
    counted() { constructed.fetch_add(1); }
};

TEST(Singleton, RacingFirstCallsCreateOneInstance) {
    std::vector<std::thread> threads;
    std::vector<counted*> seen(8, nullptr);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] { seen[i] = counted::instance().get(); });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(constructed.load(), 1);
    for (auto* p : seen) {
        EXPECT_EQ(p, seen.front());
    }
}

std::atomic<int> attempts{0};

class flaky : public core::singleton<flaky> {
public:
    flaky() {
        if (attempts.fetch_add(1) == 0) {
            throw std::runtime_error("first construction fails");
        }
    }
};

TEST(Singleton, FailedConstructionIsRetried) {
    EXPECT_THROW(flaky::instance(), std::runtime_error);
    EXPECT_NE(flaky::instance(), nullptr);
    EXPECT_EQ(attempts.load(), 2);
}

class released : public core::singleton<released> {
public:
    static void end() { release(); }
};

TEST(Singleton, UseAfterDestructionIsDeadReference) {
    std::weak_ptr<released> weak = released::instance();
    released::end();
    EXPECT_TRUE(weak.expired());
    try {
        released::instance();
        FAIL() << "expected a dead reference";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "dead reference detected.");
    }
}

class inUse : public core::singleton<inUse> {
public:
    static void end() { release(); }
    int value = 7;
};

// The process lets go of a service at exit while a job thread may still be working with it: the
// thread's calls race with no part of the release (the thread checker runs this suite), and a
// reference the thread holds keeps the service whole until it lets go.
TEST(Singleton, AReleaseAtExitRacesWithNoCallOfAnotherThread) {
    std::shared_ptr<inUse> held = inUse::instance();
    const std::weak_ptr<inUse> first = held;
    std::atomic<bool> stop{false};
    std::atomic<int> calls{0};
    std::thread worker([&] {
        while (!stop) {
            if (inUse::instance()->value == 7) {
                ++calls;
            }
        }
    });
    while (calls.load() < 100) {
        std::this_thread::yield();
    }
    inUse::end();
    const int seen = calls.load();
    while (calls.load() < seen + 100) {
        std::this_thread::yield();
    }
    EXPECT_EQ(held->value, 7);
    held.reset();
    stop = true;
    worker.join();
    EXPECT_TRUE(first.expired());
}

}  // namespace
