#pragma once
// The My Photos views over a recording controller: a model whose account (or the guest) signs in
// with a profile, the photo operations noted by name, events fired on a thread of their own as
// the job queue fires them, and a shown, active top-level window.
#include <gtest/gtest.h>
#include <QTest>
#include <QWidget>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/model.h"
#include "client_fixture.h"
#include "logic/account/context/user_context.h"
#include "logic/events/events.h"
#include "logic/model/record.h"
#include "logic/model/user_profile.h"
#include "logic/store/config_file.h"
#include "logic/store/user.h"
#include "tests/support/waits.h"

namespace lumivale::test {

// Notes the panel's photo operations (removals, titles with their text) apart from the rest.
class PanelController : public RecordingController {
public:
    using RecordingController::RecordingController;

    void RecordRemove(const std::shared_ptr<Logic::RecordStream>&) override {
        Photo(L"RecordRemove");
    }
    void RecordDescriptionUpdate(const std::shared_ptr<Logic::Record>& record) override {
        Photo(L"RecordDescriptionUpdate(" + record->GetDescription() + L")");
    }
    std::vector<std::wstring> PhotoCalls() const {
        std::lock_guard<std::mutex> guard(photoLock_);
        return photoCalls_;
    }

private:
    void Photo(std::wstring call) {
        std::lock_guard<std::mutex> guard(photoLock_);
        photoCalls_.push_back(std::move(call));
    }
    mutable std::mutex photoLock_;
    std::vector<std::wstring> photoCalls_;
};

class MyPhotosTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        model_ = std::make_shared<Client::Model>();
        controller_ = std::make_shared<PanelController>(model_);
    }
    void TearDown() override { model_->ResetUserContext(); }

    // Signs the account in with a profile of that type and limit (none for an empty type).
    void SignIn(const std::wstring& uid, const std::wstring& type, int limit) {
        auto settings =
            std::make_shared<Logic::ConfigSection>(std::make_shared<Logic::User>(uid, L"secret"));
        const auto media = TestHome() / ("photos-" + std::to_string(++accounts_));
        std::filesystem::create_directories(media);
        settings->MediaFolder = media.wstring();
        auto context = std::make_shared<Logic::UserContext>(model_, settings);
        if (!type.empty()) {
            context->SetProfile(std::make_shared<Logic::UserProfile>(uid, type, limit));
        }
        model_->SetUserContext(context);
    }

    // Fires the event on a thread of its own, as the job queue's worker does.
    template <class Event>
    void FireFromWorker(const Event& event) {
        std::thread([&] { model_->Fire(event); }).join();
    }

    // Runs the handlers that events fired elsewhere queued to this thread, in order.
    static void DeliverReposted() { QCoreApplication::sendPostedEvents(); }

    static void ShowActive(QWidget* window) {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window, lumivale::test::kHangGuardMs));
        ASSERT_TRUE(PumpUntil([window] { return window->isActiveWindow(); }));
    }

    std::shared_ptr<Client::Model> model_;
    std::shared_ptr<PanelController> controller_;
    int accounts_ = 0;
};

}  // namespace lumivale::test
