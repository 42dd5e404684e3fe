// The tiles of My Photos under their view and worker: a resize keeps the place in the list (the
// chosen photo in view, else the first photo in view, through a run of resizes and at the end of
// the list), a deletion finds its row by the record (by the guid only for another record of the
// photo), removals of any set of rows leave the others in order and tell each step as it is, a
// row whose picture source is not known yet is asked about again when painted again, the worker
// takes the work posted last first, and its timer runs only while work is outstanding.
#include <gtest/gtest.h>

#include <QListView>
#include <QScrollBar>
#include <QTest>
#include <future>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <vector>

#include "client/views/my/tile_worker.h"
#include "logic/events/events.h"
#include "logic/model/base_record.h"
#include "photo_list_fixture.h"
#include "tests/support/waits.h"

namespace {

using namespace Client::photo_tiles;
using lumivale::test::PhotoListWorld;
using lumivale::test::PumpUntil;

// The cells in the first line of tiles as the view lays them out now.
int CellsAcross(const QListView& view) {
    const QAbstractItemModel& model = *view.model();
    const int top = view.visualRect(model.index(0, 0)).top();
    int across = 0;
    while (across < model.rowCount() && view.visualRect(model.index(across, 0)).top() == top) {
        ++across;
    }
    return across;
}

// Resizes the list and waits until its view has laid the rows out at the new width (each width
// given here changes how many cells a line holds).
bool ResizeTo(Client::MyLumivaleMyPhotosList& list, int width) {
    if (width == list.width()) {
        return true;
    }
    const int before = CellsAcross(*list.View());
    list.resize(width, list.height());
    return PumpUntil([&] { return CellsAcross(*list.View()) != before; });
}

// A resize keeps the place in the list: the chosen photo when any of it is in view, else the
// first photo in view, stays at the same height on screen through a run of resizes (a drag of
// the window's edge) and after a resize while the list was hidden; at the end of the list it
// stays in view however the list is clamped.
TEST(PhotoTileView, AResizeKeepsTheChosenPhotoElseTheFirstInView) {
    PhotoListWorld world;
    constexpr int kPhotos = 1200;
    // Held as a sign-in leaves them, the store not written.
    Logic::UserContext::RecordList records;
    for (int i = 0; i < kPhotos; ++i) {
        auto record = std::make_shared<Logic::PhotoRecord>();
        record->SetGuid(L"ann/photo-" + std::to_wstring(10000 + i));
        record->SetOwner(world.login);
        record->SetFolder(core::from_path(world.folder));
        auto stream = record->CreateStream(Logic::RecordStreamType::Thumb);
        stream->SetParent(record);
        record->AddStream(stream);
        records.push_back(std::move(record));
    }
    world.context->AddRecords(records, false);
    world.list->resize(640, 400);
    world.list->show();
    world.list->Refresh();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(world.list.get(), lumivale::test::kHangGuardMs));
    ASSERT_EQ(world.list->TileCount(), kPhotos);
    QListView* view = world.list->View();
    const auto* tiles = world.list->Tiles();
    const auto shown = [&](int row) {
        return view->visualRect(tiles->index(row)).intersects(view->viewport()->rect());
    };

    struct Case {
        const char* name;
        int top;     // the row scrolled to the top, 30 pixels of its line hidden; -1: the end
        int chosen;  // the current row; -1: the first row, out of view
    };
    const Case cases[] = {
        {"the chosen photo in view", 600, 607},
        {"no chosen photo in view: the first in view", 600, -1},
        {"the end of the list", -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ResizeTo(*world.list, 640));
        view->setCurrentIndex(tiles->index(c.chosen >= 0 ? c.chosen : 0));
        if (c.top >= 0) {
            view->scrollTo(tiles->index(c.top), QAbstractItemView::PositionAtTop);
            view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() + 30);
        } else {
            view->scrollToBottom();
        }
        const int anchor = c.chosen >= 0 ? c.chosen : view->indexAt(QPoint(0, 0)).row();
        ASSERT_TRUE(shown(anchor));
        const int top = view->visualRect(tiles->index(anchor)).top();
        // Wider, wider, narrower, wider: five, six, seven, four and eight cells a line. At the
        // end of the list, a wider list ends higher: its last photos come down into view.
        int before = world.list->width();
        for (const int width : {760, 880, 520, 1000}) {
            SCOPED_TRACE(width);
            ASSERT_TRUE(ResizeTo(*world.list, width));
            EXPECT_TRUE(shown(anchor)) << "now first in view: " << view->indexAt({0, 0}).row();
            if (c.top >= 0 || width < before) {
                EXPECT_EQ(view->visualRect(tiles->index(anchor)).top(), top);
            } else {
                EXPECT_TRUE(shown(kPhotos - 1));
            }
            before = width;
        }
    }

    // Resized while another section shows (the list hidden), the list shows the same place when
    // it comes back.
    ASSERT_TRUE(ResizeTo(*world.list, 640));
    view->setCurrentIndex(tiles->index(0));
    view->scrollTo(tiles->index(600), QAbstractItemView::PositionAtTop);
    const int anchor = view->indexAt(QPoint(0, 0)).row();
    const int top = view->visualRect(tiles->index(anchor)).top();
    const int across = CellsAcross(*view);
    world.list->hide();
    world.list->resize(880, world.list->height());
    world.list->show();
    ASSERT_TRUE(PumpUntil([&] { return CellsAcross(*view) != across; }));
    EXPECT_EQ(view->visualRect(tiles->index(anchor)).top(), top);
}

// A deletion takes off the row of the record it names, found by the record itself; a record of
// the photo that is not the one listed takes off the row of the photo's guid.
TEST(PhotoTileView, ADeletionTakesOffTheListedRecordOrTheRowOfItsGuid) {
    PhotoListWorld world;
    const auto first = world.AddPhoto(L"p1", QColor());
    const auto second = world.AddPhoto(L"p2", QColor());
    const auto third = world.AddPhoto(L"p3", QColor());
    world.list->Refresh();
    ASSERT_EQ(world.list->TileCount(), 3);
    const auto rows = [&] {
        std::vector<std::shared_ptr<Logic::Record>> records;
        for (const auto& tile : world.list->Tiles()->Tiles()) {
            records.push_back(tile.record);
        }
        return records;
    };
    world.model->Fire(Logic::Event::RecordDelSucceeded(second->GetGuid(), second));
    EXPECT_EQ(rows(), (std::vector<std::shared_ptr<Logic::Record>>{first, third}));
    auto other = std::make_shared<Logic::PhotoRecord>();
    other->SetGuid(first->GetGuid());
    world.model->Fire(Logic::Event::RecordDelSucceeded(first->GetGuid(), other));
    EXPECT_EQ(rows(), (std::vector<std::shared_ptr<Logic::Record>>{third}));
}

// Removals of any set of rows, in one pass: the rows left are those not named, in their order,
// the answer counts the rows that went, and each removal the model tells names rows as they are
// at that moment: a copy of the rows that applies every removal told reads as the model at each
// step and ends as it does.
TEST(PhotoTileModel, RemovalsOfAnySetOfRowsLeaveTheOthersInOrderAndTellEachStepAsItIs) {
    lumivale::test::EnsureApplication();
    constexpr int kRows = 12;
    struct Pattern {
        const char* name;
        std::vector<int> named;  // -1: a record no row lists
    };
    const Pattern patterns[] = {
        {"a record not listed", {-1}},
        {"the first row", {0}},
        {"the last row", {11}},
        {"one in the middle", {5}},
        {"every row", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"all but the ends", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"the ends alone", {0, 11}},
        {"every other row from the first", {0, 2, 4, 6, 8, 10}},
        {"every other row from the second", {1, 3, 5, 7, 9, 11}},
        {"runs at both ends", {0, 1, 2, 9, 10, 11}},
        {"runs and single rows", {1, 2, 4, 7, 8, 9, 11, -1}},
    };
    for (const Pattern& pattern : patterns) {
        SCOPED_TRACE(pattern.name);
        std::vector<std::shared_ptr<Logic::Record>> records;
        std::vector<TileModel::Tile> rows;
        for (int i = 0; i < kRows; ++i) {
            records.push_back(std::make_shared<Logic::PhotoRecord>());
            rows.push_back({nullptr, 0, records.back()});
        }
        const auto stranger = std::make_shared<Logic::PhotoRecord>();
        std::unordered_set<const Logic::Record*> named;
        for (const int at : pattern.named) {
            named.insert(at < 0 ? stranger.get() : records[static_cast<std::size_t>(at)].get());
        }
        std::vector<const Logic::Record*> expected;
        for (const auto& record : records) {
            if (named.count(record.get()) == 0) {
                expected.push_back(record.get());
            }
        }
        TileModel model;
        model.Reset(std::move(rows));
        std::vector<const Logic::Record*> copy;
        for (const auto& record : records) {
            copy.push_back(record.get());
        }
        // The model's rows as it reads them through its index, row by row.
        const auto shown = [&] {
            std::vector<const Logic::Record*> rowsNow;
            for (int row = 0; row < model.rowCount(); ++row) {
                rowsNow.push_back(model.At(row).record.get());
            }
            return rowsNow;
        };
        int told = 0;
        QObject::connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved,
                         [&](const QModelIndex&, int first, int last) {
                             EXPECT_EQ(shown(), copy);
                             for (int row = first; row <= last; ++row) {
                                 EXPECT_EQ(named.count(copy[static_cast<std::size_t>(row)]), 1U)
                                     << "row " << row << " is not one named";
                             }
                             ASSERT_LT(last, static_cast<int>(copy.size()));
                             copy.erase(copy.begin() + first, copy.begin() + last + 1);
                             told += last - first + 1;
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
                         [&](const QModelIndex&, int, int) { EXPECT_EQ(shown(), copy); });
        EXPECT_EQ(model.RemoveRecords(named), kRows - static_cast<int>(expected.size()));
        EXPECT_EQ(shown(), expected);
        EXPECT_EQ(copy, expected);
        EXPECT_EQ(told, kRows - static_cast<int>(expected.size()));
    }
}

// A row whose picture source is not known at its first paint is left undrawn then, asked about
// again at its next paint and drawn.
TEST(PhotoTileModel, ARowWithNoSourceYetIsAskedAboutAgainWhenPaintedAgain) {
    lumivale::test::EnsureApplication();
    TileModel model;
    int asked = 0;
    model.SetSourceOf([&](const TileModel::Tile&) -> std::optional<TileModel::Source> {
        return ++asked == 1 ? std::nullopt : std::optional<TileModel::Source>(TileModel::Source{});
    });
    model.Reset({{nullptr, 7, nullptr}});
    const QModelIndex row = model.index(0);
    EXPECT_TRUE(model.data(row, Qt::DecorationRole).value<QImage>().isNull());
    QCoreApplication::processEvents();
    model.WaitForDrawings();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(model.IsDrawn(0));

    EXPECT_TRUE(model.data(row, Qt::DecorationRole).value<QImage>().isNull());
    QCoreApplication::processEvents();
    EXPECT_EQ(asked, 2) << "painted again, the row is asked about again";
    model.WaitForDrawings();
    EXPECT_TRUE(model.IsDrawn(0));
    EXPECT_FALSE(model.data(row, Qt::DecorationRole).value<QImage>().isNull());
}

// The worker takes the task posted last first, so after a scroll the tiles come on screen are
// drawn before those scrolled past; its timer looks for finished work only while some is
// outstanding, so an idle list never wakes.
TEST(PhotoTileWorker, TheLastPostedGoesFirstAndAnIdleWorkerKeepsNoTimer) {
    lumivale::test::EnsureApplication();
    TileWorker worker;
    EXPECT_FALSE(worker.IsPolling());
    std::promise<void> started;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    worker.Post([&started, released]() -> TileWorker::Finish {
        started.set_value();
        released.wait();
        return {};
    });
    started.get_future().wait();
    std::mutex lock;
    std::vector<int> order;
    int delivered = 0;
    for (int task = 1; task <= 4; ++task) {
        worker.Post([&lock, &order, &delivered, task]() -> TileWorker::Finish {
            const std::lock_guard<std::mutex> guard(lock);
            order.push_back(task);
            return [&delivered] { ++delivered; };
        });
    }
    EXPECT_TRUE(worker.IsPolling());
    release.set_value();
    ASSERT_TRUE(PumpUntil([&] { return delivered == 4; }));
    EXPECT_FALSE(worker.IsPolling()) << "nothing is outstanding";
    const std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(order, (std::vector<int>{4, 3, 2, 1}));
}

}  // namespace
