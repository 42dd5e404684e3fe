// The My Photos panel against the local service, with the real controller and job thread, in a
// shown top-level window driven by clicks and keys: a picked .jpeg photo goes up with its pasted
// title cleaned of the characters a title cannot hold, and the shared guest account's photos refuse
// deletion, turns and titles (the strip says so and the photo is put back) while the guest's own
// waiting photos stay editable here; the guest's added photo is kept here and said so; and "Upload
// Photos Now" sends the waiting photos as one run, counted like a batch, and leaves the selection
// and the photo count true; a long report leaves the offer in view, and Enter chooses it.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>

#include "client/views/my/photo_title_invite_view.h"
#include "client/views/my/photos_action_bar.h"
#include "client/views/my/photos_description.h"
#include "client/views/my/profile_bar.h"
#include "client/views/my/upload_now_view.h"
#include "logic/account/jobs/upload_journal.h"
#include "logic/account/jobs/upload_manager.h"
#include "logic/model/user_profile.h"
#include "logic/store/guest_account.h"
#include "photo_service_fixture.h"

namespace {

using Bar = Client::MyLumivaleMyPhotosActionBar;
using lumivale::test::PumpUntil;

class PhotoPanelService : public lumivale::test::MyPhotosServiceTest {
protected:
    void ShowPanel() { MyPhotosServiceTest::ShowPanel({800, 560}); }

    void Click(int button) {
        QWidget* control = panel->ActionBar()->ButtonControl(button);
        ASSERT_NE(control, nullptr);
        QTest::mouseMove(control, control->rect().center());
        QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
    }
    // Pastes the text into the line edit, as a user pasting it from elsewhere.
    static void Paste(QLineEdit* edit, const QString& text) {
        QGuiApplication::clipboard()->setText(text);
        edit->setFocus();
        edit->selectAll();
        QTest::keySequence(edit, QKeySequence::Paste);
    }
    const lumivale::service::MediaInfo& Stored(const std::string& guid) {
        static lumivale::service::MediaInfo none;
        const auto media = service.store().media(guid);
        last_ = media ? *media : none;
        return last_;
    }

private:
    lumivale::service::MediaInfo last_;
};

TEST_F(PhotoPanelService, APickedJpegFileGoesUpWithItsPastedTitleCleaned) {
    SignIn("alice@example.org", "secret");
    ShowPanel();
    const auto file = folder / "sea.jpeg";
    lumivale::test::WriteJpeg(file, QColor(40, 70, 210), {640, 480});
    PickFiles({file});
    Click(Bar::AddPhotos);
    ASSERT_TRUE(PumpUntil([&] { return panel->List()->TitleOverlay() != nullptr; }));
    auto* overlay = panel->List()->TitleOverlay();
    ASSERT_TRUE(PumpUntil([&] { return panel->List()->ShownOverlay() == overlay; }));
    auto* box = overlay->findChild<QLineEdit*>();
    ASSERT_NE(box, nullptr);
    // Non-characters and a line separator, as text pasted from another program may hold them.
    Paste(box, QString::fromStdWString(std::wstring(L"Sea") + wchar_t(0xFFFE) + L"side" +
                                       wchar_t(0x2028) + L"at" + wchar_t(0xFFFF) + L"dusk" +
                                       wchar_t(0x2029)));
    emit overlay->Posted(191);

    ASSERT_TRUE(WaitForStrip(QStringLiteral("Photo uploaded.")))
        << panel->StatusStrip()->Text().toStdString();
    const auto stored = service.store().media_of(account.uid);
    ASSERT_EQ(stored.size(), 1U);
    EXPECT_EQ(stored[0].description, "Sea side at dusk ");
    ASSERT_EQ(panel->List()->TileCount(), 1);
    EXPECT_EQ(panel->List()->StreamAt(0)->GetParent()->GetDescription(), L"Sea side at dusk ");
}

TEST_F(PhotoPanelService, TheSharedGuestPhotosAreReadOnlyAndPutBackAndItsOwnWaitingOnesAreNot) {
    const std::string guest = core::wide_to_utf8(Logic::GetGuestLogin());
    SignIn(guest, core::wide_to_utf8(Logic::GetGuestPassword()));
    const std::string shared = service.add_photo(guest, "Welcome");
    const auto record = AddRecord(shared, "Welcome", QColor(210, 40, 40));
    const auto waiting = AddRecord("/" + guest + "/2026-12-13/photo/local-1", "", Qt::green);
    waiting->SetUploadPending(true);
    ShowPanel();
    ASSERT_EQ(panel->List()->TileCount(), 2);
    const int sharedRow = panel->List()->StreamAt(0)->GetParent() == record ? 0 : 1;

    // Delete -> Yes: refused, said so, the tile stays and the service keeps the photo.
    Select(sharedRow);
    QString question;
    lumivale::test::AnswerNextBox(QMessageBox::Yes, &question);
    Click(Bar::Delete);
    ASSERT_TRUE(
        WaitForStrip(QStringLiteral("Photo not deleted. The guest account's photos cannot "
                                    "be changed.")))
        << panel->StatusStrip()->Text().toStdString();
    EXPECT_EQ(question, QStringLiteral("Delete 1 photo?"));
    EXPECT_EQ(panel->List()->TileCount(), 2);
    EXPECT_EQ(Stored(shared).guid, shared);

    // A turn: refused, said so, the rotation put back here and unchanged there.
    Click(Bar::RotateRight);
    ASSERT_TRUE(
        WaitForStrip(QStringLiteral("Photo not turned. The guest account's photos cannot be "
                                    "changed.")));
    EXPECT_TRUE(PumpUntil([&] { return record->GetAttribute(L"rotation").empty(); }));
    EXPECT_EQ(Stored(shared).attributes.count("rotation"), 0U);

    // A title typed and sent with Enter: refused, said so, the old title shown again.
    QLineEdit* edit = panel->TitleView()->Edit();
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("Mine now"));
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_TRUE(
        WaitForStrip(QStringLiteral("Title not saved. The guest account's photos "
                                    "cannot be changed.")));
    EXPECT_TRUE(PumpUntil([&] { return edit->text() == QStringLiteral("Welcome"); }))
        << edit->text().toStdString();
    EXPECT_EQ(record->GetDescription(), L"Welcome");
    EXPECT_EQ(Stored(shared).description, "Welcome");

    // The guest's own photo waiting for its upload turns and goes here, asking nobody.
    service.clear_requests();
    Select(1 - sharedRow);
    Click(Bar::RotateRight);
    EXPECT_TRUE(PumpUntil([&] { return waiting->GetAttribute(L"rotation") == L"90"; }));
    lumivale::test::AnswerNextBox(QMessageBox::Yes, &question);
    Click(Bar::Delete);
    ASSERT_TRUE(WaitForStrip(QStringLiteral("Photo deleted.")));
    ASSERT_EQ(panel->List()->TileCount(), 1);
    EXPECT_EQ(panel->List()->StreamAt(0)->GetParent(), record);
    EXPECT_TRUE(service.requests_to("/deletemedia").empty());
    EXPECT_TRUE(service.requests_to("/updatemediaattributes").empty());
}

// The guest's "Add Photos" keeps the photo here, striped, and the strip says so; nothing reaches
// the service.
TEST_F(PhotoPanelService, TheGuestsAddedPhotoIsKeptHereAndSaidSo) {
    const std::string guest = core::wide_to_utf8(Logic::GetGuestLogin());
    SignIn(guest, core::wide_to_utf8(Logic::GetGuestPassword()));
    ShowPanel();
    const auto file = folder / "in" / "harbour.jpg";
    lumivale::test::WriteJpeg(file, QColor(40, 70, 210), {640, 480});
    PickFiles({file});
    Click(Bar::AddPhotos);
    ASSERT_TRUE(PumpUntil([&] { return panel->List()->TitleOverlay() != nullptr; }));
    emit panel->List()->TitleOverlay()->Posted(191);
    ASSERT_TRUE(WaitForStrip(QStringLiteral("Photo kept on this computer; sign in to upload it.")))
        << panel->StatusStrip()->Text().toStdString();
    ASSERT_EQ(panel->List()->TileCount(), 1);
    EXPECT_TRUE(panel->List()->StreamAt(0)->GetParent()->IsUploadPending());
    EXPECT_TRUE(lumivale::test::TileIsStriped(*panel->List(), 0));
    EXPECT_TRUE(service.requests_to("/putmedia").empty());
}

// "Upload Photos Now" sends the photos that waited as one run, counted like a batch, and leaves
// the selection as the user left it; the quota line counts the photos once they are up, and
// Delete asks about the selected photo only.
class UploadPhotosNow : public PhotoPanelService, public ::testing::WithParamInterface<int> {};

TEST_P(UploadPhotosNow, KeepsTheSelectionAndTheCountsTrue) {
    const int count = GetParam();
    SignIn("alice@example.org", "secret");
    for (int i = 1; i <= 2; ++i) {
        AddRecord(service.add_photo(account.uid, "Shared " + std::to_string(i)), "",
                  QColor(210, 40, 40));
    }
    // Each waiting photo is a picture of its own: one of the same bytes as a photo already sent
    // is that photo.
    std::vector<std::shared_ptr<Logic::Record>> waiting;
    for (int i = 1; i <= count; ++i) {
        waiting.push_back(
            AddRecord("/" + account.uid + "/2026-12-13/photo/local-" + std::to_string(i), "",
                      QColor(40, 70 + 20 * i, 210), true));
    }
    context->SetProfile(
        std::make_shared<Logic::UserProfile>(core::utf8_to_wide(account.uid), L"free", 100));
    ShowPanel();
    ASSERT_EQ(panel->List()->TileCount(), 2 + count);
    EXPECT_EQ(panel->QuotaLine()->Text(), QStringLiteral("2 photos - 98 remaining"));
    auto* offer = panel->List()->UploadNowOverlay();
    ASSERT_NE(offer, nullptr);
    ASSERT_EQ(panel->List()->ShownOverlay(), offer);

    Select(1);
    QWidget* upload = offer->ButtonById(Client::UploadNowView::UploadButton);
    QTest::mouseClick(upload, Qt::LeftButton, {}, upload->rect().center());
    const QString said = count == 1 ? QStringLiteral("Photo uploaded.")
                                    : QStringLiteral("%1 photos uploaded.").arg(count);
    ASSERT_TRUE(WaitForStrip(said)) << panel->StatusStrip()->Text().toStdString() << RequestPaths();
    // The run is over: no upload is left counted as waiting, so the strip is idle.
    EXPECT_FALSE(StatusStrip().IsBusy());
    EXPECT_FALSE(StatusStrip().BusyAnimation()->isVisible());
    EXPECT_EQ(Logic::upload_manager::instance()->Count(), 0U);
    for (const auto& record : waiting) {
        EXPECT_FALSE(record->IsUploadPending());
    }
    EXPECT_EQ(service.requests_to("/commitmedia").size(), static_cast<std::size_t>(count));
    EXPECT_EQ(panel->List()->ShownOverlay(), nullptr);
    EXPECT_EQ(panel->QuotaLine()->Text(),
              QStringLiteral("%1 photos - %2 remaining").arg(2 + count).arg(98 - count));
    const auto selected = panel->List()->View()->selectionModel()->selectedIndexes();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.front().row(), 1);

    QString question;
    lumivale::test::AnswerNextBox(QMessageBox::No, &question);
    Click(Bar::Delete);
    ASSERT_TRUE(PumpUntil([&] { return !question.isEmpty(); }));
    EXPECT_EQ(question, QStringLiteral("Delete 1 photo?"));
}

INSTANTIATE_TEST_SUITE_P(Counts, UploadPhotosNow, ::testing::Values(1, 3));

// A start's note of many waiting photos that may be on the service (one line each, as a long
// report is) never buries the offer: the strip stops where the offer's height begins, "Upload
// Photos Now" stays whole in view above it at the window's first size, and Enter over the photos
// sends them.
TEST_F(PhotoPanelService, ALongReportKeepsTheOfferInViewAndEnterSendsThePhotos) {
    SignIn("alice@example.org", "secret");
    constexpr int kWaiting = 3;
    for (int i = 1; i <= kWaiting; ++i) {
        AddRecord("/" + account.uid + "/2026-12-13/photo/local-" + std::to_string(i), "",
                  QColor(40, 70 + 20 * i, 210), true);
    }
    MyPhotosServiceTest::ShowPanel({525, 532});  // My Photos in the window's smallest size
    auto* offer = panel->List()->UploadNowOverlay();
    ASSERT_NE(offer, nullptr);
    ASSERT_EQ(panel->List()->ShownOverlay(), offer);
    std::wstring notes;
    for (int i = 0; i < 97; ++i) {
        notes += (notes.empty() ? L"" : L"\n") +
                 Logic::MaybeOnServiceText(L"IMG_" + std::to_wstring(i) + L".jpg");
    }
    model->Fire(Logic::Event::RecordPutFailed(L"", notes));
    ASSERT_TRUE(PumpUntil([&] { return StatusStrip().Text().size() > 1000; }));
    QWidget* upload = offer->ButtonById(Client::UploadNowView::UploadButton);
    const QRect button(upload->mapTo(panel.get(), QPoint(0, 0)), upload->size());
    EXPECT_TRUE(panel->rect().contains(button));
    EXPECT_LE(button.bottom(), StatusStrip().geometry().top()) << "the strip covers the offer";
    EXPECT_TRUE(panel->List()->geometry().contains(button))
        << "the offer lies within the list shown";

    panel->List()->View()->setFocus();
    ASSERT_TRUE(PumpUntil([&] { return panel->List()->View()->hasFocus(); }));
    // Enter as the canvas hands a key to the section shown.
    const QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    EXPECT_TRUE(panel->PreTranslateKey(enter));
    ASSERT_TRUE(WaitForStrip(QStringLiteral("%1 photos uploaded.").arg(kWaiting)))
        << StatusStrip().Text().toStdString();
    EXPECT_EQ(panel->List()->ShownOverlay(), nullptr);
}

}  // namespace
