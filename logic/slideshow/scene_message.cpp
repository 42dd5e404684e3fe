#include "logic/slideshow/scene_message.h"

#include <algorithm>

#include "engine/graphics/bitmap.h"
#include "engine/graphics/layout.h"
#include "engine/graphics/render_center.h"
#include "engine/graphics/scene_manager.h"
#include "engine/graphics/text_label.h"
#include "logic/slideshow/resources.h"

namespace Logic {

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;
namespace Render = Engine::Graphics::Render;

void Drop(std::shared_ptr<Render::TextLabel>& label) {
    if (label) {
        label->OnDeviceReset();
        label.reset();
    }
}

bool Still(const std::shared_ptr<Render::TextLabel>& label) {
    return !label || label->IsStill();
}

// The message's type size, and its margin from the view's edges and from the picture's title.
constexpr int MessagePoints = 16;
constexpr int MessageMargin = 8;

// The program's picture as it is placed: scaled down to fit a smaller view, centred in the view.
struct PlacedPicture {
    std::shared_ptr<Render::Bitmap> Image;
    int Left = 0;
    int Top = 0;
};

// Empty without a renderer or a picture.
PlacedPicture PlacePicture(unsigned id, const wchar_t* type) {
    const auto renderer = Render::RenderCenter::instance()->GetRenderer();
    PlacedPicture placed;
    placed.Image = renderer ? Render::Bitmap::FitWithin(LoadBitmapResource(id, type),
                                                        renderer->Width(), renderer->Height())
                            : nullptr;
    if (placed.Image) {
        placed.Left = Render::CenterOffset(renderer->Width(), placed.Image->Width());
        placed.Top = Render::CenterOffset(renderer->Height(), placed.Image->Height());
    }
    return placed;
}

std::shared_ptr<Render::TextLabel> CentredPicture(unsigned id, const wchar_t* type) {
    const PlacedPicture placed = PlacePicture(id, type);
    return placed.Image ? Render::RenderCenter::instance()->CreateImageLabel(
                              placed.Image, placed.Left, placed.Top)
                        : nullptr;
}

}  // namespace

void StillScene::SetVisible(bool visible) {
    {
        Guard guard(Mutex);
        if (Visible == visible) {
            return;
        }
        Visible = visible;
    }
    // Outside the scene's lock: a frame being drawn holds the manager's, then takes the scene's.
    Render::SceneManager::instance()->Invalidate();
}

bool StillScene::IsStill() const {
    Guard guard(Mutex);
    return !Visible || (Built && LabelsStill());
}

bool StillScene::IsVisible() const {
    Guard guard(Mutex);
    return Visible;
}

void SceneMessage::Render() {
    Guard guard(Mutex);
    if (!Visible) {
        return;
    }
    if (TextChanged) {
        Drop(TextLabel);
        TextChanged = false;
    }
    // Made before they are drawn: the frame that makes them (the first, the one after a reset or
    // a new text) shows them whole, also when it is the only frame a host draws.
    auto& center = *Render::RenderCenter::instance();
    if (!TextLabel) {
        const auto renderer = center.GetRenderer();
        if (renderer) {
            const PlacedPicture placed = PlacePicture(ImageId, L"JPG");
            const int height = placed.Image ? placed.Image->Height() : 0;
            TextBox = MessageTextBox(renderer->Width(), renderer->Height(), placed.Top, height);
            // Without a picture the whole view is free: the text stands in its middle.
            TextLabel = center.CreateTextBox(Text, TextBox, MessagePoints, false, height > 0);
        }
    }
    if (!ImageLabel) {
        ImageLabel = CentredPicture(ImageId, L"JPG");
    }
    for (const auto* label : {&ImageLabel, &TextLabel}) {
        if (*label) {
            (*label)->Render();
        }
    }
    Built = TextLabel != nullptr;
}

Render::Rect MessageTextBox(int viewWidth, int viewHeight, int pictureTop, int pictureHeight) {
    // Under the picture's title, across the view: the rest of the view is free for the text.
    const int top = pictureHeight > 0
                        ? pictureTop + pictureHeight * MessageTitleBottom / 24 + MessageMargin / 2
                        : MessageMargin;
    return {MessageMargin, std::min(top, viewHeight),
            std::max(MessageMargin, viewWidth - MessageMargin),
            std::max(top, viewHeight - MessageMargin)};
}

Render::Rect SceneMessage::GetTextBox() const {
    Guard guard(Mutex);
    return TextBox;
}

bool SceneMessage::LabelsStill() const {
    return !TextChanged && Still(TextLabel) && Still(ImageLabel);
}

std::wstring SceneMessage::GetText() const {
    Guard guard(Mutex);
    return Text;
}

void SceneMessage::SetText(const std::wstring& text) {
    {
        Guard guard(Mutex);
        if (text == Text) {
            return;
        }
        Text = text;
        // The label belongs to the rendering thread: the next frame makes it anew.
        TextChanged = true;
    }
    // Outside the scene's lock, as in SetVisible: a still host draws again for the new text.
    Render::SceneManager::instance()->Invalidate();
}

void SceneMessage::OnDeviceReset() {
    Guard guard(Mutex);
    Drop(TextLabel);
    Drop(ImageLabel);
    Built = false;
}

void SceneWelcome::Render() {
    Guard guard(Mutex);
    if (!Visible) {
        return;
    }
    if (!ImageLabel) {
        ImageLabel = CentredPicture(ImageId, L"PNG");
        // Without a renderer it is tried again on the next frame; without its picture it stays
        // black.
        Built = Render::RenderCenter::instance()->GetRenderer() != nullptr;
    }
    if (ImageLabel) {
        ImageLabel->Render();
    }
}

bool SceneWelcome::LabelsStill() const {
    return Still(ImageLabel);
}

void SceneWelcome::OnDeviceReset() {
    Guard guard(Mutex);
    Drop(ImageLabel);
    Built = false;
}

}  // namespace Logic
