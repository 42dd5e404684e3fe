// The Galleries section on its own, signed in to the local service: the thumbnail fitting, the
// header count for 3, 1 and 0 subscribed galleries, subscribing and unsubscribing by a click on
// the picture (one request per click while it runs, the count and the golden frame following),
// each thumbnail downloaded once, a thumbnail fetched by another requester replacing the
// placeholder, an unreadable thumbnail shown as "not available", and the list leaving the
// dispatcher when it goes.
#include <gtest/gtest.h>

#include <QTest>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "client/controls/drawing.h"
#include "client/model.h"
#include "client/views/my/error_panel.h"
#include "client/views/my/galleries_panel.h"
#include "client/views/my/gallery_list.h"
#include "client_fixture.h"
#include "core/text.h"
#include "logic/account/context/remote_record_stream.h"
#include "logic/account/context/user_context.h"
#include "logic/model/gallery.h"
#include "logic/model/record.h"
#include "logic/model/record_stream.h"
#include "logic/store/app_registry.h"
#include "logic/store/config_file.h"
#include "logic/store/registry_names.h"
#include "logic/store/user.h"
#include "tests/support/log_capture.h"
#include "tests/support/queued_jobs.h"
#include "tests/support/service_fixture.h"
#include "tests/support/waits.h"

namespace {

using Client::MyLumivaleGalleriesPanel;
using Client::MyLumivaleGalleryList;
using lumivale::test::PumpUntil;

// The real controller, counting the requests the section makes; stream downloads can be held
// back (never started) to stand for a download that has not ended yet.
class CountingController : public Logic::Controller {
public:
    using Logic::Controller::Controller;

    // Counted before forwarding, so the counter holds the calls the section made, whatever the
    // service answers.
    void GallerySubscribe(const std::wstring& glid) override {
        ++subscribes;
        Controller::GallerySubscribe(glid);
    }
    void GalleryUnsubscribe(const std::wstring& glid) override {
        ++unsubscribes;
        Controller::GalleryUnsubscribe(glid);
    }
    // A held stream is still counted but never reaches the real controller, so no success or
    // failure event follows from it. Tests can then check what was asked for while the list stays
    // in its waiting state.
    void RecordStreamGet(const std::shared_ptr<Logic::RecordStream>& stream) override {
        ++streamGets;
        if (!holdStreams) {
            Controller::RecordStreamGet(stream);
        }
    }

    std::atomic<int> subscribes{0}, unsubscribes{0}, streamGets{0};
    std::atomic<bool> holdStreams{false};
};

// Notes the end of the sign-in.
class SignInEnd : public Logic::IEventObserver {
public:
    using IEventObserver::OnEvent;
    void OnEvent(const Logic::Event::AccountLogInSucceeded&) override { done = 1; }
    void OnEvent(const Logic::Event::AccountLogInFailed&) override { done = 2; }
    // 0 while the sign-in runs, 1 after success, 2 after failure. SignIn waits for any value but 0
    // and then insists on 1, so a refused sign-in ends the wait at once instead of running into
    // the time limit.
    std::atomic<int> done{0};
};

struct Seeded {
    std::string uid;
    std::vector<std::string> subscribed;
};

// Fixture with a signed-out model, a counting controller and a visible panel over four seeded
// galleries. Tests call SignIn first, then drive the list through real mouse clicks and repaints
// and look at the painted pixels, the cached images and the requests the service received.
class GalleriesTest : public lumivale::test::ServiceEndpointsTest {
protected:
    void SetUp() override {
        ServiceEndpointsTest::SetUp();
        lumivale::test::EnsureApplication();
        Logic::AppRegistry::instance()->CreateKey(Logic::Registry::ProgramKey);
        const std::vector<std::pair<std::string, std::string>> galleries = {
            {"gl-birds", "Birds"}, {"gl-city", "City"}, {"gl-sea", "Sea"}, {"gl-snow", "Snow"}};
        // Each gallery gets its own seed, 1 to 4, for its 400 x 300 picture, which the list scales
        // down to 100 x 75.
        unsigned seed = 1;
        for (const auto& [glid, title] : galleries) {
            service.store().add_gallery(glid, title, "Photos of " + title + "\nfrom our members",
                                        lumivale::test::Service::jpeg(400, 300, seed++));
        }
        model = std::make_shared<Client::Model>();
        controller = std::make_shared<CountingController>(model);
        panel = std::make_unique<MyLumivaleGalleriesPanel>(model, controller);
        // The model is given raw pointers here, so both observers have to be unsubscribed in
        // TearDown before they are destroyed.
        model->Subscribe(panel.get());  // the container's fan-out
        model->Subscribe(&signIn);
        // The size is fixed because the status strip's expected rectangle is worked out from it.
        panel->resize(900, 560);
        panel->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get(), lumivale::test::kHangGuardMs));
    }
    void TearDown() override {
        // The job threads serve the whole test program: only this test's jobs are waited for.
        service.release_stalls();
        // The stalls are released before this wait, since a job held in a stalled request could
        // not finish.
        lumivale::test::WaitForQueuedJobs();
        model->Unsubscribe(&signIn);
        model->Unsubscribe(panel.get());
        // The panel goes only after it has left the model, and before the account it displays is
        // reset.
        panel.reset();
        model->ResetUserContext();
        ServiceEndpointsTest::TearDown();
    }

    // An account subscribed to the given galleries, signed in through the controller.
    void SignIn(const std::string& uid, const std::vector<std::string>& subscribed) {
        service.add_account(uid, "secret");
        for (const auto& glid : subscribed) {
            service.store().subscribe(uid, glid);
        }
        auto settings = std::make_shared<Logic::ConfigSection>(
            std::make_shared<Logic::User>(core::utf8_to_wide(uid), L"secret"));
        settings->MediaFolder = core::from_path(lumivale::test::TestHome() / "media" / uid);
        // Cleared for each sign-in: a test may sign in several accounts in a row, and a 1 left
        // from the last one would end the wait below before the new sign-in has finished.
        signIn.done = 0;
        controller->AccountLogin(std::make_shared<Logic::UserContext>(model, settings));
        // A failed assertion here leaves only SignIn, not the calling test, which then carries on
        // with its next line.
        ASSERT_TRUE(PumpUntil([this] { return signIn.done != 0; }));
        ASSERT_EQ(signIn.done, 1);
        // Done after the sign-in has succeeded, so that the rows and the selected count come from
        // the new account.
        panel->Refresh();
    }

    MyLumivaleGalleryList& List() { return *panel->GetList(); }
    // Gives -1 when no row has the id. The helpers below pass the result straight on as a row, so
    // they are meant for seeded galleries after a sign-in.
    int RowOf(const std::wstring& glid) {
        for (int row = 0; row < List().GetItemCount(); ++row) {
            if (List().GetGallery(row)->Id == glid) {
                return row;
            }
        }
        return -1;
    }
    Client::Rect IconCell(int row) {
        Client::Rect cell;
        EXPECT_TRUE(List().GetCellRect(row, MyLumivaleGalleryList::IconColumn, cell));
        return cell;
    }
    // Clicks the centre of the icon cell, in the viewport's coordinates, so the click takes the
    // same way through the list as a user's.
    void ClickIcon(const std::wstring& glid) {
        const Client::Rect cell = IconCell(RowOf(glid));
        QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, cell.ToQRect().center());
    }
    // The painted pixel at dx of the left edge of a 100 pixels wide thumbnail, on the middle line
    // of the gallery's row.
    QColor FramePixel(const std::wstring& glid, int dx) {
        const Client::Rect cell = IconCell(RowOf(glid));
        const QImage shot = List().viewport()->grab().toImage();
        // The thumbnail is centred in its cell. In a cell 120 wide starting at 0, the picture
        // starts at (120 - 100) / 2 = 10, so dx -6 reads x = 4, in the margin where the frame is
        // drawn.
        const int left = cell.left + (cell.Width() - MyLumivaleGalleryList::ThumbWidth) / 2;
        return shot.pixelColor(left + dx, cell.top + cell.Height() / 2);
    }
    // The panel's picture into the folder LUMIVALE_TEST_SHOTS names, if any.
    void SaveShot(const char* name) {
        if (const char* shots = std::getenv("LUMIVALE_TEST_SHOTS")) {
            panel->grab().save(QString::fromUtf8(shots) + QLatin1Char('/') + QLatin1String(name));
        }
    }
    // Allows 6 steps per channel: against a red of 233, 239 still matches and 240 does not.
    static bool Near(QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 6 && std::abs(a.green() - b.green()) <= 6 &&
               std::abs(a.blue() - b.blue()) <= 6;
    }
    // Paints every row until each gallery shows its own downloaded thumbnail.
    bool AllThumbnailsShown() {
        // Scaled the same way as the list scales it, so the two images can be compared for
        // equality.
        const QImage placeholder =
            MyLumivaleGalleryList::ScaleToFit(Client::LoadImageResource(154));
        // Repaints on each round because painting is what makes the list ask for missing
        // thumbnails and pick up finished ones. Only an empty image and the placeholder count as
        // not shown, and a list without rows passes at once, so sign in first.
        return PumpUntil([&] {
            List().viewport()->repaint();
            for (int row = 0; row < List().GetItemCount(); ++row) {
                const QImage image = List().CachedImage(List().GetGallery(row)->Id);
                if (image.isNull() || image == placeholder) {
                    return false;
                }
            }
            return true;
        });
    }

    std::shared_ptr<Client::Model> model;
    std::shared_ptr<CountingController> controller;
    std::unique_ptr<MyLumivaleGalleriesPanel> panel;
    SignInEnd signIn;
};

TEST(GalleryThumbnails, ScaleToFitKeepsProportionsAndNeverEnlarges) {
    lumivale::test::EnsureApplication();
    struct Case {
        QSize in, out;
    };
    // The box is 100 x 75 and the tighter side decides. 300 x 100 is scaled by 1/3 to 100 x 33;
    // 150 x 300 is limited by its height, 75/300, and 37.5 is cut to 37. 50 x 20 already fits and
    // keeps its size.
    const Case cases[] = {{{400, 300}, {100, 75}}, {{50, 20}, {50, 20}},   {{300, 100}, {100, 33}},
                          {{100, 75}, {100, 75}},  {{150, 300}, {37, 75}}, {{1000, 10}, {100, 1}}};
    for (const Case& c : cases) {
        QImage image(c.in, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::red);
        EXPECT_EQ(MyLumivaleGalleryList::ScaleToFit(image).size(), c.out) << c.in.width();
    }
    // An empty image has no proportions to keep and has to come back empty.
    EXPECT_TRUE(MyLumivaleGalleryList::ScaleToFit(QImage()).isNull());
}

TEST_F(GalleriesTest, TheHeaderCountsTheSubscribedGalleries) {
    struct Case {
        const char* uid;
        std::vector<std::string> subscribed;
        QString text;
    };
    const std::vector<Case> cases = {
        {"three@example.org",
         {"gl-birds", "gl-sea", "gl-snow"},
         "You've selected 3 galleries. To select or unselect a gallery, click on the photo."},
        {"one@example.org",
         {"gl-city"},
         "You've selected 1 gallery. To select or unselect a gallery, click on the photo."},
        {"none@example.org", {}, "To select or unselect a gallery, click on the photo."},
    };
    // All three accounts sign in on the same panel, so the case also shows that nothing of the
    // previous account's selection stays in the count.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uid);
        SignIn(c.uid, c.subscribed);
        // The list shows all seeded galleries, subscribed or not; only the count depends on the
        // account.
        EXPECT_EQ(List().GetItemCount(), 4);
        EXPECT_EQ(MyLumivaleGalleriesPanel::HeaderText(panel->GetSelectedCount()), c.text);
    }
}

TEST_F(GalleriesTest, AClickOnThePictureSubscribesAndUnsubscribes) {
    SignIn("clicker@example.org", {"gl-birds"});
    ASSERT_EQ(panel->GetSelectedCount(), 1u);
    // The frame's two tones, sampled 6 and 3 pixels left of the picture.
    const QColor gold(233, 183, 24), light(255, 247, 104);
    EXPECT_TRUE(Near(FramePixel(L"gl-birds", -6), gold))
        << FramePixel(L"gl-birds", -6).name().toStdString();
    EXPECT_TRUE(Near(FramePixel(L"gl-birds", -3), light));
    EXPECT_TRUE(Near(FramePixel(L"gl-sea", -6), Qt::white)) << "no frame when not subscribed";

    // The title does nothing; the picture subscribes, once however often it is clicked meanwhile.
    const Client::Rect title = [&] {
        Client::Rect cell;
        EXPECT_TRUE(List().GetCellRect(RowOf(L"gl-sea"), 1, cell));
        return cell;
    }();
    QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, title.ToQRect().center());
    EXPECT_EQ(controller->subscribes, 0);
    // Holds the first subscribe request at the service, so that the second click surely falls
    // while the first is still running.
    service.fail(lumivale::test::FaultKind::stall, "/xml/1.0/subscribegalleries", 1);
    ClickIcon(L"gl-sea");
    ASSERT_TRUE(service.wait_for_stalls(1));
    // The request is known to have arrived by now. This click must neither send a second subscribe
    // nor turn into an unsubscribe.
    ClickIcon(L"gl-sea");
    service.release_stalls();
    ASSERT_TRUE(PumpUntil([this] { return panel->GetSelectedCount() == 2; }));
    EXPECT_EQ(controller->subscribes, 1);
    EXPECT_EQ(service.requests_to("/subscribegalleries").size(), 1u);
    // Looks at the service's own store as well, so a count changed only on the client would not
    // pass.
    const auto stored = service.store().subscriptions("clicker@example.org");
    EXPECT_NE(std::find(stored.begin(), stored.end(), "gl-sea"), stored.end());
    EXPECT_TRUE(Near(FramePixel(L"gl-sea", -6), gold));

    // A repeated success changes nothing: the count is taken from the account.
    model->Fire(Logic::Event::GallerySubscribeSucceeded(L"gl-sea"));
    EXPECT_EQ(panel->GetSelectedCount(), 2u);

    ClickIcon(L"gl-birds");
    ASSERT_TRUE(PumpUntil([this] { return panel->GetSelectedCount() == 1; }));
    EXPECT_EQ(controller->unsubscribes, 1);
    EXPECT_FALSE(Near(FramePixel(L"gl-birds", -6), gold));
    EXPECT_FALSE(Near(FramePixel(L"gl-birds", -3), light));
    // Neither gallery is subscribed at this point: gl-birds has just been left and gl-city never
    // was joined. A count lowered by one per event would fall below zero, while the right one
    // stays at 1 for gl-sea.
    model->Fire(Logic::Event::GalleryUnsubscribeSucceeded(L"gl-birds"));
    model->Fire(Logic::Event::GalleryUnsubscribeSucceeded(L"gl-city"));
    EXPECT_EQ(MyLumivaleGalleriesPanel::HeaderText(panel->GetSelectedCount()),
              "You've selected 1 gallery. To select or unselect a gallery, click on the photo.");

    // A refused request shows its text in the status strip.
    service.fail_with_status(403, "/xml/1.0/unsubscribegalleries", 1);
    // gl-sea is subscribed, so the click asks to unsubscribe and gets the 403; the count has to
    // stay at 1.
    ClickIcon(L"gl-sea");
    ASSERT_TRUE(PumpUntil([this] { return !panel->GetStatusStrip()->Text().isEmpty(); }));
    EXPECT_EQ(panel->GetSelectedCount(), 1u);
    // The strip fills the full width of the panel's bottom 48 pixels, from y = 512 to the end at
    // 560.
    EXPECT_EQ(panel->GetStatusStrip()->geometry(), QRect(0, 560 - 48, 900, 48));
    SaveShot("galleries-refused.png");
}

TEST_F(GalleriesTest, EachThumbnailIsDownloadedOnce) {
    SignIn("downloader@example.org", {"gl-city"});
    // Two paints in a row, with no events pumped between them: the second finds the downloads
    // still pending and must not ask for them again.
    List().viewport()->repaint();
    List().viewport()->repaint();
    ASSERT_TRUE(AllThumbnailsShown());
    // Now the thumbnails are cached, and further paints must not start a download either.
    for (int i = 0; i < 3; ++i) {
        List().viewport()->repaint();
    }
    EXPECT_EQ(controller->streamGets, 4);
    EXPECT_EQ(service.requests_to("/viewgalleryicon").size(), 4u);
    std::size_t storage = 0;
    for (const auto& request : service.requests()) {
        // rfind with position 0 tests for a prefix only, so a path with /storage/ further in is
        // not counted. One such GET is expected per gallery, next to its one icon request.
        storage += request.method == "GET" && request.path.rfind("/storage/", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(storage, 4u);

    SaveShot("galleries-panel.png");
}

TEST_F(GalleriesTest, AThumbnailFetchedByAnotherRequesterReplacesThePlaceholder) {
    // Set before signing in, because events are pumped there and a paint could already start the
    // downloads.
    controller->holdStreams = true;
    SignIn("other@example.org", {});
    List().viewport()->repaint();
    ASSERT_EQ(controller->streamGets, 4);
    const auto gallery = List().GetGallery(RowOf(L"gl-snow"));
    const QImage placeholder = MyLumivaleGalleryList::ScaleToFit(Client::LoadImageResource(154));
    ASSERT_EQ(List().CachedImage(gallery->Id), placeholder);
    SaveShot("galleries-placeholders.png");

    // The slideshow fetches the same thumbnail through its own copy of the record.
    const auto copy = Logic::RecordAmazonS3Proxy::FromStored(*gallery->GetThumbnail(), model);
    ASSERT_TRUE(copy);
    copy->SetFolder(gallery->GetThumbnail()->GetFolder());
    const auto stream = copy->GetStream(Logic::RecordStreamType::Thumb);
    // The event will carry the copy's stream, whose id the list has never seen, so matching by
    // stream id alone would leave the placeholder in place.
    ASSERT_NE(stream->GetId(),
              gallery->GetThumbnail()->GetStream(Logic::RecordStreamType::Thumb)->GetId());
    // The qualified call passes by the counting override, so this download really runs although
    // the list's own are held.
    controller->Controller::RecordStreamGet(stream);
    ASSERT_TRUE(PumpUntil([&] {
        List().viewport()->repaint();
        const QImage image = List().CachedImage(gallery->Id);
        return !image.isNull() && image != placeholder;
    }));
    EXPECT_EQ(List().CachedImage(gallery->Id).size(), QSize(100, 75));
}

TEST_F(GalleriesTest, AnUnreadableThumbnailShowsNotAvailable) {
    controller->holdStreams = true;
    // The sign-in pumps events, and a visible panel could be painted and ask for gl-city before
    // its file exists.
    panel->hide();  // nothing painted before the file is there
    SignIn("unreadable@example.org", {});
    const auto gallery = List().GetGallery(RowOf(L"gl-city"));
    const auto stream = gallery->GetThumbnail()->GetStream(Logic::RecordStreamType::Thumb);
    const std::filesystem::path file = core::to_path(stream->GetLocalLink());
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream is closed at the end of this statement, so the whole file is on disk
    // before the panel is shown.
    std::ofstream(file, std::ios::binary) << "not a picture";
    auto& log = lumivale_test::LogCapture::Instance();
    // Only entries written from here on can satisfy the check for gl-city below.
    log.Clear();
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get(), lumivale::test::kHangGuardMs));
    // Read off the interface thread: the placeholder first, then "not available".
    List().viewport()->repaint();
    const QImage notAvailable = MyLumivaleGalleryList::ScaleToFit(Client::LoadImageResource(193));
    EXPECT_TRUE(PumpUntil([&] {
        List().viewport()->repaint();
        return List().CachedImage(gallery->Id) == notAvailable;
    }));
    bool logged = false;
    for (const auto& entry : log.Entries()) {
        logged = logged || entry.message.find(L"gl-city") != std::wstring::npos;
    }
    EXPECT_TRUE(logged);
    // Four galleries less gl-city, whose file was found on disk; the other three were asked for
    // and held.
    EXPECT_EQ(controller->streamGets, 3) << "the file on disk is not downloaded again";
}

TEST_F(GalleriesTest, TheListLeavesTheDispatcherWhenItGoes) {
    SignIn("leaver@example.org", {});
    // This second panel is not subscribed to the model by the test, so what is tried here is the
    // registration its list makes itself.
    auto other = std::make_unique<MyLumivaleGalleriesPanel>(model, controller);
    other.reset();
    const auto stream =
        List().GetGallery(0)->GetThumbnail()->GetStream(Logic::RecordStreamType::Thumb);
    // Were the destroyed list still registered, these events would be delivered to freed memory.
    model->Fire(Logic::Event::RecordStreamGetSucceeded(stream));
    model->Fire(Logic::Event::RecordStreamGetFailed(stream));
    // Runs what the events may have queued for the interface thread, so late deliveries also fall
    // inside the test.
    QCoreApplication::processEvents();
    EXPECT_EQ(List().GetItemCount(), 4);
}

}  // namespace
