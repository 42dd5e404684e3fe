// My Photos while a large account's rows are still being listed on the worker: photos the account
// let go meanwhile, deleted elsewhere, never come back as rows with the listing that was made
// before they went, whether they are among the first rows shown or the rest.
#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "logic/events/events.h"
#include "photo_list_fixture.h"
#include "tests/support/waits.h"

namespace {

using lumivale::test::PhotoListWorld;
using lumivale::test::PumpUntil;

TEST(PhotoListLoading, PhotosDeletedElsewhereWhileTheRowsAreListedNeverBecomeRows) {
    constexpr int kPhotos = 30;
    struct Case {
        const char* name;
        std::vector<int> gone;
    };
    const Case cases[] = {
        {"among the first rows", {3}},
        {"among the rest", {kPhotos - 1}},
        {"both, learnt at one poll", {0, kPhotos - 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhotoListWorld world;
        std::vector<std::shared_ptr<Logic::Record>> photos;
        for (int i = 0; i < kPhotos; ++i) {
            photos.push_back(world.AddPhoto(L"p" + std::to_wstring(100 + i), Qt::green));
        }
        // The first screen of rows comes first, the last photo with the rest.
        world.list->SetListedAtOnce(kPhotos - 1);
        world.list->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(world.list.get(), lumivale::test::kHangGuardMs));
        const auto* tiles = world.list->Tiles();

        // The listing holds the photos as they were when it began; the news that they went comes
        // before any of its rows (nothing runs the list's thread in between).
        world.list->Refresh();
        ASSERT_TRUE(tiles->IsListing());
        std::vector<std::shared_ptr<Logic::Record>> gone;
        for (const int at : c.gone) {
            gone.push_back(photos[static_cast<std::size_t>(at)]);
        }
        world.model->Fire(Logic::Event::RecordsGone(world.login, gone));
        ASSERT_TRUE(tiles->IsListing()) << "the deletion came while the rows were listed";
        ASSERT_TRUE(PumpUntil([&] { return !tiles->IsListing(); }));

        std::vector<std::shared_ptr<Logic::Record>> rows;
        for (const auto& tile : tiles->Tiles()) {
            rows.push_back(tile.record);
        }
        std::vector<std::shared_ptr<Logic::Record>> kept;
        for (int i = 0; i < kPhotos; ++i) {
            if (std::find(c.gone.begin(), c.gone.end(), i) == c.gone.end()) {
                kept.push_back(photos[static_cast<std::size_t>(i)]);
            }
        }
        EXPECT_EQ(rows, kept);
        EXPECT_EQ(world.list->TileCount(), static_cast<int>(kept.size()));
        EXPECT_EQ(world.list->ShownOverlay(), nullptr);
        world.list->Tiles()->WaitForDrawings();
    }
}

}  // namespace
