#pragma once
// The account context's slideshow holder: the scene on screen and the playlist that feeds it. It
// builds the single-photo or the slideshow scene when the account context switches, answers the
// current and next stream, and passes records and settings to the playlist. The scene reference
// is replaced on the job thread while the rendering thread reads it, so it is guarded by a mutex
// and handed out as a copy; the mutex is never held while a scene or the owner is called.
// InstallSlideshow makes every new account context get one. Nothing throws on its own account.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "logic/account/context/slideshow_state.h"
#include "logic/slideshow/playlist.h"

namespace Logic {

class SlideshowContext : public ISlideshowState, public IPlaylistOwner {
public:
    SlideshowContext(UserContext* owner, int playlistOrder, int photoFrequency,
                     std::optional<std::uint32_t> seed = std::nullopt);
    ~SlideshowContext() override;

    std::wstring GetOwnerUid() const override;

    std::shared_ptr<RecordStream> Current() override;
    std::shared_ptr<RecordStream> PeekNext() override;
    void SetSceneType(const std::weak_ptr<IRecordCacheProvider>& provider, int type,
                      const SceneImages& images) override;
    std::shared_ptr<IScene> GetScene() const override;
    bool IsPlaying() const override;
    bool Next() override;
    bool Previous() override;
    bool Play() override;
    bool Stop() override;
    bool HasPlaylist() const override { return Playlist != nullptr; }
    void AddRecord(const std::shared_ptr<Record>& record) override;
    void RemoveRecord(const std::shared_ptr<Record>& record) override;
    void RemoveRecords(const std::vector<std::shared_ptr<Record>>& records) override;
    void ConnectionChanged(bool connected) override;
    void SetPlaylistOrder(int order) override;
    void SetPhotoFrequency(int frequency) override;

    const std::shared_ptr<Logic::Playlist>& GetPlaylist() const { return Playlist; }

private:
    UserContext* OwnerContext;
    mutable std::mutex SceneMutex;  // guards Scene only
    std::shared_ptr<IScene> Scene;
    std::shared_ptr<Logic::Playlist> Playlist;
};

// Makes every account context created from now on hold a SlideshowContext.
void InstallSlideshow();

}  // namespace Logic
