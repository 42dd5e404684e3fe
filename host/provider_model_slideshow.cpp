// The model's reach into the current context's slideshow holder: scene, playlist and play order.
// Every step tolerates a missing link and then does nothing.
#include "engine/graphics/scene_manager.h"
#include "host/provider_model.h"
#include "logic/account/context/user_context.h"
#include "logic/events/events.h"
#include "logic/slideshow/playlist.h"
#include "logic/slideshow/playlist_model.h"
#include "logic/slideshow/playlist_view.h"
#include "logic/slideshow/scene.h"
#include "logic/slideshow/slideshow_context.h"

namespace Client {
namespace {

// SetScene and RemoveScene must share this key, as RemoveScene can only take out what was put in
// under the same name.
constexpr wchar_t SceneName[] = L"Scene";

// A null context and a slideshow of another type both give nullptr. The raw pointer carries no
// ownership, so callers hold the context's shared_ptr for as long as they use it.
Logic::SlideshowContext* Holder(const std::shared_ptr<Logic::UserContext>& context) {
    return context ? dynamic_cast<Logic::SlideshowContext*>(context->GetSlideshow()) : nullptr;
}

std::shared_ptr<Logic::IScene> CurrentScene(const std::shared_ptr<Logic::UserContext>& context) {
    auto* holder = Holder(context);
    return holder ? holder->GetScene() : nullptr;
}

std::shared_ptr<Logic::Playlist> CurrentPlaylist(
    const std::shared_ptr<Logic::UserContext>& context) {
    auto* holder = Holder(context);
    return holder ? holder->GetPlaylist() : nullptr;
}

std::shared_ptr<Logic::PlaylistView> CurrentView(
    const std::shared_ptr<Logic::UserContext>& context) {
    auto playlist = CurrentPlaylist(context);
    return playlist ? playlist->GetView() : nullptr;
}

}  // namespace

void ProviderModel::RemoveScene() {
    Engine::Graphics::Render::SceneManager::instance()->RemoveRenderable(SceneName);
}

void ProviderModel::SetScene(const std::shared_ptr<Logic::IScene>& scene) {
    if (!scene) {
        return;
    }
    // Keep the previous picture until the new scene's first slide is ready; one locked swap.
    auto previous = Engine::Graphics::Render::SceneManager::instance()->ReplaceRenderable(
        SceneName, scene,
        [&scene](const std::shared_ptr<Engine::Graphics::Render::IRenderable>& old) {
            scene->Inherit(old);
        });
    // The old renderable is let go only after ReplaceRenderable has returned. If this was the last
    // reference, its destructor runs here and not in the middle of the swap.
    previous.reset();
}

void ProviderModel::SetCurrentItem(const std::shared_ptr<Logic::Record>& record) {
    // After a change of the filter still being read: the photo is sought in the new playlist.
    if (filters_.IsQueuing() && filters_.IsBusy()) {
        // The record is captured by value, so it stays alive until the posted seek runs, however
        // long the filter change ahead of it takes.
        filters_.Post([this, record] { SeekNow(record); });
        return;
    }
    SeekNow(record);
}

void ProviderModel::SeekNow(const std::shared_ptr<Logic::Record>& record) {
    // The context is fetched once, so the view that seeks and the scene that loads belong to the
    // same account even if the context is replaced in between. The seek comes first, so that the
    // load follows the new position.
    auto context = context_.Get();
    if (auto view = CurrentView(context)) {
        view->Seek(record);
    }
    if (auto scene = CurrentScene(context)) {
        scene->Load(true);
    }
}

void ProviderModel::MoveNext() {
    if (auto playlist = CurrentPlaylist(context_.Get())) {
        playlist->MoveNext();
    }
}

void ProviderModel::MovePrevious() {
    if (auto playlist = CurrentPlaylist(context_.Get())) {
        playlist->MovePrevious();
    }
}

void ProviderModel::RebuildPlaylist() {
    if (auto view = CurrentView(context_.Get())) {
        view->Rebuild();
    }
}

// Returns false only when a newer ask has overtaken this one, and true when the prepared filter
// was applied or there was nothing to apply. For example, if Apply refuses readings 1 and 2,
// reading 3 takes the lock before prepare and keeps it through Apply.
bool ProviderModel::SetPrepared(Logic::PlaylistModel& model, std::uint64_t ask,
                                const Prepare& prepare) {
    // Read without the model's lock, and again while records came or went meanwhile; the last
    // reading holds the lock, so that it cannot go stale.
    constexpr int kReadings = 3;
    for (int reading = 1;; ++reading) {
        if (!filters_.IsLatest(ask)) {
            return false;
        }
        // Declared inside the loop, so a refused Apply releases the lock before the next reading
        // starts. The mutex is recursive, so model code that locks it again on this thread does
        // not deadlock.
        std::unique_lock<std::recursive_mutex> held(model.GetMutex(), std::defer_lock);
        if (reading == kReadings) {
            held.lock();
        }
        auto prepared = prepare(model);
        if (!held.owns_lock()) {
            held.lock();
        }
        // Asked a second time because a newer ask can arrive while prepare reads or the lock is
        // awaited. Its result must not be overwritten by this older one.
        if (!filters_.IsLatest(ask)) {
            return false;
        }
        if (!prepared || model.Apply(*prepared)) {
            return true;
        }
    }
}

// The result tells the caller whether to fire its event: false without a context or when a newer
// ask took over. A missing playlist or model still counts as done, and the scene, if there is one,
// is loaded.
bool ProviderModel::ChangeFilter(std::uint64_t ask, const Prepare& prepare) {
    auto context = context_.Get();
    if (!context) {
        return false;
    }
    auto scene = CurrentScene(context);
    if (auto playlist = CurrentPlaylist(context)) {
        if (const auto& model = playlist->GetModel()) {
            // An overtaken change leaves before touching the scene, so only the change that stands
            // restarts and loads it.
            if (!SetPrepared(*model, ask, prepare)) {
                return false;
            }
        }
        if (scene) {
            scene->Restart();
        }
    }
    if (scene) {
        scene->Load(false);
    }
    return true;
}

void ProviderModel::RunFilterChange(std::function<void()> change) {
    if (filters_.IsQueuing()) {
        filters_.Post(std::move(change));
    } else {
        change();
    }
}

void ProviderModel::ChangeFiltersOffThisThread() {
    filters_.Enable();
}

void ProviderModel::StopFilterChanges() {
    filters_.Stop();
}

void ProviderModel::SetPlaylistFilter(const std::shared_ptr<Logic::RecordStreamFilter>& filter) {
    // The number is taken at the call and not inside the job. With two quick calls, the first job
    // finds on running that its ask is no longer the latest, and ends without applying or firing
    // anything.
    const auto ask = filters_.Ask();
    RunFilterChange([this, ask, filter] {
        const Prepare prepare = [&filter](Logic::PlaylistModel& model) {
            return model.PrepareFilter(filter);
        };
        if (ChangeFilter(ask, prepare)) {
            Fire(Logic::Event::PlaylistFilterSet(filter));
        }
    });
}

void ProviderModel::ResetPlaylistFilter() {
    const auto ask = filters_.Ask();
    RunFilterChange([this, ask] {
        const Prepare prepare = [](Logic::PlaylistModel& model) {
            // Wrapped in an optional only to fit Prepare. It always holds a value, so unlike a
            // filter change, a reset always goes on to Apply.
            return std::optional<Logic::PreparedFilter>(model.PrepareRestore());
        };
        if (ChangeFilter(ask, prepare)) {
            Fire(Logic::Event::PlaylistFilterReset());
        }
    });
}

bool ProviderModel::NavigateStop() {
    auto scene = CurrentScene(context_.Get());
    return scene && scene->Pause();
}

void ProviderModel::ReloadCurrentItem() {
    if (auto scene = CurrentScene(context_.Get())) {
        scene->Load(false);
    }
}

void ProviderModel::OnRecordStreamReady(const std::shared_ptr<Logic::RecordStream>& stream) {
    if (auto scene = CurrentScene(context_.Get())) {
        scene->OnRecordStreamGetSucceeded(stream);
    }
}

void ProviderModel::OnRecordStreamFailed(const std::shared_ptr<Logic::RecordStream>& stream) {
    if (auto scene = CurrentScene(context_.Get())) {
        scene->OnRecordStreamGetFailed(stream);
    }
}

int ProviderModel::GetPlaylistCount() {
    auto view = CurrentView(context_.Get());
    return view ? view->Count() : 0;
}

int ProviderModel::GetPlaylistIndex() {
    auto view = CurrentView(context_.Get());
    // Without a view this is 0 as well, so the value alone does not prove that there is a
    // playlist.
    return view ? view->Position() : 0;
}

bool ProviderModel::IsScenePlaying() {
    auto scene = CurrentScene(context_.Get());
    return scene && scene->IsPlaying();
}

}  // namespace Client
