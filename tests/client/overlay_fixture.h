#pragma once
// The overlays of the canvas as the main window makes them, over a recording controller: a
// canvas with the five views in their slots, shown and active, and helpers to type into boxes
// and to wait for what the views do.
#include <gtest/gtest.h>
#include <QLineEdit>
#include <QTest>
#include <algorithm>

#include "client/canvas_view.h"
#include "client/model.h"
#include "client/views/guest_login_fail_view.h"
#include "client/views/invite_view.h"
#include "client/views/login_view.h"
#include "client/views/register_view.h"
#include "client/views/reset_password_view.h"
#include "client_fixture.h"
#include "logic/store/app_registry.h"
#include "logic/store/config_file.h"
#include "logic/store/registry_names.h"
#include "logic/store/user.h"
#include "tests/support/waits.h"

namespace lumivale::test {

// Writes an account's settings file with the slideshow delay as its mark.
inline void SaveSettings(const std::wstring& uid, std::uint32_t delay) {
    Logic::ConfigSection settings(std::make_shared<Logic::User>(uid, L"stored-password"));
    settings.Delay = delay;
    settings.Save();
}

// Makes the account the remembered one, in memory and in the settings store.
inline void Remember(const std::wstring& uid) {
    auto registry = Logic::AppRegistry::instance();
    registry->SetRecentUser(uid);
    registry->SaveRecentUser();
}

class OverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        Logic::AppRegistry::instance()->CreateKey(Logic::Registry::ProgramKey);
        model_ = std::make_shared<Client::Model>();
        controller_ = std::make_shared<RecordingController>(model_);
        canvas_ = std::make_unique<Client::CanvasView>(model_, controller_);
        canvas_->resize(800, 600);
        login_ = Put<Client::LoginView>(Client::Overlay::Login);
        guest_ = Put<Client::GuestLoginFailView>(Client::Overlay::GuestLoginFail);
        register_ = Put<Client::RegisterView>(Client::Overlay::Register);
        reset_ = Put<Client::ResetPasswordView>(Client::Overlay::ResetPassword);
        invite_ = Put<Client::InviteView>(Client::Overlay::Invite);
        canvas_->show();
        canvas_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(canvas_.get(), lumivale::test::kHangGuardMs));
        ASSERT_TRUE(PumpUntil([this] { return canvas_->isActiveWindow(); }));
    }
    void TearDown() override {
        model_->CloseAllWindows();
        canvas_.reset();
    }

    template <class View>
    View* Put(Client::Overlay slot) {
        auto* view = new View(model_, controller_);
        canvas_->SetOverlay(slot, view);
        return view;
    }

    // Replaces a box's text as a user would: focus, select all, type.
    static void Type(QLineEdit* box, const QString& text) {
        box->setFocus();
        box->selectAll();
        if (text.isEmpty()) {
            QTest::keyClick(box, Qt::Key_Backspace);
        } else if (std::all_of(text.begin(), text.end(),
                               [](QChar c) { return c.unicode() < 128; })) {
            QTest::keyClicks(box, text);
        } else {
            box->insert(text);  // what the keyboard cannot type, as an input method would
        }
    }
    // A key pressed where the focus is (the canvas when nothing has it).
    void Key(Qt::Key key) {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus != nullptr ? focus : canvas_.get(), key);
    }
    static void Click(QWidget* button) {
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }
    static QString Message(Client::OverlayView* view) { return view->MessageLabel()->text(); }

    std::shared_ptr<Client::Model> model_;
    std::shared_ptr<RecordingController> controller_;
    std::unique_ptr<Client::CanvasView> canvas_;
    Client::LoginView* login_ = nullptr;
    Client::GuestLoginFailView* guest_ = nullptr;
    Client::RegisterView* register_ = nullptr;
    Client::ResetPasswordView* reset_ = nullptr;
    Client::InviteView* invite_ = nullptr;
};

}  // namespace lumivale::test
