#include "logic/slideshow/scene_message.h"

#include "engine/graphics/bitmap.h"
#include "engine/graphics/layout.h"
#include "engine/graphics/render_center.h"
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

}  // namespace

void StillScene::SetVisible(bool visible) {
    Guard guard(Mutex);
    Visible = visible;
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
    for (const auto* label : {&ImageLabel, &TextLabel}) {
        if (*label) {
            (*label)->Render();
        }
    }
    auto& center = *Render::RenderCenter::instance();
    if (!TextLabel) {
        TextLabel = center.CreateTextLabel(nullptr, Text, -1, -1, 16, false);
    }
    const auto renderer = center.GetRenderer();
    if (!ImageLabel && renderer) {
        if (const auto image = LoadBitmapResource(ImageId, L"JPG")) {
            ImageLabel = center.CreateImageLabel(
                image, Render::CenterOffset(renderer->Width(), image->Width()),
                Render::CenterOffset(renderer->Height(), image->Height()));
        }
    }
}

std::wstring SceneMessage::GetText() const {
    Guard guard(Mutex);
    return Text;
}

void SceneMessage::SetText(const std::wstring& text) {
    Guard guard(Mutex);
    if (text != Text) {
        Text = text;
        // The label belongs to the rendering thread: the next frame makes it anew.
        TextChanged = true;
    }
}

void SceneMessage::OnDeviceReset() {
    Guard guard(Mutex);
    Drop(TextLabel);
    Drop(ImageLabel);
}

void SceneWelcome::Render() {
    Guard guard(Mutex);
    if (!Visible) {
        return;
    }
    if (ImageLabel) {
        ImageLabel->Render();
        return;
    }
    auto& center = *Render::RenderCenter::instance();
    const auto renderer = center.GetRenderer();
    const auto image = LoadBitmapResource(ImageId, L"PNG");
    if (renderer && image) {
        ImageLabel =
            center.CreateImageLabel(image, Render::CenterOffset(renderer->Width(), image->Width()),
                                    Render::CenterOffset(renderer->Height(), image->Height()));
    }
}

void SceneWelcome::OnDeviceReset() {
    Guard guard(Mutex);
    Drop(ImageLabel);
}

}  // namespace Logic
