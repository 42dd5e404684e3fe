/*
 * Holds one process-wide slideshow factory and uses it to build the holder of each account
 * context. SetSlideshowFactory replaces the stored function and CreateSlideshowState copies it,
 * both under the same lock; the copy then runs with the lock released. An empty factory, or one
 * that answers null, leads to the bare holder, so the caller gets an object in either case. An
 * exception from the factory passes through to the caller.
 */
#include "logic/account/context/slideshow_state.h"

#include <mutex>

#include "logic/model/base_record_stream.h"

namespace Logic {

namespace {

// The holder of a program without a slideshow: no playlist, no scene.
class BareSlideshowState final : public ISlideshowState {
public:
    std::shared_ptr<RecordStream> Current() override {
        return std::make_shared<EmptyRecordStream>();
    }
    std::shared_ptr<RecordStream> PeekNext() override {
        return std::make_shared<EmptyRecordStream>();
    }
    void SetSceneType(const std::weak_ptr<IRecordCacheProvider>&, int,
                      const SceneImages&) override {}
    std::shared_ptr<IScene> GetScene() const override { return nullptr; }
    bool IsPlaying() const override { return false; }
    bool Next() override { return false; }
    bool Previous() override { return false; }
    bool Play() override { return false; }
    bool Stop() override { return false; }
    bool HasPlaylist() const override { return false; }
    void AddRecord(const std::shared_ptr<Record>&) override {}
    void RemoveRecord(const std::shared_ptr<Record>&) override {}
    void SetPlaylistOrder(int) override {}
    void SetPhotoFrequency(int) override {}
};

// A function-local static is built on first use, so a registration made while another source
// file's statics are still being initialised finds the mutex ready.
std::mutex& FactoryLock() {
    static std::mutex lock;
    return lock;
}

SlideshowFactory& Factory() {
    static SlideshowFactory factory;
    return factory;
}

}  // namespace

ISlideshowState::~ISlideshowState() = default;

void ISlideshowState::RemoveRecords(const std::vector<std::shared_ptr<Record>>& records) {
    for (const auto& record : records) {
        RemoveRecord(record);
    }
}

void ISlideshowState::ConnectionChanged(bool /*connected*/) {}

void SetSlideshowFactory(SlideshowFactory factory) {
    std::lock_guard<std::mutex> guard(FactoryLock());
    Factory() = std::move(factory);
}

std::unique_ptr<ISlideshowState> CreateSlideshowState(UserContext& owner, int order,
                                                      int frequency) {
    // Running a copy keeps the callable alive if it is replaced meanwhile, and lets a factory call
    // SetSlideshowFactory itself without deadlocking on this non-recursive mutex.
    SlideshowFactory factory;
    {
        std::lock_guard<std::mutex> guard(FactoryLock());
        factory = Factory();
    }
    if (factory) {
        if (auto state = factory(owner, order, frequency)) {
            return state;
        }
    }
    return std::make_unique<BareSlideshowState>();
}

}  // namespace Logic
