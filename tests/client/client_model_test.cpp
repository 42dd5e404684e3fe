// The client model without an account context: raising operations, the connection flag, the
// saved states, the slideshow operations' quiet answers, a closed dispatcher, and the program's
// own scenes in place of an account's; with one, the status it shows once signed in, a store
// held by another program first, and the playlist's filter changes read off the interface thread:
// one at a time, the superseded ones dropped (an account that goes supersedes its own), and a
// stop that waits for the one running.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client/model.h"
#include "client/window_state.h"
#include "client_fixture.h"
#include "core/text.h"
#include "engine/graphics/scene_manager.h"
#include "host/filter_queue.h"
#include "logic/account/context/connection_text.h"
#include "logic/account/context/record_stream_auto_filter.h"
#include "logic/account/context/remote_record_stream.h"
#include "logic/account/context/user_context.h"
#include "logic/events/events.h"
#include "logic/model/record_stream.h"
#include "logic/model/record_stream_type.h"
#include "logic/slideshow/playlist.h"
#include "logic/slideshow/playlist_model.h"
#include "logic/slideshow/scene_message.h"
#include "logic/slideshow/slideshow_context.h"
#include "logic/store/config_file.h"
#include "logic/store/user.h"
#include "tests/support/queued_jobs.h"
#include "tests/support/store_holder.h"
#include "tests/support/waits.h"

CLIENT_TEST_LEAK_SUPPRESSIONS

namespace {

struct Recorder : Logic::IEventObserver {
    using IEventObserver::OnEvent;
    void OnEvent(const Logic::Event::ConnectionStateChangedEvent& e) override {
        connected.push_back(e.GetIsConnected());
    }
    void OnEvent(const Logic::Event::PlaylistFilterSet&) override { ++filters; }
    void OnEvent(const Logic::Event::PlaylistFilterReset&) override { ++filters; }
    void OnEvent(const Logic::Event::ApplicationRenderStateChanged& e) override {
        paused.push_back(e.GetIsPaused());
    }
    void OnEvent(const Logic::Event::ApplicationExit&) override { ++exits; }
    std::vector<bool> connected, paused;
    int filters = 0;
    int exits = 0;
};

TEST(ModelTest, ConnectionReportsFireEveryTime) {
    auto model = std::make_shared<Client::Model>();
    Recorder recorder;
    model->Subscribe(&recorder);
    EXPECT_TRUE(model->IsConnected());
    model->SetOnline();
    model->SetOnline();
    model->SetOffline();
    EXPECT_FALSE(model->IsConnected());
    EXPECT_EQ(recorder.connected, (std::vector<bool>{true, true, false}));
    model->RenderPaused();
    model->RenderResumed();
    EXPECT_EQ(recorder.paused, (std::vector<bool>{true, false}));
}

TEST(ModelTest, WithoutAContextEverySlideshowOperationIsQuiet) {
    auto model = std::make_shared<Client::Model>();
    Recorder recorder;
    model->Subscribe(&recorder);
    EXPECT_TRUE(model->IsContextEmpty());
    model->SetPlaylistFilter(std::make_shared<Logic::RecordStreamAutoFilter>(
        L"ann", Logic::RecordStreamType::Original, 3, model));
    model->ResetPlaylistFilter();
    EXPECT_EQ(recorder.filters, 0);
    EXPECT_FALSE(model->NavigateStop());
    EXPECT_FALSE(model->NavigateNext());
    EXPECT_FALSE(model->NavigateStart());
    EXPECT_EQ(model->GetPlaylistCount(), 0);
    const auto first = model->GetCurrentRecordStream();
    const auto second = model->GetCurrentRecordStream();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second) << "a fresh empty stream each time";
    EXPECT_EQ(first->GetType(), Logic::RecordStreamType::Empty);
    model->SetUserContext(nullptr);
    EXPECT_TRUE(model->IsContextEmpty());
}

TEST(ModelTest, SavedStatesAndAClosedDispatcher) {
    auto model = std::make_shared<Client::Model>();
    EXPECT_EQ(model->RestoreState(), nullptr);
    auto state = std::make_shared<Client::ApplicationState>();
    model->PushState(state);
    EXPECT_EQ(model->RestoreState(), state);
    EXPECT_EQ(model->RestoreState(), state);
    Recorder recorder;
    model->Subscribe(&recorder);
    model->CloseDispatcher();
    model->Exit();
    model->SetOnline();
    EXPECT_EQ(recorder.exits, 0);
    EXPECT_TRUE(recorder.connected.empty());
    EXPECT_FALSE(model->IsUpdateDownloading());
}

// The welcome picture until an account's scene; when that is withdrawn, a message in its place
// (never nothing to draw): sign in while connected, connect while not (or the reason the views
// give, when there is one), following the connection while it is shown.
TEST(ModelTest, OwnScenesStandInForAWithdrawnAccountScene) {
    lumivale::test::TestHome();
    Logic::InstallSlideshow();
    auto model = std::make_shared<Client::Model>();
    const auto scenes = Engine::Graphics::Render::SceneManager::instance();
    model->ShowWelcome();
    EXPECT_EQ(model->GetOwnSceneType(), 5);
    for (const bool connected : {true, false}) {
        if (connected) {
            model->SetOnline();
        } else {
            model->SetOffline();
        }
        auto settings = std::make_shared<Logic::ConfigSection>(
            std::make_shared<Logic::User>(L"ann@example.org", L"secret"));
        settings->MediaFolder = core::from_path(lumivale::test::TestHome() / "media");
        model->SetUserContext(std::make_shared<Logic::UserContext>(model, settings));
        EXPECT_EQ(model->GetOwnSceneType(), 0) << "the account's scene";
        model->ResetUserContext();
        EXPECT_EQ(model->GetOwnSceneType(), connected ? 3 : 4);
        EXPECT_NE(scenes->GetRenderable(L"Scene"), nullptr);
        model->SetOffline();
        model->OnConnectionChanged();
        EXPECT_EQ(model->GetOwnSceneType(), 4);
        model->SetOnline();
        model->OnConnectionChanged();
        EXPECT_EQ(model->GetOwnSceneType(), 3);
    }
    // Not connected for a reason the views give, the message gives it too; the same reason
    // reported again leaves the message in place.
    const auto shownText = [&] {
        const auto message =
            std::dynamic_pointer_cast<Logic::SceneMessage>(scenes->GetRenderable(L"Scene"));
        return message ? message->GetText() : std::wstring();
    };
    model->SetUnverified();
    model->OnConnectionChanged();
    EXPECT_EQ(model->GetOwnSceneType(), 6);
    EXPECT_EQ(shownText(), Logic::SessionUnverifiedText);
    const auto shown = scenes->GetRenderable(L"Scene");
    model->SetUnverified();
    model->OnConnectionChanged();
    EXPECT_EQ(scenes->GetRenderable(L"Scene"), shown) << "the same message stays";
    const std::wstring refusal = L"Unable to sign in: the photos of ann could not be read.";
    model->SetSignInRefusal(refusal);
    model->SetOffline();
    model->OnConnectionChanged();
    EXPECT_EQ(shownText(), refusal);
    model->SetSignInRefusal(L"");
    model->OnConnectionChanged();
    EXPECT_EQ(model->GetOwnSceneType(), 4);
    model->SetOnline();
    model->OnConnectionChanged();
    EXPECT_EQ(model->GetOwnSceneType(), 3);
    scenes->RemoveRenderable(L"Scene");
}

// The model showing its own status while an account signs in with the given playlist order.
std::shared_ptr<Logic::UserContext> SignInTo(const std::shared_ptr<Client::Model>& model,
                                             const std::wstring& login, int order) {
    model->ShowWelcome();
    auto settings =
        std::make_shared<Logic::ConfigSection>(std::make_shared<Logic::User>(login, L"secret"));
    settings->MediaFolder = core::from_path(lumivale::test::TestHome() / "media");
    settings->PlaylistOrder = order;
    const auto context = std::make_shared<Logic::UserContext>(model, settings);
    model->SetUserContext(context);
    return context;
}

// Once signed in, the status says what comes: the photos on their way when the playlist has any
// (a random playlist too, which orders them only when one is asked for), how to add some only
// when it has none.
TEST(ModelTest, TheStatusSaysNoPhotosOnlyWhenThePlaylistHasNone) {
    lumivale::test::TestHome();
    Logic::InstallSlideshow();
    const std::wstring ann = L"ann@example.org";
    for (const int order : {0, 1}) {
        for (const bool photos : {true, false}) {
            SCOPED_TRACE(std::to_string(order) + (photos ? " with photos" : " without photos"));
            auto model = std::make_shared<Client::Model>();
            const auto context = SignInTo(model, ann, order);
            EXPECT_EQ(model->StatusText(), Client::Model::SigningInText);
            model->SetPlaylistFilter(std::make_shared<Logic::RecordStreamAutoFilter>(
                L"", Logic::RecordStreamType::Original, 0, model));
            if (photos) {
                auto media = std::make_shared<Interop::Media>(Interop::MediaMimeType::Photo());
                media->SetGuid(L"beach");
                media->SetOwnerUid(ann);
                ASSERT_TRUE(context->AddRecords(
                    {Logic::RecordAmazonS3Proxy::CreateRecord(media, model, 3, 0)}, false));
            }
            model->OnSignedIn();
            EXPECT_EQ(model->StatusText(), photos ? std::wstring(Client::Model::LoadingPhotosText)
                                                  : std::wstring(Client::Model::NoPhotosText));
            model->ResetUserContext();
        }
    }
    Engine::Graphics::Render::SceneManager::instance()->RemoveRenderable(L"Scene");
}

// A store held by another program at sign-in is said on the status line, before the photos (its
// waiting uploads cannot be read yet), and the next sign-in, with the store free, says nothing of
// it.
TEST(ModelTest, AStoreHeldElsewhereIsSaidOnTheStatusLine) {
    lumivale::test::TestHome();
    Logic::InstallSlideshow();
    auto model = std::make_shared<Client::Model>();
    for (const bool held : {true, false}) {
        SCOPED_TRACE(held ? "held" : "free");
        const auto context = SignInTo(model, L"bea@example.org", 1);
        const auto database = context->GetCacheDatabase();
        database->LoadUploadJobs();  // the store's file is made
        std::optional<lumivale::test::StoreHolder> holder;
        if (held) {
            holder.emplace(core::wide_to_utf8(database->GetDatabasePath()));
            ASSERT_TRUE(holder->Held());
        }
        context->RestoreUploadJobs();
        model->OnSignedIn();
        const std::wstring note = context->GetStoreBusyNote();
        EXPECT_EQ(note.empty(), !held);
        EXPECT_EQ(model->StatusText(), held ? note : std::wstring(Client::Model::NoPhotosText));
        model->ResetUserContext();
    }
    Engine::Graphics::Render::SceneManager::instance()->RemoveRenderable(L"Scene");
}

// The account's own photos of one generation, read from the account as the playlist's own
// filters read them; the first reading is held at the gate (after it has read the records) until
// the test opens it, and every reading notes its thread.
class GateFilter : public Logic::RecordStreamAutoFilter {
public:
    using RecordStreamAutoFilter::RecordStreamAutoFilter;
    std::vector<std::shared_ptr<Logic::RecordStream>> GetRecords() override {
        auto streams = RecordStreamAutoFilter::GetRecords();
        std::unique_lock<std::mutex> guard(lock);
        threads.push_back(std::this_thread::get_id());
        if (threads.size() == 1) {
            changed.notify_all();
            changed.wait_for(guard, std::chrono::seconds(60), [this] { return open; });
        }
        return streams;
    }
    void AwaitReading() {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait_for(guard, std::chrono::seconds(60), [this] { return !threads.empty(); });
    }
    void Open() {
        const std::lock_guard<std::mutex> guard(lock);
        open = true;
        changed.notify_all();
    }
    std::vector<std::thread::id> Threads() {
        const std::lock_guard<std::mutex> guard(lock);
        return threads;
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::thread::id> threads;
    bool open = false;
};

struct FilterTold : Logic::IEventObserver {
    using IEventObserver::OnEvent;
    void OnEvent(const Logic::Event::PlaylistFilterSet&) override { ++set; }
    void OnEvent(const Logic::Event::PlaylistFilterReset&) override { ++reset; }
    std::atomic<int> set{0};
    std::atomic<int> reset{0};
};

// The main window's model reads a new filter's photos on a helper thread: the interface thread
// goes on meanwhile. A photo that came while they were read is in the playlist once it is set
// (they are read again); a change asked later supersedes one still being read (never set, never
// told); and a photo to show, asked after a change, is sought in the playlist that change sets.
TEST(ModelTest, FilterChangesAreReadOffTheInterfaceThreadInTheOrderAsked) {
    lumivale::test::TestHome();
    Logic::InstallSlideshow();
    // An account of its own each run: a run repeated in one process finds no store an earlier
    // run left.
    static int run = 0;
    const std::wstring ann = L"ann-filters-" + std::to_wstring(++run) + L"@example.org";
    auto model = std::make_shared<Client::Model>();
    model->ChangeFiltersOffThisThread();
    FilterTold told;
    model->Subscribe(&told);
    const auto context = SignInTo(model, ann, 0);
    const auto photo = [&](const std::wstring& guid, int generation) {
        auto media = std::make_shared<Interop::Media>(Interop::MediaMimeType::Photo());
        media->SetGuid(guid);
        media->SetOwnerUid(ann);
        auto record = Logic::RecordAmazonS3Proxy::CreateRecord(media, model, 3, generation);
        EXPECT_TRUE(context->AddRecords({record}, false));
        return record;
    };
    const auto first = photo(L"first", 1);
    const auto other = photo(L"other", 2);
    const auto* slideshow = dynamic_cast<Logic::SlideshowContext*>(context->GetSlideshow());
    ASSERT_NE(slideshow, nullptr);
    const auto playlist = slideshow->GetPlaylist()->GetModel();
    const auto all = std::make_shared<Logic::RecordStreamAutoFilter>(
        L"", Logic::RecordStreamType::Original, 0, model);
    const auto awaitTold = [&](const std::atomic<int>& count, int value) {
        return lumivale::test::PumpUntil([&] { return count.load() >= value; });
    };
    model->SetPlaylistFilter(all);
    ASSERT_TRUE(awaitTold(told.set, 1));
    EXPECT_EQ(playlist->GetItemCount(), 2);

    // The first generation; a photo of it comes while its photos are read.
    const auto firstGeneration =
        std::make_shared<GateFilter>(ann, Logic::RecordStreamType::Original, 1, model);
    model->SetPlaylistFilter(firstGeneration);
    firstGeneration->AwaitReading();
    ASSERT_EQ(firstGeneration->Threads().size(), 1U) << "read on another thread, the caller free";
    EXPECT_NE(firstGeneration->Threads()[0], std::this_thread::get_id());
    const auto late = photo(L"late", 1);
    firstGeneration->Open();
    ASSERT_TRUE(awaitTold(told.set, 2));
    EXPECT_EQ(playlist->GetFilter(), firstGeneration);
    EXPECT_EQ(firstGeneration->Threads().size(), 2U) << "read again";
    ASSERT_EQ(playlist->GetItemCount(), 2);
    EXPECT_EQ(playlist->GetItem(1)->GetParent(), late);

    // A change still being read, superseded by the return to all photos; the photo of the
    // second generation, not in the first's playlist, then shown.
    const auto secondGeneration =
        std::make_shared<GateFilter>(ann, Logic::RecordStreamType::Original, 2, model);
    model->SetPlaylistFilter(secondGeneration);
    secondGeneration->AwaitReading();
    model->ResetPlaylistFilter();
    model->SetCurrentItem(other);
    secondGeneration->Open();
    ASSERT_TRUE(awaitTold(told.reset, 1));
    ASSERT_TRUE(lumivale::test::PumpUntil([&] {
        return model->GetCurrentRecordStream()->GetParent() == other;
    })) << "sought in the playlist of all photos";
    EXPECT_EQ(playlist->GetFilter(), all);
    EXPECT_EQ(playlist->GetItemCount(), 3);
    EXPECT_EQ(told.set.load(), 2) << "the superseded change is never told";
    EXPECT_EQ(secondGeneration->Threads().size(), 1U);
    model->Unsubscribe(&told);
    model->ResetUserContext();
    lumivale::test::WaitForQueuedJobs();  // the slides the scene asked for
    Engine::Graphics::Render::SceneManager::instance()->RemoveRenderable(L"Scene");
}

// Readings of the account's photos noted as they go: the filters named, in the order read, the
// threads that read them and the most read at one time. A reading of a held filter waits at the
// gate until the test opens it, counted as being read meanwhile.
struct Readings {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> read;
    std::vector<std::thread::id> threads;
    int reading = 0;
    int most = 0;
    bool open = false;

    bool AwaitRead(const std::string& name) {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::milliseconds(lumivale::test::kHangGuardMs),
                                [&] { return std::count(read.begin(), read.end(), name) > 0; });
    }
    void Open() {
        const std::lock_guard<std::mutex> guard(lock);
        open = true;
        changed.notify_all();
    }
};

class NotedFilter : public Logic::RecordStreamAutoFilter {
public:
    NotedFilter(std::string name, bool held, std::shared_ptr<Readings> readings,
                const std::wstring& owner, int generation,
                const std::shared_ptr<Client::Model>& model)
        : RecordStreamAutoFilter(owner, Logic::RecordStreamType::Original, generation, model),
          name_(std::move(name)),
          held_(held),
          readings_(std::move(readings)) {}
    std::vector<std::shared_ptr<Logic::RecordStream>> GetRecords() override {
        {
            std::unique_lock<std::mutex> guard(readings_->lock);
            readings_->read.push_back(name_);
            readings_->threads.push_back(std::this_thread::get_id());
            readings_->most = std::max(readings_->most, ++readings_->reading);
            readings_->changed.notify_all();
            if (held_) {
                readings_->changed.wait_for(guard, std::chrono::seconds(60),
                                            [this] { return readings_->open; });
            }
        }
        auto streams = RecordStreamAutoFilter::GetRecords();
        const std::lock_guard<std::mutex> guard(readings_->lock);
        --readings_->reading;
        return streams;
    }

private:
    std::string name_;
    bool held_;
    std::shared_ptr<Readings> readings_;
};

// Signs in to the main window's model with two photos of two generations and all of them shown.
std::shared_ptr<Logic::UserContext> SignInWithPhotos(const std::shared_ptr<Client::Model>& model,
                                                     FilterTold& told) {
    const std::wstring ann = L"ann@example.org";
    model->ChangeFiltersOffThisThread();
    model->Subscribe(&told);
    const auto context = SignInTo(model, ann, 0);
    for (const int generation : {1, 2}) {
        auto media = std::make_shared<Interop::Media>(Interop::MediaMimeType::Photo());
        media->SetGuid(L"photo" + std::to_wstring(generation));
        media->SetOwnerUid(ann);
        EXPECT_TRUE(context->AddRecords(
            {Logic::RecordAmazonS3Proxy::CreateRecord(media, model, 3, generation)}, false));
    }
    model->SetPlaylistFilter(std::make_shared<Logic::RecordStreamAutoFilter>(
        L"", Logic::RecordStreamType::Original, 0, model));
    EXPECT_TRUE(lumivale::test::PumpUntil([&] { return told.set.load() >= 1; }));
    return context;
}

std::shared_ptr<Logic::PlaylistModel> PlaylistOf(Logic::UserContext& context) {
    const auto* slideshow = dynamic_cast<Logic::SlideshowContext*>(context.GetSlideshow());
    return slideshow != nullptr ? slideshow->GetPlaylist()->GetModel() : nullptr;
}

// Two changes asked at once while another is read: they wait for it, never read beside it, and
// only the last of them is read (the first is superseded before its turn); the one being read
// is superseded too, never set nor told.
TEST(ModelTest, ChangesAskedWhileOneIsReadWaitForItAndOnlyTheLastIsRead) {
    lumivale::test::TestHome();
    Logic::InstallSlideshow();
    const std::wstring ann = L"ann@example.org";
    auto model = std::make_shared<Client::Model>();
    FilterTold told;
    const auto context = SignInWithPhotos(model, told);
    const auto playlist = PlaylistOf(*context);
    ASSERT_TRUE(playlist);
    const auto readings = std::make_shared<Readings>();
    const auto filter = [&](const char* name, bool held, int generation) {
        return std::make_shared<NotedFilter>(name, held, readings, ann, generation, model);
    };

    model->SetPlaylistFilter(filter("being read", true, 1));
    ASSERT_TRUE(readings->AwaitRead("being read"));
    const auto last = filter("last", false, 2);
    model->SetPlaylistFilter(filter("first", false, 1));
    model->SetPlaylistFilter(last);
    readings->Open();
    ASSERT_TRUE(lumivale::test::PumpUntil([&] { return told.set.load() >= 2; }));
    model->StopFilterChanges();
    EXPECT_EQ(playlist->GetFilter(), last);
    EXPECT_EQ(told.set.load(), 2) << "only the last change is told";
    const std::lock_guard<std::mutex> guard(readings->lock);
    EXPECT_EQ(readings->read, (std::vector<std::string>{"being read", "last"}));
    EXPECT_EQ(readings->most, 1) << "one reading at a time";
    // Asked while the other was read, the last waits for the reader of the queue to end it.
    ASSERT_EQ(readings->threads.size(), 2U);
    EXPECT_EQ(readings->threads[1], readings->threads[0]) << "read beside the other";
    model->Unsubscribe(&told);
    model->ResetUserContext();
    lumivale::test::WaitForQueuedJobs();
    Engine::Graphics::Render::SceneManager::instance()->RemoveRenderable(L"Scene");
}

// A change still being read when the account goes (signed out, or another account signed in)
// is never set on the account that went, nor told to the views of the next.
TEST(ModelTest, AChangeBeingReadWhenTheAccountGoesIsDropped) {
    lumivale::test::TestHome();
    Logic::InstallSlideshow();
    const std::wstring ann = L"ann@example.org";
    struct Case {
        const char* name;
        std::function<void(const std::shared_ptr<Client::Model>&)> change;
    };
    const Case cases[] = {
        {"a sign-out", [](const auto& model) { model->ResetUserContext(); }},
        {"another account", [](const auto& model) { SignInTo(model, L"bea@example.org", 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = std::make_shared<Client::Model>();
        FilterTold told;
        const auto context = SignInWithPhotos(model, told);
        const auto playlist = PlaylistOf(*context);
        ASSERT_TRUE(playlist);
        const auto all = playlist->GetFilter();
        const auto readings = std::make_shared<Readings>();
        model->SetPlaylistFilter(
            std::make_shared<NotedFilter>("being read", true, readings, ann, 1, model));
        ASSERT_TRUE(readings->AwaitRead("being read"));
        c.change(model);
        readings->Open();
        model->StopFilterChanges();  // returns once the change being read has ended
        EXPECT_EQ(playlist->GetFilter(), all);
        EXPECT_EQ(told.set.load(), 1) << "the dropped change is not told";
        model->Unsubscribe(&told);
        model->ResetUserContext();
        lumivale::test::WaitForQueuedJobs();
    }
    Engine::Graphics::Render::SceneManager::instance()->RemoveRenderable(L"Scene");
}

// Stop drops the changes that wait and returns only once the one running has ended, so nothing
// of the queue's owner is used after it; nothing posted afterwards runs.
TEST(FilterQueueTest, StopDropsWhatWaitsAndReturnsOnceTheRunningChangeEnded) {
    Client::FilterQueue queue;
    queue.Enable();
    std::mutex lock;
    std::condition_variable changed;
    bool started = false;
    bool open = false;
    bool ended = false;
    std::atomic<int> after{0};
    queue.Post([&] {
        std::unique_lock<std::mutex> guard(lock);
        started = true;
        changed.notify_all();
        changed.wait_for(guard, std::chrono::seconds(60), [&] { return open; });
        ended = true;
    });
    queue.Post([&] { ++after; });
    {
        std::unique_lock<std::mutex> guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::milliseconds(lumivale::test::kHangGuardMs),
                                     [&] { return started; }));
    }
    bool endedAtReturn = false;
    std::thread stopper([&] {
        queue.Stop();
        const std::lock_guard<std::mutex> guard(lock);
        endedAtReturn = ended;
    });
    // Stop has begun once a change asked here no longer queues.
    const bool stopping = lumivale::test::WaitUntil([&] { return !queue.IsQueuing(); });
    {
        const std::lock_guard<std::mutex> guard(lock);
        open = true;
        changed.notify_all();
    }
    stopper.join();
    EXPECT_TRUE(stopping);
    EXPECT_TRUE(endedAtReturn) << "Stop returned while a change still ran";
    queue.Post([&] { ++after; });
    EXPECT_FALSE(queue.IsBusy());
    EXPECT_EQ(after.load(), 0);
}

}  // namespace
