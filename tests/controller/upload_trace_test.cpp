// What a start does with the traces uploads leave in the account's store: a damaged cache database
// keeps them over its rebuild (or names what it lost), a trace whose photo was finished is dropped
// and the photo shows once, a trace without its files is dropped with a message and never reserves
// anything, a photo marked committed that the service does not know is uploaded again, and a
// recovered upload keeps its original file name. An upload whose trace cannot be written is
// refused with the reason.
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/db/database.h"
#include "engine/graphics/image_services/image_scaler.h"
#include "logic/account/context/record_stream_auto_filter.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/account_login.h"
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
#include "logic/store/file_digest.h"
#include "logic/store/upload_media.h"
#include "tests/controller/signed_in.h"
#include "tests/controller/waiting_uploads.h"
#include "tests/support/damaged_page.h"
#include "tests/support/service_fixture.h"
#include "tests/support/waits.h"
#include "tests/tools/cli_runner.h"

namespace {

namespace fs = std::filesystem;
using lumivale::test::RecordingProvider;
namespace Ev = Logic::Event;
using Records = std::vector<std::shared_ptr<Logic::Record>>;

class UploadTraceTest : public lumivale::test::ServiceEndpointsTest {
protected:
    void SetUp() override {
        ServiceEndpointsTest::SetUp();
        lumivale::imaging::InstallImageScaler();
        // An account of its own for each test: a failed test leaves nothing in another's store.
        std::string uid = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::transform(uid.begin(), uid.end(), uid.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        alice = service.add_account(uid + "@example.org", "secret");
        for (const char* name : {"g-7.jpg", "Harbour.jpg"}) {
            photos.push_back(lumivale::test::PrivateHome() / name);
            std::ofstream(photos.back(), std::ios::binary)
                << lumivale::test::Service::jpeg(320, 240, 5);
        }
        context = lumivale::test::SignIn(provider, alice.uid, alice.password);
    }
    void TearDown() override {
        lumivale::test::WaitForQueuedJobs();
        provider->ResetUserContext();
        context.reset();
        Logic::SetImageScaler({});
        ServiceEndpointsTest::TearDown();
    }

    // The trace a kill leaves of an upload of the photo: its record and its copies in the store.
    // `source`: the file the command-line client's trace names.
    std::shared_ptr<Logic::Record> LeftByAKill(const fs::path& photo,
                                               const std::wstring& source = {}) {
        const auto upload = Logic::PrepareUploadMedia(core::from_path(photo),
                                                      core::utf8_to_wide(alice.uid), L"Title");
        if (!source.empty()) {
            upload.Media->SetAttribute(Logic::SourceAttribute, source);
        }
        auto trace = Logic::BeginUploadJournal(*context, *upload.Media);
        EXPECT_NE(trace, nullptr);
        return trace;
    }

    // The program ends and starts again: a new context of the account over the same files, signed
    // in as the client signs in.
    void Restart() {
        lumivale::test::WaitForQueuedJobs();
        provider->ResetUserContext();
        context.reset();
        provider->ClearRecords();
        context = lumivale::test::SignIn(provider, alice.uid, alice.password);
        ASSERT_TRUE(lumivale::test::StartAsTheProgramStarts(context, provider));
    }

    // The waiting uploads the account context offers now.
    Records Offered() const { return lumivale::test::OfferedUploads(*context); }

    std::vector<std::wstring> FailureTexts() const {
        return lumivale::test::UploadFailureTexts(*provider);
    }

    fs::path DatabaseFile() const {
        return core::to_path(context->GetCacheDatabase()->GetDatabasePath());
    }

    lumivale::test::TestAccount alice;
    std::vector<fs::path> photos;
    std::shared_ptr<RecordingProvider> provider = RecordingProvider::Create();
    std::shared_ptr<Logic::UserContext> context;
};

bool FileOf(const std::shared_ptr<Logic::Record>& record, const Logic::RecordStreamType& type) {
    return fs::is_regular_file(core::to_path(record->GetStream(type)->GetLocalLink()));
}

using lumivale::test::DamagePageOf;

TEST_F(UploadTraceTest, ADamagedStoreKeepsTheWaitingUploadsItCanReadAndNamesTheOthers) {
    struct Case {
        const char* damaged;
        std::size_t kept;
        std::vector<std::wstring> lost;  // the names of the lost photos, in their order
        std::size_t nameless;            // kept without their file names: never sent, named
    };
    const Case cases[] = {
        {"user_record_attributes_idx_1", 2, {}, 0},
        {"user_records", 0, {L"g-7.jpg", L"Harbour.jpg"}, 0},
        {"upload_jobs", 2, {}, 0},  // the traces tell them
        {"user_record_attributes", 0, {}, 2},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.damaged);
        std::vector<std::pair<fs::path, fs::path>> files;
        for (const auto& photo : photos) {
            const auto trace = LeftByAKill(photo);
            ASSERT_NE(trace, nullptr);
            files.emplace_back(
                core::to_path(trace->GetStream(Logic::RecordStreamType::Original)->GetLocalLink()),
                core::to_path(trace->GetStream(Logic::RecordStreamType::Thumb)->GetLocalLink()));
        }
        const fs::path database = DatabaseFile();
        lumivale::test::WaitForQueuedJobs();
        provider->ResetUserContext();
        context.reset();
        DamagePageOf(database, item.damaged);
        {
            core::db::database db(database.string().c_str());
            bool sound = false;
            try {
                core::db::statement check("PRAGMA integrity_check;", db);
                core::db::query row(check);
                sound = row.has_row() && check.column_text(0) == "ok";
            } catch (const core::db::sqlite3_error&) {
            }
            ASSERT_FALSE(sound);
        }

        provider->ClearRecords();
        context = lumivale::test::SignIn(provider, alice.uid, alice.password);
        ASSERT_TRUE(lumivale::test::StartAsTheProgramStarts(context, provider));

        const Records offered = Offered();
        ASSERT_EQ(offered.size(), item.kept);
        for (const auto& record : offered) {
            EXPECT_EQ(record->GetDescription(), L"Title");
            EXPECT_TRUE(FileOf(record, Logic::RecordStreamType::Original));
            EXPECT_TRUE(FileOf(record, Logic::RecordStreamType::Thumb));
            const std::wstring name = Logic::OriginalFileName(*record);
            EXPECT_TRUE(name == L"g-7.jpg" || name == L"Harbour.jpg") << name;
        }
        // One message names every lost upload.
        std::wstring told;
        for (const auto& name : item.lost) {
            told += (told.empty() ? L"" : L"\n") + Logic::LostUploadText(name);
        }
        for (std::size_t count = 0; count < item.nameless; ++count) {
            told += (told.empty() ? L"" : L"\n") + Logic::NamelessUploadText(L"Title");
        }
        EXPECT_TRUE(service.requests_to("/putmedia").empty());
        EXPECT_EQ(FailureTexts(),
                  told.empty() ? std::vector<std::wstring>() : std::vector<std::wstring>{told});
        // Nor has a second sign-in of the same program, nor a second start.
        provider->ClearRecords();
        ASSERT_TRUE(lumivale::test::StartAsTheProgramStarts(context, provider));
        EXPECT_TRUE(FailureTexts().empty());
        Restart();
        EXPECT_TRUE(FailureTexts().empty());
        EXPECT_EQ(Offered().size(), item.kept);

        context->GetCacheDatabase()->RemoveRecords(Offered());
        for (const auto& [original, thumb] : files) {
            fs::remove(original);
            fs::remove(thumb);
        }
    }
}

// Killed after the finished photo was saved but before its trace went: the next start drops the
// trace, and the photo shows once, as the service lists it.
TEST_F(UploadTraceTest, ATraceOfAFinishedUploadIsDroppedAtTheNextStart) {
    ASSERT_TRUE(Logic::RecordPutIOReq(core::from_path(photos[0]), L"Title", provider).Execute());
    const auto listed = service.store().media_of(alice.uid);
    ASSERT_EQ(listed.size(), 1U);
    const auto trace = LeftByAKill(photos[0]);
    ASSERT_NE(trace, nullptr);
    Logic::NoteReserved(*context, trace, core::utf8_to_wide(listed[0].guid));
    Logic::NoteCommitted(context.get(), trace);

    Restart();
    EXPECT_TRUE(Offered().empty());
    EXPECT_TRUE(context->GetCacheDatabase()->LoadUploadJobs().empty());
    EXPECT_FALSE(FileOf(trace, Logic::RecordStreamType::Original));
    EXPECT_TRUE(FailureTexts().empty());
    Logic::RecordStreamAutoFilter own(core::utf8_to_wide(alice.uid),
                                      Logic::RecordStreamType::Original, 0, provider);
    const auto shown = own.GetRecords();
    ASSERT_EQ(shown.size(), 1U);
    EXPECT_EQ(shown[0]->GetParent()->GetGuid(), core::utf8_to_wide(listed[0].guid));
    EXPECT_FALSE(shown[0]->GetParent()->IsUploadPending());
}

// A trace whose copies are gone is dropped with a message naming the photo, at the start and when
// an upload of it is asked for; the service is never asked to reserve anything for it. One the
// service committed is finished at the start without its copies: only its title is sent.
TEST_F(UploadTraceTest, ATraceWithoutItsCopiesIsDroppedWithAMessage) {
    const auto gone = LeftByAKill(photos[0]);
    const auto kept = LeftByAKill(photos[1]);
    const auto committed = LeftByAKill(photos[1]);
    ASSERT_TRUE(gone && kept && committed);
    const std::string onService = service.add_photo(alice.uid);
    Logic::NoteReserved(*context, committed, core::utf8_to_wide(onService));
    Logic::NoteCommitted(context.get(), committed);
    for (const auto& trace : {gone, committed}) {
        fs::remove(
            core::to_path(trace->GetStream(Logic::RecordStreamType::Original)->GetLocalLink()));
    }

    service.clear_requests();
    Restart();
    // The committed one is finished at the start: only its title is sent.
    const Records offered = Offered();
    ASSERT_EQ(offered.size(), 1U);
    EXPECT_EQ(Logic::OriginalFileName(*offered[0]), L"Harbour.jpg");
    EXPECT_EQ(FailureTexts(), std::vector<std::wstring>{Logic::MissingCopiesText(L"g-7.jpg")});
    EXPECT_FALSE(FileOf(gone, Logic::RecordStreamType::Thumb));
    EXPECT_TRUE(service.requests_to("/putmedia").empty());
    EXPECT_EQ(service.store().media_of(alice.uid).at(0).description, "Title");
    EXPECT_TRUE(context->GetCacheDatabase()->HasFinishedRecord(core::utf8_to_wide(onService)));

    // Its files go while it is offered: the upload asked for drops it instead of reserving.
    fs::remove(
        core::to_path(offered[0]->GetStream(Logic::RecordStreamType::Thumb)->GetLocalLink()));
    provider->ClearRecords();
    EXPECT_FALSE(Logic::RecordPutIOReq(provider, offered[0]).Execute());
    EXPECT_EQ(FailureTexts(), std::vector<std::wstring>{Logic::MissingCopiesText(L"Harbour.jpg")});
    EXPECT_TRUE(service.requests_to("/putmedia").empty());
    EXPECT_TRUE(context->GetCacheDatabase()->LoadUploadJobs().empty());
    EXPECT_TRUE(context->FindRecord(offered[0])->IsEmpty());
}

// The photos of the account shown here, by guid.
std::vector<std::wstring> ShownGuids(const std::string& uid,
                                     const std::shared_ptr<RecordingProvider>& provider) {
    Logic::RecordStreamAutoFilter own(core::utf8_to_wide(uid), Logic::RecordStreamType::Original, 0,
                                      provider);
    std::vector<std::wstring> guids;
    for (const auto& stream : own.GetRecords()) {
        guids.push_back(stream->GetParent()->GetGuid());
    }
    return guids;
}

// A trace that cannot say whether its photo reached the service (its commit mark lost, or another
// program finished it under an id of its own) is looked up in the service's listing before the
// user is told to add the photo again, it is offered, or anything is sent: found there, the
// photo gets its title and shows once.
TEST_F(UploadTraceTest, AWaitingUploadTheServiceHasIsFinishedThere) {
    struct Case {
        const char* what;
        bool reservedListed;  // the trace's reserved id is the listed photo's
        bool copiesKept;      // false: its copies were gone at the start
        bool listedLater;     // listed only while it was offered here, its copies gone since
    };
    const Case cases[] = {
        {"committed, its mark lost, its copies gone", true, false, false},
        {"finished by another program, its copies gone", false, false, false},
        {"committed, the commit not recorded (a full store)", false, true, false},
        {"finished by another program while offered here", false, true, true},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.what);
        const auto trace = LeftByAKill(photos[0]);
        ASSERT_NE(trace, nullptr);
        // On the service untitled when its own reservation was committed, titled when another
        // run finished it; either way with the copy this upload sends.
        const std::string sent = lumivale::test::ReadFile(
            core::to_path(trace->GetStream(Logic::RecordStreamType::Original)->GetLocalLink()));
        const auto list = [&] {
            return service.store().add_media(alice.uid, sent, sent,
                                             item.reservedListed ? "" : "Title",
                                             {{"original.name", "g-7.jpg"}});
        };
        std::string listed = item.listedLater ? std::string() : list();
        Logic::NoteReserved(*context, trace,
                            item.reservedListed ? core::utf8_to_wide(listed)
                                                : L"/someone/2026-01-01/photo/never-committed");
        if (!item.copiesKept) {
            fs::remove(
                core::to_path(trace->GetStream(Logic::RecordStreamType::Original)->GetLocalLink()));
        }
        service.clear_requests();
        Restart();
        if (item.listedLater) {
            const Records offered = Offered();
            ASSERT_EQ(offered.size(), 1U);
            listed = list();
            offered[0]->RemoveStreamFiles();
            EXPECT_TRUE(Logic::RecordPutIOReq(provider, offered[0]).Execute());
            const auto done = provider->Events<Ev::RecordPutSucceeded>();
            ASSERT_EQ(done.size(), 1U);
            EXPECT_EQ(done[0].GetRecord()->GetGuid(), core::utf8_to_wide(listed));
            EXPECT_FALSE(done[0].GetRecord()->IsUploadPending());
        }
        EXPECT_TRUE(FailureTexts().empty());
        EXPECT_TRUE(service.requests_to("/putmedia").empty());
        const auto media = service.store().media_of(alice.uid);
        ASSERT_EQ(media.size(), 1U);
        EXPECT_EQ(media[0].description, "Title");
        EXPECT_TRUE(Offered().empty());
        EXPECT_TRUE(context->GetCacheDatabase()->LoadUploadJobs().empty());
        EXPECT_EQ(ShownGuids(alice.uid, provider),
                  std::vector<std::wstring>{core::utf8_to_wide(listed)});

        service.store().with([&](auto& state) { state.erase_media(listed); });
        Restart();
    }
}

// What tells a waiting upload's photo in the listing: its reserved id; else a photo of its name
// (any name when it lost its name) with its title or untitled whose copy is the one this upload
// sends, byte for byte, compared with the copy kept here or, the copy gone, by the digest the trace
// keeps. Never a photo of the same name and title with another copy (IMG_0001.JPG of another
// camera), even one of the same size; never a photo of another title or another name.
TEST_F(UploadTraceTest, AWaitingUploadIsToldInTheListingByItsReservationOrItsCopy) {
    const fs::path copy = lumivale::test::PrivateHome() / "kept-copy.jpg";
    const std::string bytes = lumivale::test::Service::jpeg(320, 240, 77);
    std::ofstream(copy, std::ios::binary) << bytes;
    std::string sameSize = bytes;
    sameSize[sameSize.size() / 2] = static_cast<char>(sameSize[sameSize.size() / 2] ^ 0x55);
    enum class Copy { Other, Same, SameSize };
    struct Listed {
        const char* name;
        const char* title;
        Copy copy;
    };
    struct Case {
        const char* what;
        std::vector<Listed> listed;
        Logic::ListedKey key;
        int found;  // the index of the listed photo found, -1: none
    };
    const std::wstring kept = core::from_path(copy);
    const std::wstring digest = Logic::FileDigest(copy);
    const std::wstring never = L"/someone/2026-01-01/photo/never-listed";
    const Case cases[] = {
        {"another title",
         {{"IMG_0001.JPG", "Old", Copy::Same}},
         {L"", L"IMG_0001.JPG", L"New", kept, digest},
         -1},
        {"its title, another copy",
         {{"IMG_0001.JPG", "New", Copy::Other}},
         {L"", L"IMG_0001.JPG", L"New", kept, digest},
         -1},
        {"its title, nothing to compare",
         {{"IMG_0001.JPG", "New", Copy::Same}},
         {L"", L"IMG_0001.JPG", L"New", L"", L""},
         -1},
        {"its title, its copy",
         {{"IMG_0001.JPG", "New", Copy::Other}, {"IMG_0001.JPG", "New", Copy::Same}},
         {L"", L"IMG_0001.JPG", L"New", kept, L""},
         1},
        {"its title, its copy gone, its digest",
         {{"IMG_0001.JPG", "New", Copy::SameSize}, {"IMG_0001.JPG", "New", Copy::Same}},
         {L"", L"IMG_0001.JPG", L"New", L"", digest},
         1},
        {"its reservation not listed, another photo of its name and title",
         {{"IMG_0001.JPG", "New", Copy::Other}},
         {never, L"IMG_0001.JPG", L"New", kept, digest},
         -1},
        {"its reservation not listed, its copy",
         {{"IMG_0001.JPG", "New", Copy::Same}},
         {never, L"IMG_0001.JPG", L"New", kept, digest},
         0},
        {"nameless, its title, another copy",
         {{"g-7.jpg", "Title", Copy::Other}},
         {L"", L"", L"Title", kept, digest},
         -1},
        {"nameless, its title and copy",
         {{"other.jpg", "Old", Copy::Same}, {"g-7.jpg", "Title", Copy::Same}},
         {L"", L"", L"Title", kept, L""},
         1},
        {"untitled, another copy",
         {{"IMG_0001.JPG", "", Copy::Other}},
         {L"", L"IMG_0001.JPG", L"New", kept, L""},
         -1},
        {"untitled, another copy of the same size",
         {{"IMG_0001.JPG", "", Copy::SameSize}},
         {L"", L"IMG_0001.JPG", L"New", kept, L""},
         -1},
        {"untitled, its copy",
         {{"IMG_0001.JPG", "", Copy::Other}, {"IMG_0001.JPG", "", Copy::Same}},
         {L"", L"IMG_0001.JPG", L"New", kept, L""},
         1},
        {"untitled, its copy, another name",
         {{"other.jpg", "", Copy::Same}},
         {L"", L"IMG_0001.JPG", L"New", kept, digest},
         -1},
        {"no title, untitled, another copy",
         {{"IMG_0001.JPG", "", Copy::Other}, {"IMG_0001.JPG", "", Copy::SameSize}},
         {L"", L"IMG_0001.JPG", L"", kept, L""},
         -1},
        {"no title, untitled, nothing to compare",
         {{"IMG_0001.JPG", "", Copy::Same}},
         {L"", L"IMG_0001.JPG", L"", L"", L""},
         -1},
        {"no title, untitled, its copy",
         {{"IMG_0001.JPG", "", Copy::Other}, {"IMG_0001.JPG", "", Copy::Same}},
         {L"", L"IMG_0001.JPG", L"", kept, L""},
         1},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.what);
        std::vector<std::string> guids;
        for (const Listed& listed : item.listed) {
            const lumivale::service::Attributes attributes{{"original.name", listed.name}};
            const std::string* sent = listed.copy == Copy::Same       ? &bytes
                                      : listed.copy == Copy::SameSize ? &sameSize
                                                                      : nullptr;
            guids.push_back(
                sent != nullptr
                    ? service.store().add_media(alice.uid, *sent, *sent, listed.title, attributes)
                    : service.add_photo(alice.uid, listed.title, attributes));
        }
        const auto found =
            Logic::FindListed(context->GetAuthorizationToken(), context->GetUid(),
                              Logic::MetadataFolder(context->GetStorageFolder()), item.key);
        if (item.found < 0) {
            EXPECT_EQ(found, nullptr) << core::wide_to_utf8(found->GetGuid());
        } else {
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->GetGuid(), core::utf8_to_wide(guids.at(item.found)));
        }
        service.store().with([&](auto& state) {
            for (const auto& guid : guids) {
                state.erase_media(guid);
            }
        });
    }
}

// A waiting upload whose copies are gone after its reservation (or whose file name a repair lost)
// is kept while the service's listing cannot be read at the start, with nothing said; the next
// start asks again.
TEST_F(UploadTraceTest, AWaitingUploadIsKeptWhileTheServiceCannotBeAsked) {
    const lumivale::test::FaultKind faults[] = {lumivale::test::FaultKind::status,
                                                lumivale::test::FaultKind::drop_mid_body};
    for (const auto fault : faults) {
        const auto trace = LeftByAKill(photos[0]);
        ASSERT_NE(trace, nullptr);
        // Reserved, its commit never noted: only the service can tell whether it got there.
        Logic::NoteReserved(*context, trace, L"/someone/2026-01-01/photo/withdrawn");
        fs::remove(
            core::to_path(trace->GetStream(Logic::RecordStreamType::Original)->GetLocalLink()));
        // The start's look-up, queued behind the sign-in, meets the fault.
        lumivale::test::WaitForQueuedJobs();
        provider->ResetUserContext();
        context.reset();
        provider->ClearRecords();
        context = lumivale::test::SignIn(provider, alice.uid, alice.password);
        {
            lumivale::test::HeldWorker held;
            ASSERT_TRUE(Logic::AccountLoginIOReq(context, provider).Execute());
            service.fail(fault, "/getusermedia", 1);
        }
        lumivale::test::WaitForQueuedJobs();
        EXPECT_TRUE(FailureTexts().empty());
        EXPECT_EQ(context->GetCacheDatabase()->LoadUploadJobs().size(), 1U);

        Restart();
        EXPECT_EQ(FailureTexts(), std::vector<std::wstring>{Logic::MissingCopiesText(L"g-7.jpg")});
        EXPECT_TRUE(context->GetCacheDatabase()->LoadUploadJobs().empty());
    }
}

// A waiting upload finished from its trace is committed under its original file name, also when
// its committed mark names a photo the service does not know: that one is sent again.
TEST_F(UploadTraceTest, ARecoveredUploadReachesTheServiceUnderItsFileName) {
    struct Case {
        const char* what;
        std::wstring reserved;  // empty: never reserved
    };
    const Case cases[] = {
        {"cut off before its reservation", L""},
        {"marked committed, unknown to the service", L"/someone/2026-01-01/photo/gone"},
    };
    // Left by the command-line client: the path of its source stays on this computer.
    const std::wstring source = core::from_path(photos[0]);
    for (const Case& item : cases) {
        SCOPED_TRACE(item.what);
        const auto trace = LeftByAKill(photos[0], source);
        ASSERT_NE(trace, nullptr);
        if (!item.reserved.empty()) {
            Logic::NoteReserved(*context, trace, item.reserved);
            Logic::NoteCommitted(context.get(), trace);
        }
        Restart();
        const Records offered = Offered();
        ASSERT_EQ(offered.size(), 1U);
        service.clear_requests();
        EXPECT_TRUE(Logic::RecordPutIOReq(provider, offered[0]).Execute());

        EXPECT_EQ(provider->Count<Ev::RecordDescriptionUpdateFailed>(), 0U);
        EXPECT_EQ(provider->Count<Ev::RecordPutSucceeded>(), 1U);
        EXPECT_EQ(service.requests_to("/commitmedia").size(), 1U);
        const auto media = service.store().media_of(alice.uid);
        ASSERT_EQ(media.size(), 1U);
        EXPECT_EQ(media[0].attributes.at("original.name"), "g-7.jpg");
        EXPECT_EQ(media[0].description, "Title");
        EXPECT_EQ(offered[0]->GetGuid(), core::utf8_to_wide(media[0].guid));
        EXPECT_FALSE(offered[0]->IsUploadPending());
        EXPECT_TRUE(context->GetCacheDatabase()->LoadUploadJobs().empty());
        // A later change of its attributes sends none of the trace's.
        EXPECT_TRUE(Logic::RecordUpdateAttributesIOReq(provider, offered[0]).Execute());
        const auto updated = service.store().media_of(alice.uid);
        for (const auto& [name, value] : updated.at(0).attributes) {
            EXPECT_FALSE(Logic::IsUploadTraceAttribute(core::utf8_to_wide(name))) << name;
            EXPECT_EQ(value.find(core::wide_to_utf8(source)), std::string::npos) << name;
        }
        service.store().with([&](auto& state) { state.erase_media(media[0].guid); });
        context->GetCacheDatabase()->RemoveRecords(offered);
    }
}

// A command-line upload killed while the service holds its commit, which the service carries
// out only after the photo was finished by the client (from the trace, at its start) or by the
// same command run again: the earlier reservation is withdrawn before a new one is made, so the
// late commit finds nothing to commit and the service holds the photo once, titled.
TEST_F(UploadTraceTest, ACommitHeldPastAKillIsNeverDoubled) {
    const fs::path folder = lumivale::test::PrivateHome() / "held";
    fs::create_directories(folder);
    for (const bool byClient : {true, false}) {
        SCOPED_TRACE(byClient ? "finished by the client" : "finished by the command");
        const fs::path& photo = photos[byClient ? 0 : 1];
        const std::vector<std::string> upload = {"--user", alice.uid, "upload", photo.string(),
                                                 "Title"};
        service.fail(lumivale::test::FaultKind::stall, "/commitmedia", 1);
        {
            lumivale::test::CliChild child(upload, alice.password, folder);
            ASSERT_TRUE(service.wait_for_stalls(1));
            child.Kill();
        }
        service.clear_faults();
        lumivale::test::CliRun again;
        if (byClient) {
            Restart();
            const Records offered = Offered();
            ASSERT_EQ(offered.size(), 1U);
            EXPECT_TRUE(Logic::RecordPutIOReq(provider, offered[0]).Execute());
            EXPECT_TRUE(FailureTexts().empty());
        } else {
            again = lumivale::test::CliChild(upload, alice.password, folder).Wait();
        }
        service.release_stalls();
        ASSERT_TRUE(lumivale::test::WaitUntil([&] { return service.in_flight() == 0; }));
        if (byClient) {
            again = lumivale::test::CliChild(upload, alice.password, folder).Wait();
        }
        const auto media = service.store().media_of(alice.uid);
        EXPECT_EQ(media.size(), 1U) << again.err;
        EXPECT_EQ(again.exit_code, 0) << again.err;
        if (media.size() == 1) {
            EXPECT_EQ(media[0].description, "Title");
            EXPECT_EQ(again.out,
                      "Uploaded " + photo.filename().string() + " as " + media[0].guid + "\n");
        }
        service.store().with([&](auto& state) {
            for (const auto& item : media) {
                state.erase_media(item.guid);
            }
        });
        Restart();
    }
}

// A command-line upload killed once its title reached the service; the running client's listing
// saw the photo, and the client's next start finds the trace finished and drops it. The same
// command run again finds the photo by its file and sends nothing again.
TEST_F(UploadTraceTest, ACommandUploadTheClientFoundFinishedIsNotSentAgain) {
    const fs::path folder = lumivale::test::PrivateHome() / "seen";
    fs::create_directories(folder);
    const std::vector<std::string> upload = {"--user", alice.uid, "upload", photos[0].string(),
                                             "Title"};
    service.fail(lumivale::test::FaultKind::stall, "/xml/1.0/updatedescription", 1);
    {
        lumivale::test::CliChild child(upload, alice.password, folder);
        ASSERT_TRUE(service.wait_for_stalls(1));
        child.Kill();
    }
    service.clear_faults();
    service.release_stalls();
    ASSERT_TRUE(lumivale::test::WaitUntil([&] {
        const auto media = service.store().media_of(alice.uid);
        return media.size() == 1 && media[0].description == "Title";
    }));
    const std::string guid = service.store().media_of(alice.uid)[0].guid;
    // What the running client's listing keeps of the photo.
    auto seen = std::make_shared<Logic::PhotoRecord>();
    seen->SetOwner(core::utf8_to_wide(alice.uid));
    seen->SetGuid(core::utf8_to_wide(guid));
    seen->SetDescription(L"Title");
    ASSERT_TRUE(context->GetCacheDatabase()->SaveRecords({seen}));
    Restart();
    EXPECT_TRUE(Offered().empty());
    EXPECT_TRUE(context->GetCacheDatabase()->LoadUploadJobs().empty());

    const auto again = lumivale::test::CliChild(upload, alice.password, folder).Wait();
    EXPECT_EQ(again.exit_code, 0) << again.err;
    EXPECT_EQ(again.out, "Uploaded " + photos[0].filename().string() + " as " + guid + "\n")
        << again.err;
    EXPECT_EQ(service.store().media_of(alice.uid).size(), 1U);
}

// With the cache database held by another program past its wait, the upload is refused with the
// reason before anything is sent; nothing is left waiting.
TEST_F(UploadTraceTest, AnUploadThatCannotBeKeptIsRefusedWithTheReason) {
    context->GetCacheDatabase()->LoadUploadJobs();  // the file exists from the first use
    {
        core::db::database other(DatabaseFile().string().c_str());
        other.execute("BEGIN EXCLUSIVE");
        EXPECT_FALSE(
            Logic::RecordPutIOReq(core::from_path(photos[0]), L"Title", provider).Execute());
        other.execute("ROLLBACK");
    }
    EXPECT_EQ(FailureTexts(), std::vector<std::wstring>{
                                  Logic::UploadRefusalText(Logic::UploadTraceFailure::StoreBusy)});
    EXPECT_TRUE(service.requests_to("/putmedia").empty());
    EXPECT_TRUE(service.store().media_of(alice.uid).empty());
    EXPECT_TRUE(context->GetCacheDatabase()->LoadUploadJobs().empty());
    // Nor is its copy left in the storage folder.
    for (const char* kind : {"original", "thumb"}) {
        const fs::path folder = core::to_path(context->GetStorageFolder()) / kind;
        std::error_code none;
        EXPECT_EQ(std::distance(fs::directory_iterator(folder, none), fs::directory_iterator()), 0)
            << kind;
    }

    // A full disk and a full database are told as such; other failures in general words.
    const std::pair<std::error_code, Logic::UploadTraceFailure> causes[] = {
        {std::make_error_code(std::errc::no_space_on_device), Logic::UploadTraceFailure::StoreFull},
        {std::error_code(EDQUOT, std::system_category()), Logic::UploadTraceFailure::StoreFull},
        {std::make_error_code(std::errc::file_too_large), Logic::UploadTraceFailure::StoreFull},
        {std::make_error_code(std::errc::permission_denied), Logic::UploadTraceFailure::Other},
    };
    for (const auto& [error, failure] : causes) {
        EXPECT_EQ(Logic::UploadTraceFailureOf(error), failure) << error.message();
    }
    EXPECT_EQ(Logic::CacheDB::FailureOf(core::db::sqlite3_error("full", SQLITE_FULL)),
              Logic::CacheDB::Failure::Full);
    EXPECT_NE(Logic::UploadRefusalText(Logic::UploadTraceFailure::StoreFull),
              Logic::UploadRefusalText(Logic::UploadTraceFailure::Other));
}

}  // namespace
