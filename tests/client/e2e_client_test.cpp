// The whole client against the local service: the main window comes up, the deferred start-up
// binds the renderer to the canvas and signs in the recent account (the demo account), and a
// slideshow frame that is not black appears; the tray's "Exit" path then ends the loop with 0.
// With the service refusing connections, the recent account's photos kept on disk are shown
// and the sign-in completes once the service answers. An account without photos is told, over
// the centred message picture, first that the sign-in is under way, then how to add photos. A
// folder the program cannot write in is named, and Retry signs in once it can.
#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>

#include "client/canvas_view.h"
#include "client/main_frame.h"
#include "client/model.h"
#include "client/user_idle.h"
#include "client/views/guest_login_fail_view.h"
#include "client/views/login_view.h"
#include "client/views/navigation_panel_view.h"
#include "client/window_state.h"
#include "client_fixture.h"
#include "core/text.h"
#include "engine/graphics/picture.h"
#include "engine/graphics/render_center.h"
#include "engine/graphics/renderer.h"
#include "host/canvas_surface.h"
#include "host/game_loop.h"
#include "logic/account/context/remote_record_stream.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/account_login.h"
#include "logic/account/jobs/controller.h"
#include "logic/account/jobs/io_req_manager.h"
#include "logic/account/jobs/io_req_scheduler.h"
#include "logic/events/event_observer.h"
#include "logic/slideshow/scene_fade.h"
#include "logic/slideshow/scene_single.h"
#include "logic/slideshow/slide.h"
#include "logic/slideshow/slideshow_context.h"
#include "logic/store/app_registry.h"
#include "logic/store/config_file.h"
#include "logic/store/registry_names.h"
#include "logic/store/user.h"
#include "started_client.h"
#include "tests/support/demo_account.h"
#include "tests/support/lit_pixels.h"
#include "tests/support/queued_jobs.h"
#include "tests/support/service_fixture.h"

CLIENT_TEST_LEAK_SUPPRESSIONS

namespace {

using Engine::Graphics::Render::FrameImage;
using Engine::Graphics::Render::RenderCenter;
using lumivale::test::LitNearCentre;
using lumivale::test::PostDeferredInit;
using lumivale::test::RunLoopUntil;
using lumivale::test::ShowFrame;
using lumivale::test::StartedClient;

// Whether the account's scene has a photo of the account in its texture (not the welcome
// picture it inherited, nor the fallback picture).
bool ShowsAPhoto(Client::Model& model) {
    const auto context = model.GetUserContext();
    if (!context || model.GetOwnSceneType() != 0) {
        return false;
    }
    auto* holder = dynamic_cast<Logic::SlideshowContext*>(context->GetSlideshow());
    const auto scene = holder ? holder->GetScene() : nullptr;
    std::shared_ptr<Logic::Slide> slide;
    if (const auto fade = std::dynamic_pointer_cast<Logic::SceneFadeInOut>(scene)) {
        slide = fade->GetCurrentSlide();
    } else if (const auto single = std::dynamic_pointer_cast<Logic::SceneSinglePhoto>(scene)) {
        slide = single->GetCurrentSlide();
    }
    return slide && slide->GetStreamId() != -1 && slide->GetPicture() &&
           slide->GetPicture()->IsLoaded();
}

// The account and password the next start signs in with.
void RememberAccount(const std::wstring& uid, const std::wstring& password) {
    Logic::ConfigSection(std::make_shared<Logic::User>(uid, password)).Save();
    auto registry = Logic::AppRegistry::instance();
    ASSERT_TRUE(registry->CreateKey(Logic::Registry::ProgramKey));
    registry->SetRecentUser(uid);
    registry->SaveRecentUser();
}

// Signs the recent account in once on this thread and fetches its photo files, as an earlier
// session of the program would have left them; returns how many files are on disk.
int KeepPhotosOfAnEarlierSession() {
    auto provider = std::make_shared<Client::Model>();
    auto context = Logic::UserContext::CreateForRecentUser(provider);
    if (!Logic::AccountLoginIOReq(context, provider).Execute()) {
        return 0;
    }
    int files = 0;
    for (const auto& [owner, records] : context->GetRecords()->CopyRecords()) {
        for (const auto& record : records) {
            files += Logic::IsFetchedFile(
                         record->GetStream(Logic::RecordStreamType::Original)->GetLink())
                         ? 1
                         : 0;
        }
    }
    provider->ResetUserContext();
    return files;
}

TEST(ClientEndToEnd, ShowsTheKeptPhotosWhileTheServiceRefusesThenSignsIn) {
    lumivale::test::EnsureApplication();
    lumivale::test::Service service;
    ASSERT_FALSE(lumivale::test::ServeDemoAsRecent(service).empty());
    ASSERT_GT(KeepPhotosOfAnEarlierSession(), 0);
    service.set_refusing(true);

    StartedClient client;
    // The sign-in waits until the first picture was seen.
    lumivale::test::HeldWorker hold;
    client.Start();

    // Before any photo: the welcome picture and the busy sign, never a black window.
    FrameImage image;
    EXPECT_TRUE(client.RunUntil([&] {
        return RenderCenter::instance()->CopyToImage(image) && LitNearCentre(image, 20);
    })) << "a lit first picture";
    EXPECT_FALSE(ShowsAPhoto(client.model));
    const auto* navigation = client.frame.findChild<Client::NavigationPanelView*>();
    ASSERT_NE(navigation, nullptr);
    EXPECT_TRUE(navigation->IsBusyShown());
    hold.Release();

    EXPECT_TRUE(client.RunUntil([&] {
        return ShowsAPhoto(client.model) && RenderCenter::instance()->CopyToImage(image) &&
               LitNearCentre(image, 20);
    })) << "a kept photo on screen";
    EXPECT_TRUE(navigation->IsOffline());
    EXPECT_FALSE(client.watch.SignedIn);
    EXPECT_FALSE(client.model.IsConnected());

    service.set_refusing(false);
    EXPECT_TRUE(client.RunUntil([&] { return client.watch.SignedIn.load(); }))
        << "signed in at last";
    EXPECT_TRUE(client.model.IsConnected());
}

// The lit span of a row: its first and last lit pixel, (-1, -1) when none is.
std::pair<int, int> LitSpan(const FrameImage& image, int y) {
    int first = -1, last = -1;
    for (int x = 0; x < image.Width; ++x) {
        if (lumivale::test::IsLit(image.At(x, y))) {
            first = first < 0 ? x : first;
            last = x;
        }
    }
    return {first, last};
}

// A new account without photos signs in through a slow service: until the sign-in ends the
// screen says it is under way, then how to add photos, never "login and select My Lumivale";
// the message picture is in the middle of the view.
TEST(ClientEndToEnd, ANewAccountIsToldTheSignInThenHowToAddPhotos) {
    lumivale::test::EnsureApplication();
    lumivale::test::Service service;
    service.export_environment();
    const std::wstring uid = L"newcomer@example.org";
    service.add_account("newcomer@example.org", "secret");
    ASSERT_NO_FATAL_FAILURE(RememberAccount(uid, L"secret"));
    service.fail(lumivale::test::FaultKind::stall, "/getcontacts");

    StartedClient client;
    Client::Model& model = client.model;
    client.Start();

    ASSERT_TRUE(client.RunUntil([&] {
        return service.wait_for_stalls(1, std::chrono::milliseconds(1));
    })) << "the sign-in waits for the friend list";
    ASSERT_TRUE(client.RunUntil([&] { return !model.StatusText().empty(); }));
    EXPECT_EQ(model.StatusText(), Client::Model::SigningInText);
    EXPECT_EQ(model.GetOwnSceneType(), 0) << "the account's scene shows it";
    service.clear_faults();
    service.release_stalls();

    ASSERT_TRUE(client.RunUntil([&] { return client.watch.SignedIn.load(); }));
    EXPECT_TRUE(client.RunUntil([&] { return model.StatusText() == Client::Model::NoPhotosText; }))
        << core::wide_to_utf8(model.StatusText());
    FrameImage image;
    ASSERT_TRUE(client.RunUntil(
        [&] { return RenderCenter::instance()->CopyToImage(image) && LitNearCentre(image, 20); }));
    // Below the words, the picture's row: as far lit left of the middle as right of it.
    const auto [first, last] = LitSpan(image, image.Height / 2 + 100);
    ASSERT_GE(first, 0);
    EXPECT_EQ(last - first + 1, 320) << "the message picture's width";
    EXPECT_NEAR(first + last, image.Width - 1, 2) << first << ".." << last;
}

// The remembered account's password was changed elsewhere: its sign-in fails and the Sign-In
// box opens over "login and select My Lumivale". Signed in through the box (a slow service), the
// screen says what the start-up sign-in says: from the moment the box closes the drawn frame is
// the account's status, never the signed-out text left behind the box.
TEST(ClientEndToEnd, TheSignInBoxLeavesTheSignInStatusOnScreen) {
    lumivale::test::EnsureApplication();
    lumivale::test::Service service;
    lumivale::test::ServeDemo(service);
    const std::wstring demo = L"demo@lumivale.test";
    ASSERT_NO_FATAL_FAILURE(RememberAccount(demo, L"not-the-password"));

    StartedClient client;
    Client::Model& model = client.model;
    client.Start();
    auto* canvas = client.frame.GetCanvas();
    ASSERT_TRUE(client.RunUntil([&] {
        return canvas->TopViewId() == Client::LoginView::ViewId && model.GetOwnSceneType() == 3;
    })) << "the failed sign-in opens the box over the signed-out text";
    auto* box = dynamic_cast<Client::LoginView*>(canvas->GetViewById(Client::LoginView::ViewId));
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(client.RunUntil([&] { return box->Password()->isEnabled(); }));
    FrameImage behind;
    ASSERT_TRUE(RenderCenter::instance()->CopyToImage(behind) && LitNearCentre(behind, 20));
    const auto differsFromBehind = [&behind] {
        FrameImage now;
        if (!RenderCenter::instance()->CopyToImage(now) || now.Width != behind.Width ||
            now.Height != behind.Height) {
            return false;
        }
        int changed = 0;
        for (int y = 0; y < now.Height; ++y) {
            for (int x = 0; x < now.Width; ++x) {
                changed += now.At(x, y) != behind.At(x, y) ? 1 : 0;
            }
        }
        return changed > 500;
    };
    service.fail(lumivale::test::FaultKind::stall, "/getcontacts");
    QTest::keyClicks(box->Password(), QStringLiteral("demo"));
    QTest::keyClick(box->Password(), Qt::Key_Return);

    // While the box waits, the account's scene behind it already says the sign-in is under
    // way, drawn though the loop is paused under the box.
    ASSERT_TRUE(client.RunUntil([&] {
        return service.wait_for_stalls(1, std::chrono::milliseconds(1));
    })) << "the sign-in waits for the friend list";
    ASSERT_TRUE(
        client.RunUntil([&] { return model.StatusText() == Client::Model::SigningInText; }));
    EXPECT_EQ(model.GetOwnSceneType(), 0) << "the account's scene is shown";
    EXPECT_EQ(canvas->OpenCount(), 1u);
    EXPECT_TRUE(client.RunUntil([&] { return differsFromBehind(); }))
        << "the signed-out text is still drawn behind the box";
    service.clear_faults();
    service.release_stalls();

    // The box closes on a screen that is the account's, never the signed-out text.
    ASSERT_TRUE(client.RunUntil([&] { return canvas->OpenCount() == 0; })) << "the box closes";
    EXPECT_TRUE(client.watch.SignedIn);
    EXPECT_EQ(model.GetOwnSceneType(), 0);
    EXPECT_TRUE(differsFromBehind());
    const std::wstring status = model.StatusText();
    EXPECT_TRUE(status == Client::Model::SigningInText ||
                status == Client::Model::LoadingPhotosText || ShowsAPhoto(model))
        << core::wide_to_utf8(status);
    EXPECT_TRUE(client.RunUntil([&] { return ShowsAPhoto(model); })) << "then the first photo";
}

TEST(ClientEndToEnd, SignsInTheRecentAccountAndShowsTheSlideshow) {
    lumivale::test::EnsureApplication();
    lumivale::test::Service service;
    const std::wstring demo = lumivale::test::ServeDemoAsRecent(service);
    ASSERT_FALSE(demo.empty());
    auto registry = Logic::AppRegistry::instance();

    Logic::InstallSlideshow();
    Client::InputActivity::Install();
    Client::CGameLoop loop;
    int result = 1;
    {
        Client::MainFrame frame(loop, false);
        ShowFrame(frame);
        PostDeferredInit(frame);

        FrameImage image;
        int lit = 0;
        QElapsedTimer timer;
        timer.start();
        // The welcome picture is lit from the start: wait for a photo of the account.
        bool photo = false;
        while ((lit < 50 || !photo) && timer.elapsed() < 90000) {
            ASSERT_TRUE(loop.RunOnce());
            if (RenderCenter::instance()->CopyToImage(image)) {
                lit = lumivale::test::LitPixels(image);
                photo = ShowsAPhoto(*frame.GetModel());
            }
        }
        EXPECT_GE(lit, 50) << "a slideshow frame appeared";
        EXPECT_TRUE(photo);
        ASSERT_FALSE(frame.GetModel()->IsContextEmpty());
        EXPECT_EQ(frame.GetModel()->GetUserContext()->GetUid(), demo);
        EXPECT_GT(frame.GetCanvas()->Surface()->FramesDrawn(), 0);
        EXPECT_FALSE(frame.IsPaused());

        // Hidden, the bars do not slide: they go at once to where the slide ends, and no timer
        // is left on the window to wake the interface thread.
        frame.hide();
        const auto* navigation = frame.findChild<Client::NavigationPanelView*>();
        ASSERT_NE(navigation, nullptr);
        for (const bool shown : {true, false}) {
            frame.GetModel()->PanelsShown = shown;
            if (shown) {
                emit frame.GetCanvas()->ShowPanels();
            } else {
                emit frame.GetCanvas()->HidePanels();
            }
            QCoreApplication::sendPostedEvents(&frame, QEvent::MetaCall);
            EXPECT_EQ(navigation->y(), frame.height() - (shown ? navigation->height() : 0));
            EXPECT_TRUE(QAbstractEventDispatcher::instance()->registeredTimers(&frame).isEmpty());
        }
        // With the bars gone the canvas's idle check stops at its next tick.
        EXPECT_TRUE(
            lumivale::test::PumpUntil([&] { return !frame.GetCanvas()->IsIdleCheckRunning(); }));

        // A second start's "show" brings the hidden window back.
        frame.hide();
        frame.OnInstanceMessage(QStringLiteral("show"));
        EXPECT_TRUE(frame.isVisible());

        // Full screen and back: the saved state keeps the windowed placement and its flag, and
        // the flag is written as 1.
        const Client::WindowPlacement windowed = frame.GetModel()->RestoreState()->State.Placement;
        frame.GetModel()->ToggleWindowMode();
        ASSERT_TRUE(lumivale::test::PumpUntil([&] { return frame.isFullScreen(); }));
        frame.SaveWindowState();
        Client::WindowState saved{};
        Client::ReadWindowState(*registry, saved);
        EXPECT_TRUE(saved.Fullscreen);
        EXPECT_EQ(saved.Placement.Right - saved.Placement.Left, windowed.Right - windowed.Left);
        EXPECT_EQ(saved.Placement.Bottom - saved.Placement.Top, windowed.Bottom - windowed.Top);
        frame.GetModel()->ToggleWindowMode();
        ASSERT_TRUE(lumivale::test::PumpUntil([&] { return !frame.isFullScreen(); }));
        EXPECT_FALSE(frame.GetModel()->RestoreState()->State.Fullscreen);

        // Closing without a tray host ends the program like "Exit".
        frame.close();
        result = -2;
        while (loop.RunOnce()) {
            if (timer.elapsed() > 120000) {
                break;
            }
        }
        result = loop.IsQuitting() ? 0 : -2;
        Logic::ShutdownJobThreads();
    }
    EXPECT_EQ(result, 0);
}

// The folder for the program's data cannot be made (a file stands where a folder of its path would
// go; HOME at mode 555 for a user other than root fails the same way, as "Permission denied"):
// the start-up sign-in ends at once with the guest failure box naming that place and saying what
// to do, the busy sign stops, and Retry stays usable: once the way is clear it signs in.
TEST(ClientEndToEnd, AFolderThatCannotBeWrittenIsNamedAndRetrySignsInOnceItCan) {
    lumivale::test::EnsureApplication();
    lumivale::test::Service service;
    lumivale::test::ServeDemo(service);
    const std::filesystem::path blocked =
        std::filesystem::path(std::getenv("HOME")) / "blocked-data";
    { std::ofstream(blocked) << "not a folder"; }
    ::setenv("XDG_DATA_HOME", (blocked / "share").c_str(), 1);

    StartedClient client;
    client.Start();
    auto* guest = client.frame.findChild<Client::GuestLoginFailView*>();
    ASSERT_NE(guest, nullptr);
    const auto message = [guest] { return guest->MessageLabel()->text(); };
    ASSERT_TRUE(client.RunUntil([&] { return guest->isVisible() && !message().isEmpty(); }))
        << "the failure is told";
    EXPECT_EQ(message(), QStringLiteral("Cannot save files (Not a directory) in:\n") +
                             QString::fromStdString(blocked.string()) +
                             QStringLiteral("\nMake it writable, then try again."));
    const auto* navigation = client.frame.findChild<Client::NavigationPanelView*>();
    ASSERT_NE(navigation, nullptr);
    EXPECT_FALSE(navigation->IsBusyShown()) << "no endless busy sign";
    ASSERT_TRUE(guest->Retry()->isEnabled());

    std::filesystem::remove(blocked);
    QTest::mouseClick(guest->Retry(), Qt::LeftButton);
    EXPECT_TRUE(client.RunUntil([&] { return client.watch.SignedIn.load(); }))
        << "signed in once the folder can be made";
    // The box closes on the interface thread, once the sign-in's success reaches it.
    EXPECT_TRUE(client.RunUntil([&] { return !guest->isVisible(); })) << "the failure box goes";
}

}  // namespace
