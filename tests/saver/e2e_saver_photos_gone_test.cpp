// The screensaver alone against the local service, no client beside it: photos of its account
// deleted elsewhere, while it plays (its check finds them) or while no program ran (its own
// sign-in's list no longer names them), leave it, the last one too, with their rows and files in
// the store it shares; its welcome picture then stands for the empty slideshow, and a photo added
// elsewhere brings the slideshow back.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/text.h"
#include "engine/graphics/scene_manager.h"
#include "host/game_loop.h"
#include "logic/account/context/slideshow_state.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/account_login.h"
#include "logic/events/event_observer.h"
#include "logic/events/events.h"
#include "logic/model/record_stream.h"
#include "logic/slideshow/scene.h"
#include "logic/slideshow/slideshow_context.h"
#include "logic/store/app_registry.h"
#include "logic/store/config_file.h"
#include "logic/store/record_cache.h"
#include "logic/store/registry_names.h"
#include "logic/store/user.h"
#include "saver/model.h"
#include "saver/saver_mode.h"
#include "saver/saver_window.h"
#include "tests/client/client_fixture.h"
#include "tests/saver/scene_on_screen.h"
#include "tests/support/recording_provider.h"
#include "tests/support/service_fixture.h"
#include "tests/support/waits.h"

namespace {

using lumivale::test::SceneOnScreen;

// The account signed in last time, with its credential kept, as a client leaves it.
void Remember(const lumivale::test::TestAccount& account) {
    const std::wstring uid = core::utf8_to_wide(account.uid);
    Logic::ConfigSection(std::make_shared<Logic::User>(uid, core::utf8_to_wide(account.password)))
        .Save();
    auto registry = Logic::AppRegistry::instance();
    ASSERT_TRUE(registry->CreateKey(Logic::Registry::ProgramKey));
    registry->SetRecentUser(uid);
    registry->SaveRecentUser();
}

// Counts the sign-ins that succeeded (on the job thread).
class SignIns : public Logic::IEventObserver {
public:
    using IEventObserver::OnEvent;
    void OnEvent(const Logic::Event::AccountLogInSucceeded& /*event*/) override { ++Succeeded; }
    std::atomic<int> Succeeded{0};
};

int TypeOnScreen() {
    const auto scene = std::dynamic_pointer_cast<Logic::IScene>(SceneOnScreen());
    return scene ? scene->GetType() : 0;
}

// The store as a client's earlier session left it: the account signed in, each photo's file
// fetched.
std::vector<std::filesystem::path> StoreOfAnEarlierSession(
    const lumivale::test::TestAccount& account) {
    const auto provider = lumivale::test::RecordingProvider::Create();
    const auto context = std::make_shared<Logic::UserContext>(
        provider, Logic::ConfigSection::Load(core::utf8_to_wide(account.uid)));
    EXPECT_TRUE(Logic::AccountLoginIOReq(context, provider).Execute());
    std::vector<std::filesystem::path> files;
    for (const auto& record : context->GetRecords()->CopyRecordsOf(context->GetUid())) {
        files.push_back(
            core::to_path(record->GetStream(Logic::RecordStreamType::Original)->GetLocalLink()));
        std::filesystem::create_directories(files.back().parent_path());
        std::ofstream(files.back()) << "a fetched photo";
    }
    provider->ResetUserContext();
    return files;
}

// Deleted while the screensaver plays (its check finds them), or while no program ran (its own
// sign-in's list no longer names them).
class SaverPhotosGoneTest : public ::testing::TestWithParam<bool> {};

INSTANTIATE_TEST_SUITE_P(When, SaverPhotosGoneTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? "WhileItPlays" : "WhileNoProgramRan";
                         });

TEST_P(SaverPhotosGoneTest, PhotosDeletedElsewhereLeaveTheScreensaverAloneTheLastOneToo) {
    const bool whileItPlays = GetParam();
    lumivale::test::EnsureApplication();
    lumivale::test::Service service;
    service.export_environment();
    const auto account = service.add_account("alone@example.org", "secret");
    service.add_photo(account.uid, "First");
    service.add_photo(account.uid, "Last");
    Remember(account);
    const auto eraseOne = [&] {
        service.store().with([&](lumivale::service::State& state) {
            const auto items = state.media_of(account.uid);
            ASSERT_FALSE(items.empty());
            const std::string guid = items.front()->guid;
            state.erase_media(guid);
        });
    };
    std::vector<std::filesystem::path> files;
    if (!whileItPlays) {
        // On a thread of its own, as a program of its own: its connections end with it.
        std::thread([&] { files = StoreOfAnEarlierSession(account); }).join();
        ASSERT_EQ(files.size(), 2U);
        eraseOne();
        eraseOne();
    }

    Saver::SetSaverMode(Saver::Mode::Saver);
    Logic::InstallSlideshow();
    Logic::UserContext::SetProgramSceneImages(Logic::SaverSceneImages);
    Client::CGameLoop loop;
    {
        Saver::LVSaverWindow window(loop, false);
        window.SetPhotoCheckMs(200);
        window.resize(480, 360);
        window.show();
        QMetaObject::invokeMethod(
            &window, [&window] { window.OnDeferredInit(); }, Qt::QueuedConnection);
        const auto model = window.GetModel();
        SignIns signIns;
        model->Subscribe(&signIns);
        QElapsedTimer timer;
        timer.start();
        const auto runUntil = [&](const std::function<bool()>& done) {
            timer.restart();
            while (!done() && timer.elapsed() < lumivale::test::kHangGuardMs) {
                if (!loop.RunOnce()) {
                    break;
                }
            }
            return done();
        };
        const auto context = [&] {
            return model->IsContextEmpty() ? nullptr : model->GetUserContext();
        };
        const auto accountScene = [&] {
            const auto current = context();
            auto* holder = current ? current->GetSlideshow() : nullptr;
            return holder ? holder->GetScene() : nullptr;
        };
        const auto held = [&] {
            const auto current = context();
            return current ? static_cast<int>(
                                 current->GetRecords()->CountRecords(current->GetUid(), false))
                           : -1;
        };
        const auto stored = [&] {
            const auto current = context();
            return current ? current->GetCacheDatabase()->LoadRecordsOf(current->GetUid()).size()
                           : 0U;
        };

        if (whileItPlays) {
            ASSERT_TRUE(runUntil([&] {
                return held() == 2 && accountScene() && SceneOnScreen() == accountScene() &&
                       model->IsScenePlaying();
            })) << "the slideshow of its two photos plays";
            for (const auto& record : context()->GetRecords()->CopyRecordsOf(context()->GetUid())) {
                files.push_back(core::to_path(
                    record->GetStream(Logic::RecordStreamType::Original)->GetLocalLink()));
            }
            // One deleted elsewhere: it goes, the slideshow plays on. It leaves the screen before
            // its row leaves the store, so both are waited for.
            eraseOne();
            EXPECT_TRUE(runUntil([&] { return held() == 1 && stored() == 1U; }))
                << held() << " held, " << stored() << " stored";
            EXPECT_EQ(SceneOnScreen(), accountScene());
            // The last one: the welcome picture, as for an account without photos.
            eraseOne();
            EXPECT_TRUE(runUntil([&] {
                return TypeOnScreen() == lumivale::test::WelcomeScene;
            })) << TypeOnScreen();
        } else {
            // Signed in, none to play: the welcome picture stays (inherited by the slideshow).
            EXPECT_TRUE(runUntil([&] { return signIns.Succeeded == 1 && accountScene(); }));
            EXPECT_EQ(model->GetPlaylistCount(), 0);
        }
        // Rows and files leave the store after the photos leave the screen.
        const auto filesLeft = [&] {
            return std::count_if(files.begin(), files.end(), [](const auto& file) {
                return std::filesystem::exists(file);
            });
        };
        EXPECT_TRUE(runUntil([&] { return held() == 0 && stored() == 0U && filesLeft() == 0; }));
        EXPECT_EQ(held(), 0);
        EXPECT_EQ(stored(), 0U) << "their rows left the store";
        for (const auto& file : files) {
            EXPECT_FALSE(std::filesystem::exists(file)) << file << ": its files went with it";
        }

        // A photo added elsewhere: the slideshow is back.
        service.add_photo(account.uid, "Added elsewhere");
        EXPECT_TRUE(runUntil([&] {
            return held() == 1 && SceneOnScreen() == accountScene() && model->IsScenePlaying();
        })) << TypeOnScreen();

        window.OnClose();
        EXPECT_TRUE(runUntil([&] { return loop.IsQuitting(); }));
        model->Unsubscribe(&signIns);
    }
}

}  // namespace
