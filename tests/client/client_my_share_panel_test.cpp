// The Friends section over a recording controller: its layout, "Add" following the box and the
// connection, the whole address sent, only the answer to its own address emptying the box, the
// status texts, the strip following only the friend it tells of, the one-friend slideshow link,
// links that do nothing, and a viewing change that the account cannot store being set back.
#include <cstdlib>
#include <functional>

#include "share_panel_fixture.h"

namespace {

using Client::MyLumivaleFriendList;
using lumivale::test::PumpUntil;
using lumivale::test::RecordingController;
using SharePanelTest = lumivale::test::SharePanelFixture<RecordingController>;

Logic::Friend F(const std::wstring& name, int status, int photos = 0) {
    Logic::Friend value(name, status);
    value.PhotoCount = photos;
    return value;
}

TEST_F(SharePanelTest, AddSendsTheWholeAddressFollowsTheConnectionAndOnlyItsAnswerEmptiesTheBox) {
    struct Place {
        QWidget* widget;
        QRect where;
    } places[] = {
        {panel_->Email(), QRect(8, 12, 200, 22)},
        {panel_->List(), QRect(0, 48, 900, 420 - 96)},
        {panel_->Strip(), QRect(0, 420 - 48, 900, 48)},
    };
    for (const auto& place : places) {
        EXPECT_EQ(place.widget->geometry(), place.where);
        EXPECT_TRUE(place.widget->isVisible());
    }
    EXPECT_EQ(panel_->Add()->pos(), QPoint(216, 12));
    // The section's background: a shadow along the top, the grey band and the line under it.
    const QImage pixels = panel_->grab().toImage();
    EXPECT_LT(pixels.pixelColor(600, 0).red(), 100);
    EXPECT_EQ(pixels.pixelColor(600, 30), QColor(230, 230, 230));
    EXPECT_EQ(pixels.pixelColor(600, 45), QColor(154, 154, 154));
    EXPECT_EQ(pixels.pixelColor(600, 46), QColor(255, 255, 255));
    EXPECT_EQ(panel_->Email()->placeholderText(), QStringLiteral("email address"));

    EXPECT_FALSE(panel_->Add()->isEnabled()) << "an empty box";
    const std::wstring address = std::wstring(58, L'f') + L"@example.org";  // 70 characters
    panel_->Email()->setFocus();
    QTest::keyClicks(panel_->Email(), QString::fromStdWString(address));
    EXPECT_TRUE(panel_->Add()->isEnabled());
    model_->SetOffline();
    EXPECT_FALSE(panel_->Add()->isEnabled()) << "offline";
    QTest::keyClick(panel_->Email(), Qt::Key_Return);
    EXPECT_TRUE(controller_->Calls().empty()) << "Enter obeys the same rule";
    model_->SetOnline();
    ASSERT_TRUE(panel_->Add()->isEnabled()) << "online again";
    QTest::mouseClick(panel_->Add(), Qt::LeftButton, {}, panel_->Add()->rect().center());
    ASSERT_EQ(controller_->Calls(), std::vector<std::wstring>{L"FriendAdd(" + address + L")"});

    // An answer for another address (the invitation overlay's, a notification's) lists the
    // friend but leaves the box alone.
    model_->Fire(Logic::Event::FriendAddSucceeded(F(L"other@example.org", 3)));
    EXPECT_EQ(List().GetItemCount(), 1);
    EXPECT_EQ(StatusText(), QStringLiteral("Email Invitation sent."));
    EXPECT_EQ(panel_->Email()->text().toStdWString(), address);
    model_->Fire(Logic::Event::FriendAddSucceeded(F(address, 2)));
    EXPECT_EQ(StatusText(),
              QStringLiteral("Invite to share photos has been sent. Awaiting approval."));
    EXPECT_TRUE(panel_->Email()->text().isEmpty());
    EXPECT_FALSE(panel_->Add()->isEnabled());
    EXPECT_EQ(Cell(address, MyLumivaleFriendList::Friends),
              QString::fromStdWString(address) + QStringLiteral(" (pending approval)"));

    struct Failure {
        std::function<void()> fire;
        const char* text;
    } failures[] = {
        {[&] { model_->Fire(Logic::Event::FriendAddFailed(F(L"x@y", 0), L"No such thing.")); },
         "No such thing."},
        {[&] { model_->Fire(Logic::Event::FriendRemoveFailed(F(L"x@y", 1))); },
         "We have experienced a problem that should be fixed shortly."},
        {[&] { model_->Fire(Logic::Event::FriendRemoveSucceeded(F(L"other@example.org", 3))); },
         "Friend has been removed."},
        {[&] { model_->Fire(Logic::Event::FriendRefreshFailed()); },
         "We have experienced a problem that should be fixed shortly."},
    };
    for (const auto& failure : failures) {
        failure.fire();
        EXPECT_EQ(StatusText(), QString::fromUtf8(failure.text));
    }
    EXPECT_EQ(List().GetItemCount(), 1) << "the removed friend's row is gone";
}

// What the strip said for one account is not the next one's: an invitation's answer naming the
// address goes at the sign-out and at another sign-in. A refusal of the box's address goes when
// the box changes or the section opens again; other texts stay over an opening.
TEST_F(SharePanelTest, TheStripSpeaksOnlyOfTheAccountAndTheBoxItShows) {
    const std::wstring friendName = L"amy@example.org";
    const std::function<void()> changes[] = {
        [this] { model_->Fire(Logic::Event::AccountLogOutSucceeded()); },
        [this] { model_->Fire(Logic::Event::AccountLogInSucceeded(L"next@example.org")); },
    };
    for (const auto& change : changes) {
        lumivale::test::TypeInto(panel_->Email(), QString::fromStdWString(friendName));
        QTest::mouseClick(panel_->Add(), Qt::LeftButton, {}, panel_->Add()->rect().center());
        model_->Fire(Logic::Event::FriendAddSucceeded(F(friendName, 1)));
        ASSERT_EQ(StatusText(), QStringLiteral("You are now sharing photos with amy@example.org."));
        change();
        EXPECT_TRUE(StatusText().isEmpty()) << "nothing of the last account's invitation";
    }

    const QString refusal = QStringLiteral("The email address is longer than 254 characters.");
    const QString tooLong = QString(250, QLatin1Char('a')) + QStringLiteral("@example.org");
    const auto refuse = [&] {
        lumivale::test::TypeInto(panel_->Email(), tooLong);
        QTest::mouseClick(panel_->Add(), Qt::LeftButton, {}, panel_->Add()->rect().center());
        ASSERT_EQ(StatusText(), refusal);
    };
    ASSERT_NO_FATAL_FAILURE(refuse());
    QTest::keyClick(panel_->Email(), Qt::Key_Backspace);
    EXPECT_TRUE(StatusText().isEmpty()) << "the box changed";
    ASSERT_NO_FATAL_FAILURE(refuse());
    panel_->OnOpened();
    EXPECT_TRUE(StatusText().isEmpty()) << "the section opened again";
    model_->Fire(Logic::Event::FriendRemoveSucceeded(F(friendName, 1)));
    panel_->OnOpened();
    EXPECT_EQ(StatusText(), QStringLiteral("Friend has been removed.")) << "not a refusal";
    EXPECT_EQ(controller_->Count(L"FriendAdd"), 2) << "never the refused address";
}

// The strip telling one friend's invitation follows that friend alone: news of a friend beside
// them (an answer, a list read again, a stray list of nobody listed, the section opened again)
// leaves it as it was, in whatever status that friend goes to; that friend's own news moves it.
TEST_F(SharePanelTest, TheStripFollowsOnlyTheFriendItTellsOf) {
    auto context = SignIn("me@example.org", "secret");
    const std::wstring bea = L"bea@example.org";
    const std::wstring carl = L"carl@example.org";
    context->GetFriends()->Add(F(bea, 2));
    context->GetFriends()->Add(F(carl, 2));
    panel_->Refresh();
    model_->Fire(Logic::Event::FriendAddSucceeded(F(bea, 2)));
    const QString awaiting =
        QStringLiteral("Invite to share photos has been sent. Awaiting approval.");
    ASSERT_EQ(StatusText(), awaiting);

    struct News {
        const char* name;
        std::function<void()> tell;
    };
    const auto listRead = [&](const std::wstring& name, int status) {
        return [&, name, status] {
            context->GetFriends()->Update(F(name, status, 4));
            model_->Fire(Logic::Event::RecordRefreshSucceeded(name));
        };
    };
    const News beside[] = {
        {"carl accepts", [&] { model_->Fire(Logic::Event::FriendUpdateSucceeded(F(carl, 1))); }},
        {"carl's list read again", listRead(carl, 1)},
        {"carl invited by e-mail", listRead(carl, 3)},
        {"carl left the list",
         [&] { model_->Fire(Logic::Event::FriendUpdateSucceeded(F(carl, 4))); }},
        {"carl unknown", listRead(carl, 0)},
        {"the account's own list",
         [&] { model_->Fire(Logic::Event::RecordRefreshSucceeded(L"me@example.org")); }},
        {"the section opened again", [&] { panel_->OnOpened(); }},
    };
    for (const News& news : beside) {
        SCOPED_TRACE(news.name);
        news.tell();
        EXPECT_EQ(StatusText(), awaiting);
        EXPECT_EQ(Cell(bea, MyLumivaleFriendList::View), QString()) << "bea still pending";
    }

    // bea's own news: her acceptance, read with her list.
    listRead(bea, 1)();
    EXPECT_EQ(StatusText(), QStringLiteral("You are now sharing photos with bea@example.org."));
    EXPECT_EQ(Cell(bea, MyLumivaleFriendList::View), QStringLiteral("slideshow"));
    model_->Fire(Logic::Event::FriendUpdateSucceeded(F(carl, 2)));
    EXPECT_EQ(StatusText(), QStringLiteral("You are now sharing photos with bea@example.org."));
}

TEST_F(SharePanelTest, TheSlideshowLinkPlaysOneFriendAndAnUnstoredViewingChangeIsSetBack) {
    auto context = SignIn("me@example.org", "secret");
    for (const auto& f :
         {F(L"amy@example.org", 1, 12), F(L"Bob@example.org", 1, 3), F(L"carl@example.org", 2),
          F(L"dora@example.org", 3), F(L"eve@example.org", 4, 7), F(L"finn@example.org", 0)}) {
        context->GetFriends()->Add(f);
    }
    panel_->Refresh();
    ASSERT_EQ(List().GetItemCount(), 6);
    EXPECT_EQ(Row(L"eve@example.org"), 0) << "not in the list comes first";
    EXPECT_EQ(Row(L"finn@example.org"), 1);
    EXPECT_EQ(Row(L"Bob@example.org"), 2) << "upper case first";
    EXPECT_EQ(Cell(L"amy@example.org", MyLumivaleFriendList::Sharing), QStringLiteral("12"));

    // Links that do nothing: the empty action of an unknown state, "View" of a pending friend.
    ClickCell(L"finn@example.org", MyLumivaleFriendList::Actions);
    ClickCell(L"carl@example.org", MyLumivaleFriendList::View);
    EXPECT_TRUE(controller_->Calls().empty());
    EXPECT_TRUE(watch_.FilterOwners().empty());

    ClickCell(L"amy@example.org", MyLumivaleFriendList::View);
    EXPECT_EQ(watch_.FilterOwners(), std::vector<std::wstring>{L"amy@example.org"});
    EXPECT_EQ(watch_.CloseAllCount(), 1);
    EXPECT_EQ(controller_->Calls(), std::vector<std::wstring>{L"NavigateStart"});
    // The click selected amy; the selection stays on amy when rows above go and come.
    EXPECT_EQ(List().GetSelectedIndex(), Row(L"amy@example.org"));
    model_->Fire(Logic::Event::FriendRemoveSucceeded(F(L"eve@example.org", 4)));
    EXPECT_EQ(List().GetSelectedIndex(), Row(L"amy@example.org"));
    model_->Fire(Logic::Event::FriendUpdateSucceeded(F(L"Bob@example.org", 4)));
    EXPECT_EQ(Row(L"Bob@example.org"), 0) << "a changed status moves the row";
    EXPECT_EQ(List().GetSelectedIndex(), Row(L"amy@example.org"));
    ASSERT_EQ(List().Selection().size(), 1u);
    model_->Fire(Logic::Event::FriendUpdateSucceeded(F(L"Bob@example.org", 1, 3)));

    // A friend the account does not hold (listed from an answer only): the change is not stored,
    // so the box shows the stored state again and the playlist stays.
    model_->Fire(Logic::Event::FriendAddSucceeded(F(L"zed@example.org", 1)));
    ASSERT_EQ(Cell(L"zed@example.org", MyLumivaleFriendList::Viewing), QStringLiteral("true"));
    const std::size_t updates = watch_.Updated().size();
    ClickCell(L"zed@example.org", MyLumivaleFriendList::Viewing);
    EXPECT_EQ(Cell(L"zed@example.org", MyLumivaleFriendList::Viewing), QStringLiteral("true"));
    EXPECT_EQ(watch_.FilterOwners().size(), 1u);
    EXPECT_EQ(watch_.Updated().size(), updates);

    if (const char* shots = std::getenv("LUMIVALE_TEST_SHOTS")) {
        panel_->Strip()->SetText(L"Friend has been removed.");
        PumpUntil([] { return true; });
        panel_->grab().save(QString::fromUtf8(shots) + QStringLiteral("/sharing-panel.png"));
    }
}

}  // namespace
