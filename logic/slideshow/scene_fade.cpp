#include "logic/slideshow/scene_fade.h"

#include <algorithm>

#include "engine/graphics/render_center.h"
#include "logic/account/context/record_cache_provider.h"
#include "logic/slideshow/slide.h"

namespace Logic {

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

constexpr int kFadeStep = 3;

std::uint32_t Now() {
    return Engine::Graphics::Render::RenderCenter::instance()->TickCount();
}

// A paused renderer draws only when the window must be repainted (an overlay composed over it, an
// expose): such a frame is a still picture, never a step of a fade.
bool RendererPaused() {
    const auto renderer = Engine::Graphics::Render::RenderCenter::instance()->GetRenderer();
    return renderer && renderer->IsPaused();
}

}  // namespace

SceneFadeInOut::SceneFadeInOut(std::weak_ptr<IRecordCacheProvider> provider,
                               const SlideImages& images)
    : PhotoScene(std::move(provider), 1, images), TimerStart(Now()) {
    if (const auto locked = Provider.lock(); locked && !locked->IsContextEmpty()) {
        const SceneSettings settings = ReadSceneSettings(*locked);
        TransitionEffect = settings.TransitionEffect;
        Delay = settings.Delay;
    }
}

void SceneFadeInOut::Render() {
    SceneOutbox out;
    {
        Guard guard(Mutex);
        if (CurrentSlide) {
            Inherited.reset();
            const bool paused = PlayState == PausedState;
            if (NextSlide && (paused || RendererPaused())) {
                FinishFade();
            }
            CurrentSlide->HoldMotion(paused);
            CurrentSlide->Render();
            bool asked = false;
            if (NextSlide) {
                NextSlide->HoldMotion(paused);
                NextSlide->Render();
                if (!paused) {
                    FadeStep();
                }
            } else {
                asked = RequestNextStream(out);
            }
            // Paused, the picture changes only when a command or an answer comes.
            Idle = paused && !asked;
        } else {
            if (!RenderEmptyNotice() && Inherited) {
                Inherited->Render();
            }
            Idle = !RequestCurrentStream(out) && Pending.empty();
        }
    }
    out.Flush(Provider, true);
}

void SceneFadeInOut::FadeStep() {
    const auto provider = Provider.lock();
    if (!provider) {
        return;
    }
    const std::uint32_t now = Now();
    Delay = ReadSceneSettings(*provider).Delay;
    if (PhaseValue == Showing && !TimerExpired && now - TimerStart > Delay) {
        TimerExpired = true;
    }
    // The fade waits for the incoming picture to be decoded and uploaded, and for the renderer to
    // run.
    if (PhaseValue == Showing && TimerExpired && NextSlide->IsReady() && !RendererPaused()) {
        PhaseValue = Fading;
    }
    if (PhaseValue == Fading) {
        FadeCounter -= kFadeStep;
        if (FadeCounter <= 0) {
            FadeCounter = 0;
            TimerStart = now;
            TimerExpired = false;
            PhaseValue = Faded;
        }
        CurrentSlide->SetAlpha(FadeCounter);
        NextSlide->SetAlpha(std::clamp(255 - FadeCounter, 0, 255));
    }
    if (PhaseValue == Faded) {
        PhaseValue = Waiting;
        FadeCounter = 255;
        SwapSlides(*provider);
    }
}

void SceneFadeInOut::FinishFade() {
    if (PhaseValue != Fading) {
        return;
    }
    const auto provider = Provider.lock();
    if (!provider) {
        return;
    }
    // The incoming slide takes the screen whole; its display time starts now.
    NextSlide->SetAlpha(255);
    FadeCounter = 255;
    TimerStart = Now();
    TimerExpired = false;
    PhaseValue = Waiting;
    SwapSlides(*provider);
}

void SceneFadeInOut::SwapSlides(IRecordCacheProvider& provider) {
    CurrentSlide->SetAlpha(255);
    CurrentSlide = std::move(NextSlide);
    NextSlide.reset();
    provider.MoveNext();
}

void SceneFadeInOut::QueueSlide(const std::shared_ptr<Slide>& slide) {
    if (CurrentSlide) {
        if (NextSlide) {
            CurrentSlide->SetAlpha(255);
            CurrentSlide = NextSlide;
        }
        NextSlide = slide;
    } else {
        CurrentSlide = slide;
        NextSlide.reset();
    }
    CurrentSlide->SetAlpha(255);
    if (NextSlide) {
        NextSlide->SetAlpha(0);
        PhaseValue = Showing;
    }
}

void SceneFadeInOut::ShowSlide(const std::shared_ptr<Slide>& slide,
                               const SceneSettings& /*settings*/) {
    slide->SetAlpha(255);
    slide->SetTransition(TransitionEffect, static_cast<int>(Delay));
    QueueSlide(slide);
}

void SceneFadeInOut::OnFailure() {
    if (FailureCount >= kFailuresBeforeFallback) {
        QueueSlide(MakeFallbackSlide());
        FailureCount = 0;
    }
}

bool SceneFadeInOut::DropSlidesOf(const Record& record) {
    const bool nextGone = NextSlide && NextSlide->Shows(record);
    if (CurrentSlide && CurrentSlide->Shows(record)) {
        // The photo on screen is gone: the one that was coming stays in view (whole) until the
        // playlist's new current item arrives; without one the screen gives way at once.
        Inherited = nextGone ? nullptr : NextSlide;
        if (Inherited) {
            Inherited->SetAlpha(255);
        }
        DropSlides();
        TimerStart = Now();
        TimerExpired = false;
        return true;
    }
    if (nextGone) {
        // The coming photo is gone: the one on screen stays whole, and the next is asked for.
        NextSlide.reset();
        CurrentSlide->SetAlpha(255);
        PhaseValue = Waiting;
        FadeCounter = 255;
    }
    return false;
}

bool SceneFadeInOut::ForgetUnfetchedPage() {
    if (CurrentSlide && IsUnfetchedPage(*CurrentSlide)) {
        // The page stands for the playlist's current photo: it stays in view, without its note,
        // until that photo arrives.
        CurrentSlide->DropNote();
        Inherited = CurrentSlide;
        Inherited->SetAlpha(255);
        DropSlides();
        TimerStart = Now();
        TimerExpired = false;
        return true;
    }
    if (NextSlide && IsUnfetchedPage(*NextSlide)) {
        // The coming page goes; the photo on screen stays whole and the next one is asked for.
        NextSlide.reset();
        CurrentSlide->SetAlpha(255);
        PhaseValue = Waiting;
        FadeCounter = 255;
        return true;
    }
    return false;
}

void SceneFadeInOut::OnDeviceReset() {
    Guard guard(Mutex);
    ResetEmptyNotice();
    const auto provider = Provider.lock();
    if (!provider) {
        return;
    }
    const SceneSettings settings = ReadSceneSettings(*provider);
    TransitionEffect = settings.TransitionEffect;
    Delay = settings.Delay;
    for (const auto* slide : {&CurrentSlide, &NextSlide}) {
        if (*slide) {
            (*slide)->OnDeviceReset();
            (*slide)->SetTransition(TransitionEffect, static_cast<int>(Delay));
            (*slide)->SetPhotoFit(settings.PhotoFit);
        }
    }
    ResetInherited();
}

bool SceneFadeInOut::Play() {
    {
        Guard guard(Mutex);
        Direction = DirectionNext;
        if (PlayState == PausedState) {
            // The photo on screen gets its whole display time again from now.
            TimerStart = Now();
            TimerExpired = false;
        }
        PlayState = PlayingState;
        Idle = false;
    }
    InvalidateScenesSoon();
    return true;
}

bool SceneFadeInOut::Pause() {
    {
        Guard guard(Mutex);
        Direction = DirectionPause;
        PlayState = PausedState;
    }
    // The next frame ends a fade under way and holds the pan and zoom.
    InvalidateScenesSoon();
    return true;
}

bool SceneFadeInOut::OwnSlidesStill() const {
    return PlayState == PausedState && PhaseValue != Fading && CurrentSlide->IsStill() &&
           (!NextSlide || NextSlide->IsStill());
}

bool SceneFadeInOut::Stop() {
    const auto provider = Provider.lock();
    Guard guard(Mutex);
    // A fade under way has already shown most of the incoming slide: the playlist follows it.
    if (PhaseValue == Fading && provider) {
        provider->MoveNext();
    }
    PlayState = StoppedState;
    return true;
}

bool SceneFadeInOut::Next() {
    return Move(true);
}

bool SceneFadeInOut::Previous() {
    return Move(false);
}

bool SceneFadeInOut::Move(bool next) {
    const auto provider = Provider.lock();
    if (!provider) {
        return false;
    }
    Guard guard(Mutex);
    Direction = next ? DirectionNext : DirectionPrevious;
    Inherited = CurrentSlide;
    TimerStart = Now();
    TimerExpired = false;
    if (next) {
        provider->MoveNext();
    } else {
        provider->MovePrevious();
    }
    DropSlides();
    return true;
}

void SceneFadeInOut::DropSlides() {
    Idle = false;
    CurrentSlide.reset();
    NextSlide.reset();
    Pending.clear();
    PhaseValue = Waiting;
    FadeCounter = 255;
}

bool SceneFadeInOut::Load(bool reset) {
    SceneOutbox out;
    bool requested = false;
    {
        Guard guard(Mutex);
        Idle = false;
        if (reset) {
            DropSlides();
        }
        requested = RequestCurrentStream(out);
    }
    out.Flush(Provider, false);
    return requested;
}

void SceneFadeInOut::Restart() {
    {
        Guard guard(Mutex);
        // As after Next: the slide on screen stays until the new current one arrives. A request
        // of the selection before is dropped with its slides: its answer is stale.
        if (CurrentSlide) {
            Inherited = CurrentSlide;
        }
        DropSlides();
        TimerStart = Now();
        TimerExpired = false;
    }
    Load(false);
}

void SceneFadeInOut::ApplyTransition(int effect) {
    const auto provider = Provider.lock();
    if (!provider) {
        return;
    }
    Guard guard(Mutex);
    TransitionEffect = effect;
    Delay = ReadSceneSettings(*provider).Delay;
    for (const auto* slide : {&CurrentSlide, &NextSlide}) {
        if (*slide) {
            (*slide)->SetTransition(effect, static_cast<int>(Delay));
        }
    }
}

bool SceneFadeInOut::IsPlaying() const {
    Guard guard(Mutex);
    return PlayState == PlayingState;
}

bool SceneFadeInOut::IsPaused() const {
    Guard guard(Mutex);
    return PlayState == PausedState;
}

bool SceneFadeInOut::IsStopped() const {
    Guard guard(Mutex);
    return PlayState == StoppedState;
}

int SceneFadeInOut::GetPhase() const {
    Guard guard(Mutex);
    return PhaseValue;
}

std::shared_ptr<Slide> SceneFadeInOut::GetCurrentSlide() const {
    Guard guard(Mutex);
    return CurrentSlide;
}

std::shared_ptr<Slide> SceneFadeInOut::GetNextSlide() const {
    Guard guard(Mutex);
    return NextSlide;
}

}  // namespace Logic
