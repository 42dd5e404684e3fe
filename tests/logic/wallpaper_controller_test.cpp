// The wallpaper controller: a copy scaled to the screen under a new name each time, the stored
// desktop values, the desktop pointed at the copy and earlier copies removed once it took it.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/exceptions.h"
#include "core/text.h"
#include "logic/store/app_folders.h"
#include "logic/store/app_registry.h"
#include "logic/store/image_services.h"
#include "logic/store/registry_names.h"
#include "logic/store/wallpaper_controller.h"
#include "tests/logic/config_test_home.h"
#include "tests/logic/wallpaper_fakes.h"

namespace {

namespace fs = std::filesystem;

// Runs the controller against a fake scaler and a fixed screen size, both installed through global
// setters, so that a test can see which copies were made and which desktop program was started.
// The fixture puts the fakes in place and writes a small source photo before each test, then
// uninstalls them afterwards. Each successful scaling leaves one Call behind. The tests compare
// those targets with the files still in the pictures folder and with the command lines the fake
// desktop programs recorded.
struct Call {
    std::wstring source, target;
    int width, height;
    bool enlarge;
};

// Copies the source to the target and records the call; a source named "bad" fails.
class FakeScaler : public Logic::IImageScaler {
public:
    void ResizeAndSave(const std::wstring& source, const std::wstring& target, int width,
                       int height, bool enlarge) override {
        // Compares the whole file name, so "bad.jpg" would not fail. The throw comes before the
        // call is recorded, which keeps `calls` empty for a failed scaling.
        if (core::to_path(source).filename() == "bad") {
            throw core::invalid_operation_exception("Unable to load the image.");
        }
        calls.push_back({source, target, width, height, enlarge});
        // Without an overwrite option copy_file throws when the target exists, so a controller
        // that reused a name still on disk would fail here. The bytes are never decoded, which is
        // why the photo can hold plain text.
        fs::copy_file(core::to_path(source), core::to_path(target));
    }
    void CheckPicture(const std::wstring& /*path*/) override {}
    std::vector<Call> calls;
};

class FixedScreen : public Logic::IScreenInfo {
public:
    Logic::ScreenSize GetPrimaryScreenSize() override { return size; }
    // Public so that a test can change the size after the screen is installed; the next query
    // returns the new value.
    Logic::ScreenSize size{1280, 1024};
};

class WallpaperControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        lumivale_test::TestHome();
        Logic::SetImageScaler(scaler);
        Logic::SetScreenInfo(screen);
        photo = lumivale_test::TestHome() / "photo.jpg";
        lumivale_test::WriteBytes(photo, "jpeg bytes");
    }
    void TearDown() override {
        // The setters are global, so the fakes would otherwise stay installed for whatever test
        // runs next.
        Logic::SetImageScaler({});
        Logic::SetScreenInfo({});
    }

    std::wstring Stored(const wchar_t* name) const {
        const auto registry = Logic::AppRegistry::instance();
        const auto key = registry->OpenKey(Logic::Registry::DesktopKey);
        std::wstring text;
        // The && keeps a null key from being dereferenced. On failure the expectation is reported
        // and an empty text is returned, so the caller's comparison still runs.
        EXPECT_TRUE(key && Logic::AppRegistry::ReadString(*key, name, text));
        return text;
    }

    // Held by concrete type, because the tests read `calls` and change `size`, which the
    // interfaces do not offer.
    std::shared_ptr<FakeScaler> scaler = std::make_shared<FakeScaler>();
    std::shared_ptr<FixedScreen> screen = std::make_shared<FixedScreen>();
    fs::path photo;
};

TEST_F(WallpaperControllerTest, EachWallpaperIsANewCopyAndTheOldOneGoes) {
    lumivale_test::FakeDesktopPrograms fakes(lumivale_test::TestHome() / "fakes");
    fakes.Add("plasma-apply-wallpaperimage");
    ::setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
    auto& controller = *Logic::WallpaperController::instance();

    const auto first = controller.SetWallpaper(core::from_path(photo));
    const auto second = controller.SetWallpaper(core::from_path(photo));
    ::unsetenv("XDG_CURRENT_DESKTOP");
    EXPECT_EQ(first.Status, Logic::WallpaperStatus::Applied);
    EXPECT_EQ(second.Status, Logic::WallpaperStatus::Applied);

    // The desktop variable is already unset here, so an early return from this assertion cannot
    // leak it into later tests.
    ASSERT_EQ(scaler->calls.size(), 2U);
    const fs::path pictures = core::to_path(Logic::Application::instance()->PicturesFolder);
    for (const Call& call : scaler->calls) {
        EXPECT_EQ(core::to_path(call.target).parent_path(), pictures);
        EXPECT_EQ(core::to_path(call.target).extension(), ".jpg");
        EXPECT_EQ(call.width, 1280);
        EXPECT_EQ(call.height, 1024);
        EXPECT_TRUE(call.enlarge);
    }
    EXPECT_NE(scaler->calls[0].target, scaler->calls[1].target);
    EXPECT_FALSE(fs::exists(core::to_path(scaler->calls[0].target)));
    EXPECT_TRUE(fs::exists(core::to_path(scaler->calls[1].target)));
    // The exact list also proves the order and that each wallpaper started the program just once.
    EXPECT_EQ(fakes.Calls(),
              (std::vector<std::string>{
                  "plasma-apply-wallpaperimage " + core::wide_to_utf8(scaler->calls[0].target),
                  "plasma-apply-wallpaperimage " + core::wide_to_utf8(scaler->calls[1].target)}));
    EXPECT_EQ(Stored(L"TileWallpaper"), L"0");
    EXPECT_EQ(Stored(L"WallpaperStyle"), L"0");
}

TEST_F(WallpaperControllerTest, ScalingFailuresReachTheCallerAndNothingIsApplied) {
    lumivale_test::FakeDesktopPrograms fakes(lumivale_test::TestHome() / "fakes");
    fakes.Add("feh");
    auto& controller = *Logic::WallpaperController::instance();
    const fs::path bad = lumivale_test::TestHome() / "bad";
    EXPECT_THROW(controller.SetWallpaper(core::from_path(bad)), core::invalid_operation_exception);
    // An empty screen has to be refused before scaling: the fake scaler would accept 0 by 0 and
    // record a call, and `calls` is expected to stay empty.
    screen->size = {0, 0};
    EXPECT_THROW(controller.SetWallpaper(core::from_path(photo)),
                 core::invalid_operation_exception);
    Logic::SetScreenInfo({});
    EXPECT_THROW(controller.SetWallpaper(core::from_path(photo)),
                 core::invalid_operation_exception);
    EXPECT_TRUE(fakes.Calls().empty());
    EXPECT_TRUE(scaler->calls.empty());
}

TEST_F(WallpaperControllerTest, AFailedDesktopKeepsEarlierCopiesAndDropsTheNewOne) {
    lumivale_test::FakeDesktopPrograms fakes(lumivale_test::TestHome() / "fakes");
    fakes.Add("feh", 2);
    auto& controller = *Logic::WallpaperController::instance();
    // Makes the copy without applying it, so its path is known before the desktop step fails.
    const std::wstring copy = controller.SaveWallpaperFile(core::from_path(photo));
    const fs::path earlier = core::to_path(copy).parent_path() / "LumivaleWallpaper-earlier.jpg";
    lumivale_test::WriteBytes(earlier, "x");
    const auto result = controller.ApplyWallpaper(copy, {"", ":0", "", ""});
    EXPECT_EQ(result.Status, Logic::WallpaperStatus::Failed);
    EXPECT_TRUE(fs::exists(earlier));
    EXPECT_FALSE(fs::exists(core::to_path(copy))) << "the copy the desktop did not take";
    // Nothing to set the wallpaper with: no copy stays either.
    const auto none = controller.SetWallpaper(core::from_path(photo));
    EXPECT_NE(none.Status, Logic::WallpaperStatus::Applied);
    std::vector<fs::path> copies;
    for (const auto& entry : fs::directory_iterator(core::to_path(copy).parent_path())) {
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test.
        if (entry.path().filename().string().rfind("LumivaleWallpaper-", 0) == 0) {
            copies.push_back(entry.path());
        }
    }
    EXPECT_EQ(copies, std::vector<fs::path>{earlier});
}

}  // namespace
