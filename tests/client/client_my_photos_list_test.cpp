// The photo list of My Photos alone in a top-level window: rotation texts and the selection's
// common title as tables, tiles bound to their photos through the stream id (one unreadable and
// one missing thumbnail among them), tiles drawn, streams looked up and thumbnails asked for
// only as they are shown and nothing kept once let go, drops and picks of files with the title
// overlay, the context menu, and titles put back when the service refuses them.
#include <gtest/gtest.h>

#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "client/views/my/media_limit_view.h"
#include "client/views/my/photo_title_invite_view.h"
#include "client/views/my/photos_action_bar.h"
#include "client/views/my/photos_panel.h"
#include "logic/account/jobs/upload_manager.h"
#include "logic/events/events.h"
#include "logic/model/base_record.h"
#include "logic/model/photo_title.h"
#include "logic/store/app_registry.h"
#include "logic/store/guest_account.h"
#include "logic/store/registry_names.h"
#include "photo_list_fixture.h"
#include "tests/support/waits.h"

namespace {

using namespace Client::photo_tiles;
using lumivale::test::PhotoListWorld;
using lumivale::test::PumpUntil;
namespace Ev = Logic::Event;

TEST(PhotoListRules, RotationTextsNormaliseIntoTheHalfOpenCircle) {
    struct Case {
        std::wstring stored;
        int delta;
        int expected;
    };
    const Case cases[] = {
        {L"", 90, 90},      {L"90", 90, 180},
        {L"180", 90, -90},  {L"180", 180, 0},
        {L"", -90, -90},    {L"-90", -90, 180},
        {L"45", 90, 135},   {L"720", 0, 0},
        {L"-270", 0, 90},   {L"45.0", 90, 90},
        {L"abc", -90, -90}, {L" 90", 0, 0},
        {L"+90", 0, 0},     {L"99999999999999999999999", 90, 90},
        {L"9\u0669", 0, 0}, {L"-2147483648", 0, -128},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NormaliseRotation(static_cast<long long>(ParseRotation(c.stored)) + c.delta),
                  c.expected)
            << core::wide_to_utf8(c.stored) << " + " << c.delta;
    }
}

TEST(PhotoListRules, SelectionTitleTreatsAnEmptyTitleAsATitle) {
    struct Case {
        std::vector<std::wstring> titles;
        std::wstring expected;
    };
    const Case cases[] = {
        {{}, L""},          {{L"A"}, L"A"},     {{L"A", L"A"}, L"A"}, {{L"A", L"B"}, L""},
        {{L"", L"A"}, L""}, {{L"A", L""}, L""}, {{L"", L""}, L""},    {{L"A", L"A", L"a"}, L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FoldTitles(c.titles), c.expected) << c.titles.size();
    }
}

TEST(PhotoListTiles, EachTileShowsItsOwnPhotoWhateverFailsBeforeIt) {
    PhotoListWorld world;
    const QColor colours[] = {QColor(220, 30, 30), QColor(0, 0, 0), QColor(30, 160, 40),
                              QColor(30, 60, 220), QColor(240, 200, 20)};
    std::vector<std::shared_ptr<Logic::Record>> records;
    for (int i = 0; i < 5; ++i) {
        records.push_back(world.AddPhoto(L"photo-" + std::to_wstring(i + 1), colours[i]));
    }
    // Photo 2's thumbnail is unreadable, photo 6's is not here yet, photo 5 waits for its upload
    // and photo 3 is turned.
    std::ofstream(PhotoListWorld::ThumbFile(records[1]), std::ios::binary) << "not a picture";
    records[4]->SetUploadPending(true);
    records[2]->SetAttribute(L"rotation", L"90");
    const auto missing = world.AddPhoto(L"photo-6", QColor());
    world.list->show();
    world.list->Refresh();
    world.list->Refresh();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(world.list.get(), lumivale::test::kHangGuardMs));
    ASSERT_EQ(world.list->TileCount(), 6);
    EXPECT_EQ(world.list->ShownOverlay(), world.list->UploadNowOverlay())
        << "a photo waits for its upload";

    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(world.list->StreamAt(row)->GetParent(), records[static_cast<std::size_t>(row)]);
        if (row != 1) {
            const QColor shown = lumivale::test::TilePixel(*world.list, row);
            EXPECT_TRUE(lumivale::test::Near(shown, colours[row]))
                << "tile " << row + 1 << " shows " << shown.name().toStdString();
        }
    }
    EXPECT_FALSE(lumivale::test::Near(lumivale::test::TilePixel(*world.list, 1), Qt::black, 60))
        << "the unreadable thumbnail gives the placeholder";
    // A landscape tile turned by 90 degrees leaves white where its sides were.
    EXPECT_TRUE(
        lumivale::test::Near(lumivale::test::TilePixel(*world.list, 3, {46, 0}), colours[3]));
    EXPECT_TRUE(
        lumivale::test::Near(lumivale::test::TilePixel(*world.list, 2, {46, 0}), Qt::white));
    if (const char* shots = std::getenv("LUMIVALE_TEST_SHOTS")) {
        world.list->grab().save(QString::fromUtf8(shots) + QStringLiteral("/photolist-tiles.png"));
    }

    // The missing thumbnail is asked for once; its download redraws that tile only.
    EXPECT_EQ(world.controller->Calls(),
              (std::vector<std::wstring>{L"RecordStreamGet(ann/photo-6)"}));
    const auto thumb = missing->GetStream(Logic::RecordStreamType::Thumb);
    lumivale::test::WriteJpeg(PhotoListWorld::ThumbFile(missing), QColor(130, 30, 160));
    world.model->Fire(Ev::RecordStreamGetSucceeded(thumb));
    ASSERT_TRUE(PumpUntil([&] {
        return lumivale::test::Near(lumivale::test::TilePixel(*world.list, 5),
                                    QColor(130, 30, 160));
    }));
    EXPECT_TRUE(lumivale::test::Near(lumivale::test::TilePixel(*world.list, 4), colours[4]));

    // "Upload Photos Now" sends the photos that wait, whatever is selected, then closes; the
    // selection stays as the user left it.
    records[1]->SetUploadPending(true);
    world.Select({2, 3});
    QWidget* upload =
        world.list->UploadNowOverlay()->ButtonById(Client::UploadNowView::UploadButton);
    QTest::mouseClick(upload, Qt::LeftButton, {}, upload->rect().center());
    ASSERT_TRUE(PumpUntil([&] { return world.list->ShownOverlay() == nullptr; }));
    const auto calls = world.controller->Calls();
    EXPECT_EQ(std::vector<std::wstring>(calls.end() - 2, calls.end()),
              (std::vector<std::wstring>{L"RecordPutPending(ann/photo-2)",
                                         L"RecordPutPending(ann/photo-5)"}));
    std::vector<int> selected;
    for (const QModelIndex& index : world.list->View()->selectionModel()->selectedIndexes()) {
        selected.push_back(index.row());
    }
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, (std::vector<int>{2, 3}));
}

TEST(PhotoListTiles, OnlyTheTilesShownAreDrawnAndOnlyTheirThumbnailsAskedFor) {
    PhotoListWorld world;
    constexpr int kPhotos = 400;
    for (int i = 0; i < kPhotos; ++i) {
        world.AddPhoto(L"photo-" + std::to_wstring(10000 + i), QColor());  // no thumbnail yet
    }
    world.list->show();
    world.list->Refresh();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(world.list.get(), lumivale::test::kHangGuardMs));
    ASSERT_EQ(world.list->TileCount(), kPhotos);
    const auto* tiles = world.list->Tiles();
    QListView* view = world.list->View();
    // The cells a screen of the list shows, partly shown ones included.
    const int shown = (view->viewport()->width() / TileSpacing + 1) *
                      (view->viewport()->height() / TileSpacing + 2);
    const auto asked = [&](int row) {
        return world.controller->Count(L"RecordStreamGet(" +
                                       world.list->StreamAt(row)->GetParent()->GetGuid() + L")");
    };

    ASSERT_TRUE(PumpUntil([&] { return tiles->IsDrawn(0); }));
    EXPECT_GT(tiles->AskedCount(), 0);
    EXPECT_LE(tiles->AskedCount(), shown);
    EXPECT_EQ(world.controller->Count(L"RecordStreamGet"), tiles->AskedCount())
        << "each tile drawn asks for its thumbnail once";
    // The listing read no photo's streams: only the rows painted had theirs looked up.
    EXPECT_GT(tiles->LookedUpCount(), 0);
    EXPECT_LE(tiles->LookedUpCount(), shown);

    // At the end of the list the last tiles are drawn and asked for; those between never were.
    view->scrollToBottom();
    ASSERT_TRUE(PumpUntil([&] { return tiles->IsDrawn(kPhotos - 1); }));
    EXPECT_LE(tiles->AskedCount(), 2 * shown);
    EXPECT_LE(tiles->DrawnCount(), 2 * shown);
    EXPECT_LE(tiles->LookedUpCount(), 2 * shown);
    EXPECT_EQ(asked(kPhotos - 1), 1);
    EXPECT_EQ(asked(kPhotos / 2), 0);
    EXPECT_EQ(world.controller->Count(L"RecordStreamGet"), tiles->AskedCount());

    // Let go, the list keeps no row and no tile, and a drawing still under way is dropped.
    view->scrollToTop();
    view->viewport()->grab();
    world.list->Release();
    EXPECT_EQ(world.list->TileCount(), 0);
    EXPECT_EQ(tiles->DrawnCount(), 0);
    world.list->Tiles()->WaitForDrawings();
    QCoreApplication::processEvents();
    EXPECT_EQ(tiles->DrawnCount(), 0);
    // Listed again, the tiles shown are drawn again.
    world.list->Refresh();
    ASSERT_TRUE(PumpUntil([&] { return tiles->IsDrawn(0); }));
    EXPECT_LE(tiles->AskedCount(), shown);
    EXPECT_LE(tiles->LookedUpCount(), shown);
}

// A list past the rows listed at once is listed on the worker: nothing is said to be empty while
// it is, a deletion that comes meanwhile still takes its photo off, a waiting photo still offers
// the upload, and a release or a listing made again drops what the worker brings.
TEST(PhotoListTiles, ALargeListingIsMadeOffTheInterfaceThreadAndMissesNoChange) {
    PhotoListWorld world;
    constexpr int kPhotos = 30;
    std::vector<std::shared_ptr<Logic::Record>> photos;
    for (int i = 0; i < kPhotos; ++i) {
        photos.push_back(world.AddPhoto(L"p" + std::to_wstring(100 + i), Qt::green));
    }
    photos[7]->SetUploadPending(true);
    world.list->SetListedAtOnce(kPhotos - 1);
    world.list->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(world.list.get(), lumivale::test::kHangGuardMs));
    const auto* tiles = world.list->Tiles();

    world.list->Refresh();
    EXPECT_TRUE(tiles->IsListing());
    EXPECT_EQ(world.list->TileCount(), 0);
    EXPECT_EQ(world.list->ShownOverlay(), nullptr) << "an account being listed is not empty";
    // Deleted while the rows are listed, held as they were when the listing began.
    world.model->Fire(Ev::RecordDelSucceeded(photos[3]->GetGuid(), photos[3]));
    ASSERT_TRUE(PumpUntil([&] { return !tiles->IsListing(); }));
    ASSERT_EQ(world.list->TileCount(), kPhotos - 1);
    for (int row = 0; row < world.list->TileCount(); ++row) {
        EXPECT_EQ(tiles->Tiles()[static_cast<std::size_t>(row)].record,
                  photos[static_cast<std::size_t>(row < 3 ? row : row + 1)])
            << "row " << row;
    }
    EXPECT_TRUE(world.list->View()->selectionModel()->isSelected(tiles->index(0)));
    EXPECT_EQ(world.list->ShownOverlay(), world.list->UploadNowOverlay());
    ASSERT_TRUE(PumpUntil([&] { return tiles->IsDrawn(0); }));
    EXPECT_TRUE(lumivale::test::Near(lumivale::test::TilePixel(*world.list, 0), Qt::green));

    // Released or listed again before the worker ends: its rows never arrive.
    world.list->Refresh();
    world.list->Release();
    world.list->Tiles()->WaitForDrawings();
    QCoreApplication::processEvents();
    EXPECT_EQ(world.list->TileCount(), 0);
    EXPECT_FALSE(tiles->IsListing());
    world.list->Refresh();
    world.list->Refresh();
    ASSERT_TRUE(PumpUntil([&] { return !tiles->IsListing(); }));
    world.list->Tiles()->WaitForDrawings();
    EXPECT_EQ(world.list->TileCount(), kPhotos);
}

// A listing on its worker shows its first rows, then adds the rest after them when the first
// are as they were, and takes all rows anew when the account's list changed between the steps.
TEST(PhotoListTiles, AListingInTwoStepsAddsTheRestOrListsAnew) {
    lumivale::test::EnsureApplication();
    std::vector<std::shared_ptr<Logic::Record>> records;
    for (int i = 0; i < 4; ++i) {
        records.push_back(std::make_shared<Logic::PhotoRecord>());
    }
    struct Case {
        const char* name;
        std::vector<int> head, whole;
        int inserted;  // rows added after the first, or -1 for a listing anew
    };
    const Case cases[] = {
        {"unchanged", {0, 1}, {0, 1, 2, 3}, 2},
        {"all in the first step", {0, 1}, {0, 1}, 0},
        {"a first row gone meanwhile", {0, 1}, {0, 2, 3}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TileModel model;
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
        std::vector<std::pair<bool, int>> steps;  // (whole, rows) at each step
        const auto list = [&records](const std::vector<int>& picks) {
            return [&records, picks] {
                std::vector<TileModel::Tile> tiles;
                for (const int pick : picks) {
                    tiles.push_back({nullptr, 0, records[static_cast<std::size_t>(pick)]});
                }
                return tiles;
            };
        };
        model.ListLater(list(c.head), list(c.whole),
                        [&](bool whole) { steps.emplace_back(whole, model.rowCount()); });
        EXPECT_TRUE(model.IsListing());
        ASSERT_TRUE(PumpUntil([&] { return !model.IsListing(); }));
        EXPECT_EQ(steps,
                  (std::vector<std::pair<bool, int>>{{false, static_cast<int>(c.head.size())},
                                                     {true, static_cast<int>(c.whole.size())}}));
        ASSERT_EQ(model.rowCount(), static_cast<int>(c.whole.size()));
        for (std::size_t row = 0; row < c.whole.size(); ++row) {
            EXPECT_EQ(model.Tiles()[row].record, records[static_cast<std::size_t>(c.whole[row])]);
        }
        // The reset of Release and that of the first step, then the rest added or all anew.
        EXPECT_EQ(resets.size(), c.inserted < 0 ? 3 : 2);
        EXPECT_EQ(inserts.size(), c.inserted > 0 ? 1 : 0);
    }
}

TEST(PhotoListAdding, DropsAndPicksKeepLocalJpegPhotosOnceThenUploadWithOneTitle) {
    PhotoListWorld world;
    Logic::upload_manager::instance()->Clear();
    world.list->show();
    world.list->Refresh();
    ASSERT_NE(world.list->EmptyOverlay(), nullptr);
    EXPECT_EQ(world.list->ShownOverlay(), world.list->EmptyOverlay());
    const auto file = [&](const char* name) {
        return QString::fromStdString((world.folder / "in" / name).string());
    };
    for (const char* name : {"a.JPG", "b.jpeg", "d.jpg", "f.jpg"}) {
        lumivale::test::WriteJpeg(world.folder / "in" / name, Qt::red);
    }
    QImage(8, 8, QImage::Format_RGB32).save(file("c.png"), "PNG");
    QImage(8, 8, QImage::Format_RGB32).save(file("fake.jpg"), "PNG");
    QImage(8, 8, QImage::Format_RGB32).save(file("fake-2.jpeg"), "PNG");
    for (const char* name : {"empty.jpg", "empty-2.JPEG"}) {
        std::ofstream(world.folder / "in" / name, std::ios::binary);
    }
    // A name whose file cannot be opened (the link's target is gone; a file at mode 000 fails
    // the same way for a user other than root).
    std::filesystem::create_symlink(world.folder / "in" / "moved.jpg",
                                    world.folder / "in" / "gone.jpg");

    const auto drop = [&](const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(world.list.get(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(world.list.get(), &dropped);
    };
    const auto local = [&](const char* name) { return QUrl::fromLocalFile(file(name)); };
    drop({local("a.JPG"), local("b.jpeg"), local("c.png"), local("empty.jpg"), local("fake.jpg"),
          QUrl(QStringLiteral("https://example.org/e.jpg")), local("gone.jpg"), local("a.JPG")});
    EXPECT_EQ(world.list->PendingFiles(), (QStringList{file("a.JPG"), file("b.jpeg")}));
    auto* refused = world.list->findChild<QMessageBox*>(QStringLiteral("refusedPhotos"));
    ASSERT_NE(refused, nullptr);
    // Each file is refused for its own cause: an empty, an unreadable or a non-JPEG .jpg file is
    // not said to be something else than a .jpg file.
    EXPECT_EQ(refused->text(),
              QStringLiteral("Only JPEG photos (.jpg or .jpeg files on this computer) can be "
                             "added. Not added: c.png, e.jpg\n\nThis file cannot be read and was "
                             "not added: gone.jpg\n\nThis file is empty and was not added: "
                             "empty.jpg\n\nThis file is not a JPEG picture and was not added: "
                             "fake.jpg"));
    drop({local("empty.jpg"), local("empty-2.JPEG")});
    EXPECT_EQ(refused->text(),
              QStringLiteral("These files are empty and were not added: empty.jpg, empty-2.JPEG"));
    drop({local("fake.jpg"), local("fake-2.jpeg"), local("gone.jpg"),
          QUrl::fromLocalFile(QString::fromStdString((world.folder / "in").string()))});
    EXPECT_EQ(refused->text(),
              QStringLiteral("Only JPEG photos (.jpg or .jpeg files on this computer) can be "
                             "added. Not added: in\n\nThis file cannot be read and was not "
                             "added: gone.jpg\n\nThese files are not JPEG pictures and were not "
                             "added: fake.jpg, fake-2.jpeg"));
    refused->close();
    ASSERT_NE(world.list->TitleOverlay(), nullptr);
    EXPECT_EQ(world.list->ShownOverlay(), world.list->TitleOverlay());

    // More files before the title is confirmed join the same batch; a cancelled picker adds none.
    world.list->SetPhotoPicker([&](QWidget*) {
        return QStringList{file("d.jpg"), file("b.jpeg")};
    });
    world.list->Command(190);
    world.list->SetPhotoPicker([](QWidget*) { return QStringList(); });
    world.list->Command(190);
    ASSERT_EQ(world.list->PendingFiles().size(), 3);

    emit world.list->TitleOverlay()->Posted(191);
    ASSERT_TRUE(PumpUntil([&] { return world.controller->Calls().size() == 3U; }));
    const std::wstring title =
        Logic::CleanPhotoTitle(world.list->TitleOverlay()->GetTitle().toStdWString());
    std::vector<std::wstring> expected;
    for (const char* name : {"a.JPG", "b.jpeg", "d.jpg"}) {
        expected.push_back(L"RecordPut(" + ToWidePath(file(name)) + L"," + title + L")");
    }
    EXPECT_EQ(world.controller->Calls(), expected);
    EXPECT_EQ(Logic::upload_manager::instance()->Pending().size(), 3U);
    EXPECT_TRUE(world.list->PendingFiles().isEmpty());
    EXPECT_EQ(world.list->ShownOverlay(), world.list->EmptyOverlay());

    // A file still uploading is not taken again; offline a signed-in account adds nothing.
    drop({local("a.JPG")});
    EXPECT_TRUE(world.list->PendingFiles().isEmpty());
    world.model->SetOffline();
    drop({local("f.jpg")});
    world.list->SetPhotoPicker([&](QWidget*) { return QStringList{file("f.jpg")}; });
    world.list->Command(190);
    EXPECT_TRUE(world.list->PendingFiles().isEmpty());
    world.model->SetOnline();
    world.list->Command(190);
    emit world.list->TitleOverlay()->Posted(197);
    ASSERT_TRUE(PumpUntil([&] { return world.list->PendingFiles().isEmpty(); }));
    EXPECT_EQ(world.controller->Calls().size(), 3U);

    // Each upload's end takes its file off the pending list; the first new photo hides the
    // empty-list overlay.
    const auto record = world.AddPhoto(L"new-1", Qt::red);
    world.model->Fire(Ev::RecordPutSucceeded(ToWidePath(file("a.JPG")), record));
    world.model->Fire(Ev::RecordPutFailed(ToWidePath(file("b.jpeg")), L"Upload cancelled."));
    EXPECT_EQ(world.list->TileCount(), 1);
    EXPECT_EQ(world.list->ShownOverlay(), nullptr);
    EXPECT_EQ(Logic::upload_manager::instance()->Pending(),
              (std::vector<std::wstring>{ToWidePath(file("d.jpg"))}));

    // The quota refusal clears the pending list and shows its overlay above the others until
    // closed; the uploads it cancels keep it up.
    world.model->Fire(Ev::RecordPutFailed(ToWidePath(file("d.jpg")), L"MediaLimitExceeded"));
    world.model->Fire(Ev::RecordPutFailed(L"/x/queued.jpg", L"Upload cancelled."));
    EXPECT_TRUE(Logic::upload_manager::instance()->Pending().empty());
    ASSERT_NE(world.list->MediaLimitOverlay(), nullptr);
    EXPECT_EQ(world.list->ShownOverlay(), world.list->MediaLimitOverlay());
    emit world.list->MediaLimitOverlay()->Posted(200);
    ASSERT_TRUE(PumpUntil([&] { return world.list->ShownOverlay() == nullptr; }));

    // Without a controller nothing is sent and nothing is marked pending; the files stay.
    drop({local("f.jpg")});
    ASSERT_EQ(world.list->PendingFiles().size(), 1);
    const std::weak_ptr<lumivale::test::PhotoController> gone = world.controller;
    world.controller.reset();
    ASSERT_TRUE(gone.expired());
    emit world.list->TitleOverlay()->Posted(191);
    ASSERT_TRUE(PumpUntil([&] { return world.list->ShownOverlay() == nullptr; }));
    EXPECT_EQ(world.list->PendingFiles().size(), 1);
    EXPECT_TRUE(Logic::upload_manager::instance()->Pending().empty());

    // A list that is gone no longer hears the model.
    world.list.reset();
    world.model->Fire(Ev::RecordPutSucceeded(L"/x/late.jpg", record));
}

TEST(PhotoListEditing, MenuFollowsConnectionAndAccountAndRefusedTitlesComeBack) {
    PhotoListWorld world;
    const auto first = world.AddPhoto(L"p1", Qt::red, L"A");
    const auto second = world.AddPhoto(L"p2", Qt::green, L"A");
    const auto third = world.AddPhoto(L"p3", Qt::blue);
    world.list->show();
    world.list->Refresh();
    QSignalSpy posted(world.list.get(), &Client::MyLumivaleMyPhotosList::Posted);

    const auto entries = [&] {
        QStringList shown;
        const auto menu = world.list->MakeContextMenu();
        for (QAction* action : menu->actions()) {
            const QList<QAction*> inner =
                action->menu() ? action->menu()->actions() : QList<QAction*>{action};
            for (QAction* entry : inner) {
                if (!entry->isSeparator()) {
                    shown.push_back(entry->text() + (entry->isEnabled() ? "" : " (grey)"));
                }
            }
        }
        return shown.join(QStringLiteral("|"));
    };
    EXPECT_EQ(entries(),
              QStringLiteral("Select All|90° clockwise|90° counter-clockwise|180°|Delete"));
    world.model->SetOffline();
    EXPECT_EQ(entries(), QStringLiteral("Select All|90° clockwise (grey)|90° counter-clockwise "
                                        "(grey)|180° (grey)|Delete (grey)"));
    world.list->Command(32808);
    world.list->Command(32800);
    EXPECT_TRUE(world.controller->Calls().empty()) << "offline nothing is deleted or turned";
    world.model->SetOnline();
    third->SetUploadPending(true);
    world.Select({2});
    EXPECT_TRUE(entries().endsWith(QStringLiteral("|Delete|Upload")));
    world.list->Command(199);
    EXPECT_EQ(world.controller->Calls().back(), L"RecordPutPending(ann/p3)");

    // Titles: [A, A] share A; [untitled, A] share nothing; a refused title is put back.
    world.Select({0, 1});
    EXPECT_EQ(world.list->GetSelectionTitle(), QStringLiteral("A"));
    world.Select({2, 0});
    EXPECT_EQ(world.list->GetSelectionTitle(), QString());
    world.list->SetSelectionTitle(QStringLiteral("Beach"));
    EXPECT_EQ(first->GetDescription(), L"Beach");
    EXPECT_EQ(third->GetDescription(), L"Beach");
    posted.clear();
    world.model->Fire(Ev::RecordDescriptionUpdateSucceeded(third));
    world.model->Fire(Ev::RecordDescriptionUpdateFailed(first, L"No."));
    EXPECT_EQ(first->GetDescription(), L"A");
    EXPECT_EQ(third->GetDescription(), L"Beach");
    ASSERT_TRUE(PumpUntil([&] { return posted.count() > 0; }));
    EXPECT_EQ(posted.takeFirst().at(0).toInt(), 1033) << "the panel shows the title again";
    EXPECT_EQ(second->GetDescription(), L"A");

    // Deleting asks first, naming how many photos.
    world.controller->Clear();
    const auto before = world.controller->Calls().size();
    QString question;
    lumivale::test::AnswerNextBox(QMessageBox::No, &question);
    world.list->Command(133);
    EXPECT_EQ(question, QStringLiteral("Delete 2 photos?"));
    EXPECT_EQ(world.controller->Calls().size(), before);
    lumivale::test::AnswerNextBox(QMessageBox::Yes, &question);
    world.Select({1});
    world.list->Command(32808);
    EXPECT_EQ(question, QStringLiteral("Delete 1 photo?"));
    EXPECT_EQ(world.controller->Calls().back(), L"RecordRemove(ann/p2)");
    world.model->Fire(Ev::RecordDelSucceeded(L"ann/p2", second));
    ASSERT_EQ(world.list->TileCount(), 2);
    EXPECT_EQ(world.list->StreamAt(1)->GetParent(), third);
}

}  // namespace

namespace {

// Only a signed-in account is asked to upload the photos waiting on this computer: the guest's
// stay here until the user signs in.
TEST(PhotoListOverlays, UploadNowIsOfferedToASignedInAccountAndNeverToTheGuest) {
    for (const std::wstring& login :
         {std::wstring(L"ann@example.org"), std::wstring(Logic::GetGuestLogin())}) {
        SCOPED_TRACE(core::wide_to_utf8(login));
        const bool guest = login == Logic::GetGuestLogin();
        PhotoListWorld world(login);
        world.AddPhoto(L"p1", Qt::red);
        world.AddPhoto(L"p2", Qt::blue)->SetUploadPending(true);
        world.list->show();
        world.list->Refresh();
        ASSERT_EQ(world.list->TileCount(), 2);
        if (guest) {
            EXPECT_EQ(world.list->ShownOverlay(), nullptr);
        } else {
            ASSERT_NE(world.list->UploadNowOverlay(), nullptr);
            EXPECT_EQ(world.list->ShownOverlay(), world.list->UploadNowOverlay());
        }
    }
}

// "Upload Photos Now" finds a waiting photo on the service already (an upload cut off after the
// commit, or one the store could not record): one record of the photo gives way to the other,
// and the list shows the photo once, as the account holds it.
TEST(PhotoListOverlays, AWaitingPhotoFoundOnTheServiceIsShownOnce) {
    for (const bool keptWaiting : {true, false}) {
        SCOPED_TRACE(keptWaiting ? "the waiting record stays" : "the listed record stays");
        PhotoListWorld world;
        const auto listed = world.AddPhoto(L"listed", Qt::red);
        const auto waiting = world.AddPhoto(L"local", Qt::blue);
        waiting->SetUploadPending(true);
        world.list->show();
        world.list->Refresh();
        ASSERT_EQ(world.list->TileCount(), 2);

        // As the upload job leaves the account: with the waiting photo's copies it takes the
        // listed photo's guid; without them the listed photo takes its place.
        if (keptWaiting) {
            world.context->RemoveRecord(listed);
            world.context->SetRecordGuid(listed->GetGuid(), waiting);
            world.context->SetRecordUploaded(waiting);
        } else {
            world.context->RemoveRecord(waiting);
        }
        const auto shown = keptWaiting ? waiting : listed;
        world.model->Fire(Ev::RecordPutSucceeded(L"", shown));
        ASSERT_TRUE(PumpUntil([&] { return world.list->TileCount() == 1; }))
            << world.list->TileCount() << " tiles";
        EXPECT_EQ(world.list->StreamAt(0)->GetParent(), shown);
    }
}

// A batch belongs to the account that chose it: another account never finds its files, its title
// or its offer to upload, and "Finished" then sends nothing. The same account signing in again
// keeps the batch.
TEST(PhotoListOverlays, ABatchLeftOpenAtSignOutNeverReachesTheNextAccount) {
    for (const bool signOut : {true, false}) {
        SCOPED_TRACE(signOut ? "signed out" : "another account signed in");
        PhotoListWorld world;
        Logic::upload_manager::instance()->Clear();
        world.AddPhoto(L"waiting", Qt::blue)->SetUploadPending(true);
        world.list->show();
        world.list->Refresh();
        ASSERT_EQ(world.list->ShownOverlay(), world.list->UploadNowOverlay());
        const auto photo = world.folder / "p4.jpg";
        lumivale::test::WriteJpeg(photo, Qt::red);
        world.list->SetPhotoPicker(
            [&](QWidget*) { return QStringList{QString::fromStdString(photo.string())}; });
        world.list->Command(190);
        ASSERT_NE(world.list->TitleOverlay(), nullptr);
        QTest::keyClicks(world.list->TitleOverlay()->Title(), QStringLiteral("A pending title"));

        world.model->Fire(Ev::AccountLogInSucceeded(L"ann@example.org"));
        QCoreApplication::processEvents();
        EXPECT_EQ(world.list->PendingFiles().size(), 1);

        if (signOut) {
            world.model->Fire(Ev::AccountLogOutSucceeded());
        } else {
            world.model->Fire(Ev::AccountLogInSucceeded(L"carl@example.org"));
        }
        ASSERT_TRUE(PumpUntil([&] { return world.list->PendingFiles().isEmpty(); }));
        EXPECT_NE(world.list->ShownOverlay(), world.list->TitleOverlay());
        EXPECT_NE(world.list->ShownOverlay(), world.list->UploadNowOverlay());
        EXPECT_TRUE(world.list->TitleOverlay()->Title()->text().isEmpty());
        emit world.list->TitleOverlay()->Posted(191);
        QCoreApplication::processEvents();
        EXPECT_TRUE(world.controller->Calls().empty());
        EXPECT_TRUE(Logic::upload_manager::instance()->Pending().empty());
    }
}

// The two rotate buttons of the action bar turn the selected photo each its own way: a photo
// whose left half is red and right half blue shows blue on top after a counter-clockwise turn and
// red on top after a clockwise one.
TEST(PhotoListEditing, RotateButtonsTurnTheSelectedPhotoEachItsOwnWay) {
    PhotoListWorld world;
    const QColor red(210, 40, 40);
    const QColor blue(40, 70, 210);
    const auto record = world.AddPhoto(L"halves", QColor());
    QImage halves(200, 150, QImage::Format_RGB32);
    halves.fill(red);
    for (int y = 0; y < halves.height(); ++y) {
        for (int x = halves.width() / 2; x < halves.width(); ++x) {
            halves.setPixelColor(x, y, blue);
        }
    }
    std::filesystem::create_directories(PhotoListWorld::ThumbFile(record).parent_path());
    ASSERT_TRUE(halves.save(QString::fromStdString(PhotoListWorld::ThumbFile(record).string()),
                            "JPEG", 95));
    Client::MyLumivaleMyPhotosPanel panel(world.model, world.controller);
    world.model->Subscribe(&panel);
    panel.resize(700, 400);
    panel.show();
    panel.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel, lumivale::test::kHangGuardMs));
    panel.OnOpened();
    auto* list = panel.List();
    ASSERT_EQ(list->TileCount(), 1);
    EXPECT_TRUE(lumivale::test::Near(lumivale::test::TilePixel(*list, 0, {-30, 0}), red));

    struct Turn {
        int button;
        const wchar_t* rotation;
        QColor top;
        QColor bottom;
    };
    using Bar = Client::MyLumivaleMyPhotosActionBar;
    const Turn turns[] = {
        {Bar::RotateLeft, L"-90", blue, red},
        {Bar::RotateRight, L"0", red, red},
        {Bar::RotateRight, L"90", red, blue},
    };
    for (const Turn& turn : turns) {
        SCOPED_TRACE(core::wide_to_utf8(turn.rotation));
        QWidget* button = panel.ActionBar()->ButtonControl(turn.button);
        ASSERT_NE(button, nullptr);
        QTest::mouseMove(button, button->rect().center());
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        ASSERT_TRUE(PumpUntil([&] { return record->GetAttribute(L"rotation") == turn.rotation; }))
            << core::wide_to_utf8(record->GetAttribute(L"rotation"));
        if (std::wstring(turn.rotation) != L"0") {
            EXPECT_TRUE(
                lumivale::test::Near(lumivale::test::TilePixel(*list, 0, {0, -30}), turn.top));
            EXPECT_TRUE(
                lumivale::test::Near(lumivale::test::TilePixel(*list, 0, {0, 30}), turn.bottom));
        }
    }
    EXPECT_EQ(world.controller->Calls().back(), L"RecordUpdateAttributes(ann/halves)");
    world.model->Unsubscribe(&panel);
}

}  // namespace

namespace {

// "Add Photos" opens the picker in the user's Pictures folder (XDG) the first time, then in the
// folder the last photo was picked from, which the settings store keeps for the next run.
TEST(PhotoListAdding, ThePickerOpensInPicturesFirstThenWhereTheLastPhotoCameFrom) {
    PhotoListWorld world;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::filesystem::path home = std::getenv("HOME");
    ASSERT_TRUE(config != nullptr);
    std::filesystem::create_directories(config);
    std::ofstream(std::filesystem::path(config) / "user-dirs.dirs")
        << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
    const std::filesystem::path pictures = home / "Bilder";
    const std::filesystem::path trip = home / "trip";
    std::filesystem::create_directories(pictures);
    lumivale::test::WriteJpeg(trip / "two.JPG", Qt::red);
    world.list->show();
    world.list->Refresh();

    // Answers the next picker: notes the folder it opened in, then picks `pick` or cancels.
    QStringList openedIn;
    const auto answer = [&](const std::filesystem::path& pick) {
        auto* timer = new QTimer(qApp);
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, pick, &openedIn] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) {
                return;
            }
            timer->stop();
            timer->deleteLater();
            openedIn.push_back(QDir(dialog->directory()).canonicalPath());
            if (pick.empty()) {
                dialog->reject();
                return;
            }
            dialog->setDirectory(QString::fromStdString(pick.parent_path().string()));
            dialog->selectFile(QString::fromStdString(pick.filename().string()));
            QMetaObject::invokeMethod(dialog, "accept");
        });
        timer->start();
    };
    answer(trip / "two.JPG");
    world.list->Command(190);
    ASSERT_EQ(world.list->PendingFiles().size(), 1);
    EXPECT_EQ(QFileInfo(world.list->PendingFiles().front()).fileName(), QStringLiteral("two.JPG"));
    world.list->Command(197);
    answer({});
    world.list->Command(190);
    EXPECT_TRUE(world.list->PendingFiles().isEmpty());
    const auto canonical = [](const std::filesystem::path& folder) {
        return QDir(QString::fromStdString(folder.string())).canonicalPath();
    };
    EXPECT_EQ(openedIn, (QStringList{canonical(pictures), canonical(trip)}));
    // Kept in the settings store for the next run.
    std::wstring stored;
    const auto key = Logic::AppRegistry::instance()->OpenKey(Logic::Registry::ProgramKey);
    ASSERT_TRUE(key.has_value());
    ASSERT_TRUE(Logic::AppRegistry::ReadString(*key, Logic::Registry::PhotoFolderValue, stored));
    EXPECT_EQ(canonical(core::to_path(stored)), canonical(trip));
}

}  // namespace
