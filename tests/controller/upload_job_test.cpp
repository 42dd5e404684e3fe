// The upload job against the local service through the job queue, with the real image processor:
// both copies reach the service at their sizes, every injected fault (of the service or of the
// photo) ends in exactly one outcome event, no temporary copy is left behind, and a guest's photo
// waits locally until it is uploaded from the account that imported it, cancelled uploads each
// end in a failure without sending anything, Cancel aborts the running upload until its commit
// starts, a refused title leaves the photo untitled, a ".jpeg" photo uploads with ".jpg" copies,
// and the one media builder of both uploaders.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <tuple>
#include <utility>

#include "engine/graphics/image_services/image_scaler.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/controller.h"
#include "logic/account/jobs/event_jobs.h"
#include "logic/account/jobs/io_req_manager.h"
#include "logic/account/jobs/record_put.h"
#include "logic/account/jobs/refusal_text.h"
#include "logic/account/jobs/upload_journal.h"
#include "logic/model/record.h"
#include "logic/model/record_stream.h"
#include "logic/model/record_stream_type.h"
#include "logic/model/user_profile.h"
#include "logic/store/cache_database.h"
#include "logic/store/guest_account.h"
#include "logic/store/upload_media.h"
#include "tests/controller/signed_in.h"
#include "tests/controller/waiting_uploads.h"
#include "tests/support/own_calls.h"
#include "tests/support/service_fixture.h"

namespace {

namespace fs = std::filesystem;
using lumivale::test::FaultKind;
using lumivale::test::RecordingProvider;
namespace Ev = Logic::Event;

using Size = lumivale::service::JpegSize;

Size JpegSize(const std::string& bytes) {
    return lumivale::test::Service::jpeg_size(bytes);
}

std::size_t UploadFolders() {
    return lumivale::test::TempFolders("lumivale-upload-");
}

class UploadJobTest : public lumivale::test::ServiceEndpointsTest {
protected:
    void SetUp() override {
        ServiceEndpointsTest::SetUp();
        lumivale::imaging::InstallImageScaler();
        alice = service.add_account("alice@example.org", "secret", "free", 5);
        photo = lumivale::test::PrivateHome() / "Wide Beach.JPG";
        std::ofstream(photo, std::ios::binary) << Service::jpeg(3200, 1200, 7);
    }
    void TearDown() override {
        provider->ResetUserContext();
        Logic::SetImageScaler({});
        ServiceEndpointsTest::TearDown();
    }

    // Queues an upload of the file (the photo by default) and waits for its outcome event; the
    // upload's own calls on the provider are kept (a liveness poll may go offline beside it).
    std::shared_ptr<lumivale::test::OwnCallsJob> UploadThroughQueue(
        const std::wstring& title = L"Beach", const fs::path& file = {}) {
        provider->ClearRecords();
        auto upload = std::make_shared<lumivale::test::OwnCallsJob>(
            std::make_shared<Logic::RecordPutIOReq>(core::from_path(file.empty() ? photo : file),
                                                    title, provider),
            provider);
        Logic::IOReqManager::instance()->Add(upload);
        WaitForOutcome();
        return upload;
    }

    // Waits for the outcome event of an upload and for the end of its job.
    void WaitForOutcome() {
        for (std::size_t seen = 1; provider->WaitForEvents(seen); ++seen) {
            if (provider->Count<Ev::RecordPutSucceeded>() +
                provider->Count<Ev::RecordPutFailed>()) {
                break;
            }
        }
        // The job goes on after its outcome event (its copies, the offline mark): what it
        // leaves is looked at once it has ended.
        lumivale::test::WaitForQueuedJobs();
    }

    // A photo the guest added (it waits locally), imported by a new account as its sign-in does:
    // the account's context and the waiting record (empty unless exactly one waits).
    std::pair<std::shared_ptr<Logic::UserContext>, std::shared_ptr<Logic::Record>>
    GuestPhotoImportedBy(const std::string& uid, const std::wstring& title) {
        lumivale::test::SignIn(provider, core::wide_to_utf8(Logic::GetGuestLogin()),
                               core::wide_to_utf8(Logic::GetGuestPassword()));
        UploadThroughQueue(title);
        provider->ResetUserContext();
        const auto account = service.add_account(uid, "secret");
        auto context = lumivale::test::SignIn(provider, account.uid, account.password);
        context->SetImportGuestUploads(true);
        context->RestoreUploadJobs();
        EXPECT_TRUE(lumivale::test::WaitForUploadLookUps(*context));
        const auto waiting = context->GetCacheDatabase()->LoadUploadJobs();
        auto pending = waiting.size() == 1 ? context->FindRecord(waiting[0]) : nullptr;
        return {context, pending && !pending->IsEmpty() ? pending : nullptr};
    }

    std::wstring FailureText() const {
        const auto failed = provider->Events<Ev::RecordPutFailed>();
        return failed.size() == 1 ? failed[0].GetMessage()
                                  : L"<" + std::to_wstring(failed.size()) + L" failures>";
    }

    using Service = lumivale::test::Service;
    lumivale::test::TestAccount alice;
    fs::path photo;
    std::shared_ptr<RecordingProvider> provider = RecordingProvider::Create();
};

TEST_F(UploadJobTest, BothCopiesReachTheServiceAndTheAccount) {
    const auto context = lumivale::test::SignIn(provider, alice.uid, alice.password);
    UploadThroughQueue();
    ASSERT_EQ(provider->Count<Ev::RecordPutSucceeded>(), 1U);
    EXPECT_EQ(provider->Count<Ev::RecordPutFailed>(), 0U);
    EXPECT_EQ(UploadFolders(), 0U);

    const auto media = service.store().media_of(alice.uid);
    ASSERT_EQ(media.size(), 1U);
    EXPECT_TRUE(media[0].committed);
    EXPECT_EQ(media[0].lid, "Wide Beach.JPG");
    EXPECT_EQ(media[0].description, "Beach");
    EXPECT_EQ(JpegSize(media[0].files.at("original")), (Size{1600, 600}));
    EXPECT_EQ(JpegSize(media[0].files.at("thumb")), (Size{100, 37}));

    const auto record = provider->Events<Ev::RecordPutSucceeded>()[0].GetRecord();
    EXPECT_EQ(record->GetGuid(), core::utf8_to_wide(media[0].guid));
    EXPECT_FALSE(record->IsUploadPending());
    for (const auto* type : {&Logic::RecordStreamType::Original, &Logic::RecordStreamType::Thumb}) {
        const fs::path stored = core::to_path(record->GetStream(*type)->GetLocalLink());
        EXPECT_EQ(JpegSize(lumivale::test::ReadFile(stored)),
                  JpegSize(media[0].files.at(core::wide_to_utf8(type->GetText()))));
    }
    EXPECT_FALSE(context->FindRecord(record)->IsEmpty());
}

TEST_F(UploadJobTest, EachFaultEndsInExactlyOneOutcome) {
    struct Case {
        const char* name;
        std::function<void()> inject;
        bool succeeds;
        std::wstring text;
        std::size_t reservations;  // put-media requests
    };
    using Put = Logic::RecordPutIOReq;
    const std::vector<Case> cases{
        // A signed-in account refused is asked to sign in again, never invited to join.
        {"forbidden", [&] { service.fail_with_status(403, "/putmedia"); }, false,
         Logic::CredentialRefusedText, 1},
        {"media limit",
         [&] {
             service.store().with([&](auto& state) { state.accounts.at(alice.uid).max_media = 0; });
         },
         false, Put::MediaLimitText, 1},
        {"refused", [&] { service.set_refusing(true); }, false, Put::RetryLaterText, 0},
        {"malformed reply", [&] { service.fail(FaultKind::malformed_xml, "/putmedia"); }, false,
         Put::UnexpectedText, 1},
        {"dropped mid-upload",
         [&] {
             auto fault = Service::fault_for(FaultKind::drop_mid_body, "/storage/", 1);
             fault.method = "PUT";
             service.add_fault(fault);
         },
         true, L"", 1},
        {"damaged photo",
         [&] {
             const std::string bytes = Service::jpeg(3200, 1200, 7).substr(0, 24);
             std::ofstream(photo, std::ios::binary | std::ios::trunc)
                 << bytes << std::string(4096, '\x5a');
         },
         false,
         L"Cannot load the image '" + core::from_path(photo) +
             L"': The image data is incomplete or damaged.",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto context = lumivale::test::SignIn(provider, alice.uid, alice.password);
        service.clear_requests();
        c.inject();
        const auto upload = UploadThroughQueue();
        std::ofstream(photo, std::ios::binary | std::ios::trunc) << Service::jpeg(3200, 1200, 7);
        service.set_refusing(false);
        service.clear_faults();
        service.store().with([&](auto& state) { state.accounts.at(alice.uid).max_media = 5; });

        EXPECT_EQ(provider->Count<Ev::RecordPutSucceeded>(), c.succeeds ? 1U : 0U);
        if (!c.succeeds) {
            EXPECT_EQ(FailureText(), c.text);
        }
        EXPECT_EQ(service.requests_to("/putmedia").size(), c.reservations);
        EXPECT_EQ(UploadFolders(), 0U);
        // Told or done, the upload leaves nothing waiting for the next start; refused for the
        // account's credential, it waits for the account's next sign-in (dropped here for the
        // cases after it).
        const auto waiting = context->GetCacheDatabase()->LoadUploadJobs();
        EXPECT_EQ(waiting.size(), c.text == Logic::CredentialRefusedText ? 1U : 0U);
        for (const auto& record : waiting) {
            record->SetFolder(context->GetStorageFolder());
            Logic::DropUploadJournal(*context, record);
        }
        // Going offline is counted for this upload alone: its refusal schedules a liveness poll,
        // which may meet the refusing service too.
        EXPECT_EQ(upload->Count(L"SetOffline"), c.text == Put::RetryLaterText ? 1U : 0U);
        provider->ResetUserContext();
    }
    // Only the dropped upload's retry made a photo, and only one.
    EXPECT_EQ(service.store().media_of(alice.uid).size(), 1U);
}

TEST_F(UploadJobTest, UnknownExtensionFailsBeforeStartingAndQueuedUploadsCanBeDropped) {
    lumivale::test::SignIn(provider, alice.uid, alice.password);
    const fs::path png = lumivale::test::PrivateHome() / "picture.png";
    fs::copy_file(photo, png, fs::copy_options::overwrite_existing);
    Logic::RecordPutIOReq job(core::from_path(png), L"", provider);
    EXPECT_FALSE(job.Execute());
    EXPECT_EQ(provider->EventNames(), (std::vector<std::wstring>{L"RecordPutFailed"}));
    EXPECT_EQ(FailureText(), Logic::RecordPutIOReq::UnexpectedText);

    const auto probe = std::make_shared<Logic::RecordPutIOReq>(L"", L"", provider);
    EXPECT_TRUE(probe->IsSame(job));
    EXPECT_TRUE(probe->IsSame(Logic::RecordPutIOReq(provider, nullptr)));
    EXPECT_FALSE(probe->IsSame(Logic::EventGetAllIOReq(provider)));
}

TEST_F(UploadJobTest, OneBuilderMakesTheMediaOfAChosenFile) {
    auto upload = Logic::PrepareUploadMedia(core::from_path(photo), L"alice@example.org", L"Sea");
    const auto& media = *upload.Media;
    EXPECT_EQ(media.GetMimeType(), Interop::MediaMimeType::Photo());
    EXPECT_EQ(media.GetLid(), L"Wide Beach.JPG");
    EXPECT_EQ(media.GetOwnerUid(), L"alice@example.org");
    EXPECT_EQ(media.GetDescription(), L"Sea");
    EXPECT_EQ(media.GetAttributes().at(L"original.name"), L"Wide Beach.JPG");
    ASSERT_EQ(media.GetTickets().size(), 2U);
    EXPECT_EQ(media.GetTickets()[0]->GetType(), Interop::TicketType::Original());
    EXPECT_EQ(media.GetTickets()[1]->GetType(), Interop::TicketType::Thumb());
    EXPECT_EQ(
        JpegSize(lumivale::test::ReadFile(core::to_path(media.GetTickets()[0]->GetLocalURL()))),
        (Size{1600, 600}));
    EXPECT_EQ(
        JpegSize(lumivale::test::ReadFile(core::to_path(media.GetTickets()[1]->GetLocalURL()))),
        (Size{100, 37}));
    EXPECT_EQ(UploadFolders(), 1U);
    upload.Copies.reset();
    EXPECT_EQ(UploadFolders(), 0U) << "the copies go with their owner";

    const fs::path text = lumivale::test::PrivateHome() / "notes.txt";
    std::ofstream(text) << "not a photo";
    EXPECT_THROW(Logic::PrepareUploadMedia(core::from_path(text), L"a", L""), core::core_exception);
    EXPECT_EQ(UploadFolders(), 0U);
}

TEST_F(UploadJobTest, CancelledUploadsEachEndInAFailureAndSendNothing) {
    lumivale::test::SignIn(provider, alice.uid, alice.password);
    Logic::Controller controller(provider);
    std::vector<std::wstring> files;
    for (const char* name : {"one.jpg", "two.jpg", "three.jpg"}) {
        const fs::path copy = lumivale::test::PrivateHome() / name;
        fs::copy_file(photo, copy, fs::copy_options::overwrite_existing);
        files.push_back(core::from_path(copy));
    }
    service.clear_requests();
    provider->ClearRecords();
    {
        lumivale::test::HeldWorker worker;
        for (const auto& file : files) {
            controller.RecordPut(file, L"Beach");
        }
        controller.CancelUploads();
    }
    lumivale::test::WaitForQueuedJobs();
    const auto failed = provider->Events<Ev::RecordPutFailed>();
    ASSERT_EQ(failed.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(failed[i].GetFile(), files[i]);
        EXPECT_EQ(failed[i].GetMessage(), Logic::RecordPutIOReq::CancelledText);
    }
    EXPECT_EQ(provider->Count<Ev::RecordPutStarted>(), 0U);
    EXPECT_TRUE(service.requests_to("/putmedia").empty());
    EXPECT_EQ(UploadFolders(), 0U);

    // The queue goes on with the next upload.
    controller.RecordPut(files[0], L"Again");
    lumivale::test::WaitForQueuedJobs();
    EXPECT_EQ(provider->Count<Ev::RecordPutSucceeded>(), 1U);
    EXPECT_EQ(service.store().media_of(alice.uid).size(), 1U);
}

TEST_F(UploadJobTest, GuestPhotoWaitsLocallyUntilTheRegisteredAccountUploadsIt) {
    auto guest = lumivale::test::SignIn(provider, core::wide_to_utf8(Logic::GetGuestLogin()),
                                        core::wide_to_utf8(Logic::GetGuestPassword()));
    service.clear_requests();
    UploadThroughQueue(L"Mine");
    ASSERT_EQ(provider->Count<Ev::RecordPutSucceeded>(), 1U);
    EXPECT_TRUE(service.requests_to("/putmedia").empty());
    const auto local = provider->Events<Ev::RecordPutSucceeded>()[0].GetRecord();
    EXPECT_TRUE(local->IsUploadPending());
    const std::wstring prefix = L"/" + Logic::GetGuestLogin() + L"/";
    EXPECT_EQ(local->GetGuid().rfind(prefix, 0), 0U);
    // "/<owner>/<yyyy-mm-dd>/photo/<guid>", the date with its zeros.
    const std::wstring date = local->GetGuid().substr(prefix.size(), 10);
    EXPECT_EQ(local->GetGuid().find(L"/photo/"), prefix.size() + 10);
    EXPECT_TRUE(date.size() == 10 && date[4] == L'-' && date[7] == L'-' &&
                std::all_of(date.begin(), date.end(),
                            [](wchar_t c) { return c == L'-' || (c >= L'0' && c <= L'9'); }))
        << core::wide_to_utf8(date);
    for (const auto* type : {&Logic::RecordStreamType::Original, &Logic::RecordStreamType::Thumb}) {
        EXPECT_TRUE(fs::is_regular_file(core::to_path(local->GetStream(*type)->GetLocalLink())));
    }
    EXPECT_EQ(guest->GetCacheDatabase()->LoadUploadJobs().size(), 1U);
    provider->ResetUserContext();
    guest.reset();

    // The new account imports the guest's waiting photo and uploads it from its stored files.
    const auto bob = service.add_account("bob@example.org", "secret");
    const auto context = lumivale::test::SignIn(provider, bob.uid, bob.password);
    context->SetImportGuestUploads(true);
    context->RestoreUploadJobs();
    EXPECT_TRUE(lumivale::test::WaitForUploadLookUps(*context));
    const auto waiting = context->GetCacheDatabase()->LoadUploadJobs();
    ASSERT_EQ(waiting.size(), 1U);
    const auto pending = context->FindRecord(waiting[0]);
    ASSERT_FALSE(pending->IsEmpty());
    // The account's count of uploaded photos leaves the waiting photo out until it is up.
    context->SetProfile(
        std::make_shared<Logic::UserProfile>(core::utf8_to_wide(bob.uid), L"free", 100));
    ASSERT_EQ(context->GetProfile()->Uploaded, 0);
    provider->ClearRecords();
    Logic::RecordPutIOReq upload(provider, pending);
    EXPECT_TRUE(upload.Execute());
    EXPECT_EQ(provider->Count<Ev::RecordPutSucceeded>(), 1U);
    EXPECT_FALSE(pending->IsUploadPending());
    EXPECT_EQ(context->GetProfile()->Uploaded, 1);
    const auto media = service.store().media_of(bob.uid);
    ASSERT_EQ(media.size(), 1U);
    EXPECT_EQ(pending->GetGuid(), core::utf8_to_wide(media[0].guid));
    EXPECT_EQ(JpegSize(media[0].files.at("original")), (Size{1600, 600}));
    EXPECT_EQ(media[0].description, "Mine");
    EXPECT_TRUE(context->GetCacheDatabase()->LoadUploadJobs().empty());
}

// Cancel pressed while the service holds the running upload. Held in its transfer, the upload is
// aborted: it ends once, as cancelled, without a retry, with nothing committed or left behind, and
// the program stays online. Held in its commit, Cancel leaves it to finish. Either way the next
// upload runs with requests of its own and goes through.
TEST_F(UploadJobTest, CancelAbortsTheRunningUploadUntilItsCommitStarts) {
    const auto context = lumivale::test::SignIn(provider, alice.uid, alice.password);
    Logic::Controller controller(provider);
    struct Case {
        const char* held;    // the request the service holds back
        const char* method;  // of that request
        bool aborted;
    };
    const Case cases[] = {{"/storage/", "PUT", true}, {"/commitmedia", "POST", false}};
    std::size_t photos = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held);
        service.clear_requests();
        provider->ClearRecords();
        auto hold = Service::fault_for(FaultKind::stall, c.held, 1);
        hold.method = c.method;
        service.add_fault(hold);
        controller.RecordPut(core::from_path(photo), L"Beach");
        ASSERT_TRUE(service.wait_for_stalls(1));
        controller.CancelUploads();
        // Released, an upload that was not aborted goes on: its outcome tells.
        service.release_stalls();
        WaitForOutcome();

        photos += c.aborted ? 0U : 1U;
        EXPECT_EQ(provider->Count<Ev::RecordPutSucceeded>(), c.aborted ? 0U : 1U);
        EXPECT_EQ(FailureText(),
                  c.aborted ? std::wstring(Logic::RecordPutIOReq::CancelledText) : L"<0 failures>");
        EXPECT_EQ(provider->Count<Ev::RecordPutStarted>(), 1U) << "no retry";
        EXPECT_EQ(service.requests_to("/putmedia").size(), 1U);
        EXPECT_EQ(service.requests_to("/commitmedia").size(), c.aborted ? 0U : 1U);
        EXPECT_EQ(service.store().media_of(alice.uid).size(), photos);
        EXPECT_EQ(provider->CallCount(L"SetOffline"), 0U) << "an abort is no lost connection";
        EXPECT_EQ(UploadFolders(), 0U);
        EXPECT_TRUE(context->GetCacheDatabase()->LoadUploadJobs().empty());

        provider->ClearRecords();
        controller.RecordPut(core::from_path(photo), L"Next");
        WaitForOutcome();
        ++photos;
        EXPECT_EQ(provider->Count<Ev::RecordPutSucceeded>(), 1U)
            << core::wide_to_utf8(FailureText());
        EXPECT_EQ(provider->CallCount(L"SetOffline"), 0U);
        EXPECT_EQ(service.store().media_of(alice.uid).size(), photos);
    }
}

// The service takes the photo and refuses its title: the photo is untitled on the service, and
// here too, whether it was a file just chosen or a photo that waited in the store (a guest's).
TEST_F(UploadJobTest, ARefusedTitleLeavesThePhotoUntitledHereToo) {
    for (const bool waited : {false, true}) {
        SCOPED_TRACE(waited ? "waiting photo" : "chosen file");
        std::shared_ptr<Logic::UserContext> context;
        std::shared_ptr<Logic::Record> shown;
        std::string uid = alice.uid;
        if (waited) {
            uid = "bob@example.org";
            std::shared_ptr<Logic::Record> pending;
            std::tie(context, pending) = GuestPhotoImportedBy(uid, L"Mine");
            ASSERT_TRUE(pending);
            service.fail_with_status(403, "/xml/1.0/updatedescription");
            provider->ClearRecords();
            EXPECT_TRUE(Logic::RecordPutIOReq(provider, pending).Execute());
            shown = pending;
        } else {
            context = lumivale::test::SignIn(provider, uid, alice.password);
            service.fail_with_status(403, "/xml/1.0/updatedescription");
            UploadThroughQueue(L"Mine");
        }
        service.clear_faults();
        ASSERT_EQ(provider->Count<Ev::RecordPutSucceeded>(), 1U);
        EXPECT_EQ(provider->Count<Ev::RecordDescriptionUpdateFailed>(), 1U);
        const auto record = provider->Events<Ev::RecordPutSucceeded>()[0].GetRecord();
        const auto media = service.store().media_of(uid);
        ASSERT_EQ(media.size(), 1U);
        EXPECT_EQ(media[0].description, "");
        EXPECT_EQ(record->GetDescription(), L"");
        EXPECT_EQ(context->FindRecord(record)->GetDescription(), L"");
        if (shown) {
            EXPECT_EQ(shown->GetDescription(), L"");
        }
        provider->ResetUserContext();
    }
}

// A photo named ".jpeg" in any letter case uploads; its copies are written under ".jpg", the name
// the image processor writes JPEG under.
TEST_F(UploadJobTest, AJpegNamedPhotoUploadsWithCopiesNamedJpg) {
    lumivale::test::SignIn(provider, alice.uid, alice.password);
    std::vector<std::string> names;
    for (const std::string name : {"Sunset.JPEG", "Dunes.jpeg", "Pier.JpEg"}) {
        SCOPED_TRACE(name);
        const fs::path source = lumivale::test::PrivateHome() / name;
        fs::copy_file(photo, source, fs::copy_options::overwrite_existing);
        UploadThroughQueue(L"Beach", source);
        EXPECT_EQ(provider->Count<Ev::RecordPutSucceeded>(), 1U)
            << core::wide_to_utf8(FailureText());
        std::vector<std::string> copies;
        try {
            const auto upload = Logic::PrepareUploadMedia(core::from_path(source), L"a", L"");
            for (const auto& ticket : upload.Media->GetTickets()) {
                copies.push_back(core::to_path(ticket->GetLocalURL()).filename().string());
            }
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        const std::string stem = source.stem().string();
        EXPECT_EQ(copies, (std::vector<std::string>{"original_" + stem + ".jpg",
                                                    "thumb_" + stem + ".jpg"}));
        names.push_back(name);
    }
    std::vector<std::string> uploaded;
    for (const auto& media : service.store().media_of(alice.uid)) {
        EXPECT_EQ(JpegSize(media.files.at("original")), (Size{1600, 600}));
        uploaded.push_back(media.lid);
    }
    EXPECT_EQ(uploaded, names);
    EXPECT_EQ(UploadFolders(), 0U);
}

}  // namespace
