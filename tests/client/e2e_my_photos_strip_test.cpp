// The status strip of My Photos against the local service, the whole panel in a top-level window
// with the real controller and job thread: Cancel during an upload stops the running one too
// (unless its commit has gone through) and the animation with it; an upload that failed after
// its retries is named and leaves the strip idle once later ones succeed; the failures of a
// several-photo upload stay listed by name; and with the service out of reach the strips of My
// Lumivale say so and a turn that could not be sent says it failed.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <cstdlib>
#include <fstream>

#include "client/views/my/photo_title_invite_view.h"
#include "client/views/my/share_panel.h"
#include "logic/account/jobs/record_put.h"
#include "photo_service_fixture.h"

namespace {

using lumivale::test::PumpUntil;
using Strip = Client::MyLumivaleErrorPanel;

constexpr int kLongWait = lumivale::test::kHangGuardMs;

// The upload copies' folders left in the folder.
std::size_t UploadFolders(const std::filesystem::path& folder) {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        count += entry.path().filename().string().rfind("lumivale-upload-", 0) == 0 ? 1U : 0U;
    }
    return count;
}

class PhotoStripService : public lumivale::test::MyPhotosServiceTest {
protected:
    void SetUp() override {
        MyPhotosServiceTest::SetUp();
        keepJobQueue = true;
        SignIn("alice@example.org", "secret");
        std::filesystem::create_directories(folder / "tmp");
        // The upload copies go here, apart from other programs'.
        ::setenv("TMPDIR", (folder / "tmp").c_str(), 1);
        ShowPanel({800, 600});
    }
    void TearDown() override {
        MyPhotosServiceTest::TearDown();
        ::unsetenv("TMPDIR");
    }

    // A JPEG photo in the test folder; `broken` gives a file that starts like a JPEG and is not.
    std::filesystem::path Photo(const std::string& name, bool broken = false) {
        const auto path = folder / name;
        if (broken) {
            std::ofstream(path, std::ios::binary) << "\xFF\xD8\xFF not a picture";
        } else {
            lumivale::test::WriteJpeg(path, QColor(40, 70, 210), {640, 480});
        }
        return path;
    }

    // Picks the files with "Add Photos" and confirms the title overlay, as the user does.
    void Upload(const std::vector<std::filesystem::path>& files) {
        PickFiles(files);
        panel->List()->Command(190);
        auto* overlay = panel->List()->TitleOverlay();
        ASSERT_NE(overlay, nullptr);
        emit overlay->Posted(191);
    }

    // The requests the service had and the strip's text, for failure messages.
    std::string RequestsAndStrip() const {
        return RequestPaths() + StatusStrip().Text().toStdString();
    }

    // The liveness check that finds the service again, as the program's timer runs it.
    void BackOnline() {
        controller->IsAlive();
        ASSERT_TRUE(PumpUntil(
            [&] {
                return model->IsConnected() &&
                       !StatusStrip().Text().contains(QStringLiteral("Lumivale is offline"));
            },
            kLongWait))
            << StatusStrip().Text().toStdString();
    }
};

// Three photos queued, Cancel pressed while the first is held by the service: before its commit
// nothing is committed, its copies go and the strip says cancelled; held in its commit it is
// uploaded and the strip says so. Either way the animation stops.
TEST_F(PhotoStripService, CancelStopsTheRunningUploadAndTheAnimation) {
    struct Case {
        const char* held;    // the request the service holds back
        const char* method;  // of that request
        std::size_t committed;
        const char* text;
    };
    const Case cases[] = {
        {"/storage/", "PUT", 0, "Upload cancelled."},
        {"/lumivale/commitmedia", "POST", 1,
         "Upload cancelled; held-1.jpg had already been uploaded."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.held);
        service.clear_requests();
        const std::size_t before = service.store().media_of(account.uid).size();
        lumivale::test::Fault hold;
        hold.kind = lumivale::test::FaultKind::stall;
        hold.path = c.held;
        hold.method = c.method;
        hold.times = 1;
        service.add_fault(hold);
        Upload({Photo("held-1.jpg"), Photo("held-2.jpg"), Photo("held-3.jpg")});
        // The upload starts from the event loop: it runs while the service is asked.
        ASSERT_TRUE(PumpUntil(
            [&] { return service.wait_for_stalls(1, std::chrono::milliseconds(1)); }, kLongWait))
            << RequestsAndStrip();
        ASSERT_TRUE(WaitForStrip(QStringLiteral("Uploading held-1.jpg")));
        EXPECT_TRUE(StatusStrip().IsBusy());

        auto* cancel = StatusStrip().CancelButton();
        ASSERT_TRUE(cancel->isVisible());
        QTest::mouseClick(cancel, Qt::LeftButton, {}, cancel->rect().center());
        service.release_stalls();
        ASSERT_TRUE(PumpUntil([&] { return !StatusStrip().IsBusy(); }, kLongWait))
            << StatusStrip().Text().toStdString();
        EXPECT_EQ(StatusStrip().Text().toStdString(), c.text);
        EXPECT_FALSE(StatusStrip().BusyAnimation()->isVisible());
        lumivale::test::WaitForQueuedJobs();
        EXPECT_TRUE(model->IsConnected()) << "an abort is no lost connection";
        EXPECT_EQ(service.store().media_of(account.uid).size(), before + c.committed);
        if (c.committed == 0) {
            EXPECT_TRUE(service.requests_to("/commitmedia").empty());
        } else {
            // A held commit can outlast the call's time-out on a loaded machine and be sent
            // again; the service still holds the photo once (above).
            EXPECT_GE(service.requests_to("/commitmedia").size(), c.committed);
        }
        EXPECT_EQ(service.requests_to("/putmedia").size(), 1U) << "the two queued never ran";
        EXPECT_EQ(UploadFolders(folder / "tmp"), 0U);
        EXPECT_TRUE(Logic::upload_manager::instance()->Pending().empty());
        service.clear_faults();
    }
}

// The service answers 500 to every reservation: the job runs four times (four starts) and fails
// once, and the strip names the file. The strip ends idle, and again after a later run of two
// uploads that succeed, which it counts.
TEST_F(PhotoStripService, FailedUploadThenGoodOnesLeaveTheStripIdle) {
    service.fail_with_status(500, "/putmedia");
    Upload({Photo("refused.jpg")});
    const QString retryLater = QStringLiteral("refused.jpg could not be uploaded: ") +
                               QString::fromWCharArray(Logic::RecordPutIOReq::RetryLaterText);
    ASSERT_TRUE(PumpUntil([&] { return StatusStrip().Text().startsWith(retryLater); }, kLongWait))
        << StatusStrip().Text().toStdString();
    EXPECT_EQ(service.requests_to("/putmedia").size(), 4U);
    EXPECT_FALSE(StatusStrip().IsBusy());

    service.clear_faults();
    BackOnline();
    Upload({Photo("fine-1.jpg"), Photo("fine-2.jpg")});
    ASSERT_TRUE(WaitForStrip(QStringLiteral("2 photos uploaded."), kLongWait))
        << StatusStrip().Text().toStdString();
    EXPECT_FALSE(StatusStrip().IsBusy());
    EXPECT_FALSE(StatusStrip().BusyAnimation()->isVisible());
    EXPECT_TRUE(PumpUntil([&] { return !StatusStrip().IsCancelShown(); }));
    EXPECT_EQ(service.store().media_of(account.uid).size(), 2U);
}

// Two of three photos cannot be prepared: once all have ended the strip names both with their
// reasons, wrapped inside the strip, which grows to show it whole.
TEST_F(PhotoStripService, FailuresOfSeveralPhotosStayListed) {
    Upload({Photo("a.jpg", true), Photo("b.jpg"), Photo("c.jpg", true)});
    ASSERT_TRUE(PumpUntil(
        [&] {
            return StatusStrip().Text().contains(QStringLiteral("could not be uploaded")) &&
                   !StatusStrip().IsBusy();
        },
        kLongWait))
        << RequestsAndStrip();
    const QString text = StatusStrip().Text();
    // Each with the image processor's reason, which names the file.
    EXPECT_TRUE(text.startsWith(QStringLiteral("2 of 3 photos could not be uploaded: a.jpg (")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("; c.jpg ("))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("b.jpg")));
    EXPECT_EQ(service.store().media_of(account.uid).size(), 1U);
    // Nothing of it lies under the Cancel button, and the strip is tall enough for every line.
    auto& strip = StatusStrip();
    const QLabel* label = strip.findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    ASSERT_TRUE(strip.IsCancelShown());
    EXPECT_LT(label->geometry().right(), strip.CancelButton()->geometry().left());
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    EXPECT_EQ(strip.geometry().bottom(), panel->height() - 1);
    EXPECT_EQ(panel->List()->geometry().bottom(), strip.geometry().top() - 1);
}

// The service stops answering while My Photos and Friends are open: every strip says the
// program is offline, a turn tried then says it failed; once the service answers again and a
// change goes through, the offline line goes.
TEST_F(PhotoStripService, OfflineIsSaidAndAFailedTurnReported) {
    Client::MyLumivaleSharePanel friends(model, controller);
    friends.resize(600, 400);
    Upload({Photo("turn.jpg")});
    ASSERT_TRUE(PumpUntil([&] { return panel->List()->TileCount() == 1; }, kLongWait));
    lumivale::test::WaitForQueuedJobs();
    const QString offline = QStringLiteral("Lumivale is offline");
    EXPECT_FALSE(StatusStrip().Text().contains(offline));

    service.set_refusing(true);
    panel->List()->View()->selectAll();
    panel->Command(32800);
    ASSERT_TRUE(PumpUntil([&] { return StatusStrip().Text().contains(offline); }, kLongWait))
        << StatusStrip().Text().toStdString();
    ASSERT_TRUE(PumpUntil([&] {
        return StatusStrip().Text().startsWith(QStringLiteral("We were unable to turn the photo."));
    }));
    auto* friendsStrip = friends.findChild<Strip*>();
    ASSERT_NE(friendsStrip, nullptr);
    // Each strip hears of the connection by its own event, so this one may come a little later.
    EXPECT_TRUE(PumpUntil([&] { return friendsStrip->Text().startsWith(offline); }))
        << friendsStrip->Text().toStdString();

    service.set_refusing(false);
    BackOnline();
    EXPECT_TRUE(PumpUntil([&] { return friendsStrip->Text().isEmpty(); }))
        << friendsStrip->Text().toStdString();
}

}  // namespace
