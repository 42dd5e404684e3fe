// The whole client signed in to the local service, used as a user uses it, in one session:
// "Wallpaper" on a desktop without a way to set one says so and the program goes on, and on a
// GNOME desktop it hands the new copy's URI to gsettings; Space after a click on "Next" pauses the
// slideshow and never signs out; an open request for a view that does not exist leaves the
// slideshow running, and every open view (My Lumivale under each of its ids) pauses it; a
// certificate that stops verifying is named alike by the pop-up, the bar and the tray tip.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QLabel>
#include <QTest>
#include <QToolTip>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <utility>

#include "client/canvas_view.h"
#include "client/component_view.h"
#include "client/controls/button_base.h"
#include "client/main_frame.h"
#include "client/model.h"
#include "client/notify_popups.h"
#include "client/resources_text.h"
#include "client/tray.h"
#include "client/user_idle.h"
#include "client/views/navigation_panel_view.h"
#include "client/window_state.h"
#include "client_fixture.h"
#include "core/text.h"
#include "engine/graphics/render_center.h"
#include "engine/graphics/renderer.h"
#include "host/game_loop.h"
#include "host/image_services_setup.h"
#include "interop/endpoints.h"
#include "logic/account/context/connection_text.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/controller.h"
#include "logic/account/jobs/io_req_scheduler.h"
#include "logic/account/jobs/view_ids.h"
#include "logic/events/events.h"
#include "logic/slideshow/slideshow_context.h"
#include "logic/store/app_folders.h"
#include "logic/store/desktop_wallpaper.h"
#include "logic/store/wallpaper_controller.h"
#include "tests/support/demo_account.h"
#include "tests/support/service_fixture.h"

CLIENT_TEST_LEAK_SUPPRESSIONS

namespace {

using Client::NavigationPanelView;
using Engine::Graphics::Render::RenderCenter;
using lumivale::test::PumpUntil;

// Counts the sign-outs the service confirmed.
class SignOuts : public Logic::IEventObserver {
public:
    using IEventObserver::OnEvent;
    void OnEvent(const Logic::Event::AccountLogOutSucceeded&) override { ++count; }
    std::atomic<int> count{0};
};

// Sets an environment variable for the test's duration (unsets it for a null value).
class EnvironmentValue {
public:
    EnvironmentValue(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        if (old != nullptr) {
            old_ = old;
        }
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~EnvironmentValue() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

class SignedInClient : public ::testing::Test {
protected:
    void SetUp() override {
        lumivale::test::EnsureApplication();
        ASSERT_FALSE(lumivale::test::ServeDemoAsRecent(service).empty());
        Logic::InstallSlideshow();
        Client::InputActivity::Install();
        Client::InstallImageServices();
        frame = std::make_unique<Client::MainFrame>(loop, false);
        frame->CreateWindowFromState(Client::WindowState{Client::DefaultPlacement(), false, false});
        frame->show();
        frame->activateWindow();
        QMetaObject::invokeMethod(
            frame.get(), [this] { frame->OnDeferredInit(); }, Qt::QueuedConnection);
        navigation = frame->findChild<NavigationPanelView*>();
        ASSERT_NE(navigation, nullptr);
        frame->GetModel()->Subscribe(&signOuts);
        // Signed in, the slideshow playing and its buttons usable.
        ASSERT_TRUE(RunUntil([this] {
            const auto model = frame->GetModel();
            const auto context = model->IsContextEmpty() ? nullptr : model->GetUserContext();
            return context && context->IsPlaying() && model->GetCurrentRecordStream() &&
                   navigation->Button(NavigationPanelView::Next)->isEnabled();
        }));
    }
    void TearDown() override {
        if (frame) {
            frame->GetModel()->Unsubscribe(&signOuts);
            frame->close();
            RunUntil([this] { return loop.IsQuitting(); });
            Logic::ShutdownJobThreads();
            frame.reset();
        }
    }

    // Turns the game loop (frames, events, jobs' answers) until the condition holds.
    bool RunUntil(const std::function<bool()>& done, int limitMs = 90000) {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > limitMs || !loop.RunOnce()) {
                return done();
            }
        }
        return true;
    }
    void Click(int button) {
        QWidget* widget = navigation->Button(button);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }
    bool Playing() const {
        const auto model = frame->GetModel();
        return !model->IsContextEmpty() && model->GetUserContext()->IsPlaying();
    }
    bool Paused() const { return RenderCenter::instance()->GetRenderer()->IsPaused(); }
    QString Message() const {
        const auto* popup = frame->GetTray()->MessageWindow();
        return popup != nullptr ? popup->Text() : QString();
    }

public:
    // The three parts of the session, in this order.
    void Wallpaper();
    void SpaceAfterNext();
    void OpeningViews();
    void CertificateStopsVerifying();
    // The bar's badge at the window's widths (the smallest it allows, 800 and the screen's): in
    // the bar's own type, its tooltip the whole reason when the pointer rests on it.
    void BadgeAtEachWidth(const QString& reason);

protected:
    lumivale::test::Service service;
    Client::CGameLoop loop;
    std::unique_ptr<Client::MainFrame> frame;
    NavigationPanelView* navigation = nullptr;
    SignOuts signOuts;
};

// One sign-in for the whole session: the job threads of a process end once.
TEST_F(SignedInClient, WallpaperNextSpaceAndOpeningViews) {
    const std::pair<const char*, void (SignedInClient::*)()> parts[] = {
        {"Wallpaper", &SignedInClient::Wallpaper},
        {"Space after Next", &SignedInClient::SpaceAfterNext},
        {"opening views", &SignedInClient::OpeningViews},
        {"a certificate that stops verifying", &SignedInClient::CertificateStopsVerifying},
    };
    for (const auto& [name, part] : parts) {
        SCOPED_TRACE(name);
        (this->*part)();
        if (HasFatalFailure()) {
            return;
        }
    }
}

void SignedInClient::Wallpaper() {
    const auto tools = lumivale::test::TestHome() / "wallpaper-tools";
    std::filesystem::create_directories(tools);
    const std::string path = tools.string();
    {
        // No desktop named, no tool to be found, no session bus.
        EnvironmentValue desktop("XDG_CURRENT_DESKTOP", nullptr);
        EnvironmentValue bus("DBUS_SESSION_BUS_ADDRESS", nullptr);
        EnvironmentValue search("PATH", path.c_str());
        Click(NavigationPanelView::Wallpaper);
        ASSERT_TRUE(RunUntil([this] { return !Message().isEmpty(); }));
        EXPECT_EQ(Message().toStdWString(), Logic::WallpaperNotSupportedText);
    }
    // The program goes on: the next photo still comes.
    Click(NavigationPanelView::Next);
    ASSERT_TRUE(RunUntil([this] {
        return navigation->Button(NavigationPanelView::Next)->isEnabled();
    })) << "paused "
        << Paused() << " active " << frame->isActiveWindow() << " playing " << Playing();

    // A stand-in gsettings notes its arguments.
    const auto calls = tools / "calls";
    const auto script = tools / "gsettings";
    std::ofstream(script) << "#!/bin/sh\necho \"$@\" >> '" << calls.string() << "'\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    {
        EnvironmentValue desktop("XDG_CURRENT_DESKTOP", "GNOME");
        const std::string search = path + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
        EnvironmentValue paths("PATH", search.c_str());
        Click(NavigationPanelView::Wallpaper);
        ASSERT_TRUE(RunUntil([&] { return std::filesystem::exists(calls); }));
    }
    std::ifstream in(calls);
    std::string first;
    std::getline(in, first);
    const std::string prefix = "set org.gnome.desktop.background picture-uri file://";
    ASSERT_EQ(first.rfind(prefix, 0), 0u) << first;
    const std::filesystem::path copy = first.substr(prefix.size());
    EXPECT_TRUE(std::filesystem::exists(copy)) << copy;
    EXPECT_EQ(copy.parent_path(), core::to_path(Logic::Application::instance()->PicturesFolder));
    EXPECT_EQ(copy.filename().string().rfind("LumivaleWallpaper-", 0), 0u) << copy;
    EXPECT_FALSE(loop.IsQuitting());
}

void SignedInClient::SpaceAfterNext() {
    Click(NavigationPanelView::Next);
    ASSERT_TRUE(
        RunUntil([this] { return navigation->Button(NavigationPanelView::Next)->isEnabled(); }));
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus != nullptr ? focus : frame.get(), Qt::Key_Space);
    ASSERT_TRUE(RunUntil([this] { return !Playing(); }));
    // Jobs run in order: once a later start has played, no sign-out was queued before it.
    frame->GetController()->NavigateStart();
    ASSERT_TRUE(RunUntil([this] { return Playing(); }));
    EXPECT_EQ(signOuts.count.load(), 0);
    EXPECT_FALSE(frame->GetModel()->IsContextEmpty());
}

void SignedInClient::OpeningViews() {
    auto model = frame->GetModel();
    auto next = [this] { return navigation->Button(NavigationPanelView::Next)->isEnabled(); };
    // An id the canvas holds no view for (the media-limit view is the photo list's) changes
    // nothing.
    model->OpenWindow(Logic::ViewId::MediaLimit);
    EXPECT_FALSE(Paused());
    EXPECT_TRUE(next());
    // My Lumivale under each of its ids ("My Lumivale", "Settings", the tray's "Add or Remove
    // Friends/Photos", the galleries) and any other view pause while they are open.
    frame->GetCanvas()->SetOverlay(
        Client::Overlay::Login,
        new Client::ComponentView(model, Logic::ViewId::Login, frame->GetController()));
    for (const int id : {Logic::ViewId::MyLumivale, Logic::ViewId::Settings, Logic::ViewId::Share,
                         Logic::ViewId::MyPhotos, Logic::ViewId::Galleries, Logic::ViewId::Login}) {
        model->OpenWindow(id);
        EXPECT_TRUE(Paused()) << id;
        EXPECT_FALSE(next()) << id;
        model->CloseWindow(id);
        EXPECT_TRUE(RunUntil([this] { return !Paused(); })) << id;
    }
}

// The service starts presenting a certificate that does not verify: the notifications asked for
// in the tray menu end in the message pop-up giving the identity reason, and the bar under the
// slideshow and the tray tip give the same one; nothing reaches that service. At the window's
// widths the bar's badge keeps the bar's type and the pointer resting on it shows the whole reason.
// Once the real one answers again every sign clears, the pop-up that said why among them.
void SignedInClient::CertificateStopsVerifying() {
    const QString reason = QString::fromWCharArray(Logic::SessionUnverifiedText);
    Client::LumivaleTaskbar* tray = frame->GetTray();
    {
        lumivale::test::Service::Config config;
        config.cert = lumivale::service::CertChoice::wrong_ca;
        lumivale::test::Service wrong(config);
        wrong.export_environment();
        Interop::ResetEndpoints();
        tray->Command(Client::Resources::ViewNotifications);
        ASSERT_TRUE(RunUntil([&] { return Message() == reason; })) << Message().toStdString();
        EXPECT_TRUE(tray->MessageWindow()->isVisible());
        ASSERT_TRUE(RunUntil([this] { return !navigation->Reason().isHidden(); }));
        EXPECT_TRUE(navigation->Reason().isVisible());
        EXPECT_EQ(navigation->Reason().toolTip(), reason);
        EXPECT_EQ(tray->Tip(), reason);
        BadgeAtEachWidth(reason);
        EXPECT_TRUE(wrong.requests().empty());
        // The pop-up says why again; the service comes back while it is up.
        tray->MessageWindow()->Dismiss();
        tray->Command(Client::Resources::ViewNotifications);
        ASSERT_TRUE(
            RunUntil([&] { return tray->MessageWindow()->isVisible() && Message() == reason; }));
        service.export_environment();
        Interop::ResetEndpoints();
    }
    // The liveness poll finds it: the pop-up that said why closes with the other signs.
    ASSERT_TRUE(RunUntil([&] { return tray->Tip() != reason; }));
    EXPECT_FALSE(tray->MessageWindow()->isVisible() && Message() == reason);
    tray->Command(Client::Resources::ViewNotifications);
    // (Without a tray host the menu never learns of the sign-in, so its tip stays the signed-out
    // one; the signed-in tip is the tray's own test.)
    EXPECT_TRUE(RunUntil([&] { return !navigation->IsOffline() && tray->Tip() != reason; }))
        << tray->Tip().toStdString();
    EXPECT_TRUE(navigation->Reason().isHidden());
}

void SignedInClient::BadgeAtEachWidth(const QString& reason) {
    const QFont barType = navigation->Button(NavigationPanelView::MyPhotos)->font();
    // Qt shows a hovered widget's tip only in the active window, unless the window asks for tips
    // always: the window of another suite under the same display may be the active one.
    frame->setAttribute(Qt::WA_AlwaysShowToolTips);
    for (const int width : {750, 800, 1280}) {
        SCOPED_TRACE(width);
        frame->resize(width, 700);
        ASSERT_TRUE(RunUntil([&] { return navigation->width() == width; })) << navigation->width();
        QLabel& badge = navigation->Reason();
        ASSERT_TRUE(badge.isVisible());
        EXPECT_EQ(QFontInfo(badge.font()).pixelSize(), QFontInfo(barType).pixelSize());
        EXPECT_TRUE(navigation->ReasonBadge().contains(badge.geometry()));
        // The pointer comes to rest on the badge with the bar in place. While the slideshow
        // plays, the bars slide away two to five seconds after the last input and take the tip
        // with them; on a loaded machine the tip's wake-up can come after that. The pointer then
        // comes back and rests again, as a user's would, until the tip is read.
        QElapsedTimer sinceRest;
        const auto restOnBadge = [&] {
            QToolTip::hideText();
            QTest::mouseMove(frame.get(), QPoint(width / 2, 200));
            RunUntil([&] { return navigation->y() == frame->height() - navigation->height(); });
            QTest::mouseMove(&badge, badge.rect().center());
            sinceRest.start();
        };
        restOnBadge();
        EXPECT_TRUE(RunUntil([&] {
            if (QToolTip::isVisible() && QToolTip::text() == reason) {
                return true;
            }
            if (!QToolTip::isVisible() && sinceRest.elapsed() > 6000) {
                restOnBadge();
            }
            return false;
        })) << QToolTip::text().toStdString();
    }
    QToolTip::hideText();
    QTest::mouseMove(frame.get(), QPoint(100, 200));
}

}  // namespace
