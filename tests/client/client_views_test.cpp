// The views' framework: events from the job thread handled once each, in order, on the
// interface thread; composites forwarding in child order; the canvas's stack of overlays, its
// close-all that cannot loop, and its clean exit from the dispatcher and the frame listeners.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "client/canvas_view.h"
#include "client/component_view.h"
#include "client/model.h"
#include "client/user_idle.h"
#include "client_fixture.h"
#include "core/exceptions.h"
#include "engine/graphics/scene_manager.h"
#include "logic/account/jobs/view_ids.h"
#include "logic/events/events.h"

namespace {

namespace ViewId = Logic::ViewId;

using lumivale::test::EnsureApplication;
using lumivale::test::PumpUntil;
using lumivale::test::RecordingController;

// A view that notes the window events it handles and the thread it handles them on.
class Probe : public Client::ComponentView {
public:
    // The log is borrowed and written through this pointer, so the caller's vector must outlive
    // the probe. Several probes may share one log, and the order of its entries then shows the
    // order in which the views handled an event.
    Probe(std::weak_ptr<Client::Model> model, int id, std::vector<std::pair<int, int>>* log)
        : ComponentView(std::move(model), id, {}), log_(log) {}

    using ComponentView::OnEvent;
    void OnEvent(const Logic::Event::WindowOpened& event) override {
        // Repost answers true when the call came on a thread other than the view's own; a copy is
        // then queued and this call must stop, or the event would be logged twice. Only calls on
        // the owner thread get past here, so the log needs no lock.
        if (Repost(event)) {
            return;
        }
        EXPECT_TRUE(IsOwnerThread());
        log_->push_back({GetViewId(), event.GetWindowId()});
    }
    // Closed events are logged with the id negated, so one list tells both kinds apart: window 4
    // closed on view 2 gives {2, -4}, while window 9 opened gives {2, 9}.
    void OnEvent(const Logic::Event::WindowClosed& event) override {
        if (Repost(event)) {
            return;
        }
        EXPECT_TRUE(IsOwnerThread());
        log_->push_back({GetViewId(), -event.GetWindowId()});
    }

private:
    std::vector<std::pair<int, int>>* log_;
};

// The worker raises 200 events, odd numbers as closed and even ones as opened, so a lost, doubled
// or swapped event shows up in the log.
TEST(Reposting, JobThreadEventsRunOnceInOrderOnTheInterfaceThread) {
    EnsureApplication();
    auto model = std::make_shared<Client::Model>();
    std::vector<std::pair<int, int>> log;
    Probe probe(model, 7, &log);
    model->Subscribe(&probe);
    std::thread worker([&] {
        for (int i = 1; i <= 200; ++i) {
            if (i % 2 == 0) {
                model->WindowOpened(i);
            } else {
                model->WindowClosed(i);
            }
        }
    });
    // The join ends the worker before the log is read, so reading it here cannot race. The queued
    // copies need this thread's event loop, which has not run yet, hence the log is still empty.
    worker.join();
    EXPECT_TRUE(log.empty()) << "nothing runs on the job thread";
    ASSERT_TRUE(PumpUntil([&] { return log.size() >= 200; }));
    // The condition is never true, so this pumps for its whole time. An event delivered twice
    // would land now and push the size past 200.
    PumpUntil([] { return false; }, 50);
    ASSERT_EQ(log.size(), 200u);
    for (int i = 1; i <= 200; ++i) {
        // Entry i - 1 belongs to event i: the first holds -1 (closed), the second 2 (opened), the
        // last 200.
        EXPECT_EQ(log[static_cast<std::size_t>(i - 1)].second, i % 2 == 0 ? i : -i);
    }
    // Raised on the interface thread itself: handled at once, nothing posted.
    model->WindowOpened(500);
    // No pumping comes between raising the event and this check, so a posted copy would still be
    // missing here.
    ASSERT_EQ(log.size(), 201u);
    EXPECT_EQ(log.back().second, 500);
    model->Unsubscribe(&probe);
}

// The probe is gone before the event loop first runs, while its copy is still queued. The log
// lives outside the inner scope, so a wrongly delivered event could be seen in it.
TEST(Reposting, CopiesQueuedForADestroyedViewAreDropped) {
    EnsureApplication();
    auto model = std::make_shared<Client::Model>();
    std::vector<std::pair<int, int>> log;
    {
        Probe probe(model, 8, &log);
        model->Subscribe(&probe);
        std::thread([&] { model->WindowOpened(1); }).join();
        // The model was given the probe's bare address, so it has to be taken back before the
        // scope ends.
        model->Unsubscribe(&probe);
    }
    PumpUntil([] { return false; }, 100);
    EXPECT_TRUE(log.empty());
}

// Only the composite is subscribed to the model, so whatever the children log has reached them
// through its forwarding.
TEST(Composite, ForwardsInChildOrderAndEachChildRepostsItself) {
    EnsureApplication();
    auto model = std::make_shared<Client::Model>();
    std::vector<std::pair<int, int>> log;
    Client::CompositeView composite(model, ViewId::Canvas, {});
    Probe a(model, 1, &log), b(model, 2, &log), c(model, 3, &log);
    composite.AddChild(&a);
    composite.AddChild(&b);
    composite.AddChild(&c);
    // Adding a child a second time, or a null one, changes nothing: the count stays at three, and
    // the log below holds one entry for each child and event.
    composite.AddChild(&a);
    composite.AddChild(nullptr);
    ASSERT_EQ(composite.Children().size(), 3u);
    model->Subscribe(&composite);
    model->WindowOpened(9);
    EXPECT_EQ(log, (std::vector<std::pair<int, int>>{{1, 9}, {2, 9}, {3, 9}}));
    log.clear();
    // Raised off the interface thread, the event is queued by the children rather than by the
    // composite, and the three copies still run in child order.
    std::thread([&] { model->WindowClosed(4); }).join();
    ASSERT_TRUE(PumpUntil([&] { return log.size() == 3; }));
    EXPECT_EQ(log, (std::vector<std::pair<int, int>>{{1, -4}, {2, -4}, {3, -4}}));
    model->Unsubscribe(&composite);

    Probe plain(model, 5, &log);
    // A plain view takes no children, and a composite does not give them back; both refuse with an
    // exception instead of ignoring the call.
    EXPECT_THROW(plain.AddChild(&a), core::not_supported_exception);
    EXPECT_THROW(composite.RemoveChild(&a), core::not_supported_exception);
}

TEST(ComponentViewTest, PlaceChildCentresAndKeepsSize) {
    EnsureApplication();
    Client::ComponentView view({}, 1, {});
    view.resize(400, 300);
    QWidget child(&view);
    child.resize(101, 51);
    // Width and height 0 keep the child's size, and -1, -1 ask for the centre. Halves go up: (400
    // - 101) / 2 = 149.5 becomes 150, and (300 - 51) / 2 = 124.5 becomes 125.
    view.PlaceChild(&child, 0, 0, true, -1, -1);
    EXPECT_EQ(child.pos(), QPoint(150, 125));
    EXPECT_EQ(child.size(), QSize(101, 51));
    // Given values are taken as they are: size 20 by 10 at (3, 4). The false leaves the child
    // hidden.
    view.PlaceChild(&child, 20, 10, false, 3, 4);
    EXPECT_EQ(child.geometry(), QRect(3, 4, 20, 10));
    EXPECT_TRUE(child.isHidden());
}

// A canvas with three of its overlay slots filled, over a real model and a recording controller.
// Tests open and close views through the model, then compare the canvas's stack with the answers
// the model sent out.
class CanvasTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        model_ = std::make_shared<Client::Model>();
        controller_ = std::make_shared<RecordingController>(model_);
        canvas_ = std::make_unique<Client::CanvasView>(model_, controller_);
        canvas_->resize(800, 600);
        model_->Subscribe(&closed_);
        login_ = Add(Client::Overlay::Login, ViewId::Login);
        guest_ = Add(Client::Overlay::GuestLoginFail, ViewId::GuestLoginFail);
        register_ = Add(Client::Overlay::Register, ViewId::Register);
        canvas_->show();
    }
    // The observer is a member of the fixture and the model holds only its address, so it is
    // unsubscribed before the members are destroyed.
    void TearDown() override { model_->Unsubscribe(&closed_); }

    // Puts a plain view into the slot. The id must be the one that belongs to the slot, since the
    // tests open views by id. The fixture keeps the bare pointer and does not delete the view.
    Client::ComponentView* Add(Client::Overlay slot, int id) {
        auto* view = new Client::ComponentView(model_, id, controller_);
        canvas_->SetOverlay(slot, view);
        return view;
    }

    // Counts WindowOpened / WindowClosed answers.
    struct Answers : Logic::IEventObserver {
        using IEventObserver::OnEvent;
        void OnEvent(const Logic::Event::WindowOpened& e) override {
            opened.push_back(e.GetWindowId());
        }
        // An id of 0 here stands for no view: it is the answer to a close-all that found nothing
        // open.
        void OnEvent(const Logic::Event::WindowClosed& e) override {
            closed.push_back(e.GetWindowId());
        }
        std::vector<int> opened, closed;
    } closed_;

    std::shared_ptr<Client::Model> model_;
    std::shared_ptr<RecordingController> controller_;
    // Declared after the model and the controller, so it is destroyed before the fixture lets go
    // of them.
    std::unique_ptr<Client::CanvasView> canvas_;
    Client::ComponentView* login_ = nullptr;
    Client::ComponentView* guest_ = nullptr;
    Client::ComponentView* register_ = nullptr;
};

TEST_F(CanvasTest, RegistrationOpensOverTheGuestViewAndClosesBackToIt) {
    model_->OpenWindow(ViewId::GuestLoginFail);
    model_->OpenWindow(ViewId::Register);
    EXPECT_EQ(canvas_->OpenCount(), 2u);
    EXPECT_TRUE(guest_->isVisible()) << "the view under the registration view stays";
    EXPECT_TRUE(register_->isVisible());
    // This count is kept outside the canvas, in one shared object, and has to agree with the
    // canvas's own.
    EXPECT_EQ(Client::ViewManager::instance()->GetOpenCount(), 2);
    model_->CloseWindow(ViewId::GuestLoginFail);  // not the top: nothing happens
    EXPECT_EQ(canvas_->OpenCount(), 2u);
    model_->CloseWindow(ViewId::Register);
    EXPECT_EQ(canvas_->TopViewId(), ViewId::GuestLoginFail);
    EXPECT_FALSE(register_->isVisible());
    EXPECT_TRUE(guest_->isVisible());
    // Any other view hides the one below it.
    model_->OpenWindow(ViewId::Login);
    // Hidden is not closed: the guest view keeps its place in the stack under the sign-in view,
    // which is why the count below is still 2.
    EXPECT_FALSE(guest_->isVisible());
    EXPECT_EQ(closed_.opened,
              (std::vector<int>{ViewId::GuestLoginFail, ViewId::Register, ViewId::Login}));
    // The refused close of the guest view sent no answer, so the registration view's is the only
    // one.
    EXPECT_EQ(closed_.closed, (std::vector<int>{ViewId::Register}));
    // Ids of no view (and an empty slot) open nothing.
    model_->OpenWindow(ViewId::Galleries);
    model_->OpenWindow(ViewId::Invite);
    EXPECT_EQ(canvas_->OpenCount(), 2u);
}

TEST_F(CanvasTest, CloseAllAnswersZeroWhenEmptyAndStopsWhenClosesAreNotDelivered) {
    model_->CloseAllWindows();
    EXPECT_EQ(closed_.closed, (std::vector<int>{0}));
    model_->OpenWindow(ViewId::GuestLoginFail);
    model_->OpenWindow(ViewId::Register);
    model_->CloseAllWindows();
    EXPECT_EQ(canvas_->OpenCount(), 0u);
    // The views close from the top down, registration before the guest view under it, and the 0 is
    // left from the first, empty close-all.
    EXPECT_EQ(closed_.closed, (std::vector<int>{0, ViewId::Register, ViewId::GuestLoginFail}));

    model_->OpenWindow(ViewId::Login);
    model_->OpenWindow(ViewId::Register);
    model_->CloseDispatcher();  // as at exit: close requests reach nobody
    // Each close works through an event, so now none of them shrinks the stack. A loop that ran
    // until the stack was empty would not end.
    canvas_->CloseAllViews();   // must return
    EXPECT_EQ(canvas_->OpenCount(), 2u);
}

TEST_F(CanvasTest, SignInClosesEverythingAndStartsTheSlideshow) {
    model_->OpenWindow(ViewId::Login);
    model_->Fire(Logic::Event::AccountLogInSucceeded(L"someone@example.org"));
    EXPECT_EQ(canvas_->OpenCount(), 0u);
    EXPECT_EQ(controller_->Count(L"NavigateStart"), 1);
    // A failed named sign-in while the sign-in view is on top leaves it.
    model_->OpenWindow(ViewId::Login);
    model_->Fire(Logic::Event::AccountLogInFailed(L"someone@example.org", L"no"));
    // The count of 1 below also shows that the failure opened no other view on top.
    EXPECT_EQ(canvas_->TopViewId(), ViewId::Login);
    EXPECT_EQ(canvas_->OpenCount(), 1u);
}

// The idle check that slides the bars away runs only while they are shown: once they are gone
// it stops, and bringing them back on user activity starts it again.
TEST_F(CanvasTest, TheIdleCheckRunsOnlyWhileTheBarsAreShown) {
    ASSERT_TRUE(model_->PanelsShown);
    EXPECT_TRUE(canvas_->IsIdleCheckRunning());
    canvas_->OnIdleTimer();  // no slideshow plays: the bars stay, and so does the check
    EXPECT_TRUE(canvas_->IsIdleCheckRunning());
    // Setting the flag by hand stands in for the bars having slid away, and calling the timer's
    // handler directly saves waiting for a tick.
    model_->PanelsShown = false;
    canvas_->OnIdleTimer();
    EXPECT_FALSE(canvas_->IsIdleCheckRunning());
    Client::InputActivity::Touch();
    canvas_->OnUserActivity();
    EXPECT_TRUE(model_->PanelsShown);
    EXPECT_TRUE(canvas_->IsIdleCheckRunning());
}

// The fixture sets no user context, so there is no account whose slideshow a key could steer. The
// check is on every recorded call, not just on navigation.
TEST_F(CanvasTest, KeysNeedAnAccountContext) {
    canvas_->OnKey(Qt::Key_Right);
    canvas_->OnKey(Qt::Key_Space);
    EXPECT_EQ(controller_->Calls().size(), 0u);
}

TEST_F(CanvasTest, LeavesTheDispatcherAndTheFrameListenersWhenDestroyed) {
    // The cast is made while the canvas is alive, because it yields the address of the listener
    // part, which may differ from the canvas's own address.
    auto* raw = static_cast<Engine::Graphics::Render::IFrameListener*>(canvas_.get());
    canvas_.reset();
    // False means the listener was no longer registered, so the canvas had removed itself when it
    // was destroyed.
    EXPECT_FALSE(Engine::Graphics::Render::SceneManager::instance()->RemoveFrameListener(raw));
    model_->OpenWindow(ViewId::Login);  // reaches no destroyed view (AddressSanitizer would tell)
    model_->Fire(Logic::Event::AccountLogInSucceeded(L"someone@example.org"));
    // The model and the controller outlive the canvas here, so a sign-in event that still reached
    // it would be recorded as a call.
    EXPECT_EQ(controller_->Count(L"NavigateStart"), 0);
}

}  // namespace
