// The small views of My Photos: the quota line's text and upgrade link, the title view's
// debounced sends (on its own clock, however its ticks come) and immediate ones, its busy
// animation counting only its own sends, and the action bar's buttons following the connection.
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <cstdint>

#include "client/views/my/left_panel.h"
#include "client/views/my/menu.h"
#include "client/views/my/photos_action_bar.h"
#include "client/views/my/photos_description.h"
#include "client/views/my/photos_list.h"
#include "client/views/my/profile_bar.h"
#include "logic/account/context/user_context.h"
#include "logic/model/base_record.h"
#include "logic/model/user_profile.h"
#include "logic/store/guest_account.h"
#include "my_photos_fixture.h"
#include "tests/client/quiet_ticks.h"

namespace {

using Client::MyLumivaleMyPhotosActionBar;
using Client::MyLumivaleMyPhotosDescription;
using Client::MyLumivaleProfileBar;
using lumivale::test::MyPhotosTest;
using lumivale::test::PumpUntil;

// Takes the URLs the desktop would open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> urls;
    Q_INVOKABLE void Open(const QUrl& url) { urls.push_back(url); }
};

TEST(QuotaText, ByAccountTypeLimitAndCount) {
    struct Row {
        const wchar_t* type;
        int limit;
        int uploaded;
        bool guest;
        const wchar_t* text;
    };
    const Row rows[] = {
        {L"free", 100, 1, false, L"1 photo - 99 remaining"},
        {L"free", 100, 0, false, L""},
        {L"free", 2, 5, false, L"5 photos - 0 remaining"},
        {L"premium", 250, 2, false, L"2 photos - 248 remaining"},
        {L"Unlimited", 0, 5, false, L"5 photos shared (no limit)"},
        {L"UNLIMITED", 0, 1, false, L"1 photo shared (no limit)"},
        {L"unlimited", 0, 0, false, L""},
        {L"", 0, 0, true, L"0 photos added"},
        {L"free", 100, 1, true, L"1 photo added"},
        {L"free", 100, 3, true, L"3 photos added"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Client::QuotaText(row.type, row.limit, row.uploaded, row.guest), row.text)
            << row.type << " " << row.limit << " " << row.uploaded << " " << row.guest;
    }
}

TEST_F(MyPhotosTest, QuotaLineFollowsTheProfileAndHidesTheLinkForTheGuestOnly) {
    // The guest's profile arrives from the job thread.
    SignIn(Logic::BuiltInGuestLogin, L"", 0);
    MyLumivaleProfileBar guest(model_, controller_);
    guest.resize(400, 26);
    EXPECT_TRUE(guest.Text().isEmpty());
    auto profile = std::make_shared<Logic::UserProfile>(Logic::BuiltInGuestLogin, L"free", 0);
    FireFromWorker(Logic::Event::AccountGetProfileSucceeded(Logic::BuiltInGuestLogin, profile));
    ASSERT_TRUE(PumpUntil([&] { return guest.Text() == QStringLiteral("0 photos added"); }));
    EXPECT_FALSE(guest.IsLinkShown());

    // An account without photos: no text, but the link.
    SignIn(L"ann@example.com", L"free", 100);
    MyLumivaleProfileBar account(model_, controller_);
    account.resize(400, 26);
    account.UpdateText();
    EXPECT_TRUE(account.Text().isEmpty());
    EXPECT_TRUE(account.IsLinkShown());
}

// "My Photos (N)" counts the tiles the list shows: the photos held here, those waiting for their
// upload among them (the guest's kept on this computer, an account's left by a crash during an
// upload). The quota line counts what the service counts, and for the guest the tiles as well.
TEST_F(MyPhotosTest, TheMenuCountsTheTilesShownAndTheQuotaWhatTheServiceCounts) {
    for (const bool guest : {true, false}) {
        const std::wstring uid = guest ? Logic::BuiltInGuestLogin : L"ann@example.com";
        SignIn(uid, L"free", 100);
        const auto context = model_->GetUserContext();
        auto profile = std::make_shared<Logic::UserProfile>(uid, L"free", 100);
        profile->Uploaded = 3;
        context->SetProfile(profile);
        for (int i = 0; i < 4; ++i) {
            auto record = std::make_shared<Logic::PhotoRecord>();
            record->SetGuid(L"p/" + std::to_wstring(i));
            record->SetOwner(uid);
            record->SetUploadPending(i == 3);
            context->AddRecord(record);
        }
        Client::MyLumivaleMyPhotosList list(model_, controller_);
        list.Refresh();
        ASSERT_EQ(list.TileCount(), 4) << guest;
        EXPECT_EQ(Client::PhotosShown(*context), 4) << guest;
        MyLumivaleProfileBar bar(model_, controller_);
        bar.resize(400, 26);
        bar.UpdateText();
        EXPECT_EQ(bar.Text(), guest ? QStringLiteral("4 photos added")
                                    : QStringLiteral("3 photos - 97 remaining"));
        Client::MyLumivaleLeftPanel left(model_, controller_);
        left.Rebuild();
        EXPECT_EQ(left.Menu()->GetItemText(0, 0), QStringLiteral("My Photos (4)")) << guest;
    }
}

TEST_F(MyPhotosTest, UpgradeLinkOpensTheUpgradePageOverHttps) {
    SignIn(L"ann@example.com", L"free", 100);
    MyLumivaleProfileBar bar(model_, controller_);
    bar.resize(400, 26);
    ShowActive(&bar);
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "Open");
    QWidget* link = bar.Link();
    QTest::mouseMove(link, link->rect().center());
    QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    ASSERT_EQ(catcher.urls.size(), 1u);
    EXPECT_EQ(catcher.urls[0], QUrl(QStringLiteral("https://www.lumivale.com/upgrade.php")));
}

class TitleViewTest : public MyPhotosTest {
protected:
    void SetUp() override {
        MyPhotosTest::SetUp();
        host_ = std::make_unique<QWidget>();
        host_->resize(500, 48);
        view_ = new MyLumivaleMyPhotosDescription(model_, controller_);
        view_->setParent(host_.get());
        view_->setGeometry(0, 0, 500, 48);
        other_ = new QLineEdit(host_.get());
        other_->setGeometry(0, 48, 10, 10);
        ShowActive(host_.get());
        edit_ = view_->Edit();
        edit_->setFocus();
        ASSERT_TRUE(PumpUntil([this] { return edit_->hasFocus(); }));
    }

    std::unique_ptr<QWidget> host_;
    MyLumivaleMyPhotosDescription* view_ = nullptr;
    QLineEdit* other_ = nullptr;
    QLineEdit* edit_ = nullptr;
};

TEST_F(TitleViewTest, TypedTitleIsSentOnceAtLeastASecondAfterTheLastKey) {
    QSignalSpy posted(view_, &MyLumivaleMyPhotosDescription::Posted);
    QElapsedTimer pace;
    pace.start();
    QTest::keyClicks(edit_, QStringLiteral("Bea"));
    QTest::qWait(400);  // typing pace
    // Started before the last keys: never shorter than the time since the last of them.
    QElapsedTimer sinceLastKeys;
    sinceLastKeys.start();
    QTest::keyClicks(edit_, QStringLiteral("ch"));
    if (pace.elapsed() >= 1000) {
        // A machine this loaded typed the two keys a whole second apart: two sends are right then.
        GTEST_SKIP() << "the keys were " << pace.elapsed() << " ms apart";
    }
    EXPECT_TRUE(posted.isEmpty());
    ASSERT_TRUE(posted.wait(120000));  // bounds a hang only
    EXPECT_GE(sinceLastKeys.elapsed(), 1000);
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted.at(0).at(0).toInt(), 1034);
    EXPECT_EQ(view_->GetTitleText(), QStringLiteral("Beach"));
    EXPECT_FALSE(view_->IsChangePending()) << "nothing more is due";

    // 80 characters stay whole: the panel refuses them, never a cut.
    edit_->selectAll();
    QTest::keyClicks(edit_, QString(80, QLatin1Char('x')));
    EXPECT_EQ(view_->GetTitleText(), QString(80, QLatin1Char('x')));
}

TEST_F(TitleViewTest, LateAndBunchedTicksNeverSendBeforeAQuietSecond) {
    // The view's clock is the test's; the ticks come when the test delivers them.
    std::int64_t now = 50000;
    view_->Quiet().SetClock([&now] { return now; });
    QSignalSpy posted(view_, &MyLumivaleMyPhotosDescription::Posted);
    const auto tick = [this] { lumivale::test::DeliverTick(view_->Quiet()); };
    QTest::keyClicks(edit_, QStringLiteral("Bea"));
    now += 400;
    QTest::keyClicks(edit_, QStringLiteral("ch"));
    const std::int64_t lastKey = now;
    // The first tick late, the next ones close behind it, all before a quiet second.
    for (const std::int64_t at : {300, 980, 990, 999}) {
        now = lastKey + at;
        tick();
        EXPECT_TRUE(posted.isEmpty()) << "a tick " << at << " ms after the last key sent";
    }
    now = lastKey + 1000;
    tick();
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(view_->GetTitleText(), QStringLiteral("Beach"));
    EXPECT_FALSE(view_->IsChangePending());

    // A key between two ticks moves the second on; ticks long overdue send at once.
    QTest::keyClicks(edit_, QStringLiteral("!"));
    const std::int64_t again = now;
    now = again + 999;
    tick();
    EXPECT_EQ(posted.size(), 1);
    now = again + 5000;
    tick();
    EXPECT_EQ(posted.size(), 2);
}

TEST_F(TitleViewTest, EnterAndLeavingTheEditSendAtOnceAndTheShownTitleNever) {
    QSignalSpy posted(view_, &MyLumivaleMyPhotosDescription::Posted);
    // Text the panel shows for a new selection is no change, and drops one pending.
    QTest::keyClicks(edit_, QStringLiteral("Old"));
    view_->SetTitleText(QStringLiteral("Dunes"));
    EXPECT_FALSE(view_->IsChangePending());
    QTest::keyClick(edit_, Qt::Key_Return);
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(view_->GetTitleText(), QStringLiteral("Dunes"));
    // A change pending when the focus leaves the edit is sent before the focus arrives.
    QTest::keyClicks(edit_, QStringLiteral("!"));
    EXPECT_TRUE(view_->IsChangePending());
    other_->setFocus();
    EXPECT_EQ(posted.size(), 2);
    EXPECT_FALSE(view_->IsChangePending());
    // Keys that reach the edit while it does not have the focus never count.
    QTest::keyClicks(edit_, QStringLiteral("zz"));
    EXPECT_FALSE(view_->IsChangePending());
    EXPECT_EQ(edit_->placeholderText(), QStringLiteral("Photo title (70 characters max)"));
}

TEST_F(TitleViewTest, BusyOnlyWhileItsOwnSendsRun) {
    QTest::keyClicks(edit_, QStringLiteral("Beach"));
    QTest::keyClick(edit_, Qt::Key_Return);
    auto record = std::make_shared<Logic::PhotoRecord>();
    // Two updates of this view's title with another one between them, ending in order.
    FireFromWorker(Logic::Event::RecordDescriptionUpdateStarted(L"Beach"));
    FireFromWorker(Logic::Event::RecordDescriptionUpdateStarted(L"Elsewhere"));
    FireFromWorker(Logic::Event::RecordDescriptionUpdateStarted(L"Beach"));
    DeliverReposted();
    EXPECT_TRUE(view_->IsBusy());
    FireFromWorker(Logic::Event::RecordDescriptionUpdateSucceeded(record));
    FireFromWorker(Logic::Event::RecordDescriptionUpdateSucceeded(record));
    DeliverReposted();
    EXPECT_TRUE(view_->IsBusy()) << "one of its own sends still runs";
    FireFromWorker(Logic::Event::RecordDescriptionUpdateFailed(record, L"No."));
    DeliverReposted();
    EXPECT_FALSE(view_->IsBusy());
    // Updates started elsewhere alone never start it.
    FireFromWorker(Logic::Event::RecordDescriptionUpdateStarted(L"Elsewhere"));
    DeliverReposted();
    EXPECT_FALSE(view_->IsBusy());
}

TEST_F(MyPhotosTest, ConnectionEnablesTheActionButtonsAndTheGuestKeepsAddPhotos) {
    struct Row {
        bool guest;
        bool connected;
        bool add, others;
    };
    const Row rows[] = {
        {false, false, false, false},
        {false, true, true, true},
        {true, false, true, false},
        {true, true, true, true},
    };
    using Bar = MyLumivaleMyPhotosActionBar;
    for (const auto& row : rows) {
        SignIn(row.guest ? std::wstring(Logic::BuiltInGuestLogin) : L"ann@example.com", L"free",
               100);
        Bar bar(model_, controller_);
        bar.resize(bar.PreferredWidth() + 20, 48);
        FireFromWorker(Logic::Event::ConnectionStateChangedEvent(!row.connected));
        FireFromWorker(Logic::Event::ConnectionStateChangedEvent(row.connected));
        DeliverReposted();
        SCOPED_TRACE(testing::Message() << "guest " << row.guest << " connected " << row.connected);
        EXPECT_EQ(bar.ButtonControl(Bar::AddPhotos)->isEnabled(), row.add);
        for (int id : {Bar::Delete, Bar::RotateLeft, Bar::RotateRight}) {
            EXPECT_EQ(bar.ButtonControl(id)->isEnabled(), row.others) << id;
        }
    }
}

TEST_F(MyPhotosTest, ActionButtonsPostTheirCommands) {
    using Bar = MyLumivaleMyPhotosActionBar;
    Bar bar(model_, controller_);
    bar.resize(bar.PreferredWidth() + 20, 48);
    ShowActive(&bar);
    QSignalSpy posted(&bar, &Bar::Posted);
    for (int id : {Bar::AddPhotos, Bar::Delete, Bar::RotateLeft, Bar::RotateRight}) {
        QWidget* button = bar.ButtonControl(id);
        ASSERT_NE(button, nullptr);
        EXPECT_GT(button->width(), 0);
        QTest::mouseMove(button, button->rect().center());
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }
    std::vector<int> commands;
    for (const auto& args : posted) {
        commands.push_back(args.at(0).toInt());
    }
    EXPECT_EQ(commands, (std::vector<int>{190, 133, 32801, 32800}));
}

}  // namespace

#include "client_my_photos_bars_test.moc"
