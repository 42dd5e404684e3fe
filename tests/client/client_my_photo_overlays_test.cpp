// The overlays of the photo list over a recording holder: the commands each button posts, in
// order; the title view's end posting Cancel only while its holder holds it; the title box's
// limit (a longer title refused whole) and the progress line; Add following the connection and only
// its own answer; the media-limit message by profile and its upgrade link; each overlay centred
// over its holder.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <cstdlib>
#include <thread>

#include "client/model.h"
#include "client/views/my/media_limit_view.h"
#include "client/views/my/photo_not_shared_view.h"
#include "client/views/my/photo_title_invite_view.h"
#include "client/views/my/upload_now_view.h"
#include "client_fixture.h"
#include "core/text.h"
#include "logic/account/context/user_context.h"
#include "logic/model/friend.h"
#include "logic/store/config_file.h"
#include "logic/store/user.h"
#include "paste.h"
#include "tests/support/waits.h"

namespace {

using lumivale::test::EnsureApplication;
using lumivale::test::Paste;
using lumivale::test::PumpUntil;
using lumivale::test::RecordingController;
using lumivale::test::TypeInto;

// Its channels add up to 280, half of the 560 a panel pixel must exceed in the centring test, so a
// holder pixel can't pass for an overlay's panel. That test also compares the pixels around an
// overlay with this exact colour.
const QColor HolderColour(70, 90, 120);

// Stands in for the photo list: paints itself one colour, holds the four overlays as hidden
// children by shared pointer and records the commands they post (connected queued).
class Holder : public Client::ComponentView {
public:
    Holder(const std::shared_ptr<Client::Model>& model,
           const std::shared_ptr<Logic::Controller>& controller)
        : ComponentView(model, 137, controller) {
        // Each overlay has two owners, the shared pointer here and the Qt parent set in Hold. When
        // the holder ends, its members go before its QWidget base, so each overlay has already
        // left the child list by the time the base deletes the children that remain.
        empty = Hold(std::make_shared<Client::PhotoNotSharedView>(model, controller));
        title = Hold(std::make_shared<Client::PhotoTitleInviteView>(model, controller));
        upload = Hold(std::make_shared<Client::UploadNowView>(model, controller));
        limit = Hold(std::make_shared<Client::MediaLimitView>(model, controller));
    }

    template <class View>
    std::shared_ptr<View> Hold(std::shared_ptr<View> view) {
        view->setParent(this);
        view->hide();
        // A queued command waits as an event of the holder until Take or the event loop delivers
        // it. This also covers the holder's end: posted is destroyed before the overlays, and a
        // command the title view posts as it goes is dropped with the holder instead of reaching a
        // dead vector.
        connect(
            view.get(), &Client::ListOverlay::Posted, this,
            [this](int command) { posted.push_back(command); }, Qt::QueuedConnection);
        return view;
    }
    // Shows one overlay, the others hidden.
    void Show(Client::ListOverlay* view) {
        for (Client::ListOverlay* each : Overlays()) {
            each->setVisible(each == view);
        }
    }
    // The pointers are read afresh at each call, so an overlay whose shared pointer was reset
    // comes back as null. Show calls through every entry and therefore needs all four held.
    std::vector<Client::ListOverlay*> Overlays() const {
        return {empty.get(), title.get(), upload.get(), limit.get()};
    }
    // The commands posted so far, once the queued ones arrived.
    std::vector<int> Take() {
        // Delivers only the events waiting for the holder, without running the event loop. The
        // exchange then leaves posted empty, so each call returns just the commands since the one
        // before.
        QCoreApplication::sendPostedEvents(this);
        return std::exchange(posted, {});
    }

    std::shared_ptr<Client::PhotoNotSharedView> empty;
    std::shared_ptr<Client::PhotoTitleInviteView> title;
    std::shared_ptr<Client::UploadNowView> upload;
    std::shared_ptr<Client::MediaLimitView> limit;
    // Filled by the lambda in Hold in the order the commands were posted, and emptied by Take.
    std::vector<int> posted;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), HolderColour); }
};

class PhotoOverlaysTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The application object has to exist before the first widget is built.
        EnsureApplication();
        model_ = std::make_shared<Client::Model>();
        controller_ = std::make_shared<RecordingController>(model_);
        holder_ = std::make_unique<Holder>(model_, controller_);
        holder_->resize(700, 500);
        holder_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(holder_.get(), lumivale::test::kHangGuardMs));
    }
    void TearDown() override {
        // The overlays go while the model still has its user context, so none of them is left when
        // the context is dropped.
        holder_.reset();
        model_->ResetUserContext();
    }

    // Saves what the holder shows for a person to look at, when LUMIVALE_SHOT_DIR names a folder.
    void SaveShot(const QString& name) const {
        // With the variable unset nothing is written. The two-argument arg fills both places in
        // one pass, so a percent sign in the folder's name is not taken for a place. The result of
        // save is ignored: a folder that can't be written to gives no picture and no failed test.
        if (const char* folder = std::getenv("LUMIVALE_SHOT_DIR")) {
            holder_->grab().save(
                QStringLiteral("%1/photooverlays-%2.png").arg(QString::fromUtf8(folder), name));
        }
    }
    // A null point, which is also what QPoint(0, 0) is, means the widget's centre, so the very top
    // left corner can't be asked for.
    static void Click(QWidget* widget, QPoint at = {}) {
        QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
    }

    std::shared_ptr<Client::Model> model_;
    std::shared_ptr<RecordingController> controller_;
    std::unique_ptr<Holder> holder_;
};

// Vectors compare by order as well as content: the upload button must post 195 and then 201, the
// command its Close posts alone. Finished is clicked here with no title typed, so an empty title
// is accepted.
TEST_F(PhotoOverlaysTest, EachButtonPostsItsCommandsInOrder) {
    struct Case {
        Client::ListOverlay* view;
        int button;
        std::vector<int> posted;
    } cases[] = {
        {holder_->upload.get(), Client::UploadNowView::UploadButton, {195, 201}},
        {holder_->upload.get(), Client::UploadNowView::CloseButton, {201}},
        {holder_->limit.get(), Client::MediaLimitView::CloseButton, {200}},
        {holder_->title.get(), Client::PhotoTitleInviteView::FinishedButton, {191}},
        {holder_->title.get(), Client::PhotoTitleInviteView::CancelButton, {197}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        holder_->Show(c.view);
        Click(c.view->ButtonById(c.button));
        EXPECT_EQ(holder_->Take(), c.posted);
    }
    // The dialog keys: Enter stands for command 1, Escape for command 2 (the media-limit view
    // has only Close, which both give).
    const QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    const QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    holder_->Show(holder_->title.get());
    holder_->title->Title()->setFocus();
    // The keys are handed straight to the view, and a true answer means it used the key. Nothing
    // is taken between the three presses, so the final check sees 191, 197 and 200 in the order
    // they were pressed.
    EXPECT_TRUE(holder_->title->PreTranslateKey(enter));
    EXPECT_TRUE(holder_->title->PreTranslateKey(escape));
    holder_->Show(holder_->limit.get());
    EXPECT_TRUE(holder_->limit->PreTranslateKey(escape));
    EXPECT_EQ(holder_->Take(), (std::vector<int>{191, 197, 200}));
}

TEST_F(PhotoOverlaysTest, TheTitleViewsEndPostsCancelOnlyWhileItsHolderHoldsIt) {
    // This pointer is the view's last shared owner, so the view is destroyed here while the holder
    // lives on. The command it posts is already queued for the holder and outlasts its sender.
    holder_->title.reset();
    EXPECT_EQ(holder_->Take(), std::vector<int>{197}) << "never a button pressed";

    // A holder taking its children down gets nothing from them.
    std::vector<int> heard;
    // The listener stands apart from the dying holder on purpose. A command queued for the holder
    // itself would vanish with it, and the test would pass whatever the view posted.
    QObject listener;
    // Both are raw pointers because the parent alone owns the title view: deleting the holder
    // deletes the view once.
    auto* dying = new Client::ComponentView(model_, 137, controller_);
    auto* title = new Client::PhotoTitleInviteView(model_, controller_);
    title->setParent(dying);
    QObject::connect(
        title, &Client::ListOverlay::Posted, &listener,
        [&heard](int command) { heard.push_back(command); }, Qt::QueuedConnection);
    delete dying;
    // Without this delivery a queued command would still be waiting, and the empty list would
    // prove nothing.
    QCoreApplication::sendPostedEvents(&listener);
    EXPECT_TRUE(heard.empty());
}

// The title box takes any paste whole; Finished refuses a title past 70 characters (code points,
// an emoji counting once) with a message and adds nothing, until the box changes.
TEST_F(PhotoOverlaysTest,
       TheTitleBoxRefusesATitlePastSeventyCharactersWholeAndTheCountFillsTheLine) {
    Client::PhotoTitleInviteView& view = *holder_->title;
    holder_->activateWindow();
    // A widget has the focus only in the active window, so the activation must have arrived before
    // the overlay is shown and its box checked.
    ASSERT_TRUE(PumpUntil([this] { return holder_->isActiveWindow(); }));
    holder_->Show(&view);
    EXPECT_TRUE(view.Title()->hasFocus()) << "the title box takes the focus when shown";
    const QString emoji = QString::fromUtf8("\xF0\x9F\x8C\x85");  // one character, two units
    const QString refusal = QStringLiteral("The photo title is longer than 70 characters.");
    // The rows of 71 and 70 letters mark the limit from both sides. Fifty emoji are 100 UTF-16
    // units, so a count by units would wrongly refuse them. Accepted titles come after refused
    // ones, which also shows that the old message goes away.
    struct Case {
        QString title;
        bool taken;
    } cases[] = {
        {QString(130, QLatin1Char('t')), false},
        {QString(71, QLatin1Char('t')), false},
        {emoji.repeated(71), false},
        {emoji.repeated(50), true},  // 100 UTF-16 units, 50 characters
        {QString(70, QLatin1Char('t')), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title.size());
        Paste(view.Title(), c.title);
        EXPECT_EQ(view.GetTitle(), c.title) << "the whole paste";
        Click(view.ButtonById(Client::PhotoTitleInviteView::FinishedButton));
        EXPECT_EQ(holder_->Take(), c.taken ? std::vector<int>{191} : std::vector<int>{});
        EXPECT_EQ(view.MessageLabel()->text(), c.taken ? QString() : refusal);
    }
    // Enter is refused alike; a key in the box takes the refusal away.
    Paste(view.Title(), QString(71, QLatin1Char('t')));
    const QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    EXPECT_TRUE(view.PreTranslateKey(enter));
    EXPECT_TRUE(holder_->Take().empty());
    EXPECT_EQ(view.MessageLabel()->text(), refusal);
    // Backspace brings the title from 71 to 70 characters. The message must go with the edit
    // itself, without another press of Finished.
    QTest::keyClick(view.Title(), Qt::Key_Backspace);
    EXPECT_TRUE(view.MessageLabel()->text().isEmpty()) << "the box changed";
    view.Title()->setText(QStringLiteral("Beach\nday\tone"));
    EXPECT_EQ(view.GetTitle(), QStringLiteral("Beach day one")) << "a caption is one line";

    struct Count {
        unsigned count;
        const char* progress;
    } counts[] = {
        {1, "Currently adding 1 photo."},
        {3, "Currently adding 3 photos."},
        {0, "Currently adding 3 photos."},  // the line stays as it was
    };
    for (const auto& c : counts) {
        SCOPED_TRACE(c.count);
        view.Title()->setText(QStringLiteral("Old title"));
        view.SetPhotoCount(c.count);
        EXPECT_EQ(view.Progress()->text(), QString::fromUtf8(c.progress));
        EXPECT_TRUE(view.GetTitle().isEmpty()) << "every batch starts with an empty title";
    }
    // The refusal of the last batch's address, and the address, are not the next batch's.
    Paste(view.Email(), QString(243, QLatin1Char('e')) + QStringLiteral("@example.org"));
    Click(view.Add());
    EXPECT_EQ(view.MessageLabel()->text(),
              QStringLiteral("The email address is longer than 254 characters."));
    EXPECT_EQ(controller_->Count(L"FriendAdd"), 0);
    view.SetPhotoCount(2);
    EXPECT_TRUE(view.MessageLabel()->text().isEmpty());
    EXPECT_TRUE(view.Email()->text().isEmpty()) << "the refused address is gone with its batch";
    EXPECT_FALSE(view.Add()->isEnabled());
}

TEST_F(PhotoOverlaysTest, AddFollowsTheConnectionAndTakesOnlyTheAnswerForItsAddress) {
    Client::PhotoTitleInviteView& view = *holder_->title;
    holder_->Show(&view);
    // The model goes offline before anything is typed, so Add has no chance to be enabled earlier.
    // A single letter is enough once the connection is back: Add looks for some text, not for a
    // complete address.
    model_->SetOffline();
    TypeInto(view.Email(), QStringLiteral("a"));
    EXPECT_FALSE(view.Add()->isEnabled()) << "one character typed offline";
    Click(view.Add());
    EXPECT_EQ(controller_->Count(L"FriendAdd"), 0);
    model_->SetOnline();
    EXPECT_TRUE(view.Add()->isEnabled()) << "the connection's return alone enables Add";

    const std::wstring address = std::wstring(60, L'f') + L"@example.org";  // 72 characters
    TypeInto(view.Email(), QString::fromStdWString(address));
    Click(view.Add());
    ASSERT_EQ(controller_->Calls(), std::vector<std::wstring>{L"FriendAdd(" + address + L")"});
    EXPECT_FALSE(view.Add()->isEnabled()) << "until its answer";

    // Answers come from the job thread; those for other addresses are not this view's.
    const auto fire = [this](auto event) {
        // The join makes the three calls below fire one after the other. The view may handle them
        // later on the test's own thread, hence the PumpUntil before the message is read.
        std::thread([this, event] { model_->Fire(event); }).join();
    };
    fire(Logic::Event::FriendAddSucceeded(Logic::Friend(L"other@example.org", 3)));
    fire(Logic::Event::FriendAddFailed(Logic::Friend(L"other@example.org", 0), L"No."));
    fire(Logic::Event::FriendAddFailed(Logic::Friend(address, 0), L"Try again later."));
    ASSERT_TRUE(PumpUntil([&] { return !view.MessageLabel()->text().isEmpty(); }));
    EXPECT_EQ(view.MessageLabel()->text(), QStringLiteral("Try again later."));
    EXPECT_EQ(view.GetInviteAddress(), address) << "a failure keeps the address";

    struct Answer {
        int status;
        const char* text;
    } answers[] = {
        {3, "Email Invitation sent."},
        {2, "Invite to share photos has been sent. Awaiting approval."},
    };
    // These answers are fired on the test's own thread, so their effect is checked at once. A
    // success empties the address box, which is why each round types the address again.
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.text);
        TypeInto(view.Email(), QString::fromStdWString(address));
        Click(view.Add());
        model_->Fire(Logic::Event::FriendAddSucceeded(Logic::Friend(address, answer.status)));
        EXPECT_EQ(view.MessageLabel()->text(), QString::fromUtf8(answer.text));
        EXPECT_TRUE(view.Email()->text().isEmpty());
        EXPECT_FALSE(view.Add()->isEnabled()) << "nothing to send";
    }
    SaveShot(QStringLiteral("1004-status"));
    // One request ended in the failure above and two in the successes. The click made while
    // offline adds none.
    EXPECT_EQ(controller_->Count(L"FriendAdd"), 3);
}

TEST_F(PhotoOverlaysTest, TheMediaLimitMessageFollowsTheProfileAndTheLinkOpensTheUpgradePage) {
    Client::MediaLimitView& view = *holder_->limit;
    holder_->Show(&view);
    // The text is worked out anew before each reading, so every check sees the message for the
    // account and profile set at that moment.
    const auto message = [&] {
        view.UpdateText();
        return view.MessageLabel()->text().toStdWString();
    };
    EXPECT_EQ(message(), L"") << "no account";

    auto settings = std::make_shared<Logic::ConfigSection>(
        std::make_shared<Logic::User>(L"ann@example.org", L"secret"));
    settings->MediaFolder = core::from_path(lumivale::test::TestHome() / "media");
    auto context = std::make_shared<Logic::UserContext>(model_, settings);
    model_->SetUserContext(context);
    const std::wstring generic = L"Please upgrade Lumivale to share additional photos.";
    EXPECT_EQ(message(), generic) << "the profile has not arrived";

    const std::wstring free =
        L"To share more photos, upgrade to Lumivale Premium (free when you complete your "
        L"profile) or Lumivale Unlimited.";
    // The type is compared without regard to case. Only premium with a limit above zero puts the
    // number into the text, as 250 does; limits of 0 and -1, the unlimited type and an empty type
    // all fall back to the generic sentence.
    struct Profile {
        const wchar_t* type;
        int limit;
        std::wstring text;
    } profiles[] = {
        {L"free", 100, free},
        {L"FREE", 100, free},
        {L"Premium", 250,
         L"Lumivale Premium allows you to share up to 250 photos. To share unlimited photos, "
         L"upgrade to Lumivale Unlimited."},
        {L"premium", 0, generic},
        {L"premium", -1, generic},
        {L"unlimited", 0, generic},
        {L"", 10, generic},
    };
    for (const auto& p : profiles) {
        SCOPED_TRACE(QString::fromWCharArray(p.type).toStdString() + " " + std::to_string(p.limit));
        context->SetProfile(std::make_shared<Logic::UserProfile>(L"ann", p.type, p.limit));
        EXPECT_EQ(message(), p.text);
    }
    SaveShot(QStringLiteral("1028-message"));

    std::vector<QUrl> opened;
    // Replaces the opening of the page with a recorder, so the click starts no browser. The
    // comparison also requires that the address is opened exactly once.
    view.OpenUrl = [&opened](const QUrl& url) { opened.push_back(url); };
    Click(view.Link());
    EXPECT_EQ(opened,
              std::vector<QUrl>{QUrl(QStringLiteral("https://www.lumivale.com/upgrade.php"))});
}

TEST_F(PhotoOverlaysTest, EachOverlayIsCentredOverItsHolder) {
    holder_->title->SetPhotoCount(3);
    for (const QSize size : {QSize(700, 500), QSize(900, 620)}) {
        // Only one overlay is visible at a time, so the others are hidden during the resize and
        // must be in the right place once Show brings them up.
        holder_->resize(size);
        for (Client::ListOverlay* view : holder_->Overlays()) {
            SCOPED_TRACE(view->GetViewId());
            holder_->Show(view);
            const QImage shot = holder_->grab().toImage();
            // Whole-number division rounds an odd remainder down: a view 401 wide in a holder of
            // 700 would start at 149.
            const QRect r(
                QPoint((size.width() - view->width()) / 2, (size.height() - view->height()) / 2),
                view->size());
            EXPECT_EQ(view->geometry(), r);
            // Just outside each edge the holder, just inside the panel (clear of the texts).
            const int y = r.center().y();
            const int x = r.right() - 24;
            // QRect's right and bottom are the last column and row inside the rectangle, so going
            // 2 outwards lands on the second pixel outside at all four edges.
            const std::pair<QPoint, QPoint> edges[] = {
                {{r.left() - 2, y}, {r.left() + 6, y}},
                {{r.right() + 2, y}, {r.right() - 6, y}},
                {{x, r.top() - 2}, {x, r.top() + 6}},
                {{x, r.bottom() + 2}, {x, r.bottom() - 6}},
            };
            for (const auto& [outside, inside] : edges) {
                EXPECT_EQ(shot.pixelColor(outside), HolderColour);
                const QColor panel = shot.pixelColor(inside);
                EXPECT_GT(panel.red() + panel.green() + panel.blue(), 560) << "the light panel";
            }
            // The file name holds only the view's id, so a picture at the second size would
            // overwrite the first.
            if (size == QSize(700, 500)) {
                SaveShot(QString::number(view->GetViewId()));
            }
        }
    }
}

}  // namespace
