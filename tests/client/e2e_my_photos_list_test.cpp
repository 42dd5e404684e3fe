// The photo list of My Photos against the local service, alone in a top-level window with the
// real controller and job thread: two picked photos uploaded with one title, a photo turned, a
// turn the service refuses put back, a photo deleted after its confirmation, photos deleted or
// added elsewhere leaving or joining after the poll that learns of them, and a deletion beside an
// addition, which leaves the service's count as it was, following the periodic read of the list.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/views/my/left_panel.h"
#include "client/views/my/photo_title_invite_view.h"
#include "logic/account/jobs/event_jobs.h"
#include "logic/account/jobs/record_jobs.h"
#include "photo_service_fixture.h"

namespace {

using lumivale::test::Near;
using lumivale::test::PumpUntil;
using lumivale::test::TilePixel;

class PhotoListService : public lumivale::test::MyPhotosServiceTest {
protected:
    void SetUp() override {
        MyPhotosServiceTest::SetUp();
        SignIn("alice@example.org", "secret");
        ShowList({520, 300});
    }

    void TearDown() override {
        Logic::SetOwnListPeriod(std::chrono::minutes(9));
        MyPhotosServiceTest::TearDown();
    }

    // One poll on the job thread, as the timer runs it; the list hears of it on its own thread.
    void Poll() {
        if (!timedPoll) {
            timedPoll = std::make_shared<Logic::EventGetNewIOReq>(model);
            timedPoll->IsAutomatic = true;
        }
        Logic::IOReqManager::instance()->Add(timedPoll);
        lumivale::test::WaitForQueuedJobs();
        QCoreApplication::processEvents();
    }
    // The guids of the list's rows, in order.
    std::vector<std::string> Listed() const {
        std::vector<std::string> rows;
        for (const auto& tile : list->Tiles()->Tiles()) {
            rows.push_back(core::wide_to_utf8(tile.record->GetGuid()));
        }
        return rows;
    }

    std::shared_ptr<Logic::EventGetNewIOReq> timedPoll;

    // The service's "rotation" of the photo of a row ("" when it has none).
    std::string ServiceRotation(int row) {
        const auto media =
            service.store().media(core::wide_to_utf8(list->StreamAt(row)->GetParent()->GetGuid()));
        if (!media || media->attributes.count("rotation") == 0) {
            return {};
        }
        return media->attributes.at("rotation");
    }
};

TEST_F(PhotoListService, PickedPhotosUploadTurnAndGoAway) {
    list->Refresh();
    EXPECT_EQ(list->ShownOverlay(), list->EmptyOverlay());
    const QColor red(210, 40, 40);
    const QColor blue(40, 70, 210);
    lumivale::test::WriteJpeg(folder / "beach-1.jpg", red, {640, 480});
    lumivale::test::WriteJpeg(folder / "beach-2.jpg", blue, {640, 480});
    PickFiles({folder / "beach-1.jpg", folder / "beach-2.jpg"});
    list->Command(190);
    auto* overlay = list->TitleOverlay();
    ASSERT_NE(overlay, nullptr);
    ASSERT_EQ(list->ShownOverlay(), overlay);
    if (auto* box = overlay->findChild<QLineEdit*>()) {
        box->setFocus();
        QTest::keyClicks(box, QStringLiteral("Beach"));
    }
    const std::string title = overlay->GetTitle().toStdString();
    emit overlay->Posted(191);
    ASSERT_TRUE(PumpUntil([&] { return list->TileCount() == 2; })) << RequestPaths();
    EXPECT_EQ(service.requests_to("/putmedia").size(), 2U);
    EXPECT_EQ(service.requests_to("/commitmedia").size(), 2U);
    EXPECT_EQ(service.store().media_of(account.uid).size(), 2U);
    for (const auto& media : service.store().media_of(account.uid)) {
        EXPECT_EQ(media.description, title);
    }
    EXPECT_EQ(list->ShownOverlay(), nullptr);
    EXPECT_TRUE(Logic::upload_manager::instance()->Pending().empty());
    EXPECT_TRUE(Near(TilePixel(*list, 0), red));
    EXPECT_TRUE(Near(TilePixel(*list, 1), blue));

    // Turned clockwise: the service stores "90" and the landscape tile stands upright.
    Select(0);
    list->Command(32800);
    ASSERT_TRUE(PumpUntil([&] { return ServiceRotation(0) == "90"; }));
    EXPECT_NE(service.last_request("/updatemediaattributes").body.find("90"), std::string::npos);
    EXPECT_FALSE(Near(TilePixel(*list, 0, {46, 0}), red));
    EXPECT_TRUE(Near(TilePixel(*list, 0, {0, 46}), red));

    // Deleted after the confirmation: only that photo, only its tile.
    const auto second = list->StreamAt(1)->GetParent();
    const std::string kept = core::wide_to_utf8(second->GetGuid());
    QString question;
    lumivale::test::AnswerNextBox(QMessageBox::Yes, &question);
    list->Command(133);
    EXPECT_EQ(question, QStringLiteral("Delete 1 photo?"));
    ASSERT_TRUE(PumpUntil([&] { return list->TileCount() == 1; })) << RequestPaths();
    EXPECT_EQ(service.requests_to("/deletemedia").size(), 1U);
    ASSERT_EQ(service.store().media_of(account.uid).size(), 1U);
    EXPECT_TRUE(service.store().media(kept));
    EXPECT_EQ(list->StreamAt(0)->GetParent(), second);

    // A turn the service refuses is put back on the tile.
    service.fail_with_status(500, "/updatemediaattributes");
    Select(0);
    list->Command(32800);
    EXPECT_EQ(second->GetAttribute(L"rotation"), L"90");
    // The turn drops the tile's old picture at once; it is drawn again off the interface thread,
    // where the refusal may already find it.
    EXPECT_FALSE(list->Tiles()->IsDrawn(0));
    ASSERT_TRUE(PumpUntil([&] { return second->GetAttribute(L"rotation").empty(); }, 90000));
    ASSERT_TRUE(PumpUntil([&] { return Near(TilePixel(*list, 0, {46, 0}), blue); }));
    EXPECT_EQ(ServiceRotation(0), "");
}

// Photos deleted or added elsewhere (by the command-line client, with the same account) leave or
// join the list's rows after the poll that learns of them, and only they, and the menu's
// "My Photos (N)" counts the rows shown at each step; a poll that finds nothing changed leaves
// every row. The account's only photo deleted elsewhere leaves the empty list's offer.
TEST_F(PhotoListService, PhotosDeletedOrAddedElsewhereFollowThePollThatLearnsOfThem) {
    std::vector<std::string> guids;
    for (int i = 0; i < 5; ++i) {
        guids.push_back(service.add_photo(account.uid, "Photo " + std::to_string(i)));
    }
    // As the sign-in lists them.
    ASSERT_TRUE(Logic::RecordRefreshIOReq(core::utf8_to_wide(account.uid), model).Execute());
    list->Refresh();
    ASSERT_TRUE(PumpUntil([&] { return list->TileCount() == 5; }));
    // The menu of My Lumivale beside the list, told of every event as its container tells it.
    Client::MyLumivaleLeftPanel menu(model, controller);
    model->Subscribe(&menu);
    const std::unique_ptr<Client::MyLumivaleLeftPanel,
                          std::function<void(Client::MyLumivaleLeftPanel*)>>
        unsubscribe(&menu, [&](Client::MyLumivaleLeftPanel* told) { model->Unsubscribe(told); });
    menu.Rebuild();
    const auto counted = [&] {
        return menu.Menu()->GetItemText(0, 0) ==
               QStringLiteral("My Photos (%1)").arg(list->TileCount());
    };
    EXPECT_TRUE(counted()) << menu.Menu()->GetItemText(0, 0).toStdString();
    const auto listed = [&] { return Listed(); };
    const auto poll = [&] { Poll(); };
    const auto erase = [&](std::initializer_list<int> which) {
        service.store().with([&](lumivale::service::State& state) {
            for (const int at : which) {
                state.erase_media(guids[static_cast<std::size_t>(at)]);
            }
        });
    };

    service.clear_requests();
    poll();
    EXPECT_EQ(list->TileCount(), 5);
    EXPECT_TRUE(service.requests_to("/getusermedia").empty()) << "nothing changed: no list read";
    erase({1, 2, 4});
    EXPECT_EQ(list->TileCount(), 5) << "nothing is learnt before the poll";
    poll();
    ASSERT_TRUE(PumpUntil([&] { return list->TileCount() == 2 && counted(); })) << RequestPaths();
    EXPECT_EQ(listed(), (std::vector<std::string>{guids[0], guids[3]}));
    EXPECT_EQ(service.requests_to("/getusermedia").size(), 1U);
    EXPECT_EQ(list->ShownOverlay(), nullptr);

    // Added elsewhere: its row comes after the others, with its thumbnail drawn.
    guids.push_back(service.add_photo(account.uid, "Photo 5"));
    poll();
    ASSERT_TRUE(PumpUntil([&] { return list->TileCount() == 3 && counted(); })) << RequestPaths();
    EXPECT_EQ(listed(), (std::vector<std::string>{guids[0], guids[3], guids[5]}));
    ASSERT_TRUE(PumpUntil([&] {
        const auto stream = list->StreamAt(2);
        return stream && stream->IsAvailable() && list->Tiles()->IsDrawn(2);
    })) << RequestPaths();
    poll();
    EXPECT_EQ(list->TileCount(), 3) << "a photo read again is not listed twice";

    erase({0, 3});
    poll();
    ASSERT_TRUE(PumpUntil([&] { return list->TileCount() == 1 && counted(); })) << RequestPaths();
    EXPECT_EQ(listed(), (std::vector<std::string>{guids[5]}));
    EXPECT_EQ(list->ShownOverlay(), nullptr);

    erase({5});
    poll();
    ASSERT_TRUE(PumpUntil([&] { return list->TileCount() == 0 && counted(); })) << RequestPaths();
    ASSERT_TRUE(PumpUntil([&] {
        return list->EmptyOverlay() != nullptr && list->ShownOverlay() == list->EmptyOverlay();
    })) << "the account's only photo gone, the empty list says so";
}

// A photo deleted and another added elsewhere between two polls leave the service's count as it
// was: the list follows them at the first poll a period after the account's own list was read
// whole, the added photo's row after the others. The photo deleted is neither on screen nor next,
// which the poll would ask about, and its thumbnail is drawn, so nothing else finds it gone.
TEST_F(PhotoListService, ABalancedChangeElsewhereFollowsThePeriodicRead) {
    std::vector<std::string> guids;
    for (int i = 0; i < 4; ++i) {
        guids.push_back(service.add_photo(account.uid, "Photo " + std::to_string(i)));
    }
    // As the sign-in lists them.
    ASSERT_TRUE(Logic::RecordRefreshIOReq(core::utf8_to_wide(account.uid), model).Execute());
    list->Refresh();
    // Every thumbnail drawn: none is fetched again, which would find the deleted photo gone.
    ASSERT_TRUE(PumpUntil([&] {
        for (int row = 0; row < 4; ++row) {
            const auto stream = list->StreamAt(row);
            if (!stream || !stream->IsAvailable() || !list->Tiles()->IsDrawn(row)) {
                return false;
            }
        }
        return list->TileCount() == 4;
    })) << RequestPaths();
    const auto shown = [&](const std::shared_ptr<Logic::RecordStream>& stream) {
        const auto record = stream ? stream->GetParent() : nullptr;
        return record ? core::wide_to_utf8(record->GetGuid()) : std::string();
    };
    const std::string current = shown(context->GetCurrentStream());
    const std::string next = shown(context->PeekNextStream());
    std::vector<std::string> followed = Listed();
    const auto deleted = std::find_if(followed.begin(), followed.end(), [&](const auto& guid) {
        return guid != current && guid != next;
    });
    ASSERT_NE(deleted, followed.end());
    service.store().with([&](lumivale::service::State& state) { state.erase_media(*deleted); });
    followed.erase(deleted);
    followed.push_back(service.add_photo(account.uid, "Photo 4"));

    Logic::SetOwnListPeriod(std::chrono::seconds(1));
    ASSERT_TRUE(PumpUntil([&] {
        Poll();
        return Listed() == followed;
    })) << RequestPaths();
    ASSERT_TRUE(PumpUntil([&] {
        const auto stream = list->StreamAt(3);
        return stream && stream->IsAvailable() && list->Tiles()->IsDrawn(3);
    })) << RequestPaths();
    EXPECT_EQ(list->ShownOverlay(), nullptr);
}

}  // namespace
