// The look-ups of waiting uploads on the service: they run after the sign-in, in the job queue;
// only a trace that cannot tell its outcome is looked up; each copy on the service is downloaded
// once for the account, across starts and programs; the candidates of a name are compared newest
// first (the reservation's day first), within a bound per pass; a start's look-ups share one
// listing, and a photo sent during a pass joins its listing; where look-ups give up, the user is
// told in one note that those photos may be on the service already, and nothing is called "not
// sent".
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "interop/values/coded_values.h"
#include "interop/values/media.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/account_login.h"
#include "logic/account/jobs/controller.h"
#include "logic/account/jobs/photo_jobs.h"
#include "logic/account/jobs/record_jobs.h"
#include "logic/account/jobs/record_put.h"
#include "logic/account/jobs/upload_journal.h"
#include "logic/account/jobs/upload_lookup.h"
#include "logic/model/base_record.h"
#include "logic/model/record.h"
#include "logic/model/record_stream.h"
#include "logic/model/record_stream_type.h"
#include "logic/store/cache_database.h"
#include "logic/store/upload_media.h"
#include "tests/controller/signed_in.h"
#include "tests/controller/upload_fixture.h"
#include "tests/controller/waiting_uploads.h"
#include "tests/support/queued_jobs.h"
#include "tests/support/waits.h"
#include "tests/tools/cli_runner.h"

namespace {

namespace fs = std::filesystem;
using Records = std::vector<std::shared_ptr<Logic::Record>>;

class UploadLookupTest : public lumivale::test::UploadServiceTest {
protected:
    void SetUp() override {
        UploadServiceTest::SetUp();
        std::string uid = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::transform(uid.begin(), uid.end(), uid.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        alice = service.add_account(uid + "@example.org", "secret", "free", 1000);
        context = lumivale::test::SignIn(provider, alice.uid, alice.password);
    }
    void TearDown() override {
        lumivale::test::WaitForQueuedJobs();
        provider->ResetUserContext();
        context.reset();
        UploadServiceTest::TearDown();
    }

    // A picture of the seed under the file name, in a folder of its own (cameras name alike).
    fs::path Picture(const std::string& name, unsigned seed) {
        const fs::path file = lumivale::test::PrivateHome() / ("pictures-" + std::to_string(seed));
        fs::create_directories(file);
        std::ofstream(file / name, std::ios::binary)
            << lumivale::test::Service::jpeg(320, 240, seed);
        return file / name;
    }

    // The trace an interrupted upload of the picture leaves in the store, with its copies.
    std::shared_ptr<Logic::Record> Trace(const fs::path& picture, const std::wstring& title) {
        const auto upload = Logic::PrepareUploadMedia(core::from_path(picture),
                                                      core::utf8_to_wide(alice.uid), title);
        auto trace = Logic::BeginUploadJournal(*context, *upload.Media);
        EXPECT_NE(trace, nullptr);
        return trace;
    }

    // The bytes of the scaled copy the trace sends.
    static std::string CopyOf(const Logic::Record& trace) {
        return lumivale::test::ReadFile(
            core::to_path(trace.GetStream(Logic::RecordStreamType::Original)->GetLocalLink()));
    }

    // A photo of the account listed on the service under the file name, with the copy.
    std::string Listed(const std::string& name, const std::string& copy,
                       const std::string& title = {}) {
        return service.store().add_media(alice.uid, copy, copy, title, {{"original.name", name}});
    }

    // A reservation the service holds for the account and never committed.
    std::string Reservation() {
        return service.store().with(
            [&](auto& state) { return state.new_media(alice.uid, {}, "photo").guid; });
    }

    // The photos of the account on the service of the file name.
    std::size_t OnService(const std::string& name) {
        std::size_t count = 0;
        for (const auto& media : service.store().media_of(alice.uid)) {
            const auto found = media.attributes.find("original.name");
            count += found != media.attributes.end() && found->second == name ? 1U : 0U;
        }
        return count;
    }

    bool Known(const std::string& guid) {
        return service.store().with([&](auto& state) { return state.media.count(guid) != 0; });
    }

    // The photo's title on the service, and as the account context shows it.
    std::string TitleOnService(const std::string& guid) {
        return service.store().with([&](auto& state) { return state.media.at(guid).description; });
    }
    std::string TitleShown(const std::string& guid) {
        auto probe = std::make_shared<Logic::PhotoRecord>();
        probe->SetOwner(core::utf8_to_wide(alice.uid));
        probe->SetGuid(core::utf8_to_wide(guid));
        const auto held = context->FindRecord(probe);
        return held->IsEmpty() ? "(not shown)" : core::wide_to_utf8(held->GetDescription());
    }

    // The program ends and starts again over the same files; the sign-in returns before the
    // look-ups queued behind it run (`settle`: every one of them is waited for).
    void Restart(bool settle = true) {
        lumivale::test::WaitForQueuedJobs();
        provider->ResetUserContext();
        context.reset();
        provider->ClearRecords();
        context = lumivale::test::SignIn(provider, alice.uid, alice.password);
        ASSERT_TRUE(Logic::AccountLoginIOReq(context, provider).Execute());
        if (settle) {
            ASSERT_TRUE(lumivale::test::WaitForUploadLookUps(*context));
        }
    }

    // A repair of the store lost waiting uploads lately (its note beside the file).
    void RepairNote() {
        fs::path note = core::to_path(context->GetCacheDatabase()->GetDatabasePath());
        note += ".repaired";
        std::ofstream(note) << "A repair lost waiting uploads or details of them.\n";
    }

    // The listed photo moved to another day of the service's ids; returns its new guid.
    std::string OnDay(const std::string& guid, const std::string& day) {
        return service.store().with([&](auto& state) {
            const auto kind = guid.find("/photo/");
            const auto start = guid.rfind('/', kind - 1);
            const std::string moved = guid.substr(0, start + 1) + day + guid.substr(kind);
            auto node = state.media.extract(guid);
            node.key() = moved;
            node.mapped().guid = moved;
            state.media.insert(std::move(node));
            for (auto& listed : state.media_by_owner[alice.uid]) {
                listed = listed == guid ? moved : listed;
            }
            return moved;
        });
    }

    // A pass of look-ups over the account that keeps no digest and fetches at most `most` copies.
    std::unique_ptr<Logic::LookupPass> Pass(std::size_t most = Logic::MostCopiesFetched) {
        return std::make_unique<Logic::LookupPass>(
            context->GetAuthorizationToken(), context->GetUid(),
            Logic::MetadataFolder(context->GetStorageFolder()), nullptr, most);
    }

    std::size_t Listings() { return service.requests_to("/getusermedia").size(); }

    bool IsOffered(const std::shared_ptr<Logic::Record>& trace) {
        for (const auto& record : lumivale::test::OfferedUploads(*context)) {
            if (record->GetGuid() == trace->GetGuid()) {
                return true;
            }
        }
        return false;
    }

    lumivale::test::TestAccount alice;
    std::shared_ptr<Logic::UserContext> context;
};

// The sign-in offers a photo that never reserved an id at once, comparing nothing; one whose
// reservation has no commit mark is looked up behind the sign-in (held at its copy's download
// while the sign-in has returned): found by its copy, its unused reservation is withdrawn and the
// untitled photo gets the upload's title; found by its reservation, a title given on the service
// since stays, there and as the photo is shown.
TEST_F(UploadLookupTest, AStartLooksUpOnlyWhatItsTracesCannotTellAndNeverWaitsForIt) {
    const auto never = Trace(Picture("IMG_0001.jpg", 1), L"");
    Listed("IMG_0001.jpg", lumivale::test::Service::jpeg(320, 240, 91));
    Listed("IMG_0001.jpg", lumivale::test::Service::jpeg(320, 240, 92));

    const auto byCopy = Trace(Picture("IMG_0002.jpg", 2), L"Mine");
    const std::string unused = Reservation();
    Logic::NoteReserved(*context, byCopy, core::utf8_to_wide(unused));
    const std::string sent = Listed("IMG_0002.jpg", CopyOf(*byCopy));

    const auto byReservation = Trace(Picture("IMG_0003.jpg", 3), L"Mine");
    const std::string titled = Listed("IMG_0003.jpg", CopyOf(*byReservation), "Given since");
    Logic::NoteReserved(*context, byReservation, core::utf8_to_wide(titled));

    const std::size_t downloads = service.copy_downloads();
    service.fail(lumivale::test::FaultKind::stall, "/storage/", 1);
    ASSERT_NO_FATAL_FAILURE(Restart(false));
    EXPECT_TRUE(IsOffered(never));
    EXPECT_FALSE(IsOffered(byCopy));
    ASSERT_TRUE(service.wait_for_stalls(1));  // the look-up's download, after the sign-in
    service.release_stalls();
    ASSERT_TRUE(lumivale::test::WaitForUploadLookUps(*context));

    EXPECT_EQ(service.copy_downloads(), downloads + 1);  // the one photo of IMG_0002.jpg
    EXPECT_TRUE(IsOffered(never));
    EXPECT_FALSE(IsOffered(byCopy));
    EXPECT_FALSE(IsOffered(byReservation));
    EXPECT_FALSE(Known(unused)) << "the unused reservation is withdrawn";
    EXPECT_TRUE(Known(sent));
    EXPECT_EQ(OnService("IMG_0002.jpg"), 1U);
    EXPECT_EQ(TitleOnService(sent), "Mine");
    EXPECT_EQ(TitleShown(sent), "Mine");
    EXPECT_EQ(TitleOnService(titled), "Given since");
    EXPECT_EQ(TitleShown(titled), "Given since");
    EXPECT_TRUE(lumivale::test::UploadFailureTexts(*provider).empty());
}

// The copies compared at a start are kept by their guids: the next start, a run of "Upload Photos
// Now" (one listing for its photos) and the command-line client download none of them again. A
// listed photo whose copy the service cannot give is never taken for an upload that keeps no
// digest, and what the trace keeps never reaches the service's attributes.
TEST_F(UploadLookupTest, EachCopyIsDownloadedOnceForTheAccount) {
    for (unsigned seed = 80; seed < 83; ++seed) {
        Listed("IMG_0001.jpg", lumivale::test::Service::jpeg(320, 240, seed));
    }
    const std::string copyless = Listed("IMG_0001.jpg", lumivale::test::Service::jpeg(8, 8, 1));
    service.store().with([&](auto& state) { state.media.at(copyless).files.clear(); });
    Records traces;
    for (unsigned seed = 1; seed <= 2; ++seed) {
        traces.push_back(Trace(Picture("IMG_0001.jpg", seed), L""));
        Logic::NoteReserved(*context, traces.back(), core::utf8_to_wide(Reservation()));
        if (seed == 1) {
            // An older trace keeps no digest: only its copy tells it.
            traces.back()->SetAttribute(Logic::DigestAttribute, L"");
            context->GetCacheDatabase()->SaveRecords({traces.back()});
        }
    }

    std::size_t downloads = service.copy_downloads();
    ASSERT_NO_FATAL_FAILURE(Restart());
    EXPECT_EQ(service.copy_downloads(), downloads + 3);
    for (const auto& trace : traces) {
        EXPECT_TRUE(IsOffered(trace));  // compared with all, none is its photo
    }
    downloads = service.copy_downloads();
    ASSERT_NO_FATAL_FAILURE(Restart());
    EXPECT_EQ(service.copy_downloads(), downloads);

    service.clear_requests();
    const Records offered = lumivale::test::OfferedUploads(*context);
    {
        Logic::Controller controller(provider);
        for (const auto& record : offered) {
            controller.RecordPutPending(record);
        }
        lumivale::test::WaitForQueuedJobs();
    }
    EXPECT_EQ(service.copy_downloads(), downloads);
    EXPECT_EQ(service.requests_to("/getusermedia").size(), 1U);
    EXPECT_EQ(OnService("IMG_0001.jpg"), 6U);
    for (const auto& record : offered) {
        // The uploaded photos' attributes, changed here, reach the service without the trace's.
        record->SetAttribute(L"rotation", L"90");
        EXPECT_TRUE(Logic::RecordUpdateAttributesIOReq(provider, record).Execute());
    }
    for (const auto& media : service.store().media_of(alice.uid)) {
        for (const auto& [name, value] : media.attributes) {
            EXPECT_NE(name.rfind("upload.", 0), 0U) << name;
        }
    }

    // Another program, after a repair of the store: its look-up compares by the kept digests.
    RepairNote();
    const fs::path another = Picture("IMG_0001.jpg", 3);
    downloads = service.copy_downloads();
    const auto run = lumivale::test::CliChild({"--user", alice.uid, "upload", another.string()},
                                              alice.password, another.parent_path())
                         .Wait();
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(service.copy_downloads(), downloads);
    EXPECT_EQ(OnService("IMG_0001.jpg"), 7U);
}

// The upload of a waiting photo whose commit was never noted: found by its reservation, that
// photo stays, with a title given on the service since (whether the waiting photo kept its copies
// or not); found by its copy under another id, its unused reservation is withdrawn, and the
// untitled photo gets the upload's title.
TEST_F(UploadLookupTest, TheUploadOfAWaitingPhotoKeepsTheReservationItWasFoundBy) {
    const auto byReservation = Trace(Picture("IMG_0005.jpg", 5), L"Mine");
    const std::string listed = Listed("IMG_0005.jpg", CopyOf(*byReservation), "Given since");
    Logic::NoteReserved(*context, byReservation, core::utf8_to_wide(listed));
    const auto copiesGone = Trace(Picture("IMG_0007.jpg", 7), L"Mine");
    const std::string gone = Listed("IMG_0007.jpg", CopyOf(*copiesGone), "Given since");
    Logic::NoteReserved(*context, copiesGone, core::utf8_to_wide(gone));
    copiesGone->RemoveStreamFiles();
    const auto byCopy = Trace(Picture("IMG_0006.jpg", 6), L"Mine");
    const std::string unused = Reservation();
    Logic::NoteReserved(*context, byCopy, core::utf8_to_wide(unused));
    const std::string sent = Listed("IMG_0006.jpg", CopyOf(*byCopy));
    for (const auto& trace : {byReservation, copiesGone, byCopy}) {
        context->AddRecord(trace);
        EXPECT_TRUE(Logic::RecordPutIOReq(provider, trace).Execute());
    }
    EXPECT_TRUE(Known(listed));
    EXPECT_TRUE(Known(gone));
    EXPECT_TRUE(Known(sent));
    EXPECT_FALSE(Known(unused));
    EXPECT_EQ(OnService("IMG_0005.jpg"), 1U);
    EXPECT_EQ(OnService("IMG_0006.jpg"), 1U);
    EXPECT_EQ(OnService("IMG_0007.jpg"), 1U);
    EXPECT_TRUE(service.requests_to("/putmedia").empty());
    for (const auto& [guid, title] : {std::pair{listed, "Given since"},
                                      std::pair{gone, "Given since"}, std::pair{sent, "Mine"}}) {
        EXPECT_EQ(TitleOnService(guid), title) << guid;
        EXPECT_EQ(TitleShown(guid), title) << guid;
    }
}

// After a repair lost its reservation, the upload of the newest of many photos of one name is
// found at once (compared newest first); where its photo (its reservation not listed) is older
// than the most copies a pass fetches, the look-up gives up, and the user is told the photo may
// be on the service already (never that it was not sent); it stays offered, the next start
// compares no copy of it again and tells nothing, and the next upload sends it again.
TEST_F(UploadLookupTest, CandidatesAreComparedNewestFirstWithinTheBoundOfAPass) {
    struct Case {
        const char* what;
        std::size_t older;  // photos of the name listed before the upload's own
        std::size_t newer;  // and after it
        bool found;
        std::size_t downloads;
    };
    const std::size_t most = Logic::MostCopiesFetched;
    const Case cases[] = {
        {"its own photo the newest of 11", 10, 0, true, 1},
        {"its own photo the last within the bound", 0, most - 1, true, most},
        {"its own photo one past the bound", 0, most, false, most},
    };
    unsigned seed = 200;
    for (const Case& item : cases) {
        SCOPED_TRACE(item.what);
        const std::string name = "IMG_" + std::to_string(seed) + ".jpg";
        for (std::size_t i = 0; i < item.older; ++i) {
            Listed(name, lumivale::test::Service::jpeg(320, 240, ++seed));
        }
        const auto trace = Trace(Picture(name, ++seed), L"");
        Listed(name, CopyOf(*trace));
        for (std::size_t i = 0; i < item.newer; ++i) {
            Listed(name, lumivale::test::Service::jpeg(320, 240, ++seed));
        }
        if (item.found) {
            trace->SetAttribute(Logic::RepairedAttribute, L"true");  // its reservation lost
            context->GetCacheDatabase()->SaveRecords({trace});
        } else {
            Logic::NoteReserved(*context, trace, core::utf8_to_wide(Reservation()));
        }
        const std::size_t listed = OnService(name);

        const std::size_t downloads = service.copy_downloads();
        ASSERT_NO_FATAL_FAILURE(Restart());
        EXPECT_EQ(service.copy_downloads(), downloads + item.downloads);
        EXPECT_EQ(IsOffered(trace), !item.found);
        const auto told = lumivale::test::UploadFailureTexts(*provider);
        if (item.found) {
            EXPECT_TRUE(told.empty());
            EXPECT_EQ(OnService(name), listed);
            continue;
        }
        ASSERT_EQ(told.size(), 1U);
        EXPECT_EQ(told[0], Logic::MaybeOnServiceText(core::utf8_to_wide(name)));
        EXPECT_EQ(told[0].find(L"not sent"), std::wstring::npos);
        const std::size_t before = service.copy_downloads();
        ASSERT_NO_FATAL_FAILURE(Restart());
        EXPECT_EQ(service.copy_downloads(), before);
        EXPECT_TRUE(IsOffered(trace));
        EXPECT_TRUE(lumivale::test::UploadFailureTexts(*provider).empty());
        // The user sends it again: it is uploaded without another look-up.
        Logic::Controller(provider).RecordPutPending(context->FindRecord(trace));
        lumivale::test::WaitForQueuedJobs();
        EXPECT_EQ(service.copy_downloads(), before);
        EXPECT_EQ(OnService(name), listed + 1);
        EXPECT_FALSE(IsOffered(trace));
    }
}

// The command-line client after a repair: the 11th photo of one name is found (newest first) and
// not sent again; a copy that cannot be downloaded is named as that, with its status, and nothing
// is sent; a kept trace of another picture of the same name and title is never taken for it.
TEST_F(UploadLookupTest, TheCommandLineClientComparesNewestFirstAndNamesAFailedDownload) {
    const std::string name = "IMG_0001.jpg";
    for (unsigned seed = 300; seed < 310; ++seed) {
        Listed(name, lumivale::test::Service::jpeg(320, 240, seed));
    }
    const fs::path picture = Picture(name, 311);
    const auto made =
        Logic::PrepareUploadMedia(core::from_path(picture), core::utf8_to_wide(alice.uid), L"Trip");
    const std::string own =
        Listed(name,
               lumivale::test::ReadFile(
                   core::to_path(made.Media->TryFindTicketByType(L"original")->GetLocalURL())),
               "Trip");
    // A trace of another picture of the name and title, kept by a repair without its source.
    const auto other = Trace(Picture(name, 312), L"Trip");
    const std::string otherGuid = Listed(name, CopyOf(*other), "Trip");
    Logic::NoteReserved(*context, other, core::utf8_to_wide(otherGuid));
    other->SetAttribute(Logic::SourceAttribute, L"");
    other->SetAttribute(Logic::RepairedAttribute, L"true");
    context->GetCacheDatabase()->SaveRecords({other});
    RepairNote();
    lumivale::test::WaitForQueuedJobs();
    provider->ResetUserContext();
    context.reset();

    service.fail_with_status(503, "/storage/", 1);
    auto run = lumivale::test::CliChild({"--user", alice.uid, "upload", picture.string(), "Trip"},
                                        alice.password, picture.parent_path())
                   .Wait();
    EXPECT_NE(run.exit_code, 0);
    EXPECT_NE(run.err.find("could not be downloaded"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("status 503"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("listing could not be read"), std::string::npos) << run.err;
    EXPECT_TRUE(service.requests_to("/putmedia").empty());

    service.clear_faults();
    const std::size_t downloads = service.copy_downloads();
    run = lumivale::test::CliChild({"--user", alice.uid, "upload", picture.string(), "Trip"},
                                   alice.password, picture.parent_path())
              .Wait();
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, "Uploaded " + name + " as " + own + "\n") << run.err;
    EXPECT_LE(service.copy_downloads(), downloads + 2);  // its own, at most after the other's
    EXPECT_EQ(OnService(name), 12U);
    EXPECT_TRUE(service.requests_to("/putmedia").empty());
}

// A start's look-ups share one pass: one listing of the account's photos however many uploads
// wait. A store that could not note a reservation has every waiting upload looked up until one
// start answered them all: a look-up that failed (here the first, its copy's download refused)
// keeps that note though a later one was answered.
TEST_F(UploadLookupTest, AStartsLookUpsShareOneListingAndAllMustAnswerToSettleTheStore) {
    service.clear_requests();
    ASSERT_NO_FATAL_FAILURE(Restart());
    const std::size_t signIn = Listings();  // the sign-in's own, with no upload to look up

    Records traces;
    for (unsigned seed = 1; seed <= 3; ++seed) {
        const std::string name = "IMG_04" + std::to_string(seed) + ".jpg";
        traces.push_back(Trace(Picture(name, seed), L""));
        Logic::NoteReserved(*context, traces.back(), core::utf8_to_wide(Reservation()));
        Listed(name, lumivale::test::Service::jpeg(320, 240, 400 + seed));  // another picture
    }
    context->GetCacheDatabase()->NoteUnnotedUpload();
    service.clear_requests();
    service.fail_with_status(503, "/storage/", 1);
    ASSERT_NO_FATAL_FAILURE(Restart());
    EXPECT_EQ(Listings(), signIn + 1) << "one listing for the three look-ups";
    EXPECT_TRUE(context->GetCacheDatabase()->UnnotedUploads())
        << "the first look-up failed: not every waiting upload was answered";
    for (const auto& trace : traces) {
        EXPECT_TRUE(IsOffered(trace));
    }

    service.clear_faults();
    ASSERT_NO_FATAL_FAILURE(Restart());
    EXPECT_FALSE(context->GetCacheDatabase()->UnnotedUploads()) << "all answered this time";
}

// Within a pass: a photo sent by one of its uploads is found by the later look-ups without
// another listing; and the photos of the reservation's day are compared first, so the upload's
// own photo, older than another of its name, is found within a bound of one copy.
TEST_F(UploadLookupTest, APassFindsWhatItSentAndComparesTheReservationsDayFirst) {
    const auto pass = Pass();
    const Logic::ListedKey unlisted{core::utf8_to_wide(Reservation()), {}, {}, {}, {}, false};
    EXPECT_EQ(pass->Find(unlisted).Listed, nullptr);
    const std::string sent = Listed("IMG_0500.jpg", lumivale::test::Service::jpeg(320, 240, 500));
    auto media = std::make_shared<Interop::Media>(Interop::MediaMimeType::Photo());
    media->SetGuid(core::utf8_to_wide(sent));
    media->SetLid(L"IMG_0500.jpg");
    pass->NoteSent(media, L"");
    service.clear_requests();
    const auto found = pass->Find({core::utf8_to_wide(sent), {}, {}, {}, {}, false}).Listed;
    ASSERT_NE(found, nullptr) << "the photo sent during the pass";
    EXPECT_EQ(found->GetGuid(), core::utf8_to_wide(sent));
    EXPECT_EQ(Listings(), 0U);

    const std::string name = "IMG_0501.jpg";
    const auto trace = Trace(Picture(name, 501), L"");
    const std::string own = OnDay(Listed(name, CopyOf(*trace)), "2020-01-01");
    Listed(name, lumivale::test::Service::jpeg(320, 240, 502));  // newer, of today
    const auto newestFirst = Pass(1)->Find(Logic::KeyOf(*trace));
    EXPECT_EQ(newestFirst.Listed, nullptr)
        << "without a reservation: the newer one, then the bound";
    EXPECT_TRUE(newestFirst.GaveUp);
    Logic::ListedKey key = Logic::KeyOf(*trace);
    key.Reserved = core::utf8_to_wide("/" + alice.uid + "/2020-01-01/photo/never-listed");
    const auto onDay = Pass(1)->Find(key);
    ASSERT_NE(onDay.Listed, nullptr) << "the photo of the reservation's day, compared first";
    EXPECT_EQ(onDay.Listed->GetGuid(), core::utf8_to_wide(own));
}

// Many offered uploads whose look-ups gave up at the pass's bound are told in one note: their
// number, a few names and the one thing to do; each stays offered. Eight uploads with six other
// pictures of their names each: whatever their order, the bound leaves the last three uncompared.
TEST_F(UploadLookupTest, UploadsThatMayBeOnTheServiceAreToldInOneNote) {
    Records traces;
    unsigned seed = 600;
    for (int i = 0; i < 8; ++i) {
        const std::string name = "IMG_07" + std::to_string(i) + ".jpg";
        traces.push_back(Trace(Picture(name, ++seed), L""));
        Logic::NoteReserved(*context, traces.back(), core::utf8_to_wide(Reservation()));
        for (int other = 0; other < 6; ++other) {
            Listed(name, lumivale::test::Service::jpeg(16, 16, ++seed));
        }
    }
    ASSERT_EQ(8 * 6 - Logic::MostCopiesFetched, 16U) << "the bound leaves 16 uncompared";
    ASSERT_NO_FATAL_FAILURE(Restart());
    const auto told = lumivale::test::UploadFailureTexts(*provider);
    ASSERT_EQ(told.size(), 1U);
    EXPECT_EQ(told[0].rfind(L"3 waiting photos may already be on Lumivale (IMG_07", 0), 0U)
        << core::wide_to_utf8(told[0]);
    EXPECT_NE(told[0].find(L"choose Upload Photos Now."), std::wstring::npos);
    EXPECT_EQ(told[0].find(L'\n'), std::wstring::npos) << "one note";
    for (const auto& trace : traces) {
        EXPECT_TRUE(IsOffered(trace));
    }
    EXPECT_EQ(Logic::MaybeOnServiceText(std::vector<std::wstring>{L"a.jpg"}),
              Logic::MaybeOnServiceText(L"a.jpg"));
    EXPECT_EQ(Logic::MaybeOnServiceText({L"a.jpg", L"b.jpg", L"c.jpg", L"d.jpg", L"e.jpg"})
                  .rfind(L"5 waiting photos may already be on Lumivale (a.jpg, b.jpg, c.jpg and 2 "
                         L"more): ",
                         0),
              0U);
}

}  // namespace
