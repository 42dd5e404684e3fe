#pragma once
// A slideshow holder for tests of the account context without the slideshow layer: a playlist of
// the records the context hands it, whose current and next photos are the ones the test names (an
// empty stream when it is not held; the next is the current one while none is named). Installed
// through Logic::SetSlideshowFactory. Its list is guarded by its own mutex: the job thread adds and
// removes while the test reads.
#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "logic/account/context/slideshow_state.h"
#include "logic/model/base_record_stream.h"
#include "logic/model/record.h"

namespace lumivale::test {

// The records the context handed over; on screen is onScreen.
class ListHolder final : public Logic::ISlideshowState {
public:
    std::shared_ptr<Logic::RecordStream> Current() override { return Named(onScreen); }
    std::shared_ptr<Logic::RecordStream> PeekNext() override {
        return Named(next.empty() ? onScreen : next);
    }
    void SetSceneType(const std::weak_ptr<Logic::IRecordCacheProvider>&, int,
                      const Logic::SceneImages&) override {}
    std::shared_ptr<Logic::IScene> GetScene() const override { return nullptr; }
    bool IsPlaying() const override { return false; }
    bool Next() override { return false; }
    bool Previous() override { return false; }
    bool Play() override { return false; }
    bool Stop() override { return false; }
    bool HasPlaylist() const override { return true; }
    void AddRecord(const std::shared_ptr<Logic::Record>& record) override {
        std::lock_guard<std::mutex> guard(lock);
        held.push_back(record);
    }
    void RemoveRecord(const std::shared_ptr<Logic::Record>& record) override {
        std::lock_guard<std::mutex> guard(lock);
        held.erase(std::remove(held.begin(), held.end(), record), held.end());
    }
    void SetPlaylistOrder(int) override {}
    void SetPhotoFrequency(int) override {}

    bool Holds(const std::wstring& guid) {
        std::lock_guard<std::mutex> guard(lock);
        return std::any_of(held.begin(), held.end(),
                           [&](const auto& record) { return record->GetGuid() == guid; });
    }

    std::mutex lock;
    std::vector<std::shared_ptr<Logic::Record>> held;
    std::wstring onScreen;
    std::wstring next;

private:
    std::shared_ptr<Logic::RecordStream> Named(const std::wstring& guid) {
        std::lock_guard<std::mutex> guard(lock);
        for (const auto& record : held) {
            if (record->GetGuid() == guid) {
                return record->GetStream(Logic::RecordStreamType::Original);
            }
        }
        return std::make_shared<Logic::EmptyRecordStream>();
    }
};

// Builds every new account context's holder as a ListHolder until the scope ends.
class ListHolderScope {
public:
    ListHolderScope() {
        Logic::SetSlideshowFactory(
            [](Logic::UserContext&, int, int) { return std::make_unique<ListHolder>(); });
    }
    ~ListHolderScope() { Logic::SetSlideshowFactory(nullptr); }
    ListHolderScope(const ListHolderScope&) = delete;
    ListHolderScope& operator=(const ListHolderScope&) = delete;
};

}  // namespace lumivale::test
