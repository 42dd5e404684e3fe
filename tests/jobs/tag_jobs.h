#pragma once
// Jobs for the job queue's own tests: a journal of what they did, a job that notes its tag (jobs
// of one tag are the same work) and a gate that holds a job until opened. The journal takes notes
// from any thread under its lock; a gate is opened once, and its job waits without a bound.
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "logic/account/jobs/io_req.h"

namespace lumivale::test {

// What the jobs of one test did, in order.
class Journal {
public:
    void Note(const std::string& entry) {
        std::lock_guard<std::mutex> guard(lock_);
        entries_.push_back(entry);
        if (entries_.size() == expected_) {
            done_.set_value();
        }
    }
    // Completes once `count` entries are in.
    std::future<void> Expect(std::size_t count) {
        std::lock_guard<std::mutex> guard(lock_);
        expected_ = count;
        done_ = std::promise<void>();
        return done_.get_future();
    }
    std::vector<std::string> Entries() const {
        std::lock_guard<std::mutex> guard(lock_);
        return entries_;
    }

private:
    mutable std::mutex lock_;
    std::vector<std::string> entries_;
    std::size_t expected_ = 0;
    std::promise<void> done_;
};

// A job that notes its tag and runs an optional body; jobs of the same tag are the same work.
class TagJob : public Logic::IOReq {
public:
    TagJob(Journal& journal, std::string tag, std::function<void()> body = {})
        : journal_(journal), tag_(std::move(tag)), body_(std::move(body)) {}
    ~TagJob() override {
        if (released_) {
            released_();
        }
    }
    bool IsSame(const IOReq& other) const override {
        const auto* job = dynamic_cast<const TagJob*>(&other);
        return job != nullptr && job->tag_ == tag_;
    }
    // Called as the job goes, run or not.
    std::function<void()> released_;

protected:
    bool DoExecute() override {
        journal_.Note(tag_);
        if (body_) {
            body_();
        }
        return true;
    }

private:
    Journal& journal_;
    std::string tag_;
    std::function<void()> body_;
};

// Work that waits until opened; `started` once it waits.
struct Gate {
    std::promise<void> started;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::function<void()> Body() {
        return [this] {
            started.set_value();
            released.wait();
        };
    }
};

}  // namespace lumivale::test
