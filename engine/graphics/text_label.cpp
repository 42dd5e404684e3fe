/*
 * Draws a caption, logo or message into pixels once and shows them as a texture. The constructor
 * draws on the calling thread and hands the pixels to the TextureImage; Render later prepares the
 * texture on the device and draws it at the stored place. State keeps the text, image and font
 * settings because Render calls Draw again when the texture needs its pixels back.
 */
#include "engine/graphics/text_label.h"

#include "core/format.h"
#include "core/log/logger.h"
#include "engine/graphics/qt/bitmap_data.h"
#include "engine/graphics/qt/text_drawing.h"
#include "engine/graphics/qt/texture_image.h"

namespace Engine::Graphics::Render {

struct TextLabel::State {
    // Weak, so a label that is still held somewhere does not keep the device alive.
    std::weak_ptr<RenderDevice> Device;
    // Both the scene manager's key and the text that is drawn.
    std::wstring Name;
    bool Visible = false;
    bool Empty = true;
    int Alpha = 255;
    Placement Where;
    std::shared_ptr<Bitmap> Image;
    int Points = 0;
    bool Bold = false;
    // Matters only without an Image; over an image the text takes one line whatever is set here.
    Fit Layout = Fit::Centre;
    TextureImage Texture;

    // The label's pixels: the text drawn onto the image (or onto a transparent rectangle).
    QImage Draw() const {
        const int width = static_cast<int>(Where.Width);
        const int height = static_cast<int>(Where.Height);
        QImage canvas = ImageOf(Image);
        if (canvas.isNull()) {
            canvas = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
            canvas.fill(Qt::transparent);
        } else {
            canvas = canvas.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        }
        // Over its bar a caption keeps to one line: a second one would cover the caption
        // under it. A text of its own (a message) wraps.
        DrawTextOnImage(canvas, QRect(0, 0, width, height), Name, Points, Bold,
                        Image                      ? TextLines::One
                        : Layout == Fit::Box       ? TextLines::Fitted
                        : Layout == Fit::BoxMiddle ? TextLines::FittedMiddle
                                                   : TextLines::Wrapped);
        // This format fixes the bytes in memory as R, G, B, A, while ARGB32 depends on the
        // machine's byte order. Colours stay multiplied by alpha: white at alpha 128 is stored as
        // 128, 128, 128, 128.
        return canvas.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    }
};

TextLabel::TextLabel(const std::shared_ptr<RenderDevice>& device, std::wstring text,
                     const std::shared_ptr<Bitmap>& image, int x, int y, int width, int height,
                     int points, bool bold, Fit fit)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.Device = device;
    s.Name = std::move(text);
    s.Where = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
               static_cast<float>(height)};
    // Name and place are already set, so the getters work on an empty label too.
    if (!device || width <= 0 || height <= 0) {
        return;
    }
    core::log::write(
        4, core::format(L"TextLabel_CreateTexture (Width: %d, Height: %d)", width, height));
    if (!image || image->IsNull()) {
        core::log::write(4, core::format(L"TextLabel_CreateTexture rcText: (Width: %d, Height: %d)",
                                         width, height));
    }
    s.Image = image;
    s.Points = points;
    s.Bold = bold;
    s.Layout = fit;
    // Draw reads the place, name, image, size, weight and layout from the state, so all of them
    // must be set before this.
    s.Texture.SetImage(s.Draw());
    s.Empty = false;
    s.Visible = true;
}

TextLabel::~TextLabel() {
    // If the device is already gone, there is nothing left to release the texture through.
    if (auto device = state_->Device.lock()) {
        state_->Texture.Release(*device);
    }
}

std::wstring TextLabel::GetName() const {
    return state_->Name;
}

void TextLabel::Render() {
    State& s = *state_;
    if (s.Empty || !s.Visible) {
        return;
    }
    const auto device = s.Device.lock();
    if (!device || !device->IsReady()) {
        return;
    }
    if (s.Texture.NeedsImage(*device)) {
        // The texture went with its context after its pixels were let go: draw them again.
        s.Texture.SetImage(s.Draw());
    }
    // Prepare comes before the alpha test, so a label at alpha 0 still gets its texture ready and
    // can fade in without waiting for it.
    if (!s.Texture.Prepare(*device, false) || s.Alpha <= 0) {
        return;
    }
    device->Draw(s.Texture.Texture(), s.Where, s.Alpha, Blend::Over);
}

// Size and place are fixed at construction, so a new view size changes nothing here; a lost
// texture is noticed in Render.
void TextLabel::OnDeviceReset() {}

void TextLabel::SetVisible(bool visible) {
    state_->Visible = visible;
}

bool TextLabel::IsVisible() const {
    return state_->Visible;
}

void TextLabel::SetAlpha(int alpha) {
    // The scene manager is not told: going from 255 to 128 on an uploaded label leaves IsStill
    // true, so the caller has to call Invalidate to have it shown.
    state_->Alpha = alpha;
}

int TextLabel::GetAlpha() const {
    return state_->Alpha;
}

bool TextLabel::IsStill() const {
    const State& s = *state_;
    if (s.Empty || !s.Visible || s.Alpha <= 0) {
        return true;
    }
    const auto device = s.Device.lock();
    // Without a ready device Render draws nothing, which counts as still; otherwise frames are
    // needed until the upload is done.
    return !device || !device->IsReady() || s.Texture.IsUploaded(*device);
}

bool TextLabel::IsEmpty() const {
    return state_->Empty;
}

int TextLabel::X() const {
    return static_cast<int>(state_->Where.X);
}

int TextLabel::Y() const {
    return static_cast<int>(state_->Where.Y);
}

int TextLabel::Width() const {
    return static_cast<int>(state_->Where.Width);
}

int TextLabel::Height() const {
    return static_cast<int>(state_->Where.Height);
}

}  // namespace Engine::Graphics::Render
