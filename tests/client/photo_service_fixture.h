#pragma once
// The My Photos views against the local service, with the real controller and job thread: an
// account made on the service and signed in here with a media folder of the test's own, the panel
// or the photo list alone in a shown top-level window, photo records with thumbnails, picked files
// and the requests the service had. Interface thread; the job threads stop at the end of each test
// unless the test keeps the queue up for those that follow in the same process.
#include <gtest/gtest.h>

#include <QTest>
#include <filesystem>
#include <string>
#include <vector>

#include "client/views/my/error_panel.h"
#include "client/views/my/photos_list.h"
#include "client/views/my/photos_panel.h"
#include "core/text.h"
#include "host/image_services_setup.h"
#include "logic/account/jobs/io_req_scheduler.h"
#include "logic/account/jobs/upload_manager.h"
#include "photo_list_fixture.h"
#include "tests/support/queued_jobs.h"
#include "tests/support/service_fixture.h"
#include "tests/support/waits.h"

namespace lumivale::test {

class MyPhotosServiceTest : public ServiceEndpointsTest {
protected:
    void SetUp() override {
        ServiceEndpointsTest::SetUp();
        EnsureApplication();
        Client::InstallImageServices();
        Logic::upload_manager::instance()->Clear();
    }
    void TearDown() override {
        service.release_stalls();
        if (panel) {
            model->Unsubscribe(panel.get());
        }
        panel.reset();
        list.reset();
        if (keepJobQueue) {
            WaitForQueuedJobs();
        } else {
            Logic::ShutdownJobThreads();
        }
        model->ResetUserContext();
        Logic::upload_manager::instance()->Clear();
        ServiceEndpointsTest::TearDown();
    }

    // Makes the account on the service and signs it in here; its media folder is `folder`, named
    // after the test.
    void SignIn(const std::string& uid, const std::string& password) {
        account = service.add_account(uid, password);
        folder = TestHome() / (std::string("e2e-") +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        auto settings = std::make_shared<Logic::ConfigSection>(std::make_shared<Logic::User>(
            core::utf8_to_wide(account.uid), core::utf8_to_wide(account.password)));
        settings->MediaFolder = core::from_path(folder);
        context = std::make_shared<Logic::UserContext>(model, settings);
        model->SetUserContext(context);
        settings->Save();
    }

    // The whole panel, active in a top-level window and opened as My Lumivale opens it.
    void ShowPanel(QSize size) {
        panel = std::make_unique<Client::MyLumivaleMyPhotosPanel>(model, controller);
        // The My Lumivale container passes every event on to its sections.
        model->Subscribe(panel.get());
        panel->resize(size);
        panel->show();
        panel->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get(), lumivale::test::kHangGuardMs));
        panel->OnOpened();
    }
    // The photo list alone in a top-level window.
    void ShowList(QSize size) {
        list = std::make_unique<Client::MyLumivaleMyPhotosList>(model, controller);
        list->resize(size);
        list->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(list.get(), lumivale::test::kHangGuardMs));
    }
    // The photo list shown: the panel's, else the one alone.
    Client::MyLumivaleMyPhotosList& Photos() const { return panel ? *panel->List() : *list; }

    // A record of the account here, named as the service names the photo, with a thumbnail; a
    // `waiting` one is upload-pending.
    std::shared_ptr<Logic::Record> AddRecord(const std::string& guid, const std::string& title,
                                             QColor colour, bool waiting = false) {
        return AddPhotoRecord(*context, core::utf8_to_wide(guid), core::utf8_to_wide(account.uid),
                              folder, core::utf8_to_wide(title), colour, waiting);
    }

    // The files the next "Add Photos" picks.
    void PickFiles(const std::vector<std::filesystem::path>& files) {
        QStringList paths;
        for (const auto& file : files) {
            paths.push_back(QString::fromStdString(file.string()));
        }
        Photos().SetPhotoPicker([paths](QWidget*) { return paths; });
    }
    void Select(int row) {
        QListView* view = Photos().View();
        view->selectionModel()->select(view->model()->index(row, 0),
                                       QItemSelectionModel::ClearAndSelect);
    }

    Client::MyLumivaleErrorPanel& StatusStrip() const { return *panel->StatusStrip(); }
    bool StripSays(const QString& text) const { return StatusStrip().Text() == text; }
    bool WaitForStrip(const QString& text, int limitMs = kHangGuardMs) const {
        return PumpUntil([&] { return StripSays(text); }, limitMs);
    }

    // The requests the service had, one "METHOD path" a line, for failure messages.
    std::string RequestPaths() const {
        std::string seen;
        for (const auto& request : service.requests()) {
            seen += request.method + " " + request.path + "\n";
        }
        return seen;
    }

    // Set by tests that run after one another in the same process: the queue then stays up at the
    // end, once the jobs queued have ended.
    bool keepJobQueue = false;
    TestAccount account;
    std::filesystem::path folder;
    std::shared_ptr<Client::Model> model = std::make_shared<Client::Model>();
    std::shared_ptr<Logic::Controller> controller = std::make_shared<Logic::Controller>(model);
    std::shared_ptr<Logic::UserContext> context;
    std::unique_ptr<Client::MyLumivaleMyPhotosPanel> panel;
    std::unique_ptr<Client::MyLumivaleMyPhotosList> list;
};

}  // namespace lumivale::test
