/*
 * Connects an account context to its playlist and its current scene. Stream requests and record
 * changes go to the playlist, while playback calls go to the scene through the copy that GetScene
 * returns. SetSceneType builds a scene, stores it under SceneMutex and then shows it through the
 * owner. Calls that find no playlist or scene do nothing or return false or an empty stream.
 */
#include "logic/slideshow/slideshow_context.h"

#include "logic/account/context/user_context.h"
#include "logic/model/base_record_stream.h"
#include "logic/slideshow/playlist_model.h"
#include "logic/slideshow/playlist_view.h"
#include "logic/slideshow/scene.h"

namespace Logic {

// The playlist receives a plain pointer to this object as its owner.
SlideshowContext::SlideshowContext(UserContext* owner, int playlistOrder, int photoFrequency,
                                   std::optional<std::uint32_t> seed)
    : OwnerContext(owner),
      Playlist(std::make_shared<Logic::Playlist>(this, playlistOrder, photoFrequency, seed)) {}

SlideshowContext::~SlideshowContext() {
    Playlist.reset();
    // Declared before the guard so that it is destroyed after it: the mutex is released first, and
    // this reference to the scene is dropped without the lock.
    std::shared_ptr<IScene> scene;
    std::lock_guard<std::mutex> guard(SceneMutex);
    scene.swap(Scene);
}

std::wstring SlideshowContext::GetOwnerUid() const {
    return OwnerContext ? OwnerContext->GetUid() : std::wstring();
}

std::shared_ptr<RecordStream> SlideshowContext::Current() {
    // Without a playlist the caller gets an empty stream rather than null.
    return Playlist ? Playlist->Current() : std::make_shared<EmptyRecordStream>();
}

std::shared_ptr<RecordStream> SlideshowContext::PeekNext() {
    return Playlist ? Playlist->PeekNext() : std::make_shared<EmptyRecordStream>();
}

void SlideshowContext::SetSceneType(const std::weak_ptr<IRecordCacheProvider>& provider, int type,
                                    const SceneImages& images) {
    if (provider.expired()) {
        return;
    }
    std::shared_ptr<IScene> built;
    {
        std::lock_guard<std::mutex> guard(SceneMutex);
        // Asking for the type already shown keeps the running scene, and the new images are
        // ignored.
        if (Scene && Scene->GetType() == type) {
            return;
        }
        built =
            CreateScene(type, provider, static_cast<unsigned>(images.OwnerBackground),
                        static_cast<unsigned>(images.DescriptionBackground),
                        static_cast<unsigned>(images.Logo), static_cast<unsigned>(images.Fallback));
        Scene = built;
    }
    // Called after the lock's block has ended, so the owner can call GetScene from here;
    // std::mutex must not be locked twice by one thread.
    if (OwnerContext) {
        OwnerContext->ShowScene(built);
    }
}

std::shared_ptr<IScene> SlideshowContext::GetScene() const {
    std::lock_guard<std::mutex> guard(SceneMutex);
    return Scene;
}

bool SlideshowContext::IsPlaying() const {
    const auto scene = GetScene();
    return scene && scene->IsPlaying();
}

bool SlideshowContext::Next() {
    // The local copy keeps the scene alive through the call even if SetSceneType replaces it
    // meanwhile. The other playback calls work the same way.
    const auto scene = GetScene();
    return scene && scene->Next();
}

bool SlideshowContext::Previous() {
    const auto scene = GetScene();
    return scene && scene->Previous();
}

bool SlideshowContext::Play() {
    const auto scene = GetScene();
    return scene && scene->Play();
}

bool SlideshowContext::Stop() {
    const auto scene = GetScene();
    return scene && scene->Stop();
}

void SlideshowContext::AddRecord(const std::shared_ptr<Record>& record) {
    if (Playlist) {
        Playlist->GetModel()->AddRecord(record);
        InvalidateScenesSoon();
    }
}

void SlideshowContext::RemoveRecord(const std::shared_ptr<Record>& record) {
    RemoveRecords({record});
}

void SlideshowContext::RemoveRecords(const std::vector<std::shared_ptr<Record>>& records) {
    // An empty list must not invalidate the scenes for nothing.
    if (records.empty()) {
        return;
    }
    if (Playlist) {
        Playlist->GetModel()->RemoveRecords(records);
        InvalidateScenesSoon();
    }
    // Also a photo the filter does not select may be on screen still (or awaited); the scene
    // hears of each once the playlist holds none of them, so it moves on to a kept one.
    if (const auto scene = GetScene()) {
        for (const auto& record : records) {
            scene->OnRecordRemoved(record);
        }
    }
}

void SlideshowContext::ConnectionChanged(bool connected) {
    if (const auto scene = GetScene()) {
        scene->OnConnectionChanged(connected);
    }
}

void SlideshowContext::SetPlaylistOrder(int order) {
    if (!Playlist) {
        return;
    }
    const auto view = Playlist->GetView();
    // Reconfigure takes both settings, so the one that is not changing is read back from the
    // current view, or is 1 when there is no view. SetPhotoFrequency mirrors this.
    Playlist->Reconfigure(order, view ? view->GetPhotoFrequency() : 1);
}

void SlideshowContext::SetPhotoFrequency(int frequency) {
    if (!Playlist) {
        return;
    }
    const auto view = Playlist->GetView();
    Playlist->Reconfigure(view ? view->GetPlaylistOrder() : 1, frequency);
}

// Must run before the account contexts that are to have a slideshow are created. No seed is
// passed, so the playlist gets std::nullopt.
void InstallSlideshow() {
    SetSlideshowFactory([](UserContext& owner, int order, int frequency) {
        return std::make_unique<SlideshowContext>(&owner, order, frequency);
    });
}

}  // namespace Logic
