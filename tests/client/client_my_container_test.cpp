// The My Lumivale container on the canvas over a recording controller: the section and menu row
// each opening id selects (also switching while the container stays on top), the left panel's
// width, the counters following events raised on a worker thread, Escape, "Slideshow", the
// guest's registration offer, the offline line of every section, no rows or tiles kept once
// closed; the container beside the photo filter bar in the main window; and the status strip on
// its own.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <algorithm>
#include <iterator>
#include <thread>
#include <utility>

#include "client/controls/button_kinds.h"
#include "client/main_frame.h"
#include "client/resources_text.h"
#include "client/tray.h"
#include "client/views/my/error_panel.h"
#include "client/views/my/friend_list.h"
#include "client/views/my/galleries_panel.h"
#include "client/views/my/gallery_list.h"
#include "client/views/my/left_panel.h"
#include "client/views/my/my_lumivale_view.h"
#include "client/views/my/photos_action_bar.h"
#include "client/views/my/photos_list.h"
#include "client/views/my/photos_panel.h"
#include "client/views/my/settings_panel.h"
#include "client/views/my/share_panel.h"
#include "client/views/navigation_panel_view.h"
#include "client/views/photo_filter_view.h"
#include "client/views/top_toolbar_view.h"
#include "client/window_state.h"
#include "core/text.h"
#include "host/game_loop.h"
#include "logic/account/context/connection_text.h"
#include "logic/account/context/record_stream_auto_filter.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/view_ids.h"
#include "logic/events/events.h"
#include "logic/model/friend.h"
#include "logic/model/gallery.h"
#include "logic/model/record_stream_type.h"
#include "logic/slideshow/slideshow_context.h"
#include "logic/store/guest_account.h"
#include "overlay_fixture.h"
#include "photo_list_fixture.h"
#include "tests/support/queued_jobs.h"
#include "tests/support/waits.h"

namespace {

namespace Command = Client::MyLumivaleCommand;
namespace ViewId = Logic::ViewId;

using lumivale::test::OverlayTest;
using lumivale::test::PumpUntil;
using lumivale::test::RecordingController;
using lumivale::test::TestHome;

// Signs an account in: the model adopts a context of it.
std::shared_ptr<Logic::UserContext> SignInTo(const std::shared_ptr<Client::Model>& model,
                                             const std::wstring& uid) {
    Logic::InstallSlideshow();
    auto settings =
        std::make_shared<Logic::ConfigSection>(std::make_shared<Logic::User>(uid, L"secret"));
    settings->MediaFolder = core::from_path(TestHome() / "media");
    auto context = std::make_shared<Logic::UserContext>(model, settings);
    model->SetUserContext(context);
    return context;
}

class ContainerTest : public OverlayTest {
protected:
    void SetUp() override {
        OverlayTest::SetUp();
        container_ = Put<Client::MyLumivaleView>(Client::Overlay::MyLumivale);
    }
    void TearDown() override {
        OverlayTest::TearDown();
        model_->ResetUserContext();
    }

    Client::MyLumivaleMenu* Menu() const { return container_->LeftPanel()->Menu(); }
    QString RowText(int row) const { return Menu()->GetItemText(row, 0); }

    // Waits until the section of the command shows (alone) and its row is the selected one.
    bool Shows(int command, int row, QWidget* section) {
        return PumpUntil([&] {
            return container_->CurrentSection() == command && section->isVisible() &&
                   Menu()->Selection() == std::set<int>{row};
        });
    }
    int VisibleSections() const {
        int n = 0;
        for (QWidget* panel : std::initializer_list<QWidget*>{
                 container_->SharePanel(), container_->PhotosPanel(), container_->SettingsPanel(),
                 container_->GalleriesPanel()}) {
            n += panel->isVisible() ? 1 : 0;
        }
        return n;
    }
    std::shared_ptr<Logic::UserContext> SignIn(const std::wstring& uid) {
        return SignInTo(model_, uid);
    }

    Client::MyLumivaleView* container_ = nullptr;
};

TEST_F(ContainerTest, EachOpeningIdShowsItsSectionAndRowAlsoWhileOnTop) {
    struct Case {
        int id, command, row;
        QWidget* section;
    };
    const Case cases[] = {
        {ViewId::MyLumivale, Command::MyPhotos, 0, container_->PhotosPanel()},
        {ViewId::Share, Command::Friends, 1, container_->SharePanel()},
        {ViewId::Settings, Command::Settings, 3, container_->SettingsPanel()},
        {ViewId::MyPhotos, Command::MyPhotos, 0, container_->PhotosPanel()},  // after Settings
        {ViewId::Galleries, Command::Galleries, 2, container_->GalleriesPanel()},
        {ViewId::MyLumivale, Command::MyPhotos, 0, container_->PhotosPanel()},
    };
    // The first opens the container; the others reach it on top.
    for (const Case& c : cases) {
        model_->OpenWindow(c.id);
        ASSERT_TRUE(Shows(c.command, c.row, c.section)) << "opening id " << c.id;
        EXPECT_EQ(VisibleSections(), 1) << c.id;
        EXPECT_EQ(canvas_->OpenCount(), 1u);
        EXPECT_EQ(canvas_->TopViewId(), ViewId::MyLumivale);
    }
    // With no account context every counter reads 0.
    EXPECT_EQ(RowText(0), QStringLiteral("My Photos (0)"));
    EXPECT_EQ(RowText(1), QStringLiteral("Friends (0)"));
    EXPECT_EQ(RowText(2), QStringLiteral("Galleries (0)"));
    EXPECT_EQ(RowText(3), QStringLiteral("Settings"));
    // A click on a row shows its section.
    Client::Rect cell;
    ASSERT_TRUE(Menu()->GetCellRect(3, 0, cell));
    QTest::mouseClick(Menu()->viewport(), Qt::LeftButton, {}, cell.ToQRect().center());
    ASSERT_TRUE(Shows(Command::Settings, 3, container_->SettingsPanel()));
}

TEST_F(ContainerTest, ControllerOpenersSwitchTheContainerOnTop) {
    controller_->OpenMyPhotosWindow();
    ASSERT_TRUE(Shows(Command::MyPhotos, 0, container_->PhotosPanel()));
    controller_->OpenShareWindow();
    ASSERT_TRUE(Shows(Command::Friends, 1, container_->SharePanel()));
    controller_->OpenSettingsWindow();
    ASSERT_TRUE(Shows(Command::Settings, 3, container_->SettingsPanel()));
    // Closing under a section's id closes the container.
    controller_->CloseShareWindow();
    EXPECT_EQ(canvas_->OpenCount(), 0u);
    EXPECT_FALSE(container_->isVisible());
}

// A sharing friend's photo list is asked for again each time the Friends section opens, by an
// opening id or by its menu row while another section shows (the row of the section already shown
// opens nothing), and once an opening: the menu's selection that follows an opening id reads
// nothing again. It is asked for aside, never on the job thread (whether it is due is the job's to
// say).
TEST_F(ContainerTest, EachOpeningOfFriendsReadsEverySharingFriendsListOnce) {
    auto context = SignIn(L"ann@example.org");
    context->GetFriends()->Add(Logic::Friend(L"bea@example.org", Logic::Friend::AuthorizedStatus));
    context->GetFriends()->Add(Logic::Friend(L"cy@example.org", 2));  // invited, not answered
    const std::wstring read = L"RecordRefreshAside(bea@example.org)";
    // Whatever the container posted to itself before this has been handled.
    const auto settled = [&] {
        bool done = false;
        QMetaObject::invokeMethod(
            container_, [&done] { done = true; }, Qt::QueuedConnection);
        return PumpUntil([&] { return done; });
    };
    const auto click = [&](int row) {
        Client::Rect cell;
        ASSERT_TRUE(Menu()->GetCellRect(row, 0, cell));
        QTest::mouseClick(Menu()->viewport(), Qt::LeftButton, {}, cell.ToQRect().center());
    };
    QWidget* const photos = container_->PhotosPanel();
    QWidget* const share = container_->SharePanel();
    struct Case {
        const char* how;
        std::function<void()> open;
        int command, row;
        QWidget* section;
        int reads;
    };
    const Case cases[] = {
        {"id of My Photos", [&] { model_->OpenWindow(ViewId::MyPhotos); }, Command::MyPhotos, 0,
         photos, 1},
        {"Friends row", [&] { click(1); }, Command::Friends, 1, share, 1},
        {"Friends row again", [&] { click(1); }, Command::Friends, 1, share, 0},
        {"My Photos row", [&] { click(0); }, Command::MyPhotos, 0, photos, 0},
        {"id of Friends", [&] { model_->OpenWindow(ViewId::Share); }, Command::Friends, 1, share,
         1},
        {"id of Friends again", [&] { model_->OpenWindow(ViewId::Share); }, Command::Friends, 1,
         share, 1},
    };
    for (const Case& c : cases) {
        controller_->Clear();
        c.open();
        ASSERT_TRUE(Shows(c.command, c.row, c.section)) << c.how;
        ASSERT_TRUE(settled());
        EXPECT_EQ(controller_->Count(read), c.reads) << c.how;
        EXPECT_EQ(controller_->Count(L"RecordRefreshAside"), c.reads) << c.how << ": only bea";
        EXPECT_EQ(controller_->Count(L"RecordRefresh"), 0) << c.how << ": never on the job thread";
    }
}

TEST_F(ContainerTest, LeftPanelTakesThirtyPercentUpTo200) {
    model_->OpenWindow(ViewId::MyLumivale);
    ASSERT_TRUE(Shows(Command::MyPhotos, 0, container_->PhotosPanel()));
    const std::pair<int, int> widths[] = {{600, 180}, {666, 199}, {667, 200}, {1000, 200}};
    for (const auto& [canvas, left] : widths) {
        canvas_->resize(canvas, 600);
        ASSERT_TRUE(PumpUntil([&] { return container_->width() == canvas; }));
        EXPECT_EQ(container_->LeftPanel()->geometry(), QRect(0, 48, left, 552)) << canvas;
        EXPECT_EQ(container_->PhotosPanel()->geometry(), QRect(left, 48, canvas - left, 552));
        EXPECT_EQ(Client::MyLumivaleView::LeftPanelWidth(canvas), left);
    }
}

TEST_F(ContainerTest, CountersFollowEventsFromTheWorkerThreadOnTheInterfaceThread) {
    auto context = SignIn(L"ann@example.org");
    model_->OpenWindow(ViewId::Share);
    ASSERT_TRUE(Shows(Command::Friends, 1, container_->SharePanel()));
    EXPECT_EQ(RowText(1), QStringLiteral("Friends (0)"));
    // Each worker step changes the cache as the job does, then raises the job's event.
    struct Step {
        std::function<void()> raise;
        int row;
        QString text;
    };
    const Step steps[] = {
        {[&] {
             Logic::Friend bob(L"bob@example.org", 1);
             context->GetFriends()->Add(bob);
             model_->Fire(Logic::Event::FriendAddSucceeded(bob));
         },
         1, QStringLiteral("Friends (1)")},
        {[&] {
             context->GetFriends()->Add(Logic::Friend(L"cy@example.org", 2));
             context->GetFriends()->Add(Logic::Friend(L"di@example.org", 4));
             model_->Fire(Logic::Event::FriendRefreshSucceeded(std::vector<Logic::Friend>{}));
         },
         1, QStringLiteral("Friends (3)")},
        {[&] {
             auto gallery = std::make_shared<Logic::Gallery>(L"g1");
             context->GetGalleries()->Add(gallery);
             model_->Fire(Logic::Event::GallerySubscribeSucceeded(L"g1"));
         },
         2, QStringLiteral("Galleries (1)")},
        {[&] {
             context->GetFriends()->Remove(Logic::Friend(L"bob@example.org", 1));
             model_->Fire(
                 Logic::Event::FriendRemoveSucceeded(Logic::Friend(L"bob@example.org", 1)));
         },
         1, QStringLiteral("Friends (2)")},
    };
    for (const Step& step : steps) {
        const QString before = RowText(step.row);
        std::thread(step.raise).join();
        EXPECT_EQ(RowText(step.row), before) << "nothing changes on the worker thread";
        ASSERT_TRUE(PumpUntil([&] { return RowText(step.row) == step.text; }))
            << step.text.toStdString();
    }
}

TEST_F(ContainerTest, AClosedContainerKeepsNoRowsAndEachOpeningListsThemAgain) {
    auto context = SignIn(L"ann@example.org");
    for (const auto* name : {L"bea@example.org", L"cy@example.org", L"dan@example.org"}) {
        context->GetFriends()->Add(Logic::Friend(name, Logic::Friend::AuthorizedStatus));
    }
    for (const auto* id : {L"gl-sea", L"gl-city"}) {
        context->GetGalleries()->Add(std::make_shared<Logic::Gallery>(id));
    }
    const auto folder = TestHome() / "closing";
    for (int i = 0; i < 30; ++i) {
        lumivale::test::AddPhotoRecord(*context, L"ann/photo-" + std::to_wstring(i),
                                       L"ann@example.org", folder, L"", QColor(40, 90, 200));
    }
    auto* photos = container_->PhotosPanel()->List();
    auto* friends = container_->SharePanel()->List();
    auto* galleries = container_->GalleriesPanel()->GetList();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        model_->OpenWindow(ViewId::MyPhotos);
        ASSERT_TRUE(Shows(Command::MyPhotos, 0, container_->PhotosPanel()));
        ASSERT_TRUE(PumpUntil([&] { return photos->Tiles()->IsDrawn(0); }));
        EXPECT_EQ(photos->TileCount(), 30);
        EXPECT_EQ(friends->GetItemCount(), 3);
        EXPECT_EQ(galleries->GetItemCount(), 2);

        model_->CloseAllWindows();
        ASSERT_TRUE(PumpUntil([&] { return !container_->isVisible(); }));
        EXPECT_TRUE(PumpUntil([&] {
            return photos->TileCount() == 0 && photos->Tiles()->DrawnCount() == 0 &&
                   friends->GetItemCount() == 0 && galleries->GetItemCount() == 0;
        })) << "tiles "
            << photos->TileCount() << ", drawn " << photos->Tiles()->DrawnCount() << ", friends "
            << friends->GetItemCount() << ", galleries " << galleries->GetItemCount();
        // Closed, a friend refresh or a sign-in lists no friends: the next opening does.
        model_->Fire(Logic::Event::FriendRefreshSucceeded(std::vector<Logic::Friend>{}));
        model_->Fire(Logic::Event::AccountLogInSucceeded(L"ann@example.org"));
        QCoreApplication::processEvents();
        EXPECT_EQ(friends->GetItemCount(), 0);
    }
}

TEST_F(ContainerTest, EscapeClosesFromTheMenuAndTheListsButNotFromABox) {
    model_->OpenWindow(ViewId::Share);
    ASSERT_TRUE(Shows(Command::Friends, 1, container_->SharePanel()));
    // A box inside the sharing section keeps its Escape.
    auto* box = new QLineEdit(container_->SharePanel());
    box->show();
    box->setFocus();
    ASSERT_TRUE(PumpUntil([&] { return box->hasFocus(); }));
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_EQ(canvas_->OpenCount(), 1u);
    Menu()->setFocus();
    ASSERT_TRUE(PumpUntil([&] { return Menu()->hasFocus(); }));
    QTest::keyClick(Menu(), Qt::Key_Escape);
    EXPECT_EQ(canvas_->OpenCount(), 0u);
    EXPECT_FALSE(container_->isVisible());

    // Opened as the toolbar opens it: My Photos gives its list the focus, and Escape there closes.
    model_->OpenWindow(ViewId::MyLumivale);
    auto* list = container_->PhotosPanel()->List()->View();
    ASSERT_TRUE(PumpUntil([&] { return list->hasFocus(); }));
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_EQ(canvas_->OpenCount(), 0u);
    EXPECT_FALSE(container_->isVisible());
}

TEST_F(ContainerTest, SlideshowClosesEverythingAndStarts) {
    model_->OpenWindow(ViewId::MyLumivale);
    model_->OpenWindow(ViewId::Register);  // the registration view over it
    ASSERT_EQ(canvas_->OpenCount(), 2u);
    controller_->Clear();
    auto* button = container_->LeftPanel()->SlideshowButton();
    ASSERT_TRUE(button->isVisible());
    Click(button);
    EXPECT_EQ(canvas_->OpenCount(), 0u);
    EXPECT_EQ(controller_->Calls(), std::vector<std::wstring>{L"NavigateStart"});
}

TEST_F(ContainerTest, AGuestIsOfferedRegistrationOncePerOpening) {
    SignIn(Logic::GetGuestLogin());
    model_->OpenWindow(ViewId::Share);
    ASSERT_TRUE(Shows(Command::Friends, 1, container_->SharePanel()));
    ASSERT_TRUE(PumpUntil([&] { return canvas_->TopViewId() == ViewId::Register; }));
    EXPECT_TRUE(container_->isVisible()) << "the registration view opens over the container";
    model_->CloseWindow(ViewId::Register);
    // Choosing Friends again in the same opening offers nothing more.
    container_->Command(Command::MyPhotos);
    container_->Command(Command::Friends);
    EXPECT_EQ(canvas_->TopViewId(), ViewId::MyLumivale);
    // The next opening offers it again.
    model_->CloseWindow(ViewId::MyLumivale);
    model_->OpenWindow(ViewId::Share);
    ASSERT_TRUE(PumpUntil([&] { return canvas_->TopViewId() == ViewId::Register; }));
}

// The connection line of every section's status strip follows the connection reported after the
// container was made, from a worker thread as the jobs report it, both ways: offline, or a
// service whose certificate does not verify, which is said as such and not as offline.
TEST_F(ContainerTest, TheOfflineLineOfEverySectionFollowsTheConnection) {
    SignIn(L"ann@example.org");
    model_->OpenWindow(ViewId::MyLumivale);
    ASSERT_TRUE(Shows(Command::MyPhotos, 0, container_->PhotosPanel()));
    // Jobs report the connection too: the opening's are done, and any queued from here on (a
    // section's loads, a timed refresh) wait behind a held worker until the test has ended.
    lumivale::test::WaitForQueuedJobs();
    const lumivale::test::HeldWorker held;
    const std::pair<const char*, Client::MyLumivaleErrorPanel*> strips[] = {
        {"my photos", container_->PhotosPanel()->StatusStrip()},
        {"friends", container_->SharePanel()->Strip()},
        {"settings", container_->SettingsPanel()->Strip()},
        {"galleries", container_->GalleriesPanel()->GetStatusStrip()},
    };
    enum class State { Online, Offline, Unverified };
    const QString offlineLine = QString::fromWCharArray(Client::MyLumivaleErrorPanel::OfflineText);
    const QString unverifiedLine = QString::fromWCharArray(Logic::SessionUnverifiedText);
    const auto says = [&](const Client::MyLumivaleErrorPanel* strip, State state) {
        return strip->Text().contains(offlineLine) == (state == State::Offline) &&
               strip->Text().contains(unverifiedLine) == (state == State::Unverified);
    };
    const auto allSay = [&](State state) {
        return std::all_of(std::begin(strips), std::end(strips),
                           [&](const auto& strip) { return says(strip.second, state); });
    };
    for (const auto& [name, strip] : strips) {
        ASSERT_NE(strip, nullptr) << name;
        EXPECT_TRUE(says(strip, State::Online)) << name << ": online at first";
    }
    for (const State state : {State::Offline, State::Online, State::Unverified, State::Offline,
                              State::Unverified, State::Online}) {
        std::thread([&] {
            if (state == State::Offline) {
                model_->SetOffline();
            } else if (state == State::Unverified) {
                model_->SetUnverified();
            } else {
                model_->SetOnline();
            }
        }).join();
        EXPECT_TRUE(PumpUntil([&] { return allSay(state); }));
        for (const auto& [name, strip] : strips) {
            EXPECT_TRUE(says(strip, state)) << name << " " << static_cast<int>(state);
        }
    }
}

// The main window's openers: the toolbar's "My Lumivale" and "Settings" and the tray's
// "Add or Remove Friends" open the container on their sections, and the bar under the slideshow
// leaves while it is open under any of its ids.
TEST(ContainerWiringTest, ToolbarAndTrayOpenTheirSections) {
    lumivale::test::EnsureApplication();
    Client::CGameLoop loop;
    auto frame = std::make_unique<Client::MainFrame>(loop, false);
    frame->CreateWindowFromState(Client::WindowState{Client::DefaultPlacement(), false, false});
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get(), lumivale::test::kHangGuardMs));
    auto state = std::make_shared<Client::ApplicationState>();
    state->State = Client::GetWindowState(*frame);
    frame->GetModel()->PushState(state);
    SignInTo(frame->GetModel(), L"ann@example.org");
    auto* canvas = frame->GetCanvas();
    auto* container = frame->findChild<Client::MyLumivaleView*>();
    auto* toolbar = frame->findChild<Client::TopToolbarView*>();
    auto* navigation = frame->findChild<Client::NavigationPanelView*>();
    ASSERT_NE(container, nullptr);
    auto shows = [&](int command, QWidget* section) {
        return PumpUntil([&] {
            return canvas->TopViewId() == ViewId::MyLumivale && container->isVisible() &&
                   container->CurrentSection() == command && section->isVisible();
        });
    };
    toolbar->OnCommand(Client::TopToolbarView::MyLumivale, Client::kButtonClicked);
    ASSERT_TRUE(shows(Command::MyPhotos, container->PhotosPanel()));
    frame->GetTray()->Command(Client::Resources::AddRemoveFriends);
    ASSERT_TRUE(shows(Command::Friends, container->SharePanel()));
    EXPECT_GE(navigation->y(), frame->height()) << "no bar over the container";
    toolbar->OnCommand(Client::TopToolbarView::Settings, Client::kButtonClicked);
    ASSERT_TRUE(shows(Command::Settings, container->SettingsPanel()));
    EXPECT_EQ(canvas->OpenCount(), 1u);
    frame->GetController()->CloseSettingsWindow();
    EXPECT_EQ(canvas->OpenCount(), 0u);
    ASSERT_TRUE(PumpUntil([&] { return navigation->y() < frame->height(); })) << "the bar is back";
    frame->GetModel()->ResetUserContext();
}

// "Currently viewing photos from ..." under the toolbar and My Lumivale's panels share the
// window: while the filter bar shows, no control of the container lies under it (the left
// panel's "Slideshow", the photo toolbar's buttons and the title); without it the panels go back
// up under the toolbar.
TEST(ContainerWiringTest, TheFilterBarAndThePanelsNeverCoverEachOther) {
    lumivale::test::EnsureApplication();
    Client::CGameLoop loop;
    auto frame = std::make_unique<Client::MainFrame>(loop, false);
    frame->CreateWindowFromState(Client::WindowState{Client::DefaultPlacement(), false, false});
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    const auto model = frame->GetModel();
    SignInTo(model, L"ann@example.org");
    auto* container = frame->findChild<Client::MyLumivaleView*>();
    auto* filterBar = frame->findChild<Client::PhotoFilterView*>();
    auto* toolbar = frame->findChild<Client::TopToolbarView*>();
    ASSERT_NE(container, nullptr);
    ASSERT_NE(filterBar, nullptr);
    toolbar->OnCommand(Client::TopToolbarView::MyLumivale, Client::kButtonClicked);
    ASSERT_TRUE(PumpUntil([&] { return container->PhotosPanel()->isVisible(); }));
    const auto globalRect = [](const QWidget* widget) {
        return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    };
    // The controls a user sees in the container (not the panels' own backgrounds).
    const auto controls = [&] {
        std::vector<QWidget*> shown;
        for (QWidget* child : container->findChildren<QWidget*>()) {
            if (child->isVisibleTo(frame.get()) && !child->size().isEmpty() &&
                child->findChildren<QWidget*>().isEmpty()) {
                shown.push_back(child);
            }
        }
        return shown;
    };
    const QWidget* rotate = container->PhotosPanel()->ActionBar()->ButtonControl(
        Client::MyLumivaleMyPhotosActionBar::RotateLeft);
    ASSERT_NE(rotate, nullptr);
    const int rotateTop = globalRect(rotate).top();

    for (const bool filtered : {true, false, true}) {
        SCOPED_TRACE(filtered ? "filtered" : "all photos");
        if (filtered) {
            model->SetPlaylistFilter(std::make_shared<Logic::RecordStreamAutoFilter>(
                L"bob@example.org", Logic::RecordStreamType::Original, 0, model));
        } else {
            model->ResetPlaylistFilter();
        }
        ASSERT_TRUE(PumpUntil([&] { return filterBar->isVisible() == filtered; }));
        const QRect bar = globalRect(filterBar);
        const QRect top = globalRect(toolbar);
        const auto shown = controls();
        ASSERT_FALSE(shown.empty());
        for (const QWidget* control : shown) {
            const QRect place = globalRect(control);
            EXPECT_FALSE(place.intersects(top)) << control->metaObject()->className();
            if (filtered) {
                EXPECT_FALSE(place.intersects(bar)) << control->metaObject()->className();
            }
        }
        EXPECT_EQ(globalRect(rotate).top(), rotateTop + (filtered ? bar.height() : 0))
            << "moved down by the filter bar, and back";
    }
    model->ResetPlaylistFilter();
    model->ResetUserContext();
}

// The status strip alone, over a controller that notes CancelUploads.
class CancelRecorder : public RecordingController {
public:
    using RecordingController::RecordingController;
    void CancelUploads() override { ++cancels; }
    int cancels = 0;
};

TEST(ErrorPanelTest, BusyCancelHideLaterResetAndTheBox) {
    lumivale::test::EnsureApplication();
    auto model = std::make_shared<Client::Model>();
    auto controller = std::make_shared<CancelRecorder>(model);
    Client::MyLumivaleErrorPanel strip(model, controller);
    strip.resize(500, Client::MyLumivaleErrorPanel::Height);
    strip.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip, lumivale::test::kHangGuardMs));

    strip.SetText(L"Uploading beach.jpg");
    strip.StartBusy();
    strip.ShowCancel();
    EXPECT_TRUE(strip.IsBusy());
    EXPECT_TRUE(strip.BusyAnimation()->isVisible());
    EXPECT_EQ(strip.BusyAnimation()->geometry().left(), 8);
    ASSERT_TRUE(PumpUntil([&] { return strip.BusyAnimation()->CurrentFrame() > 1; }))
        << "the animation runs";
    auto* cancel = strip.CancelButton();
    ASSERT_TRUE(cancel->isVisible());
    EXPECT_EQ(cancel->geometry().right(), 500 - 8 - 1);
    EXPECT_EQ(strip.Text(), QStringLiteral("Uploading beach.jpg"));

    // Shown again before the hide timer ran out: it stays.
    strip.HideCancelLater();
    strip.ShowCancel();
    QTest::mouseClick(cancel, Qt::LeftButton, {}, cancel->rect().center());
    EXPECT_EQ(controller->cancels, 1);
    EXPECT_FALSE(strip.IsCancelShown());
    EXPECT_FALSE(cancel->isVisible());

    strip.ShowCancel();
    strip.StopBusy();
    strip.SetText(L"Photo uploaded.");
    strip.HideCancelLater();
    EXPECT_TRUE(strip.IsCancelShown());
    ASSERT_TRUE(PumpUntil([&] { return !cancel->isVisible(); })) << "hidden after a second";
    EXPECT_FALSE(strip.IsCancelShown());
    EXPECT_FALSE(strip.BusyAnimation()->isVisible());
    EXPECT_EQ(strip.Text(), QStringLiteral("Photo uploaded.")) << "the text stays";

    strip.StartBusy();
    strip.Reset();
    EXPECT_TRUE(strip.Text().isEmpty());
    EXPECT_FALSE(strip.IsBusy());
    EXPECT_FALSE(strip.BusyAnimation()->IsRunning());

    // The rounded box: white outside, the outline, the grey body.
    const QImage pixels = strip.grab().toImage();
    EXPECT_EQ(QColor(pixels.pixel(1, 24)), QColor(255, 255, 255));
    EXPECT_EQ(QColor(pixels.pixel(4, 24)), QColor(225, 225, 225));
    EXPECT_EQ(QColor(pixels.pixel(250, 40)), QColor(240, 240, 240));

    // Without a controller "Cancel" does nothing.
    controller.reset();
    strip.ShowCancel();
    QTest::mouseClick(cancel, Qt::LeftButton, {}, cancel->rect().center());
    EXPECT_TRUE(strip.IsCancelShown());
}

}  // namespace
