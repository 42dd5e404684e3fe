#include "logic/slideshow/scene_message.h"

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

// The program's picture centred in the view, scaled down to fit a smaller view; empty without a
// renderer or a picture.
std::shared_ptr<Render::TextLabel> CentredPicture(unsigned id, const wchar_t* type) {
    auto& center = *Render::RenderCenter::instance();
    const auto renderer = center.GetRenderer();
    const auto image = renderer ? Render::Bitmap::FitWithin(LoadBitmapResource(id, type),
                                                            renderer->Width(), renderer->Height())
                                : nullptr;
    if (!image) {
        return nullptr;
    }
    return center.CreateImageLabel(image, Render::CenterOffset(renderer->Width(), image->Width()),
                                   Render::CenterOffset(renderer->Height(), image->Height()));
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
        TextLabel = center.CreateTextLabel(nullptr, Text, -1, -1, 16, false);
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
