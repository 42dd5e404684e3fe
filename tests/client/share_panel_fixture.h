#pragma once
// The Friends section alone in a top-level window over the client's model: a signed-in account
// context made as a sign-in leaves it, an observer of what the panel makes the model raise
// (playlist filters, closing of the overlays, friend updates), and clicks on the list's cells.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <mutex>

#include "client/model.h"
#include "client/views/my/error_panel.h"
#include "client/views/my/friend_list.h"
#include "client/views/my/share_panel.h"
#include "client_fixture.h"
#include "core/text.h"
#include "logic/account/context/user_context.h"
#include "logic/events/events.h"
#include "logic/store/config_file.h"
#include "logic/store/user.h"
#include "tests/support/waits.h"

namespace lumivale::test {

// What the panel made the model raise.
class ShareWatch : public Logic::IEventObserver {
public:
    using IEventObserver::OnEvent;
    void OnEvent(const Logic::Event::PlaylistFilterSet& event) override {
        std::lock_guard<std::mutex> guard(lock_);
        owners_.push_back(event.GetFilter()->Owner);
    }
    void OnEvent(const Logic::Event::WindowCloseAll&) override {
        std::lock_guard<std::mutex> guard(lock_);
        ++closeAll_;
    }
    void OnEvent(const Logic::Event::FriendUpdateSucceeded& event) override {
        std::lock_guard<std::mutex> guard(lock_);
        updated_.push_back(event.GetFriend());
    }
    std::vector<std::wstring> FilterOwners() const {
        std::lock_guard<std::mutex> guard(lock_);
        return owners_;
    }
    int CloseAllCount() const {
        std::lock_guard<std::mutex> guard(lock_);
        return closeAll_;
    }
    std::vector<Logic::Friend> Updated() const {
        std::lock_guard<std::mutex> guard(lock_);
        return updated_;
    }

private:
    mutable std::mutex lock_;
    std::vector<std::wstring> owners_;
    int closeAll_ = 0;
    std::vector<Logic::Friend> updated_;
};

template <class ControllerType>
class SharePanelFixture : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        model_ = std::make_shared<Client::Model>();
        controller_ = std::make_shared<ControllerType>(model_);
        panel_ = std::make_unique<Client::MyLumivaleSharePanel>(model_, controller_);
        panel_->resize(900, 420);
        model_->Subscribe(panel_.get());
        model_->Subscribe(&watch_);
        panel_->show();
        panel_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel_.get(), lumivale::test::kHangGuardMs));
    }
    void TearDown() override {
        model_->Unsubscribe(&watch_);
        model_->Unsubscribe(panel_.get());
        model_->ResetUserContext();
        panel_.reset();
    }

    // The account's context on the model, as a sign-in leaves it.
    std::shared_ptr<Logic::UserContext> SignIn(const std::string& uid, const std::string& pass) {
        auto settings = std::make_shared<Logic::ConfigSection>(
            std::make_shared<Logic::User>(core::utf8_to_wide(uid), core::utf8_to_wide(pass)));
        auto context = std::make_shared<Logic::UserContext>(model_, settings);
        model_->SetUserContext(context);
        settings->Save();
        return context;
    }
    Client::MyLumivaleFriendList& List() const { return *panel_->List(); }
    int Row(const std::wstring& name) const { return List().Model().RowOf(name); }
    QString Cell(const std::wstring& name, int column) const {
        return List().GetItemText(Row(name), column);
    }
    // A left click in the middle of a friend's cell.
    void ClickCell(const std::wstring& name, int column) {
        Client::Rect cell;
        ASSERT_TRUE(List().GetCellRect(Row(name), column, cell)) << "the cell is shown";
        QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, cell.ToQRect().center());
    }
    QString StatusText() const { return panel_->Strip()->Text(); }

    std::shared_ptr<Client::Model> model_;
    std::shared_ptr<ControllerType> controller_;
    std::unique_ptr<Client::MyLumivaleSharePanel> panel_;
    ShareWatch watch_;
};

}  // namespace lumivale::test
