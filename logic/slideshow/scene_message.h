#pragma once
// The still scenes: a message over a picture (types 3 and 4, reported as 3) and the welcome
// picture (type 5), centred, the picture scaled down to fit a smaller view. Their labels are made
// on the first frame and again after a device reset or a new text, and drawn on the frame that
// makes them. They hold no request and ignore navigation. Once their labels are made and drawn
// they are still: the host need not draw them again until something changes. Drawn on the
// rendering thread under the scene's lock; nothing throws.
#include <string>

#include "engine/graphics/renderer.h"
#include "logic/slideshow/scene.h"

namespace Engine::Graphics::Render {
class TextLabel;
}

namespace Logic {

// The common half: visibility, the scene's lock, and answers to every command that they ignore.
class StillScene : public Scene {
public:
    void Inherit(const std::shared_ptr<Engine::Graphics::Render::IRenderable>& /*old*/) override {}
    void SetVisible(bool visible) override;
    bool IsVisible() const override;
    // Still once the labels were made and each is still (hidden: still at once).
    bool IsStill() const override;
    void SetAlpha(int /*alpha*/) override {}
    int GetAlpha() const override { return 0; }
    bool Play() override { return true; }
    bool Pause() override { return true; }
    bool Stop() override { return true; }
    bool Next() override { return true; }
    bool Previous() override { return true; }
    bool Load(bool /*reset*/) override { return false; }
    bool IsPlaying() const override { return false; }
    bool IsPaused() const override { return false; }
    bool IsStopped() const override { return true; }
    void ApplyTransition(int /*effect*/) override {}
    void Restart() override {}
    void OnRecordStreamGetSucceeded(const std::shared_ptr<RecordStream>& /*stream*/) override {}
    void OnRecordStreamGetFailed(const std::shared_ptr<RecordStream>& /*stream*/) override {}

protected:
    StillScene(std::weak_ptr<IRecordCacheProvider> provider, int type, unsigned imageId)
        : Scene(std::move(provider), type), ImageId(imageId) {}

    // Each label made is still; under the scene's lock.
    virtual bool LabelsStill() const = 0;

    // The labels were made (on the first frame, again after a device reset); a picture that
    // cannot be read leaves its label empty.
    bool Built = false;
    bool Visible = true;
    unsigned ImageId;
};

// Where the message picture's title ends, in 24ths of the picture's height from its top (the
// program's artwork draws the title in the band from 3/24 to 11/24).
inline constexpr int MessageTitleBottom = 11;
// The box of a message's text in a view: under the picture's title (placed at pictureTop, of
// pictureHeight; 0 for none: the whole view, the text in its middle) down to the view's bottom,
// across the view, inside a margin.
Engine::Graphics::Render::Rect MessageTextBox(int viewWidth, int viewHeight, int pictureTop,
                                              int pictureHeight);

// A message over a picture (type 3): the picture centred, the text in the free area under its
// title, whatever its length (smaller or cut to stay there). The text may change while the scene
// is shown (any thread); the next frame draws the new one.
class SceneMessage : public StillScene {
public:
    SceneMessage(std::weak_ptr<IRecordCacheProvider> provider, std::wstring text, unsigned imageId)
        : StillScene(std::move(provider), 3, imageId), Text(std::move(text)) {}

    void Render() override;
    void OnDeviceReset() override;
    std::wstring GetText() const;
    void SetText(const std::wstring& text);
    // The box the text was laid out in on the last frame that made it (empty before).
    Engine::Graphics::Render::Rect GetTextBox() const;

private:
    bool LabelsStill() const override;

    std::wstring Text;
    Engine::Graphics::Render::Rect TextBox;
    bool TextChanged = false;
    std::shared_ptr<Engine::Graphics::Render::TextLabel> TextLabel;
    std::shared_ptr<Engine::Graphics::Render::TextLabel> ImageLabel;
};

// The welcome picture (type 5), centred.
class SceneWelcome : public StillScene {
public:
    SceneWelcome(std::weak_ptr<IRecordCacheProvider> provider, unsigned imageId)
        : StillScene(std::move(provider), 5, imageId) {}

    void Render() override;
    void OnDeviceReset() override;

private:
    bool LabelsStill() const override;

    std::shared_ptr<Engine::Graphics::Render::TextLabel> ImageLabel;
};

}  // namespace Logic
