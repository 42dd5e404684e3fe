#include "gl_fixture.h"

#include <QGuiApplication>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/render_until_loaded.h"

// The font configuration library keeps its one-time caches until the process ends.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n";
}

// Mesa's software rasteriser and its code generator synchronise in ways the race detector cannot
// see (they are not built with it); what it reports inside them is not ours. Qt is left to the
// tree's list (tests/tsan.supp), which keeps the code Qt calls checked.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:swrast_dri.so\nrace:swrast_dri.so\nrace:libLLVM\n"
           "deadlock:libLLVM\n";
}

namespace Engine::Graphics::Render::testing {

namespace {

// A display of the form ":N" is reachable when its local socket exists; any other form is
// taken as given.
bool DisplayExists() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        return false;
    }
    const std::string name(display);
    if (name[0] != ':') {
        return true;
    }
    const std::string number = name.substr(1, name.find('.') - 1);
    return std::filesystem::exists("/tmp/.X11-unix/X" + number);
}

}  // namespace

bool StartApplication() {
    static const bool started = [] {
        setenv("QT_QPA_PLATFORM", "xcb", 0);
        setenv("LP_NUM_THREADS", "2", 0);
        if (!DisplayExists()) {
            return false;
        }
        static int argc = 1;
        static char name[] = "test_graphics_gl";
        static char* argv[] = {name, nullptr};
        // Lives until the process ends.
        new QGuiApplication(argc, argv);
        return true;
    }();
    return started;
}

void GLTest::SetUp() {
    if (!StartApplication()) {
        GTEST_SKIP() << "No X display (DISPLAY unset or unreachable): the GL tests need one; "
                        "scripts/test.sh runs them under xvfb-run.";
    }
    clock = std::make_shared<ManualClock>(1000);
    scenes = std::make_shared<SceneManager>();
    target = std::make_shared<OffscreenTarget>(ViewWidth, ViewHeight);
    renderer = std::make_shared<OpenGLRenderer>(target, clock, scenes);
    folder = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(folder->isValid());
}

void GLTest::TearDown() {
    if (scenes) {
        scenes->Stop();
    }
    renderer.reset();
    target.reset();
}

FrameImage GLTest::Frame() {
    renderer->Render();
    FrameImage frame;
    EXPECT_TRUE(target->ReadPixels(frame));
    return frame;
}

void GLTest::Load(const Picture& picture) {
    ASSERT_TRUE(lumivale::test::RenderUntilLoaded(picture, [this] { renderer->Render(); }));
}

std::shared_ptr<Picture> GLTest::Show(const QImage& image, const std::string& name, bool fill,
                                      int rotation) {
    auto picture = renderer->CreatePicture(Save(image, name), rotation, fill);
    EXPECT_NE(picture, nullptr);
    if (picture) {
        scenes->AddRenderable(picture);
        Load(*picture);
    }
    return picture;
}

std::wstring GLTest::Save(const QImage& image, const std::string& name, const char* format) {
    const QString path = folder->filePath(QString::fromStdString(name));
    EXPECT_TRUE(image.save(path, format));
    return path.toStdWString();
}

QImage GLTest::Solid(int width, int height, std::uint32_t argb) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(argb);
    return image;
}

}  // namespace Engine::Graphics::Render::testing
