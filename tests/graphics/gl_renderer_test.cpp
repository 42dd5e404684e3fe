// The renderer's own behaviour under real GL: labels and their alpha, text drawing, re-layout on
// resize, a hidden target, the viewport, and binding through the render centre.
#include <QFontMetrics>

#include <vector>

#include "engine/graphics/bitmap.h"
#include "engine/graphics/qt/text_drawing.h"
#include "engine/graphics/render_center.h"
#include "engine/graphics/text_label.h"
#include "gl_fixture.h"

namespace Engine::Graphics::Render::testing {
namespace {

class RendererTest : public GLTest {};

std::shared_ptr<Bitmap> SolidBitmap(int width, int height, std::uint32_t argb) {
    const std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height, argb);
    return Bitmap::FromPixels(width, height, pixels.data());
}

// Registers a renderable under a name of the test's choice and counts the resets it hears.
class Named : public IRenderable {
public:
    Named(std::wstring name, std::shared_ptr<IRenderable> inner)
        : name_(std::move(name)), inner_(std::move(inner)) {}
    std::wstring GetName() const override { return name_; }
    void Render() override {
        if (inner_) {
            inner_->Render();
        }
    }
    void OnDeviceReset() override { ++Resets; }
    void SetVisible(bool) override {}
    bool IsVisible() const override { return true; }
    void SetAlpha(int) override {}
    int GetAlpha() const override { return 255; }
    int Resets = 0;

private:
    std::wstring name_;
    std::shared_ptr<IRenderable> inner_;
};

// The rows of an image holding a bright pixel: first and last, or -1, -1.
std::pair<int, int> BrightRows(const QImage& image) {
    int first = -1;
    int last = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qRed(image.pixel(x, y)) > 128) {
                first = first < 0 ? y : first;
                last = y;
                break;
            }
        }
    }
    return {first, last};
}

TEST_F(RendererTest, LabelsBlendWithTheirAlphaAndTheImagesOwn) {
    const auto faded = renderer->CreateImageLabel(SolidBitmap(16, 16, 0xFFFFFFFF), 10, 10);
    const auto halfImage = renderer->CreateImageLabel(SolidBitmap(16, 16, 0x80FFFFFF), 40, 10);
    ASSERT_FALSE(faded->IsEmpty());
    EXPECT_EQ(faded->Width(), 16);
    faded->SetAlpha(128);
    scenes->AddRenderable(std::make_shared<Named>(L"a", faded));
    scenes->AddRenderable(std::make_shared<Named>(L"b", halfImage));
    const FrameImage frame = Frame();
    EXPECT_NEAR(Red(frame.At(15, 15)), 128, 1);
    EXPECT_EQ(Alpha(frame.At(15, 15)), 255);
    EXPECT_NEAR(Green(frame.At(45, 15)), 128, 1);
    EXPECT_EQ(frame.At(30, 15), 0xFF000000u);
    EXPECT_EQ(frame.At(10, 9), 0xFF000000u);
    EXPECT_EQ(frame.At(9, 10), 0xFF000000u);
    EXPECT_NE(frame.At(10, 10), 0xFF000000u);
    EXPECT_TRUE(renderer->CreateImageLabel(nullptr, 0, 0)->IsEmpty());
}

TEST_F(RendererTest, TextLabelsDrawWhiteTextCentredOnTheirImage) {
    const auto label =
        renderer->CreateTextLabel(SolidBitmap(120, 40, 0xFF000000), L"Hi", -1, 70, 12, true);
    EXPECT_EQ(label->X(), 20);  // (160 - 120) / 2
    EXPECT_EQ(label->Y(), 70);
    EXPECT_EQ(label->GetName(), L"Hi");
    scenes->AddRenderable(label);
    const FrameImage frame = Frame();
    int bright = 0;
    for (int y = 70; y < 110; ++y) {
        for (int x = 20; x < 140; ++x) {
            bright += Red(frame.At(x, y)) > 200 ? 1 : 0;
        }
    }
    EXPECT_GT(bright, 10);
    EXPECT_EQ(frame.At(21, 71), 0xFF000000u);
    EXPECT_EQ(frame.At(138, 108), 0xFF000000u);
    // Without an image the label covers the view.
    const auto whole = renderer->CreateTextLabel(nullptr, L"Message", 0, 0, 10, false);
    EXPECT_EQ(whole->Width(), ViewWidth);
    EXPECT_EQ(whole->Height(), ViewHeight);
}

TEST_F(RendererTest, LabelsAreDrawnAgainAfterTheContextIsLost) {
    const auto label =
        renderer->CreateTextLabel(SolidBitmap(120, 40, 0xFF2040A0), L"Hi", 20, 70, 12, true);
    scenes->AddRenderable(label);
    // Two losses in a row: the pixels are let go after each upload and drawn again each time.
    for (int loss = 0; loss < 3; ++loss) {
        SCOPED_TRACE(loss);
        const FrameImage frame = Frame();
        EXPECT_EQ(frame.At(21, 71), 0xFF2040A0u);
        int bright = 0;
        for (int y = 70; y < 110; ++y) {
            for (int x = 20; x < 140; ++x) {
                bright += Red(frame.At(x, y)) > 200 ? 1 : 0;
            }
        }
        EXPECT_GT(bright, 10);
        target->LoseContext();
    }
}

TEST_F(RendererTest, TextThatFitsStaysOnOneLineAndLongTextWraps) {
    const QRect rect(0, 0, 200, 100);
    QImage one(200, 100, QImage::Format_ARGB32_Premultiplied);
    one.fill(Qt::black);
    DrawTextOnImage(one, rect, L"Short", 10, false);
    const auto [top, bottom] = BrightRows(one);
    ASSERT_GE(top, 0);
    const int line = PointsToPixels(10);
    EXPECT_EQ(line, 13);
    EXPECT_LT(bottom - top, line + 2);
    EXPECT_NEAR((top + bottom) / 2.0, 50.0, line / 2.0);  // vertically centred

    QImage wrapped = one.copy();
    wrapped.fill(Qt::black);
    DrawTextOnImage(wrapped, rect, L"A rather long caption & that cannot fit on one line", 10,
                    true);
    const auto [wrapTop, wrapBottom] = BrightRows(wrapped);
    EXPECT_GT(wrapBottom - wrapTop, line + line / 2);  // two lines or more
    QImage none = one.copy();
    none.fill(Qt::black);
    DrawTextOnImage(none, rect, L"", 10, false);
    EXPECT_EQ(BrightRows(none).first, -1);
}

// A caption over its bar keeps to one line, cut with an ellipsis, where a second line would cover
// the caption under it (fifty emoji as a photo's title); the same text as a message wraps.
TEST_F(RendererTest, ACaptionTooLongForItsBarIsCutOnOneLine) {
    const QRect bar(0, 0, 560, 52);
    std::wstring title;
    for (int i = 0; i < 50; ++i) {
        title += L"\U0001F600";
    }
    const int line = PointsToPixels(10);
    QImage cut(560, 52, QImage::Format_ARGB32_Premultiplied);
    cut.fill(Qt::black);
    DrawTextOnImage(cut, bar, title, 10, true, TextLines::One);
    const auto [top, bottom] = BrightRows(cut);
    ASSERT_GE(top, 0);
    EXPECT_LT(bottom - top, line + line / 2) << "one line";
    EXPECT_NEAR((top + bottom) / 2.0, 26.0, line / 2.0);  // vertically centred
    QImage wrapped(560, 52, QImage::Format_ARGB32_Premultiplied);
    wrapped.fill(Qt::black);
    DrawTextOnImage(wrapped, bar, title, 10, true);
    const auto [wrapTop, wrapBottom] = BrightRows(wrapped);
    EXPECT_GT(wrapBottom - wrapTop, line + line / 2) << "wrapped: two lines or more";
    // A label over its picture, drawn by the renderer: one line on its bar.
    const auto label =
        renderer->CreateTextLabel(SolidBitmap(150, 52, 0xFF000000), title, 0, 0, 10, true);
    scenes->AddRenderable(label);
    const FrameImage frame = Frame();
    int first = -1;
    int last = -1;
    for (int y = 0; y < 52; ++y) {
        for (int x = 0; x < 150; ++x) {
            if (Red(frame.At(x, y)) > 128) {
                first = first < 0 ? y : first;
                last = y;
                break;
            }
        }
    }
    ASSERT_GE(first, 0);
    EXPECT_LT(last - first, line + line / 2) << "one line on the bar";
}

TEST_F(RendererTest, AResizeReLaysOutTheSceneOnce) {
    auto scene = std::make_shared<Named>(L"Scene", nullptr);
    scenes->AddRenderable(scene);
    renderer->Render();
    renderer->RequestReset();  // nothing changed: no reset
    renderer->Render();
    EXPECT_EQ(scene->Resets, 0);
    target->Resize(200, 100);
    renderer->RequestReset();
    const FrameImage frame = Frame();
    EXPECT_EQ(scene->Resets, 1);
    EXPECT_EQ(renderer->Width(), 200);
    renderer->Render();
    EXPECT_EQ(scene->Resets, 1);
    FrameImage copy;
    ASSERT_TRUE(renderer->CopyToImage(copy));
    EXPECT_EQ(copy.Width, 200);
    EXPECT_EQ(copy.At(199, 99), 0xFF000000u);
    // Pictures made now are laid out for the new size.
    const auto picture =
        renderer->CreatePicture(Save(Solid(400, 100, 0xFFFFFFFF), "w.png"), 0, false);
    EXPECT_EQ(picture->GetLayout()->Width, 200.0f);
}

TEST_F(RendererTest, AHiddenTargetPausesUntilShown) {
    auto hidden = std::make_shared<OffscreenTarget>(64, 64);
    hidden->SetVisible(false);
    OpenGLRenderer late(hidden, clock, scenes);
    late.Resume();
    late.Render();
    EXPECT_TRUE(late.IsPaused());
    FrameImage frame;
    EXPECT_FALSE(late.CopyToImage(frame));
    hidden->SetVisible(true);
    late.Resume();
    late.Render();
    EXPECT_FALSE(late.IsPaused());
    ASSERT_TRUE(hidden->ReadPixels(frame));
    EXPECT_EQ(frame.At(32, 32), 0xFF000000u);
}

TEST_F(RendererTest, TheViewportLimitsDrawingUntilTheNextReset) {
    const auto picture = Show(Solid(ViewWidth, ViewHeight, 0xFFFFFFFF), "white.png", true);
    renderer->UpdateViewport({0, 0, 80, 120});
    FrameImage frame = Frame();
    EXPECT_EQ(frame.At(79, 60), 0xFFFFFFFFu);
    EXPECT_EQ(frame.At(80, 60), 0xFF000000u);
    renderer->UpdateViewport({0, 0, 0, 0});  // stored only: the limit stays
    frame = Frame();
    EXPECT_EQ(frame.At(80, 60), 0xFF000000u);
    target->Resize(ViewWidth, ViewHeight + 2);  // a reset: the whole view again
    frame = Frame();
    EXPECT_EQ(frame.At(80, 60), 0xFFFFFFFFu);
}

TEST_F(RendererTest, TheRenderCentreBindsATargetAndMakesItsPictures) {
    RenderCenter& center = *RenderCenter::instance();
    center.SetClock(clock);
    center.AssignWindow(target);
    ASSERT_NE(center.GetRenderer(), nullptr);
    const auto picture = center.CreatePicture(Save(Solid(20, 10, 0xFF00FF00), "c.png"), 0, false);
    ASSERT_NE(picture, nullptr);
    EXPECT_FALSE(picture->IsEmpty());
    center.GetRenderer()->Render();
    FrameImage frame;
    EXPECT_TRUE(center.CopyToImage(frame));
    EXPECT_EQ(frame.Width, ViewWidth);
    // Bound again to the same target: the new renderer hears the target's context loss.
    center.AssignWindow(target);
    center.GetRenderer()->Render();
    target->LoseContext();
    center.GetRenderer()->Render();
    EXPECT_TRUE(center.CopyToImage(frame));
    EXPECT_EQ(frame.At(5, 5), 0xFF000000u);
    center.ReleaseWindow();
    EXPECT_EQ(center.GetRenderer(), nullptr);
    center.SetClock(nullptr);
}

}  // namespace
}  // namespace Engine::Graphics::Render::testing
