// The screensaver program inside a window of another X client that goes away at a random moment:
// this test is that client (a connection of its own making and mapping a 320x240 top-level
// window) and ends its connection between 0.2 and 4 s after the screensaver started, so the server
// destroys the window, whatever the screensaver is doing then (starting, binding the renderer,
// uploading a picture, drawing or swapping). Every run, each with its own home and runtime folder,
// ends with 0, without a sanitizer report, with its lock free and with no job attempt once its
// exit began (no job waits out its retries), also when the window was gone before the screensaver
// could read it. Wall time is bounded only to catch a hang.
// LUMIVALE_HOST_LOSS_RUNS sets the runs of each option (20 unless set), several run at once.
// Two fixed cases beside: a window destroyed before the start, and a drawable that goes without
// any notice but the errors on the images' own connection.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QDir>
#include <QElapsedTimer>
#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "tests/client/client_fixture.h"
#include "tests/client/program_run.h"

namespace {

constexpr int LossEarliestMs = 200;
constexpr int LossLatestMs = 4000;
// Only a hung screensaver takes this long after its window is gone.
constexpr int HangMs = 180000;
constexpr int RunsAtOnce = 4;
// The screensaver's line once its scene is on screen and still.
const QString StillLine =
    QStringLiteral("LVSaverWindow: The scene is still; no frame until it changes.");

int RunsPerOption() {
    const char* set = std::getenv("LUMIVALE_HOST_LOSS_RUNS");
    const int runs = set != nullptr ? std::atoi(set) : 0;
    return runs > 0 ? runs : 20;
}

// Another program's top-level window, alive until its connection ends. It keeps what is drawn
// into it (backing store), so that what is read back from it, and what an exposure clears and
// reports, is the window's own whatever windows of other suites lie over it.
class ForeignWindow {
public:
    ForeignWindow() : connection_(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(connection_) != 0) {
            return;
        }
        const xcb_screen_t& screen = *xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        id_ = xcb_generate_id(connection_);
        const std::uint32_t values[] = {screen.black_pixel, XCB_BACKING_STORE_ALWAYS};
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, id_, screen.root, 40, 40, 320, 240, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen.root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_BACKING_STORE, values);
        xcb_map_window(connection_, id_);
        // A reply proves the server made the window before the screensaver hears of it.
        std::free(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }
    ~ForeignWindow() { End(); }
    ForeignWindow(const ForeignWindow&) = delete;
    ForeignWindow& operator=(const ForeignWindow&) = delete;

    bool IsOpen() const { return connection_ != nullptr && id_ != 0; }
    std::uint32_t Id() const { return id_; }
    // Pixels that are not black in the middle 64 x 48 of the window, as the server has them.
    int LitPixels() {
        xcb_get_image_reply_t* image = xcb_get_image_reply(
            connection_,
            xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, id_, 128, 96, 64, 48, ~0u),
            nullptr);
        if (image == nullptr) {
            return 0;
        }
        const auto* pixels = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(image));
        const int count = xcb_get_image_data_length(image) / 4;
        const int lit = static_cast<int>(std::count_if(
            pixels, pixels + count, [](std::uint32_t pixel) { return (pixel & 0xFFFFFFu) != 0; }));
        std::free(image);
        return lit;
    }
    // What the window showed is lost: the server paints it black and tells its clients to draw
    // it again.
    void Expose() {
        xcb_clear_area(connection_, 1, id_, 0, 0, 0, 0);
        std::free(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }
    // The client destroys its window and waits until the server has done it.
    void DestroyWindow() {
        xcb_destroy_window(connection_, id_);
        std::free(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }
    // The client ends: the server destroys its window.
    void End() {
        if (connection_ != nullptr) {
            xcb_disconnect(connection_);
            connection_ = nullptr;
        }
    }

private:
    xcb_connection_t* connection_;
    std::uint32_t id_ = 0;
};

// The screensaver started with "option id", in its own home and runtime folder.
std::unique_ptr<lumivale::test::ProgramRun> StartIn(const QTemporaryDir& home, const char* option,
                                                    std::uint32_t id) {
    const QString root = home.path();
    for (const char* sub : {"config", "data"}) {
        QDir(root).mkpath(QString::fromLatin1(sub));
    }
    return std::make_unique<lumivale::test::ProgramRun>(
        QStringLiteral(LUMIVALE_SAVER_BIN),
        QStringList{QString::fromLatin1(option), QString::number(id)},
        std::vector<std::pair<QString, QString>>{
            {QStringLiteral("HOME"), root},
            {QStringLiteral("XDG_RUNTIME_DIR"), root},
            {QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config")},
            {QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data")}});
}

// The screensaver's lock in that home can be taken at once.
bool LockIsFree(const QTemporaryDir& home) {
    const QByteArray path =
        (home.path() + QStringLiteral("/Lumivale Screensaver.lock")).toLocal8Bit();
    const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return true;  // never made: nobody holds it
    }
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

// One screensaver inside one foreign window, the window lost after lossAtMs.
struct LossRun {
    LossRun(const char* option, int lossAt)
        : Option(option), LossAtMs(lossAt), Run(StartIn(Home, option, Window.Id())) {
        Clock.start();
    }

    // The loss is due, or the lost run ended or overran its time.
    bool Due() const {
        const qint64 now = Clock.elapsed();
        return LostAtMs < 0 ? now >= LossAtMs : (!Run->IsRunning() || now - LostAtMs > HangMs);
    }

    // Checks the finished run.
    void Verify() {
        if (Run->IsRunning()) {
            Run->Signal(SIGKILL);  // did not end in time: fails below as a crash
        }
        const int code = Run->Finish();
        const QString log = Run->Log();
        const std::string what = std::string(Option) + " lost after " + std::to_string(LossAtMs) +
                                 " ms\n" + log.toStdString();
        EXPECT_EQ(code, 0) << what;
        EXPECT_TRUE(log.contains(QStringLiteral("DoRunScreenSaver: [END]."))) << what;
        // The exit begins as the window handles its event, before the controller goes: from
        // then on no job starts and a running one makes no further attempt.
        const qsizetype exitAt = log.indexOf(
            QStringLiteral("IOReqManager::BeginShutdown: no job attempt from here on."));
        const qsizetype disposeAt = log.indexOf(QStringLiteral("Controller::Dispose."));
        if (disposeAt >= 0) {
            EXPECT_GE(exitAt, 0) << what;
            EXPECT_LT(exitAt, disposeAt) << what;
        }
        if (exitAt >= 0) {
            EXPECT_EQ(log.indexOf(QStringLiteral("Executing "), exitAt), -1) << what;
        }
        for (const char* report : {"Sanitizer", "runtime error:"}) {
            EXPECT_FALSE(log.contains(QString::fromLatin1(report))) << what;
        }
        EXPECT_TRUE(LockIsFree(Home)) << what;
    }

    const char* Option;
    const int LossAtMs;
    QTemporaryDir Home;
    ForeignWindow Window;
    std::unique_ptr<lumivale::test::ProgramRun> Run;
    QElapsedTimer Clock;
    qint64 LostAtMs = -1;
};

TEST(SaverHostLossTest, WindowLostAtAnyMomentEndsTheScreensaverCleanly) {
    lumivale::test::EnsureApplication();
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> lossAt(LossEarliestMs, LossLatestMs);
    std::vector<std::pair<const char*, int>> pending;
    for (int i = 0; i < RunsPerOption(); ++i) {
        for (const char* option : {"-window-id", "-p"}) {
            pending.emplace_back(option, lossAt(random));
        }
    }
    SCOPED_TRACE("seed " + std::to_string(seed));

    std::vector<std::unique_ptr<LossRun>> running;
    while (!pending.empty() || !running.empty()) {
        while (running.size() < RunsAtOnce && !pending.empty()) {
            running.push_back(
                std::make_unique<LossRun>(pending.back().first, pending.back().second));
            pending.pop_back();
            ASSERT_TRUE(running.back()->Window.IsOpen());
        }
        lumivale::test::PumpUntil(
            [&] {
                return std::any_of(running.begin(), running.end(),
                                   [](const auto& run) { return run->Due(); });
            },
            LossLatestMs + HangMs);
        for (auto it = running.begin(); it != running.end();) {
            LossRun& run = **it;
            if (!run.Due()) {
                ++it;
            } else if (run.LostAtMs < 0) {
                run.Window.End();
                run.LostAtMs = run.Clock.elapsed();
                ++it;
            } else {
                run.Verify();
                it = running.erase(it);
            }
        }
    }
}

// The screensaver in a window that another client destroyed before it started (or an id that
// names no window) ends with 0, as for a window lost later, and says why.
TEST(SaverHostLossTest, AWindowGoneBeforeTheStartEndsWithZero) {
    lumivale::test::EnsureApplication();
    for (const char* option : {"-window-id", "-p"}) {
        SCOPED_TRACE(option);
        ForeignWindow window;
        ASSERT_TRUE(window.IsOpen());
        window.DestroyWindow();
        QTemporaryDir home;
        const auto run = StartIn(home, option, window.Id());
        ASSERT_TRUE(run->WaitForExit());
        const QString log = run->Log();
        EXPECT_EQ(run->Finish(), 0) << log.toStdString();
        EXPECT_TRUE(log.contains(
            QStringLiteral("DoRunScreenSaver: The host window is gone before it could be read.")))
            << log.toStdString();
        EXPECT_TRUE(LockIsFree(home));
    }
}

// A pixmap stands for a window that went before its events could be selected: the server gives
// its size and takes images into it, and nobody hears of its end but the images' connection,
// whose errors alone must end the screensaver. It goes once the scene is still and no frame is
// sent: only the screensaver's own watch of the window can notice it. The pixmap's connection
// stays open until the screensaver has ended: once it closes, the server hands its ids to the next
// client, and a drawable another suite on the shared display makes under the same id would take
// the images as the pixmap did, which no X client can tell apart.
TEST(SaverHostLossTest, TheImagesConnectionAloneNoticesTheLoss) {
    lumivale::test::EnsureApplication();
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(connection), 0);
    const xcb_screen_t& screen = *xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_pixmap_t pixmap = xcb_generate_id(connection);
    xcb_create_pixmap(connection, screen.root_depth, pixmap, screen.root, 320, 240);
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));

    QTemporaryDir home;
    const auto run = StartIn(home, "-window-id", pixmap);
    // The "connect" message is on screen, still: no more frames.
    ASSERT_TRUE(run->WaitForLine(StillLine)) << run->Log().toStdString();
    xcb_free_pixmap(connection, pixmap);
    xcb_flush(connection);
    const bool ended = run->WaitForExit();
    xcb_disconnect(connection);
    const QString log = run->Log();
    EXPECT_TRUE(ended) << log.toStdString();
    EXPECT_EQ(run->Finish(), 0) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("HostImageTarget: The host window is gone.")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("DoRunScreenSaver: [END]."))) << log.toStdString();
}

// The daemon's window exposed while the screensaver's scene is still (no frame is being sent):
// the server paints it black, and the screensaver draws the picture into it again.
TEST(SaverHostExposeTest, AnExposedWindowIsDrawnAgainWhileTheSceneIsStill) {
    lumivale::test::EnsureApplication();
    ForeignWindow window;
    ASSERT_TRUE(window.IsOpen());
    QTemporaryDir home;
    const auto run = StartIn(home, "-window-id", window.Id());
    ASSERT_TRUE(run->WaitForLine(StillLine)) << run->Log().toStdString();
    // The last image may reach the server after the line.
    ASSERT_TRUE(lumivale::test::PumpUntil([&] { return window.LitPixels() > 1000; }))
        << "the picture is in the window";
    const qsizetype drawn = run->Log().count(StillLine);

    window.Expose();
    EXPECT_TRUE(lumivale::test::PumpUntil([&] { return window.LitPixels() > 1000; }))
        << "drawn again after the exposure\n"
        << run->Log().toStdString();
    EXPECT_TRUE(lumivale::test::PumpUntil([&] { return run->Log().count(StillLine) > drawn; }))
        << "and still again";

    window.End();
    EXPECT_TRUE(run->WaitForExit()) << run->Log().toStdString();
    EXPECT_EQ(run->Finish(), 0) << run->Log().toStdString();
}

}  // namespace
