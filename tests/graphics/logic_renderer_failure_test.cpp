// A renderer whose target cannot give a context: the binder hears it by exception, a failure on
// a later frame is reported once to the host's handler and nothing more is tried. No display is
// needed: the target never makes a context. Also the bitmaps that labels are made from.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "core/exceptions.h"
#include "engine/graphics/bitmap.h"
#include "engine/graphics/clock.h"
#include "engine/graphics/gl_renderer.h"
#include "engine/graphics/qt/render_target.h"
#include "engine/graphics/scene_manager.h"

namespace Engine::Graphics::Render {
namespace {

// Stands in for a window whose context can never be made current. Tests flip Visible and Width to
// steer the renderer, then read Attempts and Presented to see how far it went. The height is
// fixed, so Width alone decides whether the view is empty.
class BrokenTarget : public IRenderTarget {
public:
    bool MakeCurrent() override {
        ++Attempts;
        return false;
    }
    void DoneCurrent() override {}
    QOpenGLContext* Context() const override { return nullptr; }
    unsigned Framebuffer() const override { return 0; }
    int PixelWidth() const override { return Width; }
    int PixelHeight() const override { return 100; }
    bool IsVisible() const override { return Visible; }
    void Present() override { ++Presented; }
    void SetLostHandler(LostHandler) override {}

    // Hidden by default, which lets a renderer be constructed on this target without trying for a
    // context and throwing.
    bool Visible = false;
    int Width = 200;
    int Attempts = 0;
    int Presented = 0;
};

TEST(RendererFailureTest, BindingAVisibleTargetWithoutContextThrowsTheCreationFailure) {
    auto target = std::make_shared<BrokenTarget>();
    // Must be set before the renderer is built: the constructor itself tries for the context when
    // the target is visible.
    target->Visible = true;
    try {
        OpenGLRenderer renderer(target, std::make_shared<ManualClock>(),
                                std::make_shared<SceneManager>());
        FAIL() << "no exception";
    } catch (const core::graphics::graphics_exception& e) {
        // rfind with position 0 can match only at the very start, so this is a starts-with test;
        // the rest of the message is left free.
        EXPECT_EQ(std::string(e.what()).rfind("OpenGL Device Creation Failed. For details", 0), 0u);
    }
}

TEST(RendererFailureTest, AFailureWhileDrawingIsReportedOnceAndTheHostDecides) {
    auto target = std::make_shared<BrokenTarget>();
    // The target is still hidden, so construction succeeds and the failure is put off to a later
    // frame, where the handler can receive it.
    OpenGLRenderer renderer(target, std::make_shared<ManualClock>(),
                            std::make_shared<SceneManager>());
    std::vector<std::wstring> reports;
    renderer.SetFailureHandler([&](const std::wstring& text) { reports.push_back(text); });
    renderer.Resume();
    renderer.Render();  // hidden: no attempt, the renderer pauses
    EXPECT_EQ(target->Attempts, 0);
    EXPECT_TRUE(renderer.IsPaused());
    target->Width = 0;
    target->Visible = true;
    renderer.Render();  // an empty view: still no attempt
    EXPECT_EQ(target->Attempts, 0);
    target->Width = 200;
    // No second Resume() is needed after the pause above: a visible target with a size is enough
    // for Render() to try. This call makes the one attempt and the one report; the next must do
    // neither.
    renderer.Render();
    renderer.Render();
    EXPECT_EQ(target->Attempts, 1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find(L"OpenGL Device Creation Failed."), std::wstring::npos);
    EXPECT_EQ(target->Presented, 0);
    FrameImage frame;
    // After the failure there is no frame to read back, which is told by the return value and not
    // by another report or an exception.
    EXPECT_FALSE(renderer.CopyToImage(frame));
}

TEST(BitmapTest, DecodesBytesAndFilesAndIsNullForAnythingElse) {
    QImage image(3, 2, QImage::Format_ARGB32);
    // Half-transparent on purpose: Format_ARGB32 and PNG both keep colour unmultiplied by alpha,
    // so the exact value must come back.
    image.fill(0x80112233);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "PNG"));
    const auto bitmap =
        Bitmap::FromData(reinterpret_cast<const std::uint8_t*>(png.constData()), png.size());
    EXPECT_EQ(bitmap->Width(), 3);
    EXPECT_EQ(bitmap->Height(), 2);
    // (2, 1) is the last pixel of the 3 x 2 image; (3, 0) is one past the row and must read as 0,
    // not as the first pixel of the next row.
    EXPECT_EQ(bitmap->Pixel(2, 1), 0x80112233u);
    EXPECT_EQ(bitmap->Pixel(3, 0), 0u);

    const std::uint8_t junk[] = {1, 2, 3, 4};
    // Failed decoding still yields an object to call IsNull() on, not a null pointer.
    EXPECT_TRUE(Bitmap::FromData(junk, sizeof junk)->IsNull());
    EXPECT_TRUE(Bitmap::FromData(nullptr, 0)->IsNull());
    EXPECT_TRUE(Bitmap::FromFile(L"/nonexistent/lumivale.png")->IsNull());
    EXPECT_TRUE(Bitmap::FromPixels(0, 5, nullptr)->IsNull());
    EXPECT_EQ(Bitmap().Width(), 0);
}

}  // namespace
}  // namespace Engine::Graphics::Render
