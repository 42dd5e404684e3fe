// The main frame's layout: canvas, bars, their slide and the render viewport.
#include <algorithm>

#include "client/canvas_view.h"
#include "client/main_frame.h"
#include "client/model.h"
#include "client/views/my/my_lumivale_view.h"
#include "client/views/photo_filter_view.h"
#include "engine/graphics/render_center.h"
#include "engine/graphics/renderer.h"
#include "logic/account/jobs/view_ids.h"

namespace Client {
namespace {

// Also the distance the navigation bar slides, so at the full offset it lies just outside the
// window.
constexpr int NavigationHeight = 48;
constexpr int FilterHeight = 20;
constexpr int SlideStepPixels = 2;

}  // namespace

// With a toolbar height of 40, top reaches 40 in step 20 but arrives in step 21, when 42 is cut
// back to 40. Bottom reaches 48 in step 24 and arrives in step 25, the first step that returns
// true. Later steps return true as well.
bool SlideStep(int& top, int& bottom, int toolbarHeight) {
    top += SlideStepPixels;
    bottom += SlideStepPixels;
    bool topArrived = false;
    bool bottomArrived = false;
    if (top > toolbarHeight) {
        top = toolbarHeight;
        topArrived = true;
    }
    if (bottom > NavigationHeight) {
        bottom = NavigationHeight;
        bottomArrived = true;
    }
    return topArrived && bottomArrived;
}

// While the bars are hidden, every call moves the slide one step, whether it comes from the timer
// or from a handler such as the filter's. Showing the bars does not slide: both offsets drop to 0
// at once.
void MainFrame::LayoutPanels() {
    const QRect c = rect();
    const int h = toolbar_ != nullptr ? toolbar_->height() : 0;
    if (model_->PanelsShown) {
        topSlide_ = 0;
        bottomSlide_ = 0;
        if (slideTimer_ != 0) {
            killTimer(slideTimer_);
            slideTimer_ = 0;
        }
    } else if (SlideStep(topSlide_, bottomSlide_, h) && slideTimer_ != 0) {
        killTimer(slideTimer_);
        slideTimer_ = 0;
    }
    const int toolbarTop = c.top() - topSlide_;
    const int toolbarBottom = toolbarTop + h;
    const int filterBottom = toolbarBottom + (filterBar_ != nullptr ? FilterHeight : 0);
    // QRect's bottom is the last row inside, hence the + 1. In a window 600 high the bar starts at
    // 600 - 48 = 552, and a full slide of 48 takes it to 600, out of sight.
    int navigationTop = c.bottom() + 1 - (navigation_ != nullptr ? NavigationHeight : 0);
    if (canvas_->TopViewId() == Logic::ViewId::MyLumivale) {
        navigationTop = c.bottom() + 1;
    }
    navigationTop += bottomSlide_;

    // The slideshow is drawn between the bars, never outside the window.
    const int viewTop = std::max(c.top(), filterVisible_ ? filterBottom : toolbarBottom);
    // The clamp keeps a bar that has slid out from stretching the viewport past the window's edge.
    const int viewBottom = std::min(c.bottom() + 1, navigationTop);
    if (auto renderer = Engine::Graphics::Render::RenderCenter::instance()->GetRenderer()) {
        // Qt's geometry is in logical pixels and the viewport in device pixels: at a ratio of 1.5
        // a top of 40 becomes 60. In a window too low for its bars the bottom is raised to the
        // top, giving a height of 0, never a negative one.
        const qreal ratio = devicePixelRatioF();
        renderer->UpdateViewport({static_cast<int>(c.left() * ratio),
                                  static_cast<int>(viewTop * ratio),
                                  static_cast<int>((c.right() + 1) * ratio),
                                  static_cast<int>(std::max(viewTop, viewBottom) * ratio)});
    }
    canvas_->setGeometry(c);
    // The canvas fills the whole window, so it must lie beneath its sibling bars or it would cover
    // them.
    canvas_->lower();
    canvas_->show();
    if (toolbar_ != nullptr) {
        toolbar_->setGeometry(c.left(), toolbarTop, c.width(), h);
        toolbar_->raise();
    }
    if (filterBar_ != nullptr) {
        filterBar_->setGeometry(c.left(), toolbarBottom, c.width(), FilterHeight);
        filterBar_->setVisible(filterVisible_);
    }
    // My Lumivale's panels start under the bars as the slideshow does (under the filter bar
    // while it shows).
    if (auto* my = dynamic_cast<MyLumivaleView*>(canvas_->GetViewById(MyLumivaleView::ViewId))) {
        my->SetPanelsTop(std::max(MyLumivaleView::Top, viewTop - c.top()));
    }
    if (navigation_ != nullptr) {
        navigation_->setGeometry(c.left(), navigationTop, c.width(), NavigationHeight);
        navigation_->raise();
    }
}

}  // namespace Client
