// The My Photos panel: its layout and painting, the status strip following uploads and deletions
// reported from the job thread, and the keys: the list's accelerators act only while the list has
// the focus, and status reports never take the focus from the title being typed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "client/canvas_view.h"
#include "client/views/my/error_panel.h"
#include "client/views/my/photos_action_bar.h"
#include "client/views/my/photos_description.h"
#include "client/views/my/photos_list.h"
#include "client/views/my/photos_panel.h"
#include "client/views/my/profile_bar.h"
#include "logic/account/jobs/upload_journal.h"
#include "logic/account/jobs/upload_manager.h"
#include "logic/model/base_record.h"
#include "logic/store/guest_account.h"
#include "my_photos_fixture.h"
#include "paste.h"
#include "photo_list_fixture.h"

namespace {

using Client::MyLumivaleMyPhotosPanel;
using lumivale::test::MyPhotosTest;
using lumivale::test::PumpUntil;
namespace Event = Logic::Event;

std::vector<int> Commands(const QSignalSpy& spy) {
    std::vector<int> commands;
    for (const auto& args : spy) {
        commands.push_back(args.at(0).toInt());
    }
    return commands;
}

class PanelTest : public MyPhotosTest {
protected:
    void SetUp() override {
        MyPhotosTest::SetUp();
        panel_ = std::make_unique<MyLumivaleMyPhotosPanel>(model_, controller_);
        panel_->resize(800, 600);
        // The My Lumivale container passes every event on to its sections.
        model_->Subscribe(panel_.get());
    }
    void TearDown() override {
        model_->Unsubscribe(panel_.get());
        panel_.reset();
        Logic::upload_manager::instance()->Clear();
        MyPhotosTest::TearDown();
    }

    // Fires the event from the job thread and runs what it queued here.
    template <class E>
    void Report(const E& event) {
        FireFromWorker(event);
        DeliverReposted();
    }

    std::unique_ptr<MyLumivaleMyPhotosPanel> panel_;
};

// The reports of runs of uploads as the job thread sends them (each retry of an upload starts it
// again) and of deletions: the text, the animation and Cancel after each.
TEST_F(PanelTest, StatusStripFollowsUploadsAndDeletions) {
    auto* strip = panel_->StatusStrip();
    const auto record = std::make_shared<Logic::PhotoRecord>();
    const auto kept = std::make_shared<Logic::PhotoRecord>();
    kept->SetUploadPending(true);
    struct Step {
        std::function<void()> fire;
        const char* text;
        bool busy;
        bool cancel;
    };
    const std::wstring beach = L"/home/u/Pictures/beach.jpg", dunes = L"/home/u/dunes.jpg";
    const std::wstring queued = L"/home/u/queued.jpg", other = L"/home/u/other.jpg";
    // The photo list keeps this list; it takes each file off when its upload ends.
    auto& waiting = *Logic::upload_manager::instance();
    const auto queue = [&](std::initializer_list<std::wstring> files) {
        for (const auto& file : files) {
            waiting.Add(file);
        }
    };
    const Step steps[] = {
        {[&] {
             queue({beach, dunes});
             Report(Event::RecordPutStarted(beach, record));
         },
         "Uploading beach.jpg", true, true},
        // A retry of the same upload starts it again: still one upload.
        {[&] { Report(Event::RecordPutStarted(beach, record)); }, "Uploading beach.jpg", true,
         true},
        {[&] { Report(Event::RecordPutSucceeded(beach, record)); }, "Photo uploaded.", true, true},
        {[&] { Report(Event::RecordPutStarted(dunes, record)); }, "Uploading dunes.jpg", true,
         true},
        {[&] { Report(Event::RecordPutFailed(dunes, L"Media not found.")); },
         "1 of 2 photos could not be uploaded: dunes.jpg (Media not found.)", false, true},
        // A batch handed over waits for the store another program holds: said while it waits,
        // the strip before it shown again once it is written.
        {[&] {
             queue({queued});
             Report(Event::RecordPutKeeping(true));
         },
         "Keeping your photos safe...", true, false},
        {[&] { Report(Event::RecordPutKeeping(false)); },
         "1 of 2 photos could not be uploaded: dunes.jpg (Media not found.)", false, false},
        // A new run starts afresh; a quota refusal of its only upload says what to do.
        {[&] { Report(Event::RecordPutStarted(queued, record)); }, "Uploading queued.jpg", true,
         true},
        {[&] { Report(Event::RecordPutFailed(queued, L"MediaLimitExceeded")); },
         "queued.jpg could not be uploaded: Please upgrade Lumivale to share additional photos.",
         false, true},
        // The only upload of a run that failed is named, whatever the reason.
        {[&] { Report(Event::RecordPutFailed(queued, L"Unable to prepare media for uploading.")); },
         "queued.jpg could not be uploaded: Unable to prepare media for uploading.", false, true},
        // A run of two that went up says both, the second while it runs.
        {[&] {
             queue({beach, dunes});
             Report(Event::RecordPutStarted(beach, record));
             Report(Event::RecordPutSucceeded(beach, record));
             Report(Event::RecordPutStarted(dunes, record));
         },
         "Uploading dunes.jpg", true, true},
        {[&] { Report(Event::RecordPutSucceeded(dunes, record)); }, "2 photos uploaded.", false,
         true},
        // The guest's photos are kept here, one or more.
        {[&] {
             queue({beach});
             Report(Event::RecordPutStarted(beach, kept));
             Report(Event::RecordPutSucceeded(beach, kept));
         },
         "Photo kept on this computer; sign in to upload it.", false, true},
        {[&] {
             queue({beach, dunes});
             Report(Event::RecordPutSucceeded(beach, kept));
             Report(Event::RecordPutSucceeded(dunes, kept));
         },
         "2 photos kept on this computer; sign in to upload them.", false, true},
        // Cancel while `other` runs and `beach` waits: the waiting one is dropped at once, the
        // running one here had its commit through.
        {[&] {
             queue({other, beach});
             Report(Event::RecordPutStarted(other, record));
             auto* cancel = strip->CancelButton();
             QTest::mouseClick(cancel, Qt::LeftButton, {}, cancel->rect().center());
             Report(Event::RecordPutFailed(beach, L"Upload cancelled."));
         },
         "Uploading other.jpg", true, false},
        {[&] { Report(Event::RecordPutSucceeded(other, record)); },
         "Upload cancelled; other.jpg had already been uploaded.", false, false},
        {[&] { Report(Event::RecordDelStarted(L"g1", record)); }, "Deleting photo...", true, false},
        {[&] { Report(Event::RecordDelSucceeded(L"g1", record)); }, "Photo deleted.", false, false},
        {[&] { Report(Event::RecordDelFailed(L"g2", L"Media not found.")); }, "Media not found.",
         false, false},
    };
    panel_->show();
    int index = 0;
    for (const auto& step : steps) {
        step.fire();
        SCOPED_TRACE(testing::Message() << "step " << index++);
        EXPECT_EQ(strip->Text(), QString::fromUtf8(step.text));
        EXPECT_EQ(strip->IsBusy(), step.busy);
        if (step.cancel) {
            EXPECT_TRUE(strip->IsCancelShown());
        }
    }
    // Cancel goes a second after the last upload result; deletions leave it alone.
    ASSERT_TRUE(PumpUntil([strip] { return !strip->IsCancelShown(); }));
    EXPECT_EQ(strip->Text(), QStringLiteral("Media not found."));
    EXPECT_TRUE(waiting.Pending().empty());
    // Opening the section again starts with an empty strip.
    panel_->OnOpened();
    EXPECT_TRUE(strip->Text().isEmpty());
    EXPECT_FALSE(strip->IsBusy());
}

// A failure reported while the section is closed (a waiting upload the start dropped) waits for
// its next opening; the opening after that starts empty.
TEST_F(PanelTest, AFailureReportedWhileClosedIsShownAtTheNextOpening) {
    auto* strip = panel_->StatusStrip();
    const std::wstring text = Logic::MissingCopiesText(L"g-7.jpg");
    Report(Event::RecordPutFailed(L"g-7.jpg", text));
    panel_->show();
    panel_->OnOpened();
    EXPECT_EQ(strip->Text(), QString::fromStdWString(text));
    EXPECT_FALSE(strip->IsBusy());
    panel_->OnOpened();
    EXPECT_TRUE(strip->Text().isEmpty());
}

// A turn or a title the service did not take is said in the strip; a title refused during its
// photo's upload is said with the upload's result, which would otherwise hide it.
TEST_F(PanelTest, StatusStripSaysWhenATurnOrATitleDidNotGoThrough) {
    auto* strip = panel_->StatusStrip();
    const auto record = std::make_shared<Logic::PhotoRecord>();
    record->SetGuid(L"/ann/photo/1");
    const std::wstring beach = L"/home/u/beach.jpg";
    const std::wstring title = L"Title not saved. No.";
    Report(Event::RecordPutStarted(beach, record));
    Report(Event::RecordDescriptionUpdateFailed(record, title));
    EXPECT_EQ(strip->Text(), QString::fromStdWString(title));
    EXPECT_TRUE(strip->IsBusy()) << "the upload still runs";
    Report(Event::RecordPutSucceeded(beach, record));
    EXPECT_EQ(strip->Text(), QString::fromStdWString(L"Photo uploaded. " + title));
    EXPECT_FALSE(strip->IsBusy());

    // The next upload of the same photo reports only its own result.
    Report(Event::RecordPutStarted(beach, record));
    Report(Event::RecordPutSucceeded(beach, record));
    EXPECT_EQ(strip->Text(), QStringLiteral("Photo uploaded."));

    Report(Event::RecordUpdateAttributesFailed(record, L"Photo not turned. No."));
    EXPECT_EQ(strip->Text(), QStringLiteral("Photo not turned. No."));
    EXPECT_FALSE(strip->IsBusy());
}

// A photo the service took while the store could not record it (a full disk) is said to be on
// the service but not recorded here, alone and beside others of its run.
TEST_F(PanelTest, StatusStripSaysAnUploadTheStoreCouldNotRecord) {
    SignIn(L"ann@example.org", L"free", 100);
    auto* strip = panel_->StatusStrip();
    const auto unrecorded = std::make_shared<Logic::PhotoRecord>();
    unrecorded->SetGuid(L"/ann/photo/2");
    const auto recorded = std::make_shared<Logic::PhotoRecord>();
    recorded->SetGuid(L"/ann/photo/3");
    model_->GetUserContext()->NoteUnrecorded(L"/ann/photo/local-2", unrecorded);
    const QString said = QStringLiteral(
        "The photo is on Lumivale, but it could not be recorded on this computer (the disk may "
        "be full).");

    Report(Event::RecordPutStarted(L"", unrecorded));
    Report(Event::RecordPutSucceeded(L"", unrecorded));
    EXPECT_EQ(strip->Text(), said);
    EXPECT_FALSE(strip->IsBusy());

    auto& waiting = *Logic::upload_manager::instance();
    waiting.Add(L"/home/u/a.jpg");
    waiting.Add(L"/home/u/b.jpg");
    Report(Event::RecordPutStarted(L"/home/u/a.jpg", recorded));
    Report(Event::RecordPutSucceeded(L"/home/u/a.jpg", recorded));
    Report(Event::RecordPutStarted(L"/home/u/b.jpg", unrecorded));
    Report(Event::RecordPutSucceeded(L"/home/u/b.jpg", unrecorded));
    EXPECT_EQ(strip->Text(), QStringLiteral("Photo uploaded. ") + said);
}

// The title box acts on the selected photos only: with none selected it is disabled (a title
// typed there would go nowhere), and another account, or none, finds it empty.
TEST_F(PanelTest, TheTitleBoxFollowsTheSelectionAndStartsEmptyForAnotherAccount) {
    QLineEdit* edit = panel_->TitleView()->Edit();
    const auto folder = lumivale::test::TestHome() / "panel-titles";
    std::filesystem::create_directories(folder);
    const auto open = [&](const std::wstring& account, bool withPhoto) {
        if (account.empty()) {
            model_->ResetUserContext();
            Report(Event::AccountLogOutSucceeded());
        } else {
            SignIn(account, L"free", 0);
            if (withPhoto) {
                lumivale::test::AddPhotoRecord(*model_->GetUserContext(), L"ann/1", account, folder,
                                               L"Harbour at dawn", QColor(Qt::blue));
            }
            Report(Event::AccountLogInSucceeded(account));
        }
        panel_->OnOpened();
    };
    open(L"ann@example.org", true);
    ShowActive(panel_.get());
    auto* list = panel_->List()->View();
    list->selectionModel()->select(list->model()->index(0, 0), QItemSelectionModel::Select);
    ASSERT_TRUE(PumpUntil(
        [edit] { return edit->isEnabled() && edit->text() == QStringLiteral("Harbour at dawn"); }));
    list->selectionModel()->clearSelection();
    ASSERT_TRUE(PumpUntil([edit] { return !edit->isEnabled(); }));
    EXPECT_TRUE(edit->text().isEmpty());

    list->selectionModel()->select(list->model()->index(0, 0), QItemSelectionModel::Select);
    ASSERT_TRUE(PumpUntil([edit] { return edit->isEnabled(); }));
    for (const std::wstring next : {L"bob@example.org", L""}) {
        SCOPED_TRACE(next.empty() ? "signed out" : core::wide_to_utf8(next));
        open(next, false);
        EXPECT_TRUE(edit->text().isEmpty()) << "nothing of the last account's photos";
        EXPECT_FALSE(edit->isEnabled()) << "no photo to title";
    }
    open(L"ann@example.org", true);
    list->selectionModel()->select(list->model()->index(0, 0), QItemSelectionModel::Select);
    EXPECT_TRUE(PumpUntil([edit] { return edit->isEnabled(); })) << "a photo of its own again";
    EXPECT_TRUE(controller_->PhotoCalls().empty()) << "no title went anywhere";
}

// Photos deleted at once are counted: the strip says how many while they go and how many went,
// with the failure of one that did not.
TEST_F(PanelTest, PhotosDeletedAtOnceAreCounted) {
    auto* strip = panel_->StatusStrip();
    SignIn(L"ann@example.org", L"free", 0);
    const auto folder = lumivale::test::TestHome() / "panel-deletions";
    std::filesystem::create_directories(folder);
    ShowActive(panel_.get());
    struct Step {
        bool started;
        bool deleted;
        const char* text;
        bool busy;
    };
    const std::vector<Step> allGo = {{true, false, "Deleting 2 photos...", true},
                                     {false, true, "1 of 2 photos deleted.", false},
                                     {true, false, "Deleting 2 photos...", true},
                                     {false, true, "2 photos deleted.", false}};
    const std::vector<Step> oneFails = {
        {true, false, "Deleting 2 photos...", true},
        {false, true, "1 of 2 photos deleted.", false},
        {true, false, "Deleting 2 photos...", true},
        {false, false, "1 of 2 photos deleted. Media not found.", false}};
    int photo = 0;
    for (const auto* steps : {&allGo, &oneFails}) {
        SCOPED_TRACE(steps == &allGo ? "all go" : "one fails");
        for (int i = 0; i < 2; ++i) {
            const std::wstring guid = L"ann/" + std::to_wstring(++photo);
            lumivale::test::AddPhotoRecord(*model_->GetUserContext(), guid, L"ann@example.org",
                                           folder, guid, QColor(Qt::blue));
        }
        panel_->OnOpened();
        auto* view = panel_->List()->View();
        ASSERT_TRUE(PumpUntil([view] { return view->model()->rowCount() == 2; }));
        view->selectAll();
        const auto records = panel_->List()->SelectedRecords();
        ASSERT_EQ(records.size(), 2U);
        QString question;
        lumivale::test::AnswerNextBox(QMessageBox::Yes, &question);
        const auto before = controller_->PhotoCalls().size();
        panel_->List()->Command(133);
        ASSERT_EQ(question, QStringLiteral("Delete 2 photos?"));
        ASSERT_EQ(controller_->PhotoCalls().size(), before + 2);
        std::size_t at = 0;
        for (const Step& step : *steps) {
            const auto& record = records[at];
            const std::wstring guid = record->GetGuid();
            if (step.started) {
                Report(Event::RecordDelStarted(guid, record));
            } else if (step.deleted) {
                model_->GetUserContext()->RemoveRecord(record);  // as the removal job does
                Report(Event::RecordDelSucceeded(guid, record));
                ++at;
            } else {
                model_->GetUserContext()->RemoveRecord(record);  // gone all the same
                Report(Event::RecordDelFailed(guid, L"Media not found."));
                ++at;
            }
            EXPECT_EQ(strip->Text(), QString::fromUtf8(step.text));
            EXPECT_EQ(strip->IsBusy(), step.busy);
        }
    }
}

// The title box takes any paste whole; a title past 70 characters (code points: an emoji counts
// once) is refused in the strip and sent to no photo, and the refusal goes with the next title
// that fits.
TEST_F(PanelTest, ATitlePastSeventyCharactersIsRefusedWholeAndSentNowhere) {
    QLineEdit* edit = panel_->TitleView()->Edit();
    auto* strip = panel_->StatusStrip();
    SignIn(L"ann@example.org", L"free", 0);
    const auto folder = lumivale::test::TestHome() / "panel-long-titles";
    std::filesystem::create_directories(folder);
    lumivale::test::AddPhotoRecord(*model_->GetUserContext(), L"ann/1", L"ann@example.org", folder,
                                   L"Quay", QColor(Qt::blue));
    panel_->OnOpened();
    ShowActive(panel_.get());
    auto* list = panel_->List()->View();
    list->selectionModel()->select(list->model()->index(0, 0), QItemSelectionModel::Select);
    ASSERT_TRUE(PumpUntil([edit] { return edit->isEnabled(); }));
    const auto record = panel_->List()->SelectedRecords().at(0);

    const QString emoji = QString::fromUtf8("\xF0\x9F\x8C\x85");
    const QString refusal = QStringLiteral("The photo title is longer than 70 characters.");
    struct Case {
        QString title;
        bool sent;
    } cases[] = {
        {QString(130, QLatin1Char('t')), false},
        {emoji.repeated(71), false},
        {emoji.repeated(50), true},  // 100 UTF-16 units
        {QString(71, QLatin1Char('u')), false},
        {QString(70, QLatin1Char('u')), true},
    };
    std::size_t sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title.size());
        lumivale::test::Paste(edit, c.title);
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(strip->Text(), c.sent ? QString() : refusal);
        const auto calls = controller_->PhotoCalls();
        sent += c.sent ? 1 : 0;
        ASSERT_EQ(calls.size(), sent) << "a refused title goes nowhere";
        if (c.sent) {
            EXPECT_EQ(calls.back(), L"RecordDescriptionUpdate(" + c.title.toStdWString() + L")");
            EXPECT_EQ(record->GetDescription(), c.title.toStdWString()) << "whole";
        } else {
            EXPECT_NE(record->GetDescription(), c.title.toStdWString());
        }
    }
}

// A late notice of a selection the box already shows keeps the title being typed; a notice for
// other photos, or for the same ones with nothing typed, fills the box from the photos.
TEST_F(PanelTest, ALateSelectionNoticeKeepsTheTitleBeingTypedForTheSamePhotos) {
    QLineEdit* edit = panel_->TitleView()->Edit();
    panel_->TitleView()->Quiet().SetClock([] { return std::int64_t{0}; });
    SignIn(L"ann@example.org", L"free", 0);
    const auto folder = lumivale::test::TestHome() / "panel-notices";
    std::filesystem::create_directories(folder);
    for (const auto* guid : {L"ann/1", L"ann/2"}) {
        lumivale::test::AddPhotoRecord(*model_->GetUserContext(), guid, L"ann@example.org", folder,
                                       std::wstring(L"Quay ") + guid, QColor(Qt::blue));
    }
    panel_->OnOpened();
    ShowActive(panel_.get());
    auto* list = panel_->List()->View();
    const auto selectOnly = [&](int row) {
        list->selectionModel()->select(list->model()->index(row, 0),
                                       QItemSelectionModel::ClearAndSelect);
        const QString title =
            QString::fromStdWString(panel_->List()->SelectedRecords().at(0)->GetDescription());
        return PumpUntil([edit, title] { return edit->isEnabled() && edit->text() == title; });
    };
    ASSERT_TRUE(selectOnly(0));
    const QString stored = edit->text();
    QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
    ASSERT_TRUE(PumpUntil([edit] { return edit->hasFocus(); }));
    QTest::keyClicks(edit, QStringLiteral(" at noon"));
    ASSERT_TRUE(panel_->TitleView()->IsChangePending());

    panel_->Command(Client::MyLumivaleMyPhotosList::SelectionChanged);
    EXPECT_EQ(edit->text(), stored + QStringLiteral(" at noon")) << "what was typed stays";
    EXPECT_TRUE(panel_->TitleView()->IsChangePending()) << "and is still sent";

    ASSERT_TRUE(selectOnly(1)) << "other photos show their own title";
    EXPECT_FALSE(panel_->TitleView()->IsChangePending());
    edit->setText(QStringLiteral("left over"));
    panel_->Command(Client::MyLumivaleMyPhotosList::SelectionChanged);
    EXPECT_NE(edit->text(), QStringLiteral("left over")) << "nothing typed: the photos' title";
}

TEST_F(PanelTest, LayoutAndPainting) {
    SignIn(Logic::BuiltInGuestLogin, L"free", 0);
    panel_->OnOpened();
    ShowActive(panel_.get());
    Report(Event::RecordPutStarted(L"/home/u/Pictures/beach.jpg",
                                   std::make_shared<Logic::PhotoRecord>()));
    const int bar = std::max(150, panel_->ActionBar()->PreferredWidth());
    EXPECT_EQ(panel_->ActionBar()->geometry(), QRect(0, 0, bar, 48));
    EXPECT_EQ(panel_->TitleView()->geometry(), QRect(bar, 0, 800 - bar, 48));
    EXPECT_EQ(panel_->QuotaLine()->geometry(), QRect(0, 46, 800, 26));
    EXPECT_EQ(panel_->List()->geometry(), QRect(0, 72, 800, 480));
    EXPECT_EQ(panel_->StatusStrip()->geometry(), QRect(0, 552, 800, 48));
    EXPECT_EQ(panel_->QuotaLine()->Text(), QStringLiteral("0 photos added"));

    const QImage shot = panel_->grab().toImage();
    if (const char* dir = std::getenv("LUMIVALE_SHOT_DIR")) {
        shot.save(QString::fromUtf8(dir) + QStringLiteral("/photopanel-panel.png"));
    }
    // The grey band under the title view's right edge, its line, the quota line's white.
    EXPECT_EQ(QColor(shot.pixel(797, 30)), QColor(230, 230, 230));
    EXPECT_EQ(QColor(shot.pixel(797, 45)), QColor(154, 154, 154));
    EXPECT_EQ(QColor(shot.pixel(797, 60)), QColor(255, 255, 255));
}

class PanelOnCanvasTest : public MyPhotosTest {
protected:
    void SetUp() override {
        MyPhotosTest::SetUp();
        canvas_ = std::make_unique<Client::CanvasView>(model_, controller_);
        canvas_->resize(800, 600);
        panel_ = new MyLumivaleMyPhotosPanel(model_, controller_);
        canvas_->SetOverlay(Client::Overlay::MyLumivale, panel_);
        ShowActive(canvas_.get());
        model_->OpenWindow(MyLumivaleMyPhotosPanel::ViewId);
        panel_->setGeometry(0, 0, 800, 600);
    }
    void TearDown() override {
        model_->CloseAllWindows();
        canvas_.reset();
        MyPhotosTest::TearDown();
    }
    static void Key(int key, Qt::KeyboardModifiers mods = {}) {
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), mods);
    }

    std::unique_ptr<Client::CanvasView> canvas_;
    MyLumivaleMyPhotosPanel* panel_ = nullptr;
};

TEST_F(PanelOnCanvasTest, ListCommandsAndAcceleratorsOnlyWhileTheListHasTheFocus) {
    QSignalSpy toList(panel_, &MyLumivaleMyPhotosPanel::ListCommand);
    ASSERT_TRUE(PumpUntil([this] {
        QWidget* focus = QApplication::focusWidget();
        return focus != nullptr && (focus == panel_->List() || panel_->List()->isAncestorOf(focus));
    })) << "the list has the focus when the panel is first shown";
    Key(Qt::Key_A, Qt::ControlModifier);
    Key(Qt::Key_Delete);
    model_->SetOffline();
    Key(Qt::Key_Delete);  // offline: nothing
    model_->SetOnline();
    // The action bar's buttons go to the list as they are.
    auto* bar = panel_->ActionBar();
    for (int id : {Client::MyLumivaleMyPhotosActionBar::Delete,
                   Client::MyLumivaleMyPhotosActionBar::RotateRight}) {
        QWidget* button = bar->ButtonControl(id);
        QTest::mouseMove(button, button->rect().center());
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }
    DeliverReposted();
    EXPECT_EQ(Commands(toList), (std::vector<int>{32806, 32808, 133, 32800}));
}

TEST_F(PanelOnCanvasTest, ReportsNeverTakeTheFocusFromTheTitleAndItsDeleteKeyStaysThere) {
    QSignalSpy toList(panel_, &MyLumivaleMyPhotosPanel::ListCommand);
    QLineEdit* edit = panel_->TitleView()->Edit();
    // The title's clock stands still: the typed title is never due, so on a slow machine no send
    // (and no title put back from the photo) comes between the keys.
    panel_->TitleView()->Quiet().SetClock([] { return std::int64_t{0}; });
    // A photo to title: the box is enabled while one is selected.
    SignIn(L"ann@example.org", L"free", 0);
    const auto folder = lumivale::test::TestHome() / "canvas-titles";
    std::filesystem::create_directories(folder);
    lumivale::test::AddPhotoRecord(*model_->GetUserContext(), L"ann/1", L"ann@example.org", folder,
                                   {}, QColor(Qt::blue));
    panel_->OnOpened();
    auto* list = panel_->List()->View();
    list->selectionModel()->select(list->model()->index(0, 0), QItemSelectionModel::Select);
    ASSERT_TRUE(PumpUntil([edit] { return edit->isEnabled(); }));
    QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
    ASSERT_TRUE(PumpUntil([edit] { return edit->hasFocus(); }));
    QTest::keyClicks(edit, QStringLiteral("Beach"));

    const auto record = std::make_shared<Logic::PhotoRecord>();
    FireFromWorker(Event::RecordPutStarted(L"/home/u/Pictures/beach.jpg", record));
    ASSERT_TRUE(PumpUntil(
        [this] { return panel_->StatusStrip()->Text() == QStringLiteral("Uploading beach.jpg"); }));
    FireFromWorker(Event::RecordDelSucceeded(L"g1", record));
    DeliverReposted();
    EXPECT_EQ(QApplication::focusWidget(), edit);

    Key(Qt::Key_Home);
    Key(Qt::Key_Delete);
    EXPECT_EQ(edit->text(), QStringLiteral("each"));
    DeliverReposted();
    EXPECT_TRUE(Commands(toList).empty());
    const auto calls = controller_->PhotoCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), L"RecordRemove"), 0);
}

}  // namespace
