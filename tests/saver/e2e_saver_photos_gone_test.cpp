// The screensaver alone against the local service, no client beside it: photos of its account
// deleted elsewhere while it plays leave it at its next check, the last one too, with their rows
// and files in the store it shares; its welcome picture then stands for the empty slideshow, and
// a photo added elsewhere brings the slideshow back.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <filesystem>
#include <functional>
#include <string>

#include "core/text.h"
#include "engine/graphics/scene_manager.h"
#include "host/game_loop.h"
#include "logic/account/context/slideshow_state.h"
#include "logic/account/context/user_context.h"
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

int TypeOnScreen() {
    const auto scene = std::dynamic_pointer_cast<Logic::IScene>(SceneOnScreen());
    return scene ? scene->GetType() : 0;
}

TEST(SaverPhotosGoneTest, PhotosDeletedElsewhereLeaveTheScreensaverAloneTheLastOneToo) {
    lumivale::test::EnsureApplication();
    lumivale::test::Service service;
    service.export_environment();
    const auto account = service.add_account("alone@example.org", "secret");
    service.add_photo(account.uid, "First");
    service.add_photo(account.uid, "Last");
    Remember(account);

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
        ASSERT_TRUE(runUntil([&] {
            return held() == 2 && accountScene() && SceneOnScreen() == accountScene() &&
                   model->IsScenePlaying();
        })) << "the slideshow of its two photos plays";
        const auto store = context()->GetCacheDatabase();
        const std::wstring uid = context()->GetUid();
        const std::filesystem::path originals =
            core::to_path(context()->GetStorageFolder()) / "original";

        // One deleted elsewhere: it goes, the slideshow plays on.
        const auto eraseOne = [&] {
            service.store().with([&](lumivale::service::State& state) {
                const auto items = state.media_of(account.uid);
                ASSERT_FALSE(items.empty());
                const std::string guid = items.front()->guid;
                state.erase_media(guid);
            });
        };
        eraseOne();
        EXPECT_TRUE(runUntil([&] { return held() == 1; }));
        EXPECT_EQ(store->LoadRecordsOf(uid).size(), 1U);
        EXPECT_EQ(SceneOnScreen(), accountScene());

        // The last one: the welcome picture, as for an account without photos; its row and files
        // leave the store.
        eraseOne();
        EXPECT_TRUE(runUntil([&] { return TypeOnScreen() == lumivale::test::WelcomeScene; }))
            << TypeOnScreen();
        EXPECT_EQ(held(), 0);
        EXPECT_EQ(store->LoadRecordsOf(uid).size(), 0U);
        std::error_code error;
        EXPECT_TRUE(!std::filesystem::exists(originals, error) ||
                    std::filesystem::is_empty(originals, error));

        // A photo added elsewhere: the slideshow is back.
        service.add_photo(account.uid, "Added elsewhere");
        EXPECT_TRUE(runUntil([&] {
            return held() == 1 && SceneOnScreen() == accountScene() && model->IsScenePlaying();
        })) << TypeOnScreen();

        window.OnClose();
        EXPECT_TRUE(runUntil([&] { return loop.IsQuitting(); }));
    }
}

}  // namespace
