// The scene manager's registry, drawing order, stop, and the one-step scene swap; frame pacing.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/graphics/render_center.h"
#include "engine/graphics/scene_manager.h"

namespace Engine::Graphics::Render {
namespace {

// Records its draws and resets into a shared journal.
class Recorder : public IRenderable {
public:
    // The journal may be null for a recorder that is only drawn. OnDeviceReset() writes to it
    // without a check, so such a recorder must not be reset. The journal is not owned and must
    // outlive the recorder.
    Recorder(std::wstring name, std::vector<std::wstring>* journal)
        : name_(std::move(name)), journal_(journal) {}
    std::wstring GetName() const override { return name_; }
    void Render() override {
        if (journal_ != nullptr) {
            journal_->push_back(name_);
        }
        drawn.fetch_add(1);
    }
    void OnDeviceReset() override { journal_->push_back(L"reset " + name_); }
    void SetVisible(bool) override {}
    bool IsVisible() const override { return true; }
    void SetAlpha(int) override {}
    int GetAlpha() const override { return 255; }

    std::atomic<int> drawn{0};

private:
    std::wstring name_;
    std::vector<std::wstring>* journal_;
};

// Writes to the same journal as the recorders, so the order of listener calls and draws can be
// read from one list. OnReset() leaves no entry.
class Listener : public IFrameListener {
public:
    explicit Listener(std::vector<std::wstring>* journal) : journal_(journal) {}
    void OnFrameBegin() override { journal_->push_back(L"begin"); }
    void OnFrameEnd() override { journal_->push_back(L"end"); }
    void OnReset() override {}

private:
    std::vector<std::wstring>* journal_;
};

TEST(SceneManagerTest, KeepsTheFirstOfADuplicateNameUntilItIsRemoved) {
    SceneManager scenes;
    std::vector<std::wstring> journal;
    auto first = std::make_shared<Recorder>(L"Scene", &journal);
    auto second = std::make_shared<Recorder>(L"Scene", &journal);
    EXPECT_EQ(scenes.GetRenderable(L"Scene"), nullptr);
    EXPECT_TRUE(scenes.AddRenderable(first));
    // Adding a taken name reports success yet keeps the first object, so true does not mean that
    // this one will be drawn.
    EXPECT_TRUE(scenes.AddRenderable(second));
    EXPECT_EQ(scenes.GetRenderable(L"Scene"), first);
    EXPECT_FALSE(scenes.AddRenderable(nullptr));
    EXPECT_TRUE(scenes.RemoveRenderable(L"Scene"));
    // Fails because the duplicate was dropped and not queued behind the first; it has to be added
    // again to take the name.
    EXPECT_FALSE(scenes.RemoveRenderable(L"Scene"));
    EXPECT_TRUE(scenes.AddRenderable(second));
    EXPECT_EQ(scenes.GetRenderable(L"Scene"), second);
    EXPECT_EQ(scenes.GetRenderable(L"Other"), nullptr);
}

TEST(SceneManagerTest, DrawsInNameOrderBetweenTheListeners) {
    SceneManager scenes;
    std::vector<std::wstring> journal;
    Listener one(&journal);
    Listener two(&journal);
    ASSERT_TRUE(scenes.AddFrameListener(&one));
    ASSERT_TRUE(scenes.AddFrameListener(&two));
    // Added in the reverse of alphabetical order, so drawing in order of insertion would fail the
    // comparison.
    scenes.AddRenderable(std::make_shared<Recorder>(L"Slide", &journal));
    scenes.AddRenderable(std::make_shared<Recorder>(L"Scene", &journal));
    scenes.AddRenderable(std::make_shared<Recorder>(L"Caption", &journal));
    scenes.RenderAll();
    scenes.ResetAll();
    // Both listeners begin before the first draw and both end after the last. Resets follow the
    // same name order as draws.
    const std::vector<std::wstring> expected{
        L"begin", L"begin", L"Caption",       L"Scene",       L"Slide",
        L"end",   L"end",   L"reset Caption", L"reset Scene", L"reset Slide"};
    EXPECT_EQ(journal, expected);
}

TEST(SceneManagerTest, AStoppedManagerRefusesEverything) {
    SceneManager scenes;
    std::vector<std::wstring> journal;
    Listener listener(&journal);
    scenes.AddRenderable(std::make_shared<Recorder>(L"Scene", &journal));
    scenes.AddFrameListener(&listener);
    // Stopped only after a scene and a listener are registered, so the refusals below cannot be
    // explained by an empty manager.
    scenes.Stop();
    EXPECT_TRUE(scenes.IsStopped());
    EXPECT_FALSE(scenes.AddRenderable(std::make_shared<Recorder>(L"Slide", &journal)));
    EXPECT_FALSE(scenes.AddFrameListener(&listener));
    EXPECT_EQ(scenes.GetRenderable(L"Scene"), nullptr);
    EXPECT_FALSE(scenes.RemoveRenderable(L"Scene"));
    EXPECT_EQ(scenes.ReplaceRenderable(L"Scene", nullptr), nullptr);
    scenes.RenderAll();
    scenes.ResetAll();
    // The listener is silent too: a stopped manager skips the begin and end calls as well as the
    // draws.
    EXPECT_TRUE(journal.empty());
}

TEST(SceneManagerTest, ReplaceHandsOverAndRemovesWithoutSuccessor) {
    SceneManager scenes;
    auto old = std::make_shared<Recorder>(L"Scene", nullptr);
    auto next = std::make_shared<Recorder>(L"Scene", nullptr);
    scenes.AddRenderable(old);
    std::shared_ptr<IRenderable> handed;
    // The replaced object arrives twice, through the callback and as the return value.
    EXPECT_EQ(scenes.ReplaceRenderable(
                  L"Scene", next,
                  [&](const std::shared_ptr<IRenderable>& previous) { handed = previous; }),
              old);
    EXPECT_EQ(handed, old);
    EXPECT_EQ(scenes.GetRenderable(L"Scene"), next);
    // A null successor turns the replacement into a removal that still returns what was there.
    EXPECT_EQ(scenes.ReplaceRenderable(L"Scene", nullptr), next);
    EXPECT_EQ(scenes.GetRenderable(L"Scene"), nullptr);
}

// Counts the renderables drawn in each frame.
class FrameCounter : public IFrameListener {
public:
    // The count restarts at each frame's begin and is stored at its end, so one PerFrame entry
    // covers exactly one RenderAll(). PerFrame needs no lock because the thread that calls
    // RenderAll() is also the only one that reads it.
    void OnFrameBegin() override { Drawn = 0; }
    void OnFrameEnd() override { PerFrame.push_back(Drawn.load()); }
    void OnReset() override {}
    std::atomic<int> Drawn{0};
    std::vector<int> PerFrame;
};

// All instances share one counter, so a frame counts the same whichever scene it catches.
class CountedScene : public Recorder {
public:
    explicit CountedScene(FrameCounter* counter) : Recorder(L"Scene", nullptr), counter_(counter) {}
    void Render() override { counter_->Drawn.fetch_add(1); }

private:
    FrameCounter* counter_;
};

// Scenes swapped on another thread while frames are drawn: every frame draws exactly one scene.
TEST(SceneManagerTest, ASwapNeverLeavesAFrameWithoutItsScene) {
    SceneManager scenes;
    FrameCounter counter;
    scenes.AddFrameListener(&counter);
    scenes.AddRenderable(std::make_shared<CountedScene>(&counter));
    std::atomic<bool> done{false};
    std::thread swapper([&] {
        for (int i = 0; i < 2000; ++i) {
            // A removal followed by an addition would let some frame fall between the two and
            // record 0; drawing both scenes would record 2.
            scenes.ReplaceRenderable(L"Scene", std::make_shared<CountedScene>(&counter));
        }
        done = true;
    });
    // The minimum of 100 frames keeps the test meaningful when the swapper finishes before many
    // frames are drawn.
    while (!done || counter.PerFrame.size() < 100) {
        scenes.RenderAll();
    }
    // Joined before the assertions: a failing ASSERT returns from the test, and destroying a
    // thread that is still joinable ends the process.
    swapper.join();
    for (const int drawn : counter.PerFrame) {
        ASSERT_EQ(drawn, 1);
    }
}

TEST(RenderCenterTest, PacesFramesAndRestartsAfterALateOne) {
    auto clock = std::make_shared<ManualClock>(1000);
    RenderCenter& center = *RenderCenter::instance();
    // Setting the clock also puts the next frame at that clock's present tick, 1000.
    center.SetClock(clock);
    EXPECT_EQ(center.NextFrameTick(), 1000u);
    // Each call moves the next tick on by 16 and returns its distance from now: 1016 - 1000 = 16.
    // The following call moves it to 1032 whatever the clock says, so small delays do not add up.
    EXPECT_EQ(center.ScheduleFrame(), 16);  // on time: wait a whole interval
    clock.get()->Advance(10);
    EXPECT_EQ(center.ScheduleFrame(), 22);  // 1032 - 1010
    clock.get()->Advance(100);              // late by 78 ms
    // The next tick would be 1048 but the clock stands at 1110: 1048 - 1110 = -62. The lateness is
    // returned as it is, not clamped to 0.
    EXPECT_EQ(center.ScheduleFrame(), -62);
    EXPECT_EQ(center.NextFrameTick(), 1110u);  // restarted from now, no catch-up burst
    EXPECT_EQ(center.ScheduleFrame(), 16);
    EXPECT_EQ(center.TickCount(), 1110u);
    // The instance is shared by the whole process, so the manual clock must not stay in it for
    // later tests.
    center.SetClock(nullptr);
}

TEST(RenderCenterTest, WithoutAWindowThereIsNothingToMakeOrCopy) {
    RenderCenter& center = *RenderCenter::instance();
    FrameImage frame;
    EXPECT_FALSE(center.CopyToImage(frame));
    // Depends on no test in this process having left a renderer bound to the shared instance.
    EXPECT_EQ(center.GetRenderer(), nullptr);
    EXPECT_EQ(center.CreatePicture(L"/tmp/x.jpg", 0, false), nullptr);
    EXPECT_EQ(center.CreateTextLabel(nullptr, L"text", 0, 0, 10, false), nullptr);
}

}  // namespace
}  // namespace Engine::Graphics::Render
