// The pop-ups and the tray: slide-in landing exactly, display time and fade, every pop-up of the
// tray clear of its icon, the notifications pop-up's list rules (accept waits for the friend
// add), the update pop-up's states, the about and message texts inside their picture at any font
// size, the update context's texts and the tray menu's states.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <tuple>

#include "client/controls/button_base.h"
#include "client/model.h"
#include "client/notify_events_window.h"
#include "client/notify_popups.h"
#include "client/resources_text.h"
#include "client/tray.h"
#include "client/tray_panel.h"
#include "client/update_context.h"
#include "client/user_idle.h"
#include "client_fixture.h"
#include "core/format.h"
#include "core/text.h"
#include "engine/graphics/clock.h"
#include "engine/graphics/render_center.h"
#include "logic/account/context/connection_text.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/account_login.h"
#include "logic/account/jobs/friend_jobs.h"
#include "logic/account/jobs/refusal_text.h"
#include "logic/events/events.h"
#include "logic/store/config_file.h"
#include "logic/store/guest_account.h"
#include "logic/store/user.h"
#include "tests/support/waits.h"

namespace {

using Engine::Graphics::Render::ManualClock;
using Engine::Graphics::Render::RenderCenter;
using lumivale::test::EnsureApplication;
using lumivale::test::RecordingController;
namespace R = Client::Resources;

Logic::NotifyEvent Notification(const std::wstring& eid, const std::wstring& owner,
                                const std::wstring& type, const std::wstring& number = L"") {
    Interop::Event event;
    event.SetEid(eid);
    event.SetUid(owner);
    event.SetType(type);
    if (!number.empty()) {
        event.SetAttribute(L"number", number);
    }
    return Logic::NotifyEvent(event);
}

class PopupTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        model_ = std::make_shared<Client::Model>();
        controller_ = std::make_shared<RecordingController>(model_);
    }
    std::shared_ptr<Client::Model> model_;
    std::shared_ptr<RecordingController> controller_;
};

TEST_F(PopupTest, SlidesInElevenTicksLandsExactlyThenFades) {
    Client::NotifyReportWindow popup(L"Hello");
    ASSERT_EQ(popup.size(), QSize(245, 112)) << "the size of the background picture";
    popup.SlideIn();
    const QPoint start = popup.CurrentPoint();
    EXPECT_EQ(popup.GetMode(), 1);
    for (int tick = 1; tick <= 10; ++tick) {
        popup.AnimationTick();
        EXPECT_TRUE(popup.IsAnimating());
    }
    const QPoint tenth = popup.CurrentPoint();
    popup.AnimationTick();
    EXPECT_FALSE(popup.IsAnimating());
    EXPECT_EQ(popup.GetMode(), 0);
    const QPoint end = popup.CurrentPoint();
    EXPECT_EQ(end.x() - start.x(), 0);
    EXPECT_EQ(end.y() - start.y(), -112);
    EXPECT_EQ(tenth.y() - start.y(), 10 * Client::SlideDelta(0, -112));
    // A second slide while one runs is ignored.
    popup.SlideIn();
    popup.SlideIn();
    EXPECT_EQ(popup.GetMode(), 1);
    for (int tick = 0; tick < 11; ++tick) {
        popup.AnimationTick();
    }
    // The display time is over and the user is active: the pop-up fades out and hides.
    Client::InputActivity::Touch();
    popup.DisplayTimeOver();
    EXPECT_EQ(popup.GetMode(), 2);
    for (int tick = 0; tick < 11; ++tick) {
        popup.AnimationTick();
    }
    EXPECT_FALSE(popup.isVisible());
    EXPECT_DOUBLE_EQ(popup.windowOpacity(), 1.0);
}

// While the user is away the pop-up stays, and its display timer does not tick: it waits for
// the next input, then runs to the next 10 s beat, where the pop-up fades.
TEST_F(PopupTest, WhileTheUserIsAwayTheDisplayTimerWaitsForInput) {
    auto clock = std::make_shared<ManualClock>(1000);
    RenderCenter::instance()->SetClock(clock);
    Client::InputActivity::Install();
    Client::InputActivity::Touch();
    Client::NotifyReportWindow popup(L"Hello");
    popup.SlideIn();
    for (int tick = 0; tick < 11; ++tick) {
        popup.AnimationTick();
    }
    EXPECT_TRUE(popup.IsDisplayTimerActive());
    clock->Advance(Client::CNotifyWindow::DisplayTime);
    popup.DisplayTimeOver();
    EXPECT_EQ(popup.GetMode(), 0);
    EXPECT_TRUE(popup.isVisible());
    EXPECT_FALSE(popup.IsDisplayTimerActive());
    QWidget elsewhere;
    QTest::keyClick(&elsewhere, Qt::Key_A);
    EXPECT_TRUE(popup.IsDisplayTimerActive());
    popup.DisplayTimeOver();
    EXPECT_EQ(popup.GetMode(), 2);
    RenderCenter::instance()->SetClock(std::make_shared<Engine::Graphics::Render::SystemClock>());
}

TEST_F(PopupTest, NotificationTexts) {
    EXPECT_EQ(Client::NotificationText(Notification(L"1", L"ann", L"MediaAdded", L"1")),
              L"ann has shared 1 new photo.");
    EXPECT_EQ(Client::NotificationText(Notification(L"1", L"ann", L"MediaAdded", L"2")),
              L"ann has shared 2 new photos.");
    EXPECT_EQ(Client::NotificationText(Notification(L"1", L"ann", L"MediaAdded", L"x2")),
              L"ann has shared new photos.");
    EXPECT_EQ(Client::NotificationText(Notification(L"1", L"ann", L"YouWereAdded")),
              L"ann would like to share photos with you.");
    EXPECT_EQ(Client::NotificationText(Notification(L"1", L"ann", L"YouWereAuthorized")),
              L"You are now sharing photos with ann.");
    EXPECT_EQ(Client::NotificationText(Notification(L"1", L"ann", L"YouWereRemoved")),
              L"ann has stopped sharing photos.");
    EXPECT_EQ(Client::NotificationText(Notification(L"1", L"ann", L"Other")), L"");
}

TEST_F(PopupTest, NotificationsListRules) {
    Client::NotifyEventsWindow popup(model_, controller_);
    popup.SetEvents({Notification(L"e1", L"ann@x", L"YouWereAdded"),
                     Notification(L"e2", L"bob@x", L"MediaAdded", L"3"),
                     Notification(L"e3", L"cy@x", L"YouWereRemoved")});
    popup.show();
    EXPECT_TRUE(popup.AnswerShown());
    EXPECT_TRUE(popup.CloseShown()) << "a request can be closed too";

    // Accept: the friend add first; the request stays until that succeeds.
    popup.OnAccept();
    EXPECT_EQ(controller_->Count(L"FriendAdd(ann@x)"), 1);
    EXPECT_EQ(controller_->Count(L"EventDelete"), 0);
    EXPECT_EQ(popup.Count(), 3u);
    popup.OnFriendAdded(L"someone-else@x");
    EXPECT_EQ(popup.Count(), 3u);
    popup.OnFriendAdded(L"ANN@x");
    EXPECT_EQ(controller_->Count(L"EventDelete(e1)"), 1);
    ASSERT_EQ(popup.Count(), 2u);
    EXPECT_EQ(popup.MessageText(), QStringLiteral("bob@x has shared 3 new photos."));
    EXPECT_TRUE(popup.PhotosShown());
    EXPECT_TRUE(popup.CloseShown());

    popup.OnViewNewPhotos();
    EXPECT_EQ(controller_->Count(L"RecordGetUnshown(bob@x)"), 1);
    EXPECT_EQ(popup.Count(), 2u) << "viewing keeps the notification";

    popup.OnClose();
    ASSERT_EQ(popup.Count(), 1u);
    EXPECT_EQ(popup.MessageText(), QStringLiteral("cy@x has stopped sharing photos."));
    popup.OnClose();
    EXPECT_EQ(popup.Count(), 0u);
    EXPECT_FALSE(popup.isVisible()) << "the last one dealt with hides the pop-up";

    // An empty list opens with the close button, which closes it.
    popup.SetEvents({});
    popup.show();
    EXPECT_TRUE(popup.CloseShown());
    popup.OnClose();
    EXPECT_FALSE(popup.isVisible());
}

// A request from someone the user already shares with is done on Accept: at once when the
// friend list says so, or when the service answers that they already share; another failure
// keeps it. Every notification, a request too, goes with a click on the close button.
TEST_F(PopupTest, AcceptWhereTheFriendshipHoldsIsDoneAndEveryNotificationCloses) {
    auto settings = std::make_shared<Logic::ConfigSection>(
        std::make_shared<Logic::User>(L"me@example.org", L"secret"));
    auto context = std::make_shared<Logic::UserContext>(model_, settings);
    model_->SetUserContext(context);
    ASSERT_TRUE(context->GetFriends());
    context->GetFriends()->Add(Logic::Friend(L"bea@x", 1));
    context->GetFriends()->Add(Logic::Friend(L"dee@x", 4));

    Client::NotifyEventsWindow popup(model_, controller_);
    popup.SetEvents({Notification(L"e1", L"Bea@x", L"YouWereAdded"),
                     Notification(L"e2", L"dee@x", L"YouWereAdded"),
                     Notification(L"e3", L"cy@x", L"YouWereAdded")});
    popup.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&popup, lumivale::test::kHangGuardMs));
    EXPECT_TRUE(popup.CloseShown());

    popup.OnAccept();
    EXPECT_EQ(controller_->Count(L"FriendAdd(Bea@x)"), 0) << "already sharing: nothing to add";
    EXPECT_EQ(controller_->Count(L"EventDelete(e1)"), 1);
    ASSERT_EQ(popup.Count(), 2u);

    // dee only asked (not in the user's list): the add goes out; a failure keeps the request,
    // the service's "already sharing" answer ends it.
    popup.OnAccept();
    EXPECT_EQ(controller_->Count(L"FriendAdd(dee@x)"), 1);
    popup.OnFriendAddFailed(L"dee@x", Logic::ServiceTroubleShortText);
    EXPECT_EQ(popup.Count(), 2u);
    EXPECT_EQ(controller_->Count(L"EventDelete(e2)"), 0);
    popup.OnAccept();
    popup.OnFriendAddFailed(L"DEE@x", Logic::AlreadySharingText);
    EXPECT_EQ(controller_->Count(L"EventDelete(e2)"), 1);
    ASSERT_EQ(popup.Count(), 1u);
    EXPECT_EQ(popup.MessageText(), QStringLiteral("cy@x would like to share photos with you."));

    // The close button, clicked: the last request is dismissed and the pop-up goes.
    Client::GdiUIButtonBaseImpl* close = popup.CloseButton();
    ASSERT_TRUE(close->isVisible());
    EXPECT_TRUE(popup.rect().contains(close->geometry())) << "drawn inside the pop-up";
    QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center());
    EXPECT_EQ(controller_->Count(L"EventDelete(e3)"), 1);
    EXPECT_EQ(controller_->Count(L"FriendAdd(cy@x)"), 0);
    EXPECT_EQ(popup.Count(), 0u);
    EXPECT_FALSE(popup.isVisible());
    model_->ResetUserContext();
}

// Every pop-up closes with its close button in the top right corner, a required update offer and
// a running download too (they neither fade nor hide on a click elsewhere).
TEST_F(PopupTest, EveryPopupClosesWithItsCloseButton) {
    Client::NotifyUpdateWindow required(model_, controller_);
    required.SetPackage(L"Lumivale-3.0.pkg", true);
    Client::NotifyUpdateWindow downloading(model_, controller_);
    downloading.SetPackage(L"Lumivale-2.0.pkg", false);
    downloading.Install();
    Client::NotifyAboutWindow about;
    Client::NotifyReportWindow message(L"Hello");
    for (Client::CNotifyWindow* popup :
         std::initializer_list<Client::CNotifyWindow*>{&required, &downloading, &about, &message}) {
        SCOPED_TRACE(popup->metaObject()->className());
        popup->SlideIn();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popup, lumivale::test::kHangGuardMs));
        for (int tick = 0; tick <= Client::CNotifyWindow::Steps; ++tick) {
            popup->AnimationTick();
        }
        Client::GdiUIButtonBaseImpl* close = popup->CloseButton();
        ASSERT_TRUE(close->isVisible());
        EXPECT_EQ(close->geometry(), QRect(224, 4, 16, 16));
        QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center());
        EXPECT_FALSE(popup->isVisible());
        // Closed during its slide, it slides in afresh when shown next.
        popup->SlideIn();
        popup->OnClose();
        EXPECT_FALSE(popup->IsAnimating());
        popup->SlideIn();
        EXPECT_TRUE(popup->isVisible());
        EXPECT_EQ(popup->GetMode(), 1);
        popup->OnClose();
    }
    EXPECT_TRUE(downloading.IsDownloading()) << "closing only hides it";
}

// A notification of a type without a text opens no pop-up; in a list with others it is left
// out.
TEST_F(PopupTest, NotificationsWithoutATextOpenNoPopup) {
    Client::LumivaleTaskbar tray(controller_, model_);
    tray.ShowEventsWindow({Notification(L"e1", L"ann@x", L"YouWereInvited")});
    EXPECT_TRUE(tray.EventsWindow() == nullptr || !tray.EventsWindow()->isVisible());
    tray.ShowEventsWindow({Notification(L"e1", L"ann@x", L"YouWereInvited"),
                           Notification(L"e2", L"bob@x", L"YouWereRemoved")});
    ASSERT_NE(tray.EventsWindow(), nullptr);
    EXPECT_TRUE(tray.EventsWindow()->isVisible());
    EXPECT_EQ(tray.EventsWindow()->Count(), 1u);
    EXPECT_EQ(tray.EventsWindow()->MessageText(),
              QStringLiteral("bob@x has stopped sharing photos."));
}

// Where the tray icon is, a pop-up's slide goes round it: the shortest move across or along the
// slide that clears it, its end on the screen.
TEST_F(PopupTest, APopupKeepsClearOfTheTrayIcon) {
    const Client::Box screen{0, 0, 1280, 800};
    const int w = 245, h = 112;
    // The slide up from the bottom edge of a screen without a reserved panel edge.
    const Client::SlidePath up{1280 - w, 800, 1280 - w, 800 - h};
    struct Case {
        const char* name;
        Client::Box icon;
        Client::SlidePath expected;
    } cases[] = {
        {"icon in the corner: beside it", {1256, 776, 1280, 800}, {1011, 800, 1011, 688}},
        {"icon elsewhere: unchanged", {628, 776, 652, 800}, up},
        {"no icon: unchanged", {0, 0, 0, 0}, up},
        {"a wide strip: above it", {0, 780, 1280, 800}, {1035, 668, 1035, 556}},
        {"icon on the path: the shorter way", {1100, 700, 1124, 724}, {855, 800, 855, 688}},
    };
    for (const Case& c : cases) {
        const Client::SlidePath got = Client::KeepClear(up, w, h, c.icon, screen);
        EXPECT_EQ(std::tie(got.StartX, got.StartY, got.EndX, got.EndY),
                  std::tie(c.expected.StartX, c.expected.StartY, c.expected.EndX, c.expected.EndY))
            << c.name;
    }

    // A pop-up on the screen: no step of its slide covers the icon in the screen's corner.
    const QRect area = QGuiApplication::primaryScreen()->geometry();
    const QRect icon(area.right() - 23, area.bottom() - 23, 24, 24);
    Client::NotifyReportWindow popup(L"Hello");
    popup.KeepClearOf([icon] { return icon; });
    popup.SlideIn();
    for (int tick = 0; tick <= Client::CNotifyWindow::Steps; ++tick) {
        EXPECT_FALSE(QRect(popup.CurrentPoint(), popup.size()).intersects(icon)) << tick;
        popup.AnimationTick();
    }
    EXPECT_FALSE(popup.IsAnimating());
    EXPECT_FALSE(QRect(popup.CurrentPoint(), popup.size()).intersects(icon));
    EXPECT_TRUE(area.contains(QRect(popup.CurrentPoint(), popup.size())));
}

// Every pop-up the tray opens, the notifications pop-up too, slides round the tray's icon in the
// screen's corner and ends on the screen.
TEST_F(PopupTest, EveryPopupOfTheTrayKeepsClearOfItsIcon) {
    const QRect area = QGuiApplication::primaryScreen()->geometry();
    const QRect icon(area.right() - 23, area.bottom() - 23, 24, 24);
    Client::LumivaleTaskbar tray(controller_, model_);
    tray.SetIconPlace([icon] { return icon; });
    tray.ShowEventsWindow({Notification(L"e1", L"ann@x", L"YouWereRemoved")});
    tray.ShowMessageWindow(L"Hello");
    tray.OnAbout();
    tray.ShowUpdateWindow(L"Lumivale-2.0.pkg", false);
    const std::initializer_list<Client::CNotifyWindow*> popups = {
        tray.EventsWindow(), tray.MessageWindow(), tray.AboutWindow(), tray.UpdateWindow()};
    for (Client::CNotifyWindow* popup : popups) {
        ASSERT_NE(popup, nullptr);
        SCOPED_TRACE(popup->metaObject()->className());
        EXPECT_TRUE(popup->IsAnimating()) << "sliding in";
        for (int tick = 0; tick <= Client::CNotifyWindow::Steps; ++tick) {
            EXPECT_FALSE(QRect(popup->CurrentPoint(), popup->size()).intersects(icon)) << tick;
            popup->AnimationTick();
        }
        EXPECT_FALSE(popup->IsAnimating());
        EXPECT_FALSE(QRect(popup->CurrentPoint(), popup->size()).intersects(icon));
        EXPECT_TRUE(area.contains(QRect(popup->CurrentPoint(), popup->size())));
        popup->Dismiss();
    }
}

// The tray's icon in the middle of a panel across the bottom of the screen (the desktop's tray
// host, with no room reserved for it): the pop-ups keep clear of the whole panel, not only of the
// icon, so none covers the panel's other parts.
TEST_F(PopupTest, PopupsKeepClearOfThePanelThatHoldsTheIcon) {
    const QRect area = QGuiApplication::primaryScreen()->geometry();
    QWidget panel(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    panel.setGeometry(area.left(), area.bottom() - 29, area.width(), 30);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel, lumivale::test::kHangGuardMs));
    const QRect icon(area.center().x(), area.bottom() - 26, 24, 24);
    ASSERT_TRUE(panel.geometry().contains(icon));
    EXPECT_EQ(Client::PanelAroundIcon(icon), panel.geometry());
    EXPECT_EQ(Client::PanelAroundIcon(QRect()), QRect());

    Client::LumivaleTaskbar tray(controller_, model_);
    tray.SetIconPlace([icon] { return icon; });
    tray.ShowMessageWindow(L"Hello");
    Client::CNotifyWindow* popup = tray.MessageWindow();
    ASSERT_NE(popup, nullptr);
    for (int tick = 0; tick <= Client::CNotifyWindow::Steps; ++tick) {
        EXPECT_FALSE(QRect(popup->CurrentPoint(), popup->size()).intersects(panel.geometry()))
            << tick;
        popup->AnimationTick();
    }
    EXPECT_TRUE(area.contains(QRect(popup->CurrentPoint(), popup->size())));
    popup->Dismiss();
}

TEST_F(PopupTest, UpdatePopupOfferProgressAndBackAfterAFailure) {
    Client::NotifyUpdateWindow popup(model_, controller_);
    popup.SetPackage(L"Lumivale-2.0.pkg", false);
    EXPECT_EQ(popup.MessageText(),
              QStringLiteral("Faster and even more powerful, a new version of Lumivale is ready "
                             "for installation."));
    popup.Install();
    EXPECT_TRUE(popup.IsDownloading());
    EXPECT_EQ(controller_->Count(L"UpdateDownload(Lumivale-2.0.pkg)"), 1);
    popup.SetPackage(L"Lumivale-2.0.pkg", false);  // the same offer changes nothing
    EXPECT_TRUE(popup.IsDownloading());
    popup.DownloadFailed();
    EXPECT_FALSE(popup.IsDownloading()) << "back to the offer";
    popup.SetPackage(L"Lumivale-3.0.pkg", true);
    EXPECT_EQ(popup.MessageText(), QStringLiteral("Upgrading Lumivale is required to continue."));
}

TEST_F(PopupTest, AboutAccountLine) {
    EXPECT_EQ(Client::AccountLine(L"free"), L"Free Account");
    EXPECT_EQ(Client::AccountLine(L"unlimited"), L"Unlimited Account");
    EXPECT_EQ(Client::AccountLine(L""), L"");
}

TEST_F(PopupTest, AboutAndMessageTextsStayInsideTheirPictureAtEveryFontSize) {
    const QFont original = QApplication::font("QMenu");
    for (const double points : {7.0, 9.0, 12.0, 16.0, 24.0}) {
        QFont menu = original;
        menu.setPointSizeF(points);
        QApplication::setFont(menu, "QMenu");
        Client::NotifyAboutWindow about;
        about.SetAccountType(L"premium");
        Client::NotifyReportWindow message(
            L"Setting the wallpaper is not supported on this desktop.");
        message.SetText(L"The wallpaper could not be made: the photo file is not there.");
        Client::NotifyReportWindow unverified(Logic::SessionUnverifiedText);
        for (QWidget* popup : {static_cast<QWidget*>(&about), static_cast<QWidget*>(&message),
                               static_cast<QWidget*>(&unverified)}) {
            ASSERT_EQ(popup->size(), QSize(245, 112));
            // Below the title rule (2 pixels at y 24), inside the rounded edge.
            const QRect inside(8, 26, 245 - 16, 112 - 26 - 4);
            auto labels = popup->findChildren<QLabel*>();
            std::sort(labels.begin(), labels.end(),
                      [](const QLabel* a, const QLabel* b) { return a->y() < b->y(); });
            int below = inside.top();
            for (const QLabel* label : labels) {
                if (label->text().isEmpty()) {
                    continue;
                }
                const QRect box = label->geometry();
                const QFontMetrics metrics(label->font());
                const int needed =
                    label->textFormat() == Qt::PlainText
                        ? metrics
                              .boundingRect(QRect(0, 0, box.width(), 10000),
                                            Qt::TextWordWrap | Qt::AlignCenter, label->text())
                              .height()
                        : metrics.height();
                EXPECT_TRUE(inside.contains(box))
                    << points << "pt: " << label->text().toStdString();
                EXPECT_GE(box.height(), needed) << points << "pt: " << label->text().toStdString();
                EXPECT_GE(box.top(), below) << points << "pt: overlaps the text above";
                below = box.bottom() + 1;
            }
        }
        EXPECT_TRUE(about.findChildren<QLabel*>().front()->text().contains("Copyright"));
    }
    QApplication::setFont(original, "QMenu");
}

TEST_F(PopupTest, UpdateContextTexts) {
    Client::UpdateContext update(model_, controller_);
    model_->SetUpdateContext(nullptr);
    model_->FireWithFlag(Logic::Event::UpdateCheckSucceeded(L"p", false, false), true);
    model_->FireWithFlag(Logic::Event::UpdateCheckFailed(), true);
    EXPECT_EQ(controller_->Calls().size(), 0u) << "automatic checks stay silent";
    model_->Fire(Logic::Event::UpdateCheckSucceeded(L"p", false, false));
    model_->Fire(Logic::Event::UpdateCheckFailed());
    model_->FireWithFlag(Logic::Event::UpdateCheckSucceeded(L"pkg", true, true), true);
    model_->Fire(Logic::Event::UpdateDownloadStarted(L""));
    EXPECT_TRUE(update.IsDownloading());
    model_->Fire(Logic::Event::UpdateDownloadFailed());
    EXPECT_FALSE(update.IsDownloading());
    model_->Fire(Logic::Event::UpdateDownloadSucceeded(L"/tmp/pkg"));
    model_->Fire(Logic::Event::UpdateInstallFailed(L"/tmp/pkg"));
    EXPECT_EQ(update.GetPackage(), L"pkg");
    EXPECT_TRUE(update.IsRequired());
    EXPECT_EQ(controller_->Calls(),
              (std::vector<std::wstring>{
                  L"OpenMessageNotification(The latest version of Lumivale is already installed.)",
                  L"OpenMessageNotification(The update has failed. Please, try again later.)",
                  L"OpenUpdateNotification(pkg,required)",
                  L"OpenUpdateNotification()",
                  L"OpenMessageNotification(The update download failed. Please, try again later.)",
                  L"UpdateInstallNow(/tmp/pkg)",
                  L"OpenMessageNotification(The automatic update is unavailable at this time. You "
                  L"can get the most recent version of Lumivale from our website.)",
              }));
    controller_->Clear();
    model_->Fire(Logic::Event::UpdateInstallSucceeded(L"/tmp/pkg"));
    EXPECT_EQ(controller_->Count(L"ApplicationExit"), 1);
}

// The tray's unread mark belongs to the account that had the new notifications: it goes when
// that account signs out and is not lit in the next account's session.
TEST_F(PopupTest, TheUnreadMarkGoesWithTheAccountThatSignsOut) {
    QWidget owner;
    Client::LumivaleTaskbar tray(controller_, model_);
    tray.Create(&owner);
    constexpr int Online = 108;
    constexpr int Unread = 173;
    tray.OnAccountLogInSucceeded();
    tray.OnConnectionStateChanged(true);
    tray.OnEventGetNewSucceeded(true);
    tray.UpdateStatus();
    ASSERT_EQ(tray.IconId(), Unread);

    tray.OnAccountLogOutSucceeded();
    tray.OnAccountLogInSucceeded();
    tray.OnConnectionStateChanged(true);
    EXPECT_EQ(tray.IconId(), Online) << "the next account has nothing unread";
    EXPECT_EQ(tray.Tip(), QStringLiteral("Lumivale (Online)"));
}

// The tip says why the service is not in use when its certificate did not verify, signed in or
// not, and keeps its own words for a service that cannot be reached; signed out after a sign-in
// stopped for a photo list's size, it says that, online or not, until the next sign-in; after any
// failed sign-in it says why until the next sign-in starts or succeeds.
TEST_F(PopupTest, TheTrayTipSaysWhenTheServiceCouldNotBeVerified) {
    QWidget owner;
    Client::LumivaleTaskbar tray(controller_, model_);
    tray.Create(&owner);
    const QString unverified = QString::fromWCharArray(Logic::SessionUnverifiedText);
    for (const bool signedIn : {true, false}) {
        SCOPED_TRACE(signedIn);
        if (signedIn) {
            tray.OnAccountLogInSucceeded();
        } else {
            tray.OnAccountLogOutSucceeded();
        }
        model_->SetUnverified();
        tray.OnConnectionStateChanged(false);
        EXPECT_EQ(tray.Tip(), unverified);
        EXPECT_EQ(tray.IconId(), 163);
        model_->SetOffline();
        tray.OnConnectionStateChanged(false);
        EXPECT_EQ(tray.Tip(), QStringLiteral("Lumivale (Offline)"));
        model_->SetUnverified();
        tray.OnConnectionStateChanged(false);
        model_->SetOnline();
        tray.OnConnectionStateChanged(true);
        EXPECT_EQ(tray.Tip(), signedIn ? QStringLiteral("Lumivale (Online)")
                                       : QStringLiteral("Lumivale (Offline)"));
    }
    tray.OnAccountLogOutSucceeded();
    const std::wstring refusal =
        core::format(Logic::LogInListTooLargeText, L"a@lumivale.com", Logic::ListTooLargeText);
    model_->SetSignInRefusal(refusal);
    for (const bool online : {true, false}) {
        SCOPED_TRACE(online);
        tray.OnConnectionStateChanged(online);
        EXPECT_EQ(tray.Tip().toStdWString(), refusal);
    }
    model_->SetSignInRefusal(L"");
    tray.OnConnectionStateChanged(true);
    EXPECT_EQ(tray.Tip(), QStringLiteral("Lumivale (Offline)"));

    // Any failed sign-in's reason is the tip, signed in (the account current before it is again)
    // or not, until the next sign-in starts or one succeeds; the guest's sign-in standing in for
    // another account that failed leaves that account's reason.
    const std::wstring guest = Logic::GetGuestLogin();
    struct Case {
        const char* name;
        std::wstring failed;
        std::wstring next;
        bool kept;
    };
    const Case cases[] = {
        {"the account again", L"a@lumivale.com", L"a@lumivale.com", false},
        {"another account", L"a@lumivale.com", L"b@lumivale.com", false},
        {"the guest after an account", L"a@lumivale.com", guest, true},
        {"the guest after the guest", guest, guest, false},
        {"the guest after a nameless failure", L"", guest, false},
    };
    for (const Case& c : cases) {
        for (const bool succeeds : {false, true}) {
            SCOPED_TRACE(std::string(c.name) +
                         (succeeds ? ", the next sign-in succeeds" : ", the next sign-in starts"));
            tray.OnAccountLogInFailed(Logic::LogInFailedText, c.failed);
            EXPECT_EQ(tray.Tip().toStdWString(), Logic::LogInFailedText);
            tray.OnAccountLogInStarted(c.next);
            if (succeeds) {
                tray.OnAccountLogInSucceeded(c.next);
            }
            EXPECT_EQ(tray.Tip().toStdWString() == Logic::LogInFailedText, c.kept);
            // Another account's sign-in ends what the guest stood in for.
            tray.OnAccountLogInStarted(L"c@lumivale.com");
            EXPECT_NE(tray.Tip().toStdWString(), Logic::LogInFailedText);
        }
    }
}

// The message pop-up that says why the service is not in use (its identity, or trouble) closes
// when the connection returns, whether it is still sliding in or already shown; any other message
// stays, and so does one shown while the connection stays down.
TEST_F(PopupTest, TheNotConnectedPopupClosesWhenTheConnectionReturns) {
    QWidget owner;
    Client::LumivaleTaskbar tray(controller_, model_);
    tray.Create(&owner);
    tray.OnAccountLogInSucceeded();
    const struct {
        const wchar_t* text;
        bool closes;
    } cases[] = {
        {Logic::SessionUnverifiedText, true},
        {Logic::ServiceTroubleText, true},
        {L"The wallpaper could not be made: the photo could not be fetched.", false},
    };
    for (const auto& row : cases) {
        for (const bool settled : {false, true}) {
            SCOPED_TRACE(testing::Message() << core::wide_to_utf8(row.text) << " " << settled);
            model_->SetUnverified();
            tray.OnConnectionStateChanged(false);
            tray.ShowMessageWindow(row.text);
            auto* popup = tray.MessageWindow();
            ASSERT_NE(popup, nullptr);
            while (settled && popup->IsAnimating()) {
                popup->AnimationTick();
            }
            tray.OnConnectionStateChanged(false);
            EXPECT_TRUE(popup->isVisible()) << "still down: it stays";
            model_->SetOnline();
            tray.OnConnectionStateChanged(true);
            EXPECT_EQ(popup->isVisible(), !row.closes);
            popup->Dismiss();
        }
    }
}

TEST_F(PopupTest, TrayMenuStates) {
    QWidget owner;
    Client::LumivaleTaskbar tray(controller_, model_);
    tray.Create(&owner);
    for (int command : tray.MenuCommands()) {
        if (command != 0) {
            EXPECT_FALSE(tray.IsItemEnabled(command)) << command;
        }
    }
    EXPECT_EQ(tray.IconId(), 163);
    EXPECT_EQ(tray.Tip(), QStringLiteral("Lumivale"));
    tray.EnableStartupItems();
    EXPECT_TRUE(tray.IsItemEnabled(R::CheckForUpdates));
    EXPECT_TRUE(tray.IsItemEnabled(R::About));
    EXPECT_TRUE(tray.IsItemEnabled(R::Exit));
    EXPECT_FALSE(tray.IsItemEnabled(R::DisableNotifications));

    tray.OnAccountLogInSucceeded();
    tray.OnAccountLogInSucceeded();
    auto commands = tray.MenuCommands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), R::SignOut), 1);
    EXPECT_EQ(std::count(commands.begin(), commands.end(), R::SignIn), 0);
    EXPECT_TRUE(tray.IsItemEnabled(R::Settings));
    const auto signOutAt =
        std::find(commands.begin(), commands.end(), R::SignOut) - commands.begin();

    tray.OnConnectionStateChanged(true);
    EXPECT_EQ(tray.IconId(), 108);
    EXPECT_EQ(tray.Tip(), QStringLiteral("Lumivale (Online)"));
    tray.OnEventGetNewSucceeded(true);
    tray.OnEventGetNewSucceeded(false);
    tray.UpdateStatus();
    EXPECT_EQ(tray.IconId(), 173) << "an empty list keeps the flag";
    tray.ClearNewNotifications();
    tray.UpdateStatus();
    EXPECT_EQ(tray.IconId(), 108);

    tray.OnAccountLogOutSucceeded();
    tray.OnAccountLogOutSucceeded();
    commands = tray.MenuCommands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), R::SignIn), 1);
    EXPECT_EQ(std::count(commands.begin(), commands.end(), R::SignOut), 0);
    EXPECT_EQ(std::find(commands.begin(), commands.end(), R::SignIn) - commands.begin(), signOutAt)
        << "the account item keeps its place";
    EXPECT_FALSE(tray.IsItemEnabled(R::Settings));
    EXPECT_EQ(tray.IconId(), 163);
    EXPECT_EQ(tray.Tip(), QStringLiteral("Lumivale (Offline)"));

    // Commands that need an account do nothing without one; "Check for Updates" asks.
    tray.Command(R::ViewNotifications);
    tray.Command(R::Settings);
    tray.Command(R::CheckForUpdates);
    EXPECT_EQ(controller_->Calls(), std::vector<std::wstring>{L"UpdateCheck(user)"});
}

TEST(ResourcesText, TablesByTheirIds) {
    EXPECT_EQ(R::String(103), L"Lumivale");
    EXPECT_EQ(R::String(128), L"Install Now");
    EXPECT_EQ(R::Menu(156).size(), 16u);
    EXPECT_EQ(R::Menu(153).front().Text, std::wstring(L"Select All"));
    EXPECT_EQ(R::Accelerators(109).size(), 2u);
    EXPECT_TRUE(R::Menu(1).empty());
}

}  // namespace
