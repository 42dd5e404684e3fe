#pragma once
// What the render window shows while an account context exists: the cross-fade slideshow (type
// 1), one photo (2), a message (3, also built for 4) or the welcome picture (5), registered with
// the scene manager as "Scene". The photo scenes ask the provider for the playlist's current or
// next stream and for its file (one request outstanding at a time) and turn the answer into a
// slide. Each scene's recursive mutex guards its slides, pending requests and phase for the whole
// of every operation; provider calls that raise events are made after that lock is released, and
// those asked for while a frame is drawn (under the scene manager's lock) are posted to the job
// thread, so no event is ever fired under either lock. Operations without a live provider do
// nothing and answer false. Nothing throws.
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/graphics/renderable.h"

namespace Logic {

class IRecordCacheProvider;
class Record;
class RecordStream;

// A scene the render window shows: playback commands and the file answers.
class IScene : public Engine::Graphics::Render::IRenderable {
public:
    virtual int GetType() const = 0;
    virtual void Inherit(const std::shared_ptr<Engine::Graphics::Render::IRenderable>& old) = 0;
    virtual bool Play() = 0;
    virtual bool Pause() = 0;
    virtual bool Stop() = 0;
    virtual bool Next() = 0;
    virtual bool Previous() = 0;
    virtual bool Load(bool reset) = 0;
    virtual bool IsPlaying() const = 0;
    virtual bool IsPaused() const = 0;
    virtual bool IsStopped() const = 0;
    virtual void ApplyTransition(int effect) = 0;
    virtual bool Reload() = 0;
    virtual void Restart() = 0;
    virtual void OnRecordStreamGetSucceeded(const std::shared_ptr<RecordStream>& stream) = 0;
    virtual void OnRecordStreamGetFailed(const std::shared_ptr<RecordStream>& stream) = 0;
    // The record is gone from the account (deleted, or no longer at the service): a slide of it
    // leaves the screen and an answer still awaited for it is forgotten. Called after the
    // playlist let it go, on any thread but the rendering one while it draws.
    virtual void OnRecordRemoved(const std::shared_ptr<Record>& /*record*/) {}
    // The connection to the service was reported down or up (each report, also without a
    // change); any thread but the rendering one while it draws.
    virtual void OnConnectionChanged(bool /*connected*/) {}
};

// Directions of a scene: what the answer of its request was asked for.
enum SceneDirection { DirectionPause = 0, DirectionPrevious = 1, DirectionNext = 2 };

// The slideshow settings a scene reads from the provider's account context.
struct SceneSettings {
    int TransitionEffect = 2;
    std::uint32_t Delay = 20000;
    bool PhotoFit = false;
};
// Without account context: 2, 20000, fit; a context without settings record: 2, never, fill.
SceneSettings ReadSceneSettings(IRecordCacheProvider& provider);

// Runs a provider call away from the rendering thread's locks. The default hands it to the job
// queue; tests put their own.
using ScenePoster = std::function<void(std::function<void()> call)>;
void SetScenePoster(ScenePoster poster);

// The playlist changed (a photo came or went): a scene that found nothing to show may have
// something now. The scene manager is told from the job thread, never under the caller's locks;
// calls made before that job runs are folded into it.
void InvalidateScenesSoon();

// Provider calls collected under a scene's lock and made once it is released.
class SceneOutbox {
public:
    void Request(std::shared_ptr<RecordStream> stream) { Requests.push_back(std::move(stream)); }
    void Raise(bool succeeded, int direction) { Events.push_back({succeeded, direction}); }
    // rendering: the caller holds the scene manager's lock, so the calls are posted.
    void Flush(const std::weak_ptr<IRecordCacheProvider>& provider, bool rendering);

private:
    // A navigation event to raise: its outcome and direction.
    struct Navigation {
        bool Succeeded;
        int Direction;
    };
    std::vector<std::shared_ptr<RecordStream>> Requests;
    std::vector<Navigation> Events;
};

// The base of the scenes: provider, type and pending requests, under its mutex.
class Scene : public IScene {
public:
    std::wstring GetName() const override { return L"Scene"; }
    int GetType() const override { return Type; }
    bool Reload() override { return Load(false); }

protected:
    Scene(std::weak_ptr<IRecordCacheProvider> provider, int type)
        : Provider(std::move(provider)), Type(type) {}

    // Only when nothing is pending: remembers the stream and asks (through the outbox) for its
    // file; false when something is pending, the provider is gone or the stream is empty.
    bool RequestCurrentStream(SceneOutbox& out);
    bool RequestNextStream(SceneOutbox& out);
    // True (and forgotten) when the stream was pending; a stale answer gives false.
    bool TakePending(const std::shared_ptr<RecordStream>& stream);

    std::weak_ptr<IRecordCacheProvider> Provider;
    int Type;
    std::deque<int> Pending;
    mutable std::recursive_mutex Mutex;
    int Direction = DirectionPause;
    // The stream whose answered file was not found locally, asked for once more.
    int RetriedStreamId = -1;

private:
    bool Request(SceneOutbox& out, bool next);
};

// 0 and unknown types: empty. 1 fade, 2 single photo, 3 and 4 message, 5 welcome, 6 the message
// of why the programs are not connected (the screensaver's): it says that the service's identity
// could not be verified until its owner gives it the reason of the moment (connection_text.h).
std::shared_ptr<IScene> CreateScene(int type, const std::weak_ptr<IRecordCacheProvider>& provider,
                                    unsigned ownerBackgroundId, unsigned descriptionBackgroundId,
                                    unsigned imageId, unsigned fallbackId);
// The message of type 6 over the picture, saying the reason of the moment of the provider given
// (NotConnectedReason: the certificate, or why the last sign-in stopped); the identity's sentence
// when it has none.
std::shared_ptr<IScene> CreateReasonScene(const IRecordCacheProvider& reasonOf, unsigned imageId);

}  // namespace Logic
