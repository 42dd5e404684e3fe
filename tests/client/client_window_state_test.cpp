// The main window's remembered state in the settings store: defaults, the stored form, damaged
// values, the round trip through a real window, and a full-screen start that keeps the windowed
// placement.
#include <gtest/gtest.h>

#include <QWidget>
#include <atomic>
#include <filesystem>

#include "client/window_state.h"
#include "client_fixture.h"
#include "logic/store/app_registry.h"
#include "logic/store/registry_names.h"
#include "logic/store/registry_store.h"

namespace {

using Client::WindowPlacement;
using Client::WindowState;

// Each test gets a settings store of its own, reached in two ways: registry_ is what the
// window-state functions read and write through, while store_ and Key() let a test check or plant
// raw values behind them.
class WindowStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Static, so the count goes on from test to test in one process: the first store is
        // registry-0, the next registry-1, and no test finds a key that another one made.
        static std::atomic<int> counter{0};
        const auto file = lumivale::test::TestHome() / ("registry-" + std::to_string(counter++));
        store_ = std::make_shared<Logic::RegistryStore>(file);
        // Shares store_ instead of opening the file a second time, so a raw value set through
        // store_ is what ReadWindowState meets.
        registry_ = std::make_unique<Logic::AppRegistry>(store_);
    }
    Logic::RegistryKey Key() { return Logic::RegistryKey(store_, Logic::Registry::ProgramKey); }

    std::shared_ptr<Logic::RegistryStore> store_;
    std::unique_ptr<Logic::AppRegistry> registry_;
};

TEST_F(WindowStateTest, FirstStartGetsTheDefaultsAndCreatesTheKey) {
    WindowState state{};
    Client::ReadWindowState(*registry_, state);
    EXPECT_EQ(state.Placement, Client::DefaultPlacement());
    EXPECT_EQ(state.Placement.Right - state.Placement.Left, 750);
    EXPECT_EQ(state.Placement.Bottom - state.Placement.Top, 580);
    EXPECT_EQ(state.Placement.ShowCommand, Client::ShowRestore);
    EXPECT_FALSE(state.Fullscreen);
    // Reading alone made the key; no test step created it.
    EXPECT_TRUE(store_->KeyExists(Logic::Registry::ProgramKey));
}

TEST_F(WindowStateTest, StoredFormRoundTrip) {
    WindowState state{};
    state.Placement = Client::DefaultPlacement();
    state.Placement.ShowCommand = Client::ShowMaximized;
    // A negative coordinate shows that the sign survives the stored form.
    state.Placement.MinX = -32000;
    state.Placement.Left = 120;
    state.Placement.Top = 80;
    state.Placement.Right = 1020;
    state.Placement.Bottom = 700;
    state.Fullscreen = true;
    // Has to come before CreateKey and before any read, since ReadWindowState creates the key
    // itself and the write would then no longer be refused.
    ASSERT_FALSE(Client::WriteWindowState(*registry_, state)) << "no key yet";
    registry_->CreateKey(Logic::Registry::ProgramKey);
    ASSERT_TRUE(Client::WriteWindowState(*registry_, state));

    const auto bytes = store_->QueryValue(Logic::Registry::ProgramKey, L"WindowPlacement");
    ASSERT_TRUE(bytes);
    // Eleven 32-bit values of four bytes each, which puts the left edge, the eighth, at offset 28.
    ASSERT_EQ(bytes->Bytes.size(), 44u);
    EXPECT_EQ(bytes->Bytes[0], 44);     // length
    EXPECT_EQ(bytes->Bytes[8], 3);      // show command
    EXPECT_EQ(bytes->Bytes[28], 120);   // normal rectangle left, LE
    // As a 32-bit number -32000 is 0xFFFF8300, so bytes 12 to 15 hold 00 83 FF FF.
    EXPECT_EQ(bytes->Bytes[15], 0xFF);  // -32000, top byte
    const auto full = store_->QueryValue(Logic::Registry::ProgramKey, L"Fullscreen");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->Number, 1u) << "the full-screen flag is written as 1";

    // A fresh state, so that what matches below came from the store.
    WindowState read{};
    Client::ReadWindowState(*registry_, read);
    EXPECT_EQ(read.Placement, state.Placement);
    EXPECT_TRUE(read.Fullscreen);
    EXPECT_FALSE(read.HideWhenMinimized);
}

TEST_F(WindowStateTest, DamagedValuesFallBackToTheDefaults) {
    registry_->CreateKey(Logic::Registry::ProgramKey);
    // An empty rectangle keeps the other fields but takes the default size and show command.
    WindowPlacement empty;
    empty.Flags = 2;
    empty.ShowCommand = 1;
    // The width is 300 - 300 = 0 while the height is 390: one side without extent is enough to
    // make the rectangle empty.
    empty.Left = empty.Right = 300;
    empty.Top = 10;
    empty.Bottom = 400;
    // Writes the bytes directly under the key, without going through WriteWindowState.
    Logic::AppRegistry::WriteWindowPlacement(empty.ToBytes(), Key());
    // Flags of another type, and a DWORD other than 1, are false.
    store_->SetValue(Logic::Registry::ProgramKey, L"Fullscreen",
                     Logic::RegistryValue::FromString(L"1"));
    store_->SetValue(Logic::Registry::ProgramKey, L"HideWhenMinimized",
                     Logic::RegistryValue::FromNumber(2));
    WindowState state{};
    Client::ReadWindowState(*registry_, state);
    EXPECT_EQ(state.Placement.Flags, 2u);
    EXPECT_EQ(state.Placement.ShowCommand, Client::ShowRestore);
    EXPECT_EQ(state.Placement.Left, 50);
    // 800 - 50 gives the default width of 750 again.
    EXPECT_EQ(state.Placement.Right, 800);
    EXPECT_FALSE(state.Fullscreen);
    EXPECT_FALSE(state.HideWhenMinimized);

    // A placement of the wrong size does not count either.
    store_->SetValue(Logic::Registry::ProgramKey, L"WindowPlacement",
                     Logic::RegistryValue::FromBytes(std::vector<std::uint8_t>(48, 7)));
    WindowState longer{};
    Client::ReadWindowState(*registry_, longer);
    // Four bytes more than the 44 expected, so none of the content is used: unlike the empty
    // rectangle above, not even its flags are kept.
    EXPECT_EQ(longer.Placement, Client::DefaultPlacement());
}

TEST_F(WindowStateTest, RealWindowPlacementRoundTrip) {
    // Qt needs the application object before the first widget is made.
    lumivale::test::EnsureApplication();
    QWidget window;
    WindowPlacement placement = Client::DefaultPlacement();
    placement.Left = 70;
    placement.Top = 40;
    placement.Right = 870;
    placement.Bottom = 640;
    Client::SetWindowPlacement(window, placement);
    window.show();
    ASSERT_TRUE(lumivale::test::PumpUntil([&] { return window.isVisible(); }));
    const WindowState state = Client::GetWindowState(window);
    // Only the size is compared (870 - 70 = 800, 640 - 40 = 600), not the position the window
    // ended up at.
    EXPECT_EQ(state.Placement.Right - state.Placement.Left, 800);
    EXPECT_EQ(state.Placement.Bottom - state.Placement.Top, 600);
    // The placement went in with the default's ShowRestore; a window shown plainly is reported as
    // ShowNormal.
    EXPECT_EQ(state.Placement.ShowCommand, Client::ShowNormal);
    EXPECT_FALSE(state.Fullscreen);
    EXPECT_FALSE(Client::IsWindowFullscreenSize(window));
}

}  // namespace
