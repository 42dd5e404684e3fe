// "Wallpaper" on a photo its owner deleted, against the local service: the navigation bar asks
// for the photo's file, the service no longer knows it, and the message says so in words that
// name the photo (by its title, else its file's original name), never with an empty file name.
#include <gtest/gtest.h>

#include "client/controls/button_base.h"
#include "client/model.h"
#include "client/views/navigation_panel_view.h"
#include "client_fixture.h"
#include "core/text.h"
#include "interop/endpoints.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/friend_jobs.h"
#include "logic/account/jobs/record_jobs.h"
#include "logic/store/config_file.h"
#include "logic/store/user.h"
#include "tests/support/list_holder.h"
#include "tests/support/queued_jobs.h"
#include "tests/support/service_fixture.h"

namespace {

using Client::NavigationPanelView;
using lumivale::test::RunOnJobThread;

// Runs the navigation bar against a service of the test's own. The environment names that service,
// so it is exported before the endpoints are reset, and cleared before they are reset again at the
// end.
class WallpaperMessageTest : public ::testing::Test {
protected:
    void SetUp() override {
        lumivale::test::EnsureApplication();
        service_.export_environment();
        Interop::ResetEndpoints();
        model_ = std::make_shared<Client::Model>();
        controller_ = std::make_shared<lumivale::test::RecordingController>(model_);
        bar_ = std::make_unique<NavigationPanelView>(model_, controller_);
    }
    void TearDown() override {
        // RunOnJobThread returns once its job has run, so an empty job lets work queued ahead of
        // it finish before the bar and the user context go.
        RunOnJobThread([] {});
        bar_.reset();
        model_->ResetUserContext();
        lumivale::test::Service::clear_environment();
        Interop::ResetEndpoints();
    }

    lumivale::test::Service service_;
    std::shared_ptr<Client::Model> model_;
    std::shared_ptr<lumivale::test::RecordingController> controller_;
    std::unique_ptr<NavigationPanelView> bar_;
};

// The client reads the list while the photos exist and they are erased afterwards, so it still
// shows photos the service no longer knows.
TEST_F(WallpaperMessageTest, APhotoThatIsGoneIsNamed) {
    const auto me = service_.add_account("viewer@example.org", "secret");
    const auto bea = service_.add_account("bea@example.org", "secret");
    service_.store().connect(me.uid, bea.uid);
    struct Row {
        std::string title;
        lumivale::service::Attributes attributes;
        std::wstring named;
    };
    // The title wins, then the original file name. With neither, the name is empty and the text
    // reads "the photo is no longer available."; the space before the name belongs to it, so none
    // is left over.
    const Row rows[] = {
        {"Beach at dawn", {{"original.name", "IMG_1.JPG"}}, L" \"Beach at dawn\""},
        {"", {{"original.name", "IMG_2.JPG"}}, L" \"IMG_2.JPG\""},
        {"", {}, L""},
    };
    std::vector<std::string> guids;
    for (const Row& row : rows) {
        // Pushed in row order, so one index finds both the photo and its expected name.
        guids.push_back(service_.add_photo(bea.uid, row.title, row.attributes));
    }
    // Signed in as a sign-in leaves it, bea's list read; then bea deletes every photo.
    auto holder = std::make_shared<lumivale::test::ListHolder*>(nullptr);
    RunOnJobThread([this, holder, me] {
        // Must be in place before the user context is made, so that the context's slideshow is a
        // ListHolder, whose photo on screen the test can set.
        const lumivale::test::ListHolderScope holders;
        auto settings = std::make_shared<Logic::ConfigSection>(std::make_shared<Logic::User>(
            core::utf8_to_wide(me.uid), core::utf8_to_wide(me.password)));
        auto context = std::make_shared<Logic::UserContext>(model_, settings);
        model_->SetUserContext(context);
        settings->Save();
        *holder = dynamic_cast<lumivale::test::ListHolder*>(context->GetSlideshow());
        // Both requests get the model but no account, so the user context has to be set on it
        // first. Executed directly, they are done when this job ends.
        Logic::FriendRefreshIOReq(model_).Execute();
        Logic::RecordRefreshIOReq(core::utf8_to_wide("bea@example.org"), model_).Execute();
    });
    // The cast gives null if the slideshow is of another type; this stops the test before the
    // pointer is used.
    ASSERT_NE(*holder, nullptr);
    service_.store().with([&](lumivale::service::State& state) {
        for (const auto& guid : guids) {
            state.erase_media(guid);
        }
    });

    for (std::size_t index = 0; index < guids.size(); ++index) {
        SCOPED_TRACE(index);
        (*holder)->onScreen = core::utf8_to_wide(guids[index]);
        // The client's own list still holds records, so the message must come from asking the
        // service and not from an empty list.
        ASSERT_FALSE(model_->GetCurrentRecordStream()->IsEmpty());
        // Drops the previous row's message, so the comparison below sees this click alone.
        controller_->Clear();
        bar_->OnCommand(NavigationPanelView::Wallpaper, Client::kButtonClicked);
        const std::wstring text = std::wstring(NavigationPanelView::WallpaperNotMadeText) +
                                  L"the photo" + rows[index].named + L" is no longer available.";
        // The whole list is compared: one message and no other call, made before OnCommand
        // returned, as nothing is pumped in between.
        EXPECT_EQ(controller_->Calls(),
                  std::vector<std::wstring>{L"OpenMessageNotification(" + text + L")"});
    }
}

}  // namespace
