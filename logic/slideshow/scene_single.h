#pragma once
// The single-photo scene (type 2, the paused slideshow): shows the playlist's current photo, still,
// until a navigation or load asks for another; the shown photo stays until the answer replaces it,
// and the fallback picture follows the third failed answer in a row. Once its photo is on screen
// the scene is still and costs no frames. Locking as in Scene.
#include "logic/slideshow/scene_photo.h"

namespace Logic {

class SceneSinglePhoto : public PhotoScene {
public:
    SceneSinglePhoto(std::weak_ptr<IRecordCacheProvider> provider, const SlideImages& images)
        : PhotoScene(std::move(provider), 2, images) {}

    void Render() override;
    void OnDeviceReset() override;
    void SetAlpha(int /*alpha*/) override {}
    int GetAlpha() const override { return 0; }
    bool Play() override;
    bool Pause() override;
    bool Stop() override { return true; }
    bool Next() override;
    bool Previous() override;
    bool Load(bool reset) override;
    bool IsPlaying() const override { return false; }
    bool IsPaused() const override { return false; }
    bool IsStopped() const override { return true; }
    void ApplyTransition(int effect) override;
    void Restart() override {}

    std::shared_ptr<Slide> GetCurrentSlide() const;

protected:
    void ShowSlide(const std::shared_ptr<Slide>& slide, const SceneSettings& settings) override;
    void OnFailure() override;
    bool DropSlidesOf(const Record& record) override;
    const wchar_t* GetClassName() const override { return L"SceneSinglePhoto"; }
    bool HasOwnSlide() const override { return CurrentSlide != nullptr; }
    bool OwnSlidesStill() const override;
    bool ForgetUnfetchedPage() override;

private:
    bool Move(bool next);

    std::shared_ptr<Slide> CurrentSlide;
};

}  // namespace Logic
