/*
 * Supplies what the concrete scenes share: reading settings, requesting a playlist stream,
 * matching its answer, and getting provider calls out from under the locks. A scene calls Request
 * while locked, which notes the stream's id in Pending and puts the stream in a SceneOutbox. After
 * unlocking, the scene flushes the outbox, which calls the provider directly or, during drawing,
 * through Post. When the file answer arrives, TakePending tells whether it is still wanted. Scenes
 * themselves are built by the two factory functions at the end.
 */
#include "logic/slideshow/scene.h"

#include <algorithm>
#include <atomic>

#include "engine/graphics/scene_manager.h"
#include "logic/account/context/connection_text.h"
#include "logic/account/context/record_cache_provider.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/io_req.h"
#include "logic/account/jobs/io_req_manager.h"
#include "logic/events/events.h"
#include "logic/model/record_stream.h"
#include "logic/slideshow/scene_fade.h"
#include "logic/slideshow/scene_message.h"
#include "logic/slideshow/scene_single.h"
#include "logic/store/config_file.h"

namespace Logic {

namespace {

constexpr std::uint32_t kNoContextDelay = 20000;
// The largest 32-bit value: the fade tests elapsed ticks > Delay in unsigned 32-bit arithmetic,
// which can't exceed this, so the display time never runs out.
constexpr std::uint32_t kNever = 0xFFFFFFFFu;

// A provider call run on the job thread.
class SceneCallIOReq : public IOReq {
public:
    explicit SceneCallIOReq(std::function<void()> call) : Call(std::move(call)) {}
    std::wstring GetName() const override { return L"SceneCallIOReq"; }

protected:
    bool DoExecute() override {
        Call();
        return true;
    }

private:
    std::function<void()> Call;
};

// Guards the poster slot below. It isn't recursive, so no poster may be called while it is held.
std::mutex& PosterLock() {
    static std::mutex lock;
    return lock;
}

ScenePoster& Poster() {
    static ScenePoster poster;
    return poster;
}

// Copies the poster under the lock and calls it outside, so a poster that runs the call at once,
// or installs another poster, can't deadlock. With none installed, the call becomes a job in the
// queue.
void Post(std::function<void()> call) {
    ScenePoster poster;
    {
        std::lock_guard<std::mutex> guard(PosterLock());
        poster = Poster();
    }
    if (poster) {
        poster(std::move(call));
    } else {
        IOReqManager::instance()->Add(std::make_shared<SceneCallIOReq>(std::move(call)));
    }
}

template <class Succeeded, class Failed>
void RaiseOne(IRecordCacheProvider& provider, bool succeeded) {
    if (succeeded) {
        provider.Fire(Succeeded());
    } else {
        provider.Fire(Failed());
    }
}

void RaiseNavigation(IRecordCacheProvider& provider, bool succeeded, int direction) {
    switch (direction) {
        case DirectionNext:
            RaiseOne<Event::NavigateNextSucceeded, Event::NavigateNextFailed>(provider, succeeded);
            break;
        case DirectionPrevious:
            RaiseOne<Event::NavigatePrevSucceeded, Event::NavigatePrevFailed>(provider, succeeded);
            break;
        // DirectionPause lands here, as does any value other than next or previous.
        default:
            RaiseOne<Event::NavigatePauseSucceeded, Event::NavigatePauseFailed>(provider,
                                                                                succeeded);
            break;
    }
}

}  // namespace

SceneSettings ReadSceneSettings(IRecordCacheProvider& provider) {
    if (provider.IsContextEmpty()) {
        return SceneSettings{2, kNoContextDelay, false};
    }
    const auto context = provider.GetUserContext();
    // Read under the context's lock: the settings panel changes the record meanwhile.
    const auto settings = context ? context->CopySettings() : std::nullopt;
    // Covers both a null context and one without a settings record. Either way the slideshow stays
    // on its photo, whereas the empty context above still advances after 20000 ticks.
    if (!settings) {
        return SceneSettings{2, kNever, true};
    }
    return SceneSettings{settings->TransitionEffect, settings->Delay, settings->PhotoFit};
}

void SetScenePoster(ScenePoster poster) {
    std::lock_guard<std::mutex> guard(PosterLock());
    Poster() = std::move(poster);
}

void InvalidateScenesSoon() {
    static std::atomic<bool> queued{false};
    // exchange returns the old value, so of several threads arriving together just one sees false
    // and posts.
    if (queued.exchange(true)) {
        return;
    }
    // The next call posts again once this one has run, or was dropped without running.
    struct Unqueue {
        ~Unqueue() { queued = false; }
    };
    // The token is shared because std::function may copy the callable: the flag is reset when the
    // last copy dies, not when a temporary one does.
    Post([unqueue = std::make_shared<Unqueue>()] {
        static_cast<void>(unqueue);
        // Cleared before Invalidate, so a change reported while it runs posts a fresh call instead
        // of being folded into one already under way.
        queued = false;
        Engine::Graphics::Render::SceneManager::instance()->Invalidate();
    });
}

void SceneOutbox::Flush(const std::weak_ptr<IRecordCacheProvider>& provider, bool rendering) {
    if (Requests.empty() && Events.empty()) {
        return;
    }
    // The calls move into the lambda and the provider is captured weakly: a posted run doesn't
    // keep the provider alive, and does nothing if it has gone by then.
    auto run = [weak = provider, requests = std::move(Requests), events = std::move(Events)] {
        const auto locked = weak.lock();
        if (!locked) {
            return;
        }
        for (const auto& stream : requests) {
            locked->RequestRecordStream(stream, locked);
        }
        for (const auto& event : events) {
            RaiseNavigation(*locked, event.Succeeded, event.Direction);
        }
    };
    // A moved-from vector has an unspecified state; clearing makes the outbox reliably empty, so a
    // second Flush can't repeat calls.
    Requests.clear();
    Events.clear();
    if (rendering) {
        Post(std::move(run));
    } else {
        run();
    }
}

bool Scene::RequestCurrentStream(SceneOutbox& out) {
    return Request(out, false);
}

bool Scene::RequestNextStream(SceneOutbox& out) {
    return Request(out, true);
}

// The mutex is recursive because scenes call this from Render or Load with it already held. Here
// the request is merely recorded; the provider is asked for the file when the caller flushes the
// outbox.
bool Scene::Request(SceneOutbox& out, bool next) {
    std::lock_guard<std::recursive_mutex> guard(Mutex);
    if (!Pending.empty()) {
        return false;
    }
    const auto provider = Provider.lock();
    if (!provider) {
        return false;
    }
    auto stream = next ? provider->GetNextRecordStream() : provider->GetCurrentRecordStream();
    if (!stream || stream->IsEmpty()) {
        return false;
    }
    if (std::find(Pending.begin(), Pending.end(), stream->GetId()) == Pending.end()) {
        Pending.push_back(stream->GetId());
    }
    out.Request(std::move(stream));
    return true;
}

// Matches by stream id, not by pointer. If stream 7 was requested and the scene then cleared
// Pending on a move, the late answer for 7 returns false and must not become a slide. A null
// stream also gives false.
bool Scene::TakePending(const std::shared_ptr<RecordStream>& stream) {
    std::lock_guard<std::recursive_mutex> guard(Mutex);
    const auto found =
        stream ? std::find(Pending.begin(), Pending.end(), stream->GetId()) : Pending.end();
    if (found == Pending.end()) {
        return false;
    }
    Pending.erase(found);
    return true;
}

std::shared_ptr<IScene> CreateScene(int type, const std::weak_ptr<IRecordCacheProvider>& provider,
                                    unsigned ownerBackgroundId, unsigned descriptionBackgroundId,
                                    unsigned imageId, unsigned fallbackId) {
    // The photo scenes, types 1 and 2, take all four ids; the message and welcome scenes use
    // imageId alone.
    const SlideImages images{ownerBackgroundId, descriptionBackgroundId, imageId, fallbackId};
    switch (type) {
        case 1:
            return std::make_shared<SceneFadeInOut>(provider, images);
        case 2:
            return std::make_shared<SceneSinglePhoto>(provider, images);
        case 3:
            return std::make_shared<SceneMessage>(
                provider,
                L"To view your photos and those from friends, login and select My Lumivale.",
                imageId);
        case 4:
            return std::make_shared<SceneMessage>(provider,
                                                  L"Please connect to the Internet and sign into "
                                                  L"Lumivale to view photos from friends and "
                                                  L"family.",
                                                  imageId);
        case 5:
            return std::make_shared<SceneWelcome>(provider, imageId);
        case 6:
            return std::make_shared<SceneMessage>(provider, SessionUnverifiedText, imageId);
        default:
            return nullptr;
    }
}

// The reason is read once, at creation. The scene gets an empty weak pointer, so it holds no link
// to the provider that was asked, and requests through the base class answer false.
std::shared_ptr<IScene> CreateReasonScene(const IRecordCacheProvider& reasonOf, unsigned imageId) {
    const std::wstring reason = NotConnectedReason(reasonOf);
    return std::make_shared<SceneMessage>(std::weak_ptr<IRecordCacheProvider>(),
                                          reason.empty() ? SessionUnverifiedText : reason, imageId);
}

}  // namespace Logic
