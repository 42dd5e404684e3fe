#pragma once
// Test helpers for the scenes: a recording provider whose playlist slots go to a real playlist,
// photo records with local files, a manual clock in the render centre, and a poster that keeps
// the calls a scene posts away from a frame until the test runs them (as the job thread would).
#include <atomic>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>

#include "core/text.h"
#include "engine/graphics/clock.h"
#include "engine/graphics/render_center.h"
#include "logic/slideshow/playlist.h"
#include "logic/slideshow/playlist_model.h"
#include "logic/slideshow/scene.h"
#include "tests/model/log_capture.h"
#include "tests/slideshow/playlist_fixture.h"
#include "tests/support/recording_provider.h"

namespace testsupport {

class PlaylistProvider : public lumivale::test::RecordingProvider {
public:
    PlaylistProvider() : playlist(&holder, 0, 1) {
        SetStreamRequestHandler([this](const std::shared_ptr<Logic::RecordStream>& stream,
                                       const std::shared_ptr<Logic::IRecordCacheProvider>&) {
            std::lock_guard<std::mutex> guard(requestLock);
            requested.push_back(stream);
        });
    }
    std::shared_ptr<Logic::RecordStream> GetCurrentRecordStream() override {
        return playlist.Current();
    }
    std::shared_ptr<Logic::RecordStream> GetNextRecordStream() override {
        return playlist.PeekNext();
    }
    void MoveNext() override {
        ++moves;
        playlist.MoveNext();
    }
    void MovePrevious() override {
        --moves;
        playlist.MovePrevious();
    }
    bool IsContextEmpty() override { return !context; }
    std::shared_ptr<Logic::UserContext> GetUserContext() override { return context; }

    // The oldest stream asked for and not yet answered (empty when none).
    std::shared_ptr<Logic::RecordStream> TakeRequest() {
        std::lock_guard<std::mutex> guard(requestLock);
        if (requested.empty()) {
            return nullptr;
        }
        auto stream = requested.front();
        requested.pop_front();
        return stream;
    }
    std::size_t RequestCount() {
        std::lock_guard<std::mutex> guard(requestLock);
        return requested.size();
    }

    Holder holder;
    Logic::Playlist playlist;
    std::atomic<int> moves{0};
    std::shared_ptr<Logic::UserContext> context;
    std::mutex requestLock;
    std::deque<std::shared_ptr<Logic::RecordStream>> requested;
};

// Calls posted by scenes during frames, run when the test says so.
class HeldPoster {
public:
    HeldPoster() {
        Logic::SetScenePoster([this](std::function<void()> call) {
            std::lock_guard<std::mutex> guard(lock);
            calls.push_back(std::move(call));
        });
    }
    ~HeldPoster() { Logic::SetScenePoster(nullptr); }
    std::size_t Run() {
        std::deque<std::function<void()>> now;
        {
            std::lock_guard<std::mutex> guard(lock);
            now.swap(calls);
        }
        for (auto& call : now) {
            call();
        }
        return now.size();
    }

private:
    std::mutex lock;
    std::deque<std::function<void()>> calls;
};

// Photos of the given owners whose original files exist under root (any non-empty content
// unless bytes are given).
inline std::vector<std::shared_ptr<Logic::Record>> MakeLocalPhotos(
    const std::filesystem::path& root, const std::wstring& owner, int count,
    const std::string& bytes = "photo") {
    std::vector<std::shared_ptr<Logic::Record>> records;
    for (int i = 0; i < count; ++i) {
        auto record = MakePhoto(owner, L"/" + owner + L"/" + std::to_wstring(i));
        record->SetFolder(core::utf8_to_wide((root / "store").string()));
        record->SetDescription(L"Photo " + std::to_wstring(i));
        const auto path =
            core::to_path(record->GetStream(Logic::RecordStreamType::Original)->GetLocalLink());
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        records.push_back(record);
    }
    return records;
}

class SceneTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        clock = std::make_shared<Engine::Graphics::Render::ManualClock>(5000);
        Engine::Graphics::Render::RenderCenter::instance()->SetClock(clock);
        provider = std::make_shared<PlaylistProvider>();
        records = MakeLocalPhotos(root_, kFriend, 4);
        provider->playlist.GetModel()->SetFilter(std::make_shared<ListFilter>(L"", records));
    }
    void TearDown() override {
        Engine::Graphics::Render::RenderCenter::instance()->SetClock(nullptr);
        TempFolderTest::TearDown();
    }
    // Renders one frame and runs what the frame posted.
    void Frame(Logic::IScene& scene) {
        scene.Render();
        poster.Run();
    }
    // Answers the oldest request; false when none was made.
    bool Answer(Logic::IScene& scene, bool succeeded = true) {
        const auto stream = provider->TakeRequest();
        if (!stream) {
            return false;
        }
        if (succeeded) {
            scene.OnRecordStreamGetSucceeded(stream);
        } else {
            scene.OnRecordStreamGetFailed(stream);
        }
        return true;
    }
    std::shared_ptr<Logic::RecordStream> Item(int index) {
        return provider->playlist.GetModel()->GetItem(index);
    }

    std::shared_ptr<Engine::Graphics::Render::ManualClock> clock;
    std::shared_ptr<PlaylistProvider> provider;
    std::vector<std::shared_ptr<Logic::Record>> records;
    HeldPoster poster;
};

}  // namespace testsupport
