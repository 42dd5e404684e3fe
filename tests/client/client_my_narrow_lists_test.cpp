// My Lumivale's lists at the window's smallest width (750 px, also its first): every column of
// the friend list and of the gallery list lies inside its list's viewport, the vertical scroll
// bar inside the window, and a friend's viewing check box at the right edge answers a click; a
// list too narrow even for its narrowest names gets a horizontal bar that reaches the last column.
#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollBar>
#include <QTest>

#include "client/views/my/friend_list.h"
#include "client/views/my/galleries_panel.h"
#include "client/views/my/gallery_list.h"
#include "client/views/my/my_lumivale_view.h"
#include "client/views/my/share_panel.h"
#include "core/text.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/view_ids.h"
#include "logic/model/friend.h"
#include "logic/model/gallery.h"
#include "logic/slideshow/slideshow_context.h"
#include "logic/store/config_file.h"
#include "logic/store/user.h"
#include "overlay_fixture.h"
#include "tests/support/waits.h"

namespace {

using lumivale::test::PumpUntil;

// The window's smallest width; the canvas is the window's whole width.
constexpr int kSmallestWidth = 750;

class NarrowListsTest : public lumivale::test::OverlayTest {
protected:
    void SetUp() override {
        OverlayTest::SetUp();
        container_ = Put<Client::MyLumivaleView>(Client::Overlay::MyLumivale);
        canvas_->resize(kSmallestWidth, 580);
        Logic::InstallSlideshow();
        auto settings = std::make_shared<Logic::ConfigSection>(
            std::make_shared<Logic::User>(L"ann@example.org", L"secret"));
        settings->MediaFolder = core::from_path(lumivale::test::TestHome() / "media");
        context_ = std::make_shared<Logic::UserContext>(model_, settings);
        model_->SetUserContext(context_);
    }
    void TearDown() override {
        OverlayTest::TearDown();
        model_->ResetUserContext();
    }

    // The list's columns lie inside its viewport, its vertical bar (when shown) inside the
    // canvas, and the list inside the canvas.
    void ExpectInside(const Client::GdiUIListCore& list, const char* what) {
        SCOPED_TRACE(what);
        const QRect canvas = canvas_->rect();
        const QRect placed(list.mapTo(canvas_.get(), QPoint(0, 0)), list.size());
        EXPECT_TRUE(canvas.contains(placed)) << "the list reaches past the window";
        const int viewport = list.viewport()->width();
        for (int column = 0; column < list.ColumnCount(); ++column) {
            Client::Rect header;
            ASSERT_TRUE(list.GetHeaderCellRect(column, header));
            EXPECT_GE(header.left, 0) << column;
            EXPECT_LE(header.right, viewport) << "column " << column << " past the viewport";
        }
        const QScrollBar* bar = list.verticalScrollBar();
        if (bar->isVisible()) {
            const QRect barRect(bar->mapTo(canvas_.get(), QPoint(0, 0)), bar->size());
            EXPECT_TRUE(canvas.contains(barRect)) << "the vertical bar lies past the window";
            EXPECT_GE(barRect.left(), placed.left() + viewport);
        }
        EXPECT_FALSE(list.horizontalScrollBar()->isVisible()) << "every column fits";
    }

    Client::MyLumivaleView* container_ = nullptr;
    std::shared_ptr<Logic::UserContext> context_;
};

// 20 friends and 2,000: each column of the friend list, the last one ("Viewing On/Off") too, and
// the vertical bar are in the window; a click on the first friend's check box turns viewing off.
TEST_F(NarrowListsTest, TheFriendListFitsTheSmallestWindowAndItsCheckBoxesAnswer) {
    for (const int count : {20, 2000}) {
        SCOPED_TRACE(count);
        context_->GetFriends()->Clear();
        for (int i = 0; i < count; ++i) {
            Logic::Friend value(
                L"friend-with-a-long-address-" + std::to_wstring(i) + L"@photos.example.org",
                Logic::Friend::AuthorizedStatus);
            value.IsShown = true;
            context_->GetFriends()->Add(value);
        }
        model_->OpenWindow(Logic::ViewId::Share);
        auto* list = container_->SharePanel()->List();
        ASSERT_TRUE(PumpUntil([&] {
            return container_->SharePanel()->isVisible() && list->GetItemCount() == count &&
                   !list->IsFilling();
        }));
        if (count > 100) {
            ASSERT_TRUE(PumpUntil([&] { return list->verticalScrollBar()->isVisible(); }))
                << "the rows reach past the list: its bar shows";
        }
        ExpectInside(*list, "friends");
        EXPECT_LT(list->GetShownColumnWidth(Client::MyLumivaleFriendList::Friends),
                  list->GetColumnWidth(Client::MyLumivaleFriendList::Friends))
            << "the names give way";

        Client::Rect cell;
        ASSERT_TRUE(list->GetCellRect(0, Client::MyLumivaleFriendList::Viewing, cell));
        ASSERT_EQ(list->HitTestCell(cell.ToQRect().center()).column,
                  Client::MyLumivaleFriendList::Viewing);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.ToQRect().center());
        ASSERT_TRUE(list->GetFriend(0).has_value());
        EXPECT_FALSE(list->GetFriend(0)->IsShown) << "the check box answered the click";
        model_->CloseAllWindows();
        ASSERT_TRUE(PumpUntil([&] { return !container_->isVisible(); }));
    }
}

TEST_F(NarrowListsTest, TheGalleryListFitsTheSmallestWindow) {
    for (int i = 0; i < 12; ++i) {
        auto gallery = std::make_shared<Logic::Gallery>(L"gl-" + std::to_wstring(i));
        gallery->Title = L"Gallery " + std::to_wstring(i);
        gallery->Description = std::wstring(200, L'd');
        context_->GetGalleries()->Add(gallery);
    }
    model_->OpenWindow(Logic::ViewId::Galleries);
    auto* list = container_->GalleriesPanel()->GetList();
    ASSERT_TRUE(PumpUntil(
        [&] { return container_->GalleriesPanel()->isVisible() && list->GetItemCount() == 12; }));
    ExpectInside(*list, "galleries");
}

// A list too narrow for its narrowest names keeps the names at that width, and its horizontal bar
// brings the last column into view.
TEST_F(NarrowListsTest, AListNarrowerThanItsNarrowestColumnsScrollsSideways) {
    QWidget parent;
    parent.resize(300, 300);
    Client::MyLumivaleFriendList list;
    ASSERT_TRUE(list.Create(&parent, {0, 0, 300, 300}, Client::MyLumivaleFriendList::ControlId));
    std::vector<Logic::Friend> friends;
    for (int i = 0; i < 5; ++i) {
        friends.emplace_back(L"someone-" + std::to_wstring(i) + L"@example.org",
                             Logic::Friend::AuthorizedStatus);
    }
    list.SetFriends(friends);
    list.show();
    parent.show();
    ASSERT_TRUE(PumpUntil([&] { return list.horizontalScrollBar()->isVisible(); }));
    const int names = list.GetShownColumnWidth(Client::MyLumivaleFriendList::Friends);
    EXPECT_GT(names, 100) << "the names keep their narrowest width";
    EXPECT_LT(names, list.GetColumnWidth(Client::MyLumivaleFriendList::Friends));
    QScrollBar* bar = list.horizontalScrollBar();
    bar->setValue(bar->maximum());
    Client::Rect last;
    ASSERT_TRUE(list.GetHeaderCellRect(Client::MyLumivaleFriendList::Viewing, last));
    EXPECT_LE(last.right, list.viewport()->width());
    EXPECT_GE(last.left, 0);
}

}  // namespace
