#include "logic/slideshow/scene_single.h"

#include <utility>

#include "logic/account/context/record_cache_provider.h"
#include "logic/slideshow/slide.h"

namespace Logic {

namespace {
using Guard = std::lock_guard<std::recursive_mutex>;
}  // namespace

void SceneSinglePhoto::Render() {
    SceneOutbox out;
    {
        Guard guard(Mutex);
        if (!Visible) {
            return;
        }
        Idle = false;
        if (CurrentSlide) {
            Inherited.reset();
            CurrentSlide->Render();
            // While an answer is awaited, for example after Next, the loop stays awake even though
            // the old slide is unchanged.
            Idle = Pending.empty();
        } else if (!RenderEmptyNotice() && Inherited) {
            Inherited->Render();
        }
        if (!CurrentSlide) {
            if (FailureCount >= kFailuresBeforeFallback) {
                // Made after the drawing step, so the page appears on the next frame; Idle is
                // still false here, which keeps that frame coming.
                CurrentSlide = MakeFallbackSlide();
                FailureCount = 0;
            } else {
                Idle = !RequestCurrentStream(out) && Pending.empty();
            }
        }
    }
    out.Flush(Provider, true);
}

void SceneSinglePhoto::OnDeviceReset() {
    Guard guard(Mutex);
    ResetEmptyNotice();
    const auto provider = Provider.lock();
    if (!provider) {
        return;
    }
    if (CurrentSlide) {
        CurrentSlide->OnDeviceReset();
        // The fit setting is read again, so the slide is laid out by its present value.
        CurrentSlide->SetPhotoFit(ReadSceneSettings(*provider).PhotoFit);
    }
    ResetInherited();
}

bool SceneSinglePhoto::Play() {
    Guard guard(Mutex);
    // Nothing moves here: the direction only goes along with the notifications raised for later
    // answers.
    Direction = DirectionNext;
    return true;
}

bool SceneSinglePhoto::Pause() {
    Guard guard(Mutex);
    Direction = DirectionPause;
    return true;
}

bool SceneSinglePhoto::Next() {
    return Move(true);
}

bool SceneSinglePhoto::Previous() {
    return Move(false);
}

bool SceneSinglePhoto::Move(bool next) {
    const auto provider = Provider.lock();
    if (!provider) {
        return false;
    }
    SceneOutbox out;
    bool requested = false;
    {
        Guard guard(Mutex);
        Direction = next ? DirectionNext : DirectionPrevious;
        Idle = false;
        // The playlist moves under the scene's lock, so no answer can be handled between the move
        // and the clearing of Pending.
        if (next) {
            provider->MoveNext();
        } else {
            provider->MovePrevious();
        }
        // The answer to an earlier request would show the item the user moved away from: it is
        // forgotten and the new current item asked for.
        Pending.clear();
        requested = RequestCurrentStream(out);
    }
    out.Flush(Provider, false);
    InvalidateScenesSoon();
    return requested;
}

bool SceneSinglePhoto::Load(bool reset) {
    SceneOutbox out;
    bool requested = false;
    bool dropped = false;
    {
        Guard guard(Mutex);
        Idle = false;
        if (reset) {
            Pending.clear();
            dropped = std::exchange(CurrentSlide, nullptr) != nullptr;
        }
        requested = RequestCurrentStream(out);
        // Without reset the old slide stays as long as a new photo was asked for. When nothing
        // was, it goes, since no answer would come to replace it.
        if (!requested && !reset) {
            Pending.clear();
            dropped = std::exchange(CurrentSlide, nullptr) != nullptr;
        }
    }
    out.Flush(Provider, false);
    // A sleeping loop draws the dropped slide's place, or the asked-for photo when it comes.
    if (requested || dropped) {
        InvalidateScenesSoon();
    }
    return requested;
}

void SceneSinglePhoto::ApplyTransition(int /*effect*/) {
    Guard guard(Mutex);
    if (CurrentSlide) {
        CurrentSlide->SetTransition(0, 0);
    }
}

bool SceneSinglePhoto::OwnSlidesStill() const {
    // Needs a slide: IsStill calls this only after HasOwnSlide.
    return CurrentSlide->IsStill();
}

void SceneSinglePhoto::ShowSlide(const std::shared_ptr<Slide>& slide,
                                 const SceneSettings& /*settings*/) {
    slide->SetAlpha(255);
    CurrentSlide = slide;
}

void SceneSinglePhoto::OnFailure() {
    // The empty slot is what makes the next frame ask again or, after the third failure, put up
    // the fallback page.
    CurrentSlide.reset();
}

bool SceneSinglePhoto::DropSlidesOf(const Record& record) {
    if (!CurrentSlide || !CurrentSlide->Shows(record)) {
        return false;
    }
    CurrentSlide.reset();
    Pending.clear();
    return true;
}

bool SceneSinglePhoto::ForgetUnfetchedPage() {
    if (!CurrentSlide || !IsUnfetchedPage(*CurrentSlide)) {
        return false;
    }
    // The page stays in view, without its note, until the current photo arrives.
    CurrentSlide->DropNote();
    // Moving the page to Inherited empties the slot, so the next frame draws it and requests the
    // photo.
    Inherited = std::exchange(CurrentSlide, nullptr);
    Pending.clear();
    return true;
}

std::shared_ptr<Slide> SceneSinglePhoto::GetCurrentSlide() const {
    Guard guard(Mutex);
    return CurrentSlide;
}

}  // namespace Logic
