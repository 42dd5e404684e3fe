// The three bars over the slideshow as real widgets on the client's model, for each kind of
// account (none, guest, signed in, offline): their texts and links, the commands their buttons
// send (and the keyboard focus they never take), the navigation's rule while rendering is paused,
// the busy display's states and the filter bar's text and link.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>
#include <QScreen>
#include <QStringList>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <thread>
#include <utility>

#include "client/controls/button_kinds.h"
#include "client/model.h"
#include "client/views/navigation_panel_view.h"
#include "client/views/photo_filter_view.h"
#include "client/views/top_toolbar_view.h"
#include "engine/graphics/qt/offscreen_target.h"
#include "engine/graphics/render_center.h"
#include "engine/graphics/renderer.h"
#include "logic/account/context/connection_text.h"
#include "logic/account/context/user_context.h"
#include "logic/events/events.h"
#include "logic/model/base_record_stream.h"
#include "logic/model/user_profile.h"
#include "logic/store/config_file.h"
#include "logic/store/guest_account.h"
#include "logic/store/user.h"
#include "tests/client/client_fixture.h"
#include "tests/support/waits.h"

CLIENT_TEST_LEAK_SUPPRESSIONS

namespace {

using namespace Client;
using lumivale::test::EnsureApplication;
using lumivale::test::RecordingController;
using lumivale::test::TestHome;

// Notes the window and close operations the bars call as well.
class BarController : public RecordingController {
public:
    using RecordingController::RecordingController;
    // Window operations land here in call order. The overrides do not pass them on, so
    // RecordingController's own list, read through Count and Calls, does not hold them and a test
    // can compare this one whole.
    std::vector<std::wstring> views;
    void CloseAllWindows() override { views.push_back(L"CloseAllWindows"); }
    void OpenMyLumivaleWindow() override { views.push_back(L"OpenMyLumivaleWindow"); }
    void OpenSettingsWindow() override { views.push_back(L"OpenSettingsWindow"); }
    void OpenRegisterWindow() override { views.push_back(L"OpenRegisterWindow"); }
    void OpenLoginWindow() override { views.push_back(L"OpenLoginWindow"); }
    void ApplicationClose() override { views.push_back(L"ApplicationClose"); }
};

// A dynamic_cast of null gives null, so a missing button and a button of another kind both come
// back as an empty text. A comparison with the expected text then fails without a null access.
std::wstring ButtonText(QWidget* widget) {
    auto* button = dynamic_cast<GdiUITextButtonImpl*>(widget);
    return button ? button->text : L"";
}

// The bars are children of one host window and share a model and a recording controller. A test
// fires events on the model by hand and reads the widgets right after; clicks end in the
// controller's lists, and no game loop or service takes part.
class BarsTest : public ::testing::Test {
protected:
    // Places the bars by hand, since the host has no layout: the toolbar at the top, the filter
    // bar from y 48, and the navigation at 552, which is 600 - 48, so that it ends at the host's
    // lower edge.
    void SetUp() override {
        EnsureApplication();
        model = std::make_shared<Model>();
        controller = std::make_shared<BarController>(model);
        host = std::make_unique<QWidget>();
        host->resize(800, 600);
        toolbar = new TopToolbarView(model, controller, host.get());
        // The logo's click is caught in this list, where a test can read the address it was given.
        toolbar->OpenUrl = [this](const QUrl& url) { opened.push_back(url); };
        toolbar->setGeometry(0, 0, 800, toolbar->height());
        navigation = new NavigationPanelView(model, controller, host.get());
        navigation->setGeometry(0, 552, 800, 48);
        filter = new PhotoFilterView(model, controller, host.get());
        filter->setGeometry(0, 48, 800, 20);
        host->show();
        (void)QTest::qWaitForWindowExposed(host.get(), lumivale::test::kHangGuardMs);
    }
    // The host goes first and deletes its child bars while the fixture's model is still there. The
    // model can be null here, because the filter bar's test drops it.
    void TearDown() override {
        host.reset();
        if (model) {
            model->ResetUserContext();
        }
    }
    // Leaves the model as if a sign-in had just succeeded, without running one: it builds the
    // account's context, sets it and fires the success event. An empty type stands for an account
    // without a profile, as the guest test uses it.
    void SignIn(const std::wstring& uid, const std::wstring& type) {
        auto settings =
            std::make_shared<Logic::ConfigSection>(std::make_shared<Logic::User>(uid, L"secret"));
        // The number keeps two sign-ins of one test apart: the first gets media-1, the second
        // media-2. Each test has a fresh fixture and starts from media-1 again; a folder that
        // already exists is no error for create_directories.
        const auto media = TestHome() / ("media-" + std::to_string(++counter));
        std::filesystem::create_directories(media);
        settings->MediaFolder = media.wstring();
        auto context = std::make_shared<Logic::UserContext>(model, settings);
        if (!type.empty()) {
            context->SetProfile(std::make_shared<Logic::UserProfile>(uid, type, 0));
        }
        // The context has to be in place before the event is fired, because a bar that handles the
        // event looks at the model for the account.
        model->SetUserContext(context);
        model->Fire(Logic::Event::AccountLogInSucceeded(uid));
    }
    // Clicks three pixels from the left edge at half height, a point that also lies inside a short
    // link. For a null widget the fatal assertion leaves this function without a click, but the
    // calling test goes on.
    void Click(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(3, widget->height() / 2));
    }

    std::shared_ptr<Model> model;
    std::shared_ptr<BarController> controller;
    std::unique_ptr<QWidget> host;
    // The three bar pointers do not own: the host deletes the bars, so they must not be used once
    // it has been reset.
    TopToolbarView* toolbar = nullptr;
    NavigationPanelView* navigation = nullptr;
    PhotoFilterView* filter = nullptr;
    std::vector<QUrl> opened;
    int counter = 0;
};

TEST_F(BarsTest, BeforeSignInTheMainButtonsAreDisabledAndThereAreNoLinks) {
    EXPECT_EQ(toolbar->height(), 48);
    EXPECT_EQ(ButtonText(toolbar->Button(TopToolbarView::MyLumivale)), L"My Lumivale");
    EXPECT_EQ(ButtonText(toolbar->Button(TopToolbarView::Settings)), L"Settings");
    EXPECT_FALSE(toolbar->Button(TopToolbarView::MyLumivale)->isEnabled());
    EXPECT_FALSE(toolbar->Button(TopToolbarView::Settings)->isEnabled());
    // The links and the close button are not merely disabled before a sign-in. Button gives null
    // for an id the row does not currently hold.
    for (int id : {TopToolbarView::JoinNow, TopToolbarView::SignIn, TopToolbarView::SignOut,
                   TopToolbarView::Close}) {
        EXPECT_EQ(toolbar->Button(id), nullptr) << id;
    }
    EXPECT_TRUE(toolbar->AccountLabel()->text().isEmpty());
    EXPECT_FALSE(navigation->Button(NavigationPanelView::Next)->isEnabled());
}

TEST_F(BarsTest, GuestSeesJoinNowAndSignInAtTheRightEdge) {
    // The empty type leaves the guest without a profile.
    SignIn(Logic::BuiltInGuestLogin, L"");
    EXPECT_EQ(ButtonText(toolbar->Button(TopToolbarView::JoinNow)), L"Join Now");
    EXPECT_EQ(ButtonText(toolbar->Button(TopToolbarView::SignIn)), L"Sign-In");
    EXPECT_EQ(toolbar->Button(TopToolbarView::SignOut), nullptr);
    EXPECT_TRUE(toolbar->Button(TopToolbarView::MyLumivale)->isEnabled());
    // The row ends one gap (2 pixels) before the right edge.
    const QRect last = toolbar->Button(TopToolbarView::SignIn)->geometry();
    EXPECT_EQ(last.x() + last.width(), 800 - 2);
    // The link is centred on the middle line of the 48 pixel bar: a link 20 high would start at 24
    // - 10 = 14.
    EXPECT_EQ(last.y(), 24 - last.height() / 2);

    Click(toolbar->Button(TopToolbarView::SignIn));
    Click(toolbar->Button(TopToolbarView::JoinNow));
    Click(toolbar->Button(TopToolbarView::MyLumivale));
    // The list is compared in order. Each of the two links sends one operation, while My Lumivale
    // first closes the open windows and then opens its own; the other order would close the window
    // just opened.
    EXPECT_EQ(controller->views,
              (std::vector<std::wstring>{L"OpenLoginWindow", L"OpenRegisterWindow",
                                         L"CloseAllWindows", L"OpenMyLumivaleWindow"}));
}

TEST_F(BarsTest, SignedInAccountHasItsSignOutLinkAndAccountType) {
    SignIn(L"alice@example.org", L"free");
    EXPECT_EQ(ButtonText(toolbar->Button(TopToolbarView::SignOut)),
              L"alice@example.org - Sign Out");
    EXPECT_EQ(toolbar->Button(TopToolbarView::JoinNow), nullptr);
    EXPECT_EQ(toolbar->AccountLabel()->text(), QStringLiteral("Free Account"));
    Click(toolbar->Button(TopToolbarView::Settings));
    Click(toolbar->Button(TopToolbarView::SignOut));
    EXPECT_EQ(controller->views,
              (std::vector<std::wstring>{L"CloseAllWindows", L"OpenSettingsWindow"}));
    // The sign-out is a command that RecordingController notes itself, so it is counted there and
    // is absent from the views list.
    EXPECT_EQ(controller->Count(L"AccountLogout"), 1);

    // The click was merely recorded and signed nobody out. The event that a finished sign-out
    // raises is fired by hand, and it is this event that removes the link and disables the
    // buttons.
    model->Fire(Logic::Event::AccountLogOutSucceeded());
    EXPECT_EQ(toolbar->Button(TopToolbarView::SignOut), nullptr);
    EXPECT_FALSE(toolbar->Button(TopToolbarView::Settings)->isEnabled());
}

TEST_F(BarsTest, CloseButtonEndsTheRowOnlyWhileTheWindowFillsItsScreen) {
    SignIn(L"alice@example.org", L"free");
    // The toolbar compares its window with the screen, so the host takes the screen's exact
    // geometry. The toolbar's width is then set by hand, as nothing else makes it follow the host.
    host->setGeometry(host->screen()->geometry());
    toolbar->setGeometry(0, 0, host->width(), toolbar->height());
    // Fired after both geometries are set, so that the row is laid out for the new size.
    model->Fire(Logic::Event::ApplicationRestoreWindow());
    QWidget* close = toolbar->Button(TopToolbarView::Close);
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->size(), QSize(20, 20));
    EXPECT_EQ(close->toolTip(), QStringLiteral("Close"));
    EXPECT_EQ(close->x() + close->width(), host->width() - 2);
    Click(close);
    EXPECT_EQ(controller->views, (std::vector<std::wstring>{L"ApplicationClose"}));

    host->resize(800, 600);
    // The host is smaller than its screen again, and the same event makes the toolbar drop the
    // button.
    model->Fire(Logic::Event::ApplicationRestoreWindow());
    EXPECT_EQ(toolbar->Button(TopToolbarView::Close), nullptr);
}

TEST_F(BarsTest, EventsFromAnotherThreadAreHandledOnTheInterfaceThread) {
    std::thread worker([this] { model->Fire(Logic::Event::ConnectionStateChangedEvent(false)); });
    worker.join();
    // The worker has ended, so its event is already fired, but this thread has not turned its
    // event loop since. Still being online shows that the worker did not change the bar itself;
    // the change comes with the pumping below.
    EXPECT_FALSE(navigation->IsOffline());
    ASSERT_TRUE(lumivale::test::PumpUntil([this] { return navigation->IsOffline(); }));
}

TEST_F(BarsTest, LogoOpensTheWebSiteOverHttpsOnlyOverTheLogo) {
    QTest::mouseClick(toolbar, Qt::LeftButton, {}, QPoint(50, 40));  // below the logo's height
    EXPECT_TRUE(opened.empty());
    // Same x as the click before, but 20 pixels higher: the logo's lower edge lies somewhere
    // between the two points.
    QTest::mouseClick(toolbar, Qt::LeftButton, {}, QPoint(50, 20));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].scheme(), QStringLiteral("https"));
    EXPECT_FALSE(opened[0].host().isEmpty());
}

TEST_F(BarsTest, NavigationButtonsCarryTheirTextsAndSendTheirCommands) {
    EXPECT_EQ(navigation->Button(NavigationPanelView::Previous)->toolTip(),
              QStringLiteral("Previous Image"));
    EXPECT_EQ(navigation->Button(NavigationPanelView::Next)->toolTip(),
              QStringLiteral("Next Image"));
    EXPECT_EQ(navigation->Button(NavigationPanelView::Slideshow)->toolTip(),
              QStringLiteral("Slideshow"));
    EXPECT_EQ(navigation->Button(NavigationPanelView::Pause)->toolTip(),
              QStringLiteral("Pause Slideshow"));
    auto* photos =
        dynamic_cast<GdiUIPillButton*>(navigation->Button(NavigationPanelView::MyPhotos));
    ASSERT_NE(photos, nullptr);
    EXPECT_EQ(photos->text, L"View My Photos");
    EXPECT_EQ(photos->x(), 56);
    // 62 is the pill's start at 56 plus a gap of 6, so the wallpaper button follows the pill's
    // measured width instead of standing at a fixed place.
    EXPECT_EQ(navigation->Button(NavigationPanelView::Wallpaper)->x(), 62 + photos->cellWidth);
    // The centre buttons stand around the middle line.
    const QRect previous = navigation->Button(NavigationPanelView::Previous)->geometry();
    // With buttons 40 wide, Previous starts at 400 - 60 - 4 = 336 and ends at 376, and Next starts
    // at 400 + 20 + 4 = 424. That leaves 380 to 420 for a middle button of the same width, with 4
    // pixels free on either side.
    EXPECT_EQ(previous.x(), 400 - static_cast<int>(previous.width() * 1.5) - 4);
    EXPECT_EQ(navigation->Button(NavigationPanelView::Next)->x(), 400 + previous.width() / 2 + 4);

    SignIn(L"alice@example.org", L"premium");
    // No slideshow start has been reported in this test, so the button is enabled by hand; a
    // disabled widget would ignore the click.
    navigation->Button(NavigationPanelView::Next)->setEnabled(true);
    Click(navigation->Button(NavigationPanelView::Next));
    EXPECT_EQ(controller->Count(L"NavigateNext"), 1);
    // One click disables both directions until a result comes. The recording controller starts no
    // job, so no result can enable them again before these checks.
    EXPECT_FALSE(navigation->Button(NavigationPanelView::Next)->isEnabled());
    EXPECT_FALSE(navigation->Button(NavigationPanelView::Previous)->isEnabled());
}

// From the start the busy sign runs until the first photo is answered, or until there is
// nothing to wait for: a failed sign-in, a sign-out, or a slideshow with nothing to show.
TEST_F(BarsTest, BusyFromTheStartUntilThereIsSomethingToSee) {
    // Each entry is one way for the wait to end, with a name that tells the failing case apart.
    const std::pair<const char*, std::function<void()>> ends[] = {
        {"first photo answered",
         [&] {
             model->Fire(Logic::Event::RecordStreamGetSucceeded(
                 std::make_shared<Logic::EmptyRecordStream>()));
         }},
        {"photo failed",
         [&] {
             model->Fire(
                 Logic::Event::RecordStreamGetFailed(std::make_shared<Logic::EmptyRecordStream>()));
         }},
        {"sign-in failed",
         [&] { model->Fire(Logic::Event::AccountLogInFailed(L"a@example.org", L"text")); }},
        {"signed out", [&] { model->Fire(Logic::Event::AccountLogOutSucceeded()); }},
        {"empty slideshow started", [&] { model->Fire(Logic::Event::NavigateStartSucceeded()); }},
    };
    for (const auto& [name, end] : ends) {
        // A fresh view for each case, because the busy state from the start ends once per view. It
        // is a child of the host but lives on the stack: its destructor takes it out of the host's
        // children before the host could delete it.
        NavigationPanelView view(model, controller, host.get());
        view.setGeometry(0, 500, 800, 48);
        EXPECT_TRUE(view.IsBusyShown()) << name;
        EXPECT_TRUE(view.Busy().IsRunning()) << name;
        // The start of a sign-in must not count as an end of the wait.
        model->Fire(Logic::Event::AccountLogInStarted(L"a@example.org"));
        EXPECT_TRUE(view.IsBusyShown()) << name;
        end();
        EXPECT_FALSE(view.IsBusyShown()) << name;
        EXPECT_FALSE(view.Busy().IsRunning()) << name;
    }
}

TEST_F(BarsTest, AClickedButtonTakesNoFocusSoSpaceNeverSignsOut) {
    SignIn(L"alice@example.org", L"premium");
    ASSERT_NE(toolbar->Button(TopToolbarView::SignOut), nullptr);
    auto* next = navigation->Button(NavigationPanelView::Next);
    next->setEnabled(true);
    // The click disables the button. Qt moves the focus on when a widget that holds it is
    // disabled, so with focusable buttons a later Space could press another one, such as the
    // sign-out link.
    Click(next);
    ASSERT_EQ(controller->Count(L"NavigateNext"), 1);
    ASSERT_FALSE(next->isEnabled());
    // Neither the clicked button nor the one the focus would move on to holds it.
    QWidget* focus = host->focusWidget();
    // With no focus widget the cast gives null as well, so this holds when nothing has the focus
    // or when something other than a button has it.
    EXPECT_EQ(dynamic_cast<GdiUIControlImpl*>(focus), nullptr)
        << (focus != nullptr ? focus->metaObject()->className() : "");
    // Without a focus widget the key goes to the host, as a key press in the window would.
    QTest::keyClick(focus != nullptr ? focus : host.get(), Qt::Key_Space);
    EXPECT_EQ(controller->Count(L"AccountLogout"), 0);
    // The policy is checked on all buttons of the two bars, not just on the one clicked above.
    for (QWidget* bar : {static_cast<QWidget*>(toolbar), static_cast<QWidget*>(navigation)}) {
        for (auto* button : bar->findChildren<GdiUIControlImpl*>()) {
            EXPECT_EQ(button->focusPolicy(), Qt::NoFocus) << button->metaObject()->className();
        }
    }
}

TEST_F(BarsTest, WhileRenderingIsPausedTheNavigationStaysDisabledUntilItResumes) {
    namespace Render = Engine::Graphics::Render;
    // The render centre is shared by the whole process. An offscreen target is enough to get a
    // renderer whose pause state the bar can follow, and it is released at the end so that later
    // tests do not find it.
    Render::RenderCenter::instance()->AssignWindow(
        std::make_shared<Render::OffscreenTarget>(64, 48));
    const auto renderer = Render::RenderCenter::instance()->GetRenderer();
    ASSERT_NE(renderer, nullptr);
    SignIn(L"alice@example.org", L"premium");
    const int centre[] = {NavigationPanelView::Previous, NavigationPanelView::Next,
                          NavigationPanelView::Slideshow};
    // The states come in the order of the ids above, so a mismatch shows which button differs.
    auto enabled = [&] {
        std::vector<bool> states;
        for (int id : centre) {
            states.push_back(navigation->Button(id)->isEnabled());
        }
        return states;
    };
    const std::vector<bool> on(3, true), off(3, false);
    // Starts from a known state, whatever the new renderer's was.
    renderer->Resume();
    model->Fire(Logic::Event::NavigateStartSucceeded());
    EXPECT_EQ(enabled(), on);

    // Two steps: the renderer's own state changes first, then the model is told, which is what
    // makes the bar look again. The test makes both calls because no game loop runs here.
    renderer->Pause();
    model->RenderPaused();
    EXPECT_EQ(enabled(), off);
    // Results that arrive meanwhile do not bring them back.
    model->Fire(Logic::Event::NavigateNextSucceeded());
    model->Fire(Logic::Event::NavigateStartSucceeded());
    EXPECT_EQ(enabled(), off);

    renderer->Resume();
    // No further result is fired after this: the resume alone has to bring the buttons back.
    model->RenderResumed();
    EXPECT_EQ(enabled(), on);
    Render::RenderCenter::instance()->ReleaseWindow();
}

TEST_F(BarsTest, BusyAnimationOnlyAfterTheDelayAndUntilTheResult) {
    model->Fire(Logic::Event::AccountLogOutSucceeded());  // nothing to wait for since the start
    // A pending step only starts the delay, so a quick answer causes no flicker of the busy
    // display.
    model->Fire(Logic::Event::NavigateNextPending());
    EXPECT_TRUE(navigation->IsPendingTimerRunning());
    EXPECT_FALSE(navigation->IsBusyShown());
    model->Fire(Logic::Event::NavigateNextSucceeded());  // within the second: never shown
    EXPECT_FALSE(navigation->IsPendingTimerRunning());
    EXPECT_FALSE(navigation->Busy().isVisible());

    model->Fire(Logic::Event::NavigatePrevPending());
    // Calls the timer's handler directly, so the test does not have to wait for the real delay.
    navigation->OnPendingDelay();  // the second ran out
    EXPECT_TRUE(navigation->IsBusyShown());
    EXPECT_TRUE(navigation->Busy().isVisible());
    EXPECT_TRUE(navigation->Busy().IsRunning());
    EXPECT_EQ(navigation->Busy().size(), QSize(44, 45));
    model->Fire(Logic::Event::NavigatePrevPending());  // starts the delay over, shown still
    navigation->OnPendingDelay();
    EXPECT_TRUE(navigation->Busy().IsRunning());
    // A failed step ends the display just as a successful one does.
    model->Fire(Logic::Event::NavigatePrevFailed());
    EXPECT_FALSE(navigation->Busy().isVisible());
    EXPECT_FALSE(navigation->Busy().IsRunning());
}

TEST_F(BarsTest, OfflineSignShowsAtTheRightEnd) {
    SignIn(L"alice@example.org", L"free");
    // The middle of a sign 58 pixels wide that ends 2 pixels before the right edge: 800 - 2 - 29 =
    // 769, at half the bar's height.
    const QPoint sign(800 - 2 - 58 / 2, 24);
    const QColor online = navigation->grab().toImage().pixelColor(sign);
    model->Fire(Logic::Event::ConnectionStateChangedEvent(false));
    EXPECT_TRUE(navigation->IsOffline());
    const QColor offline = navigation->grab().toImage().pixelColor(sign);
    // The sign is recognised by its red; the margin of 60 keeps small differences in drawing from
    // passing as a sign.
    EXPECT_GT(offline.red(), online.red() + 60);
    model->Fire(Logic::Event::ConnectionStateChangedEvent(true));
    EXPECT_EQ(navigation->grab().toImage().pixelColor(sign), online);
}

// A service whose certificate stopped verifying: the bar says why in place of the offline sign, in
// the badge between the next button and the right end at every window width: the reason's first
// sentence in the bar's own type (that of "View My Photos", never shrunk), cut with an ellipsis
// where the badge ends, the whole reason in its tooltip and, on a click, in the message pop-up; a
// service that cannot be reached shows the offline sign again.
TEST_F(BarsTest, TheIdentityReasonTakesThePlaceOfTheOfflineSign) {
    SignIn(L"alice@example.org", L"free");
    // Sampled once at width 800 with no sign shown, then used as the plain background at all the
    // widths and also at the badge's left end. This relies on the bar having the same colour along
    // its middle row.
    const QColor online = navigation->grab().toImage().pixelColor(800 - 2 - 58 / 2, 24);
    const QFont barType = navigation->Button(NavigationPanelView::MyPhotos)->font();
    const QString whole = QString::fromWCharArray(Logic::SessionUnverifiedText);
    // The first sentence without its full stop: "One. Two." gives "One". Without a ". " the index
    // is -1, for which left returns the whole text.
    const QString first = whole.left(whole.indexOf(QStringLiteral(". ")));
    for (const int width : {640, 750, 800, 1280}) {
        SCOPED_TRACE(width);
        navigation->setGeometry(0, 552, width, 48);
        const QPoint sign(width - 2 - 58 / 2, 24);
        // Each round begins online, the first through the sign-in and the later ones through
        // SetOnline at the end of the round before.
        model->SetUnverified();
        QLabel& reason = navigation->Reason();
        ASSERT_FALSE(reason.isHidden());
        EXPECT_EQ(reason.toolTip(), whole);
        EXPECT_EQ(reason.font(), barType);
        const QRect badge = navigation->ReasonBadge();
        EXPECT_TRUE(navigation->rect().contains(badge));
        EXPECT_GT(badge.left(), navigation->Button(NavigationPanelView::Next)->geometry().right());
        EXPECT_TRUE(badge.contains(reason.geometry()));
        // The lines shown fit the badge: the first sentence's words in order, cut with an ellipsis.
        const QFontMetrics metrics(reason.font());
        const QStringList lines = reason.text().split(QLatin1Char('\n'));
        EXPECT_LE(lines.size() * metrics.lineSpacing(), reason.height())
            << reason.text().toStdString();
        for (const QString& line : lines) {
            EXPECT_LE(metrics.horizontalAdvance(line), reason.width()) << line.toStdString();
        }
        // Joining the lines with spaces undoes the wrapping: "One two" above "three…" becomes "One
        // two three…". Once the ellipsis and any space before it are removed, the rest must be a
        // beginning of the first sentence.
        QString shownText = lines.join(QLatin1Char(' '));
        ASSERT_TRUE(shownText.endsWith(QChar(0x2026))) << shownText.toStdString();
        shownText.chop(1);
        EXPECT_TRUE(first.startsWith(shownText.trimmed())) << shownText.toStdString();
        // An empty text would pass the check above, since every string starts with it. More than
        // 20 characters have to remain readable.
        EXPECT_GT(shownText.size(), 20);
        const QImage shown = navigation->grab().toImage();
        // Two pixels inside the badge's left edge and at half height, where its red background is
        // expected.
        EXPECT_GT(shown.pixelColor(badge.left() + 2, 24).red(), online.red() + 60);
        int light = 0;
        for (int y = reason.geometry().top(); y <= reason.geometry().bottom(); ++y) {
            for (int x = reason.geometry().left(); x <= reason.geometry().right(); ++x) {
                // The comparison adds 1 for a light pixel and 0 for any other. The label's
                // geometry can index the image directly because both are in the bar's coordinates.
                light += shown.pixelColor(x, y).green() > 120;  // the badge has little green
            }
        }
        EXPECT_GT(light, 150) << "the text is drawn over the badge";
        // The text's rows are as tall as the bar's type: capitals of "View My Photos"'s size.
        int tallest = 0;
        // Goes column by column and keeps the longest unbroken run of light pixels, which is the
        // upright stem of a tall letter. The run starts from 0 in each column and again after a
        // dark pixel.
        for (int x = reason.geometry().left(); x <= reason.geometry().right(); ++x) {
            int run = 0;
            for (int y = reason.geometry().top(); y <= reason.geometry().bottom(); ++y) {
                run = shown.pixelColor(x, y).green() > 120 ? run + 1 : 0;
                tallest = std::max(tallest, run);
            }
        }
        // One pixel is allowed for a softened edge: a capital height of 10 needs a run of at least
        // 9. This measures what was drawn, so text scaled down while painting fails here even
        // though the label's font matches.
        EXPECT_GE(tallest, QFontMetrics(barType).capHeight() - 1);
        // A click opens the whole reason in the message pop-up.
        controller->Clear();
        QTest::mouseClick(&reason, Qt::LeftButton, {}, reason.rect().center());
        // The complete list is compared, so the click has to make this one call and no other.
        EXPECT_EQ(controller->Calls(),
                  std::vector<std::wstring>{L"OpenMessageNotification(" +
                                            std::wstring(Logic::SessionUnverifiedText) + L")"});

        // Goes straight from unverified to offline, without being online in between, so the two
        // signs must replace each other.
        model->SetOffline();
        EXPECT_TRUE(navigation->Reason().isHidden());
        const QImage offline = navigation->grab().toImage();
        EXPECT_GT(offline.pixelColor(sign).red(), online.red() + 60) << "the offline sign";
        // The same pixel that was red with the badge has to be exactly the background again.
        EXPECT_EQ(offline.pixelColor(badge.left() + 2, 24), online) << "no badge";
        model->SetOnline();
        EXPECT_TRUE(navigation->Reason().isHidden());
        EXPECT_EQ(navigation->grab().toImage().pixelColor(sign), online);
    }
}

TEST_F(BarsTest, FilterBarNamesTheOwnerAndItsLinkIsCentredBesideIt) {
    EXPECT_FALSE(filter->IsVisibleFlag());
    filter->SetOwnerText(L"bob@example.org");
    EXPECT_TRUE(filter->IsVisibleFlag());
    EXPECT_EQ(filter->Label()->text(),
              QStringLiteral("Currently viewing photos from bob@example.org - "));
    EXPECT_EQ(filter->Link()->text(), QStringLiteral("Return to All Photos"));
    const QRect label = filter->Label()->geometry();
    const QRect link = filter->Link()->geometry();
    EXPECT_EQ(link.x(), label.x() + label.width() + 2);
    // The pair is centred when the space left of the label equals the space right of the link, so
    // the label's start and the link's end add up to 800. A label at 250 with a link ending at 549
    // gives 799; the 3 pixels allow for whole-number rounding.
    EXPECT_LE(std::abs((label.x() + link.x() + link.width()) - 800), 3);
    // The link works with and without a model.
    QTest::mouseClick(filter->Link(), Qt::LeftButton, {}, QPoint(5, 5));
    // Drops the fixture's own reference, which is why TearDown asks whether there is a model
    // before using it.
    model.reset();
    QTest::mouseClick(filter->Link(), Qt::LeftButton, {}, QPoint(5, 5));
}

}  // namespace
