#pragma once
// The slideshow scene (type 1): the current slide is shown for the display time, then the next
// one fades in over 85 frames while the current fades out, and the playlist moves on. Times come
// from the render centre's clock. Next, Previous, Stop, Load and Restart may come from the job
// thread: each holds the scene's lock for its whole length, so a frame never sees half of one and
// a fade that ends meanwhile cannot move the playlist a second time. While the renderer is paused
// a frame is a still picture: a fade under way ends at once on the incoming slide and none starts,
// so a paused window never holds two slides over each other. A paused scene (Pause) does the
// same, holds the pan and zoom and the display time, and is still once its pictures are on
// screen; Play goes on from there with a whole display time. Locking as in Scene.
#include <cstdint>

#include "logic/slideshow/scene_photo.h"

namespace Logic {

class SceneFadeInOut : public PhotoScene {
public:
    enum Phase { Waiting = 0, Showing = 1, Fading = 2, Faded = 3 };

    SceneFadeInOut(std::weak_ptr<IRecordCacheProvider> provider, const SlideImages& images);

    void Render() override;
    void OnDeviceReset() override;
    void SetAlpha(int /*alpha*/) override {}
    int GetAlpha() const override { return 255; }
    bool Play() override;
    bool Pause() override;
    bool Stop() override;
    bool Next() override;
    bool Previous() override;
    bool Load(bool reset) override;
    bool IsPlaying() const override;
    bool IsPaused() const override;
    bool IsStopped() const override;
    void ApplyTransition(int effect) override;
    void Restart() override;

    // For tests and the host's views.
    int GetPhase() const;
    std::shared_ptr<Slide> GetCurrentSlide() const;
    std::shared_ptr<Slide> GetNextSlide() const;

protected:
    void ShowSlide(const std::shared_ptr<Slide>& slide, const SceneSettings& settings) override;
    void OnFailure() override;
    bool DropSlidesOf(const Record& record) override;
    const wchar_t* GetClassName() const override { return L"SceneFadeInOut"; }
    bool HasOwnSlide() const override { return CurrentSlide != nullptr; }
    bool OwnSlidesStill() const override;
    bool ForgetUnfetchedPage() override;

private:
    void FadeStep();
    // A fade under way ends on the incoming slide, the playlist moved on as by the last step.
    void FinishFade();
    void QueueSlide(const std::shared_ptr<Slide>& slide);
    void SwapSlides(IRecordCacheProvider& provider);
    void DropSlides();
    bool Move(bool next);

    std::shared_ptr<Slide> CurrentSlide;
    std::shared_ptr<Slide> NextSlide;
    int PhaseValue = Waiting;
    enum { StoppedState = 0, PlayingState = 1, PausedState = 2 };
    int PlayState = StoppedState;
    int TransitionEffect = 2;
    std::uint32_t Delay = 20000;
    std::uint32_t TimerStart = 0;
    bool TimerExpired = false;
    int FadeCounter = 255;
};

}  // namespace Logic
