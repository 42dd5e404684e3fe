// The title of every overlay over the slideshow sits inside its panel's frame, read back from the
// drawn pixels: the title's leftmost drawn pixel keeps a clear gap from the panel's rounded left
// edge on every row the title draws on.
#include <gtest/gtest.h>

#include <QLabel>

#include "client/controls/drawing.h"
#include "overlay_fixture.h"

namespace {

using lumivale::test::OverlayTest;
using lumivale::test::PumpUntil;

// Pixels between the panel's edge and the title's first drawn pixel, at the least.
constexpr int kLeastGap = 8;

struct Overlay {
    int viewId;
    int background;  // the panel's picture
};

TEST_F(OverlayTest, EveryOverlaysTitleSitsInsideItsFrame) {
    const Overlay overlays[] = {{Client::LoginView::ViewId, 149},
                                {Client::GuestLoginFailView::ViewId, 182},
                                {Client::RegisterView::ViewId, 146},
                                {Client::ResetPasswordView::ViewId, 162},
                                {Client::InviteView::ViewId, 182}};
    for (const auto& overlay : overlays) {
        SCOPED_TRACE(overlay.viewId);
        model_->CloseAllWindows();
        model_->OpenWindow(overlay.viewId);
        auto* view = qobject_cast<Client::OverlayView*>(canvas_->GetViewById(overlay.viewId));
        ASSERT_EQ(canvas_->TopViewId(), overlay.viewId);
        ASSERT_NE(view, nullptr);
        QLabel* title = view->TitleLabel();
        ASSERT_NE(title, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return title->isVisible(); }));
        // The title's own pixels: the view drawn with and without it.
        const QImage with = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
        title->hide();
        const QImage without = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
        title->show();
        const QImage panel = Client::LoadImageResource(overlay.background);
        ASSERT_EQ(panel.size(), view->size());
        int rows = 0;
        for (int y = 0; y < with.height(); ++y) {
            int first = -1;
            for (int x = 0; x < with.width() && first < 0; ++x) {
                first = with.pixel(x, y) != without.pixel(x, y) ? x : -1;
            }
            if (first < 0) {
                continue;
            }
            ++rows;
            int edge = 0;  // the panel's first opaque pixel on the row
            while (edge < panel.width() && qAlpha(panel.pixel(edge, y)) < 128) {
                ++edge;
            }
            EXPECT_GE(first - edge, kLeastGap) << "row " << y;
        }
        EXPECT_GT(rows, 5) << "the title is drawn";
    }
}

}  // namespace
