// Pictures drawn by the real renderer, read back from the framebuffer: placement to the pixel,
// the dissolve of a cross-fade, rotation, loading failures and the pan and zoom by the clock.
#include <QFile>
#include <QPainter>

#include <cmath>
#include <thread>

#include "gl_fixture.h"
#include "tests/support/waits.h"

namespace Engine::Graphics::Render::testing {
namespace {

class PictureTest : public GLTest {};

TEST_F(PictureTest, ClearsToOpaqueBlack) {
    const FrameImage frame = Frame();
    ASSERT_EQ(frame.Width, ViewWidth);
    ASSERT_EQ(frame.Height, ViewHeight);
    for (const auto& [x, y] : {std::pair{0, 0}, {ViewWidth - 1, ViewHeight - 1}, {80, 60}}) {
        EXPECT_EQ(frame.At(x, y), 0xFF000000u) << x << "," << y;
    }
}

TEST_F(PictureTest, AOnePixelColumnLandsWherePlaced) {
    QImage image = Solid(64, 32, 0xFF000000);
    for (int y = 0; y < 32; ++y) {
        image.setPixel(5, y, 0xFFFFFFFF);
    }
    const auto picture = Show(image, "column.png", false);
    // Fit never enlarges: the image keeps its size, centred at (48, 44).
    const auto layout = picture->GetLayout();
    EXPECT_EQ(layout->X, 48.0f);
    EXPECT_EQ(layout->Y, 44.0f);
    const FrameImage frame = Frame();
    // The white column 5 of the image lands on 48 + 5 = 53, and its 32 rows cover 44 to 75. The
    // neighbours at 52 and 54 must be pure black: a shift of half a pixel would smear the line
    // into one of them.
    for (const int y : {44, 60, 75}) {
        EXPECT_EQ(frame.At(53, y), 0xFFFFFFFFu) << y;
        EXPECT_EQ(frame.At(52, y), 0xFF000000u) << y;
        EXPECT_EQ(frame.At(54, y), 0xFF000000u) << y;
    }
    EXPECT_EQ(frame.At(53, 43), 0xFF000000u);
    EXPECT_EQ(frame.At(53, 76), 0xFF000000u);
}

TEST_F(PictureTest, ACrossFadeIsATrueDissolve) {
    const std::uint32_t outgoing = 0xFFC82864;  // (200, 40, 100)
    const std::uint32_t incoming = 0xFF14B43C;  // (20, 180, 60)
    const auto out = Show(Solid(ViewWidth, ViewHeight, outgoing), "a-out.png", true);
    const auto in = Show(Solid(ViewWidth, ViewHeight, incoming), "b-in.png", true);
    // The two alphas add up to 255 throughout. 255 and 0 leave one picture alone, and 128 and 127
    // sit on either side of the middle.
    for (const int a : {255, 192, 128, 127, 64, 3, 0}) {
        out->SetAlpha(a);
        in->SetAlpha(255 - a);
        const std::uint32_t pixel = Frame().At(80, 60);
        // The weighted mean of both colours. At a = 128 red is (128 * 200 + 127 * 20) / 255, about
        // 110. Laying the two translucent pictures over black one after the other would give about
        // 60, because the second also dims the first.
        const auto mix = [a](int o, int i) { return (a * o + (255 - a) * i) / 255.0; };
        SCOPED_TRACE(a);
        EXPECT_NEAR(Red(pixel), mix(200, 20), PictureLevels);
        EXPECT_NEAR(Green(pixel), mix(40, 180), PictureLevels);
        EXPECT_NEAR(Blue(pixel), mix(100, 60), PictureLevels);
        EXPECT_EQ(Alpha(pixel), 255);
    }
}

TEST_F(PictureTest, AShrunkPhotoKeepsItsQuartersInPlace) {
    // A JPEG twice the view's size: it is shrunk while it streams in.
    QImage image = Solid(2 * ViewWidth, 2 * ViewHeight, 0xFFFFFFFF);
    QPainter painter(&image);
    painter.fillRect(0, 0, ViewWidth, ViewHeight, QColor(220, 30, 30));
    painter.fillRect(ViewWidth, 0, ViewWidth, ViewHeight, QColor(30, 200, 60));
    painter.fillRect(0, ViewHeight, ViewWidth, ViewHeight, QColor(40, 60, 230));
    painter.end();
    // Show would save a PNG, so its steps are written out here to get a JPEG.
    const auto picture = renderer->CreatePicture(Save(image, "quarters.jpg", "JPG"), 0, true);
    scenes->AddRenderable(picture);
    Load(*picture);
    ASSERT_TRUE(picture->IsLoaded());
    const FrameImage frame = Frame();
    // The image is 320 x 240 and is drawn at half size, so its quarters meet at (80, 60). The
    // samples at 40 and 120 across and 30 and 90 down lie in the middle of a quarter, away from
    // the edges that JPEG blurs.
    const struct {
        int x, y;
        std::uint32_t colour;
    } quarters[] = {{ViewWidth / 4, ViewHeight / 4, 0xFFDC1E1E},
                    {3 * ViewWidth / 4, ViewHeight / 4, 0xFF1EC83C},
                    {ViewWidth / 4, 3 * ViewHeight / 4, 0xFF283CE6},
                    {3 * ViewWidth / 4, 3 * ViewHeight / 4, 0xFFFFFFFF}};
    for (const auto& q : quarters) {
        // Within the JPEG's own loss as well.
        EXPECT_LE(ColourDistance(frame.At(q.x, q.y), q.colour), 3 * PictureLevels)
            << q.x << "," << q.y;
    }
}

TEST_F(PictureTest, RotationTurnsTheCornerMarker) {
    QImage image = Solid(40, 20, 0xFF000000);
    // The painter is a temporary and finishes at the end of this statement, before the image is
    // saved.
    QPainter(&image).fillRect(0, 0, 4, 4, QColor(255, 0, 0));
    const std::wstring path = Save(image, "marker.png");
    struct Case {
        int degrees;
        int width, height;     // drawn size
        int cornerX, cornerY;  // the marker's corner of the drawn image
    };
    // The corner is 0 for left or top and 1 for right or bottom. A turn by 90 is clockwise: the
    // sides swap and the marker goes from top left to top right. By -90 it goes to bottom left.
    // 270 is not the same as -90 here: the picture is expected as if unturned.
    const Case cases[] = {{0, 40, 20, 0, 0},    {90, 20, 40, 1, 0},  {180, 40, 20, 1, 1},
                          {-180, 40, 20, 1, 1}, {-90, 20, 40, 0, 1}, {270, 40, 20, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        const auto picture = renderer->CreatePicture(path, c.degrees, false);
        scenes->AddRenderable(picture);
        Load(*picture);
        const auto layout = picture->GetLayout();
        EXPECT_EQ(layout->Width, static_cast<float>(c.width));
        EXPECT_EQ(layout->Height, static_cast<float>(c.height));
        const int left = static_cast<int>(layout->X);
        const int top = static_cast<int>(layout->Y);
        // One pixel inside the drawn corner, well within the 4 x 4 marker. For 90 degrees the 20 x
        // 40 image starts at (70, 40), so the marker is read at (70 + 18, 40 + 1) = (88, 41) and
        // the opposite corner at (71, 78).
        const int x = left + (c.cornerX == 0 ? 1 : c.width - 2);
        const int y = top + (c.cornerY == 0 ? 1 : c.height - 2);
        const FrameImage frame = Frame();
        EXPECT_GT(Red(frame.At(x, y)), 200);
        // The opposite corner is black.
        const int ox = left + (c.cornerX == 0 ? c.width - 2 : 1);
        const int oy = top + (c.cornerY == 0 ? c.height - 2 : 1);
        EXPECT_EQ(frame.At(ox, oy), 0xFF000000u);
        // The path is the name the picture is removed by; without this the earlier turn could
        // still be in the scene during the next round.
        scenes->RemoveRenderable(path);
    }
}

TEST_F(PictureTest, UnreadableFilesGiveEmptyPictures) {
    // An empty path gives no picture at all, unlike an unreadable file, which gives an object that
    // is empty.
    EXPECT_EQ(renderer->CreatePicture(L"", 0, false), nullptr);
    const auto missing =
        renderer->CreatePicture(folder->filePath("none.jpg").toStdWString(), 0, false);
    ASSERT_NE(missing, nullptr);
    EXPECT_TRUE(missing->IsEmpty());
    EXPECT_FALSE(missing->IsVisible());

    QFile garbage(folder->filePath("garbage.jpg"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("this is not an image at all");
    garbage.close();
    EXPECT_TRUE(renderer->CreatePicture(garbage.fileName().toStdWString(), 0, false)->IsEmpty());

    // A header that reads but data that does not decode: empty once decoding failed.
    const std::wstring cut = Save(Solid(64, 64, 0xFF336699), "cut.png");
    QFile file(QString::fromStdWString(cut));
    // A PNG's signature and header chunk fill its first 33 bytes, so 60 bytes keep the size but
    // cut off the image data.
    ASSERT_TRUE(file.resize(60));
    const auto truncated = renderer->CreatePicture(cut, 0, false);
    ASSERT_TRUE(truncated->WaitDecoded(lumivale::test::kHangGuardMs));
    scenes->AddRenderable(truncated);
    const FrameImage frame = Frame();
    EXPECT_TRUE(truncated->IsEmpty());
    EXPECT_FALSE(truncated->IsLoaded());
    // The 64 x 64 picture would cover (48, 28) to (111, 91), so black here means nothing of it was
    // drawn.
    EXPECT_EQ(frame.At(80, 60), 0xFF000000u);
}

TEST_F(PictureTest, AVeryWidePictureFillingTheViewGetsABoundedTexture) {
    // Filling 160 x 120 scales 20000 x 10 by 12: 240000 pixels wide, far beyond any texture.
    const auto picture = Show(Solid(20000, 10, 0xFFFFFFFF), "panorama.png", true);
    EXPECT_EQ(picture->GetLayout()->Width, 240000.0f);
    const FrameImage frame = Frame();
    EXPECT_EQ(frame.At(80, 60), 0xFFFFFFFFu);
    EXPECT_EQ(frame.At(0, 0), 0xFFFFFFFFu);
}

TEST_F(PictureTest, PanAndZoomFollowsTheClockAndStops) {
    const auto picture = Show(Solid(400, 300, 0xFFFFFFFF), "moving.png", true);
    const auto layout = picture->GetLayout();
    layout->KenBurns(true, 2000);
    const Placement start = layout->Current();
    renderer->Render();  // the motion starts with this frame
    EXPECT_EQ(layout->Current().Width, start.Width);
    clock->Advance(1000);
    renderer->Render();
    // Half of the 2000 ms has passed, and that is 60 steps of StepWidth; the full run is reached
    // with the next 1000 ms.
    EXPECT_NEAR(layout->Width - start.Width, 60.0f * layout->StepWidth, 0.01);
    clock->Advance(1000);
    renderer->Render();
    const Placement end = layout->Current();
    clock->Advance(5000);
    renderer->Render();
    EXPECT_EQ(layout->Current().X, end.X);
    EXPECT_EQ(layout->Current().Width, end.Width);
}

TEST_F(PictureTest, PicturesAreDecodedAgainFromTheirFileAfterTheContextIsLost) {
    const std::wstring path = Save(Solid(ViewWidth, ViewHeight, 0xFF2080F0), "kept.png");
    const auto picture = renderer->CreatePicture(path, 0, true);
    scenes->AddRenderable(picture);
    Load(*picture);
    EXPECT_LE(ColourDistance(Frame().At(10, 10), 0xFF2080F0u), PictureLevels);
    // No copy of the pixels is kept once the texture is made: what comes back after the loss is
    // the file as it is now.
    Save(Solid(ViewWidth, ViewHeight, 0xFF30C040), "kept.png");
    // The file is replaced before the loss; the other way round, decoding could still pick up the
    // old colour.
    target->LoseContext();
    EXPECT_FALSE(picture->IsLoaded());
    Load(*picture);
    EXPECT_LE(ColourDistance(Frame().At(10, 10), 0xFF30C040u), PictureLevels);
    EXPECT_FALSE(picture->IsEmpty());
}

TEST_F(PictureTest, PicturesReleasedOnAnotherThreadGoThroughTheDeletionQueue) {
    const std::wstring path = Save(Solid(ViewWidth, ViewHeight, 0xFF808080), "shared.png");
    for (int round = 0; round < 3; ++round) {
        auto picture = renderer->CreatePicture(path, 0, true);
        scenes->AddRenderable(picture);
        Load(*picture);
        EXPECT_EQ(Frame().At(5, 5), 0xFF808080u);
        // Takes the scene's reference away first, otherwise the thread would not drop the last
        // one. A GL context is current on one thread at a time, so the texture cannot be deleted
        // over there and has to wait for the renderer.
        scenes->RemoveRenderable(path);
        // Dropped on a job thread; its texture is reused by the next picture of that size.
        std::thread([p = std::move(picture)]() mutable { p.reset(); }).join();
        EXPECT_EQ(Frame().At(5, 5), 0xFF000000u);
    }
}

TEST_F(PictureTest, PanAndZoomDisabledForNever) {
    const auto picture = Show(Solid(400, 300, 0xFFFFFFFF), "still.png", true);
    const auto layout = picture->GetLayout();
    const Placement before = layout->Current();
    // A duration of -1 means no motion: three frames, 10000 ms apart, must leave the placement
    // unchanged.
    layout->KenBurns(true, -1);
    for (int i = 0; i < 3; ++i) {
        clock->Advance(10000);
        renderer->Render();
    }
    EXPECT_EQ(layout->Current().X, before.X);
    EXPECT_EQ(layout->Current().Width, before.Width);
}

}  // namespace
}  // namespace Engine::Graphics::Render::testing
