// The sign-in end to end against the local service: the exact order of its events, the same
// records, database and events whether the photo lists are read ahead or one by one, and one
// failure event for every kind of failure at every step (its text telling a refused account from
// a failing or unreachable service), with the context dropped and the cache database intact, and
// a returning account kept offline with its photos until the service answers again, and a store
// closed to other users.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "core/format.h"
#include "logic/account/context/record_stream_auto_filter.h"
#include "logic/account/context/remote_record_stream.h"
#include "logic/account/jobs/account_login.h"
#include "logic/account/jobs/record_jobs.h"
#include "logic/account/jobs/refusal_text.h"
#include "logic/store/app_registry.h"
#include "logic/store/config_file.h"
#include "tests/context/context_world.h"
#include "tests/context/sign_in_fixture.h"

namespace {

using lumivale::test::FaultKind;
using lumivale_test::FreshMediaFolder;
using lumivale_test::MakeAccountContext;
using lumivale_test::RecordRows;
using lumivale_test::Seed;
using lumivale_test::SlotProvider;
using lumivale_test::StoredRecords;
using lumivale_test::W;

using lumivale_test::SignInTest;

TEST_F(SignInTest, RaisesItsEventsInTheOrderOfItsSteps) {
    const auto world = Seed(service, 2, 2, 2);
    const auto context = MakeAccountContext(provider, world.uid, world.password);
    ASSERT_TRUE(SignIn(context));

    const std::vector<std::wstring> expected = {
        L"AccountLogInStarted",           L"AccountGetProfileSucceeded",
        L"FriendRefreshSucceeded",        L"PlaylistFilterSet",
        L"GalleryRefreshAllSucceeded",    L"RecordRefreshSucceeded",
        L"RecordRefreshSucceeded",        L"RecordRefreshSucceeded",
        L"GalleryRecordRefreshSucceeded", L"GalleryRefreshMySucceeded",
        L"RecordRemoveExpiredSucceeded",  L"AccountLogInSucceeded",
        L"ConnectionStateChangedEvent"};
    EXPECT_EQ(Names(), expected);
    // The account itself first, then friends in reply order; the unanswered friend is skipped.
    std::vector<std::wstring> refreshed;
    for (const auto& event : provider->Events<Logic::Event::RecordRefreshSucceeded>()) {
        refreshed.push_back(event.GetAccount());
    }
    EXPECT_EQ(refreshed,
              (std::vector<std::wstring>{W(world.uid), W(world.friends[0]), W(world.friends[1])}));
    EXPECT_EQ(provider->GetUserContext(), context);

    // 2 x 2 friends' photos and 2 own (the database keeps no gallery photos).
    EXPECT_EQ(RecordRows(context->GetCacheDatabase()->GetDatabasePath()).size(), 6u);
    const auto profile = context->GetProfile();
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->Uploaded, 2);
    EXPECT_EQ(context->GetFriends()->Find(W(world.friends[1])).PhotoCount, 2);
}

TEST_F(SignInTest, ReadingAheadChangesNeitherRecordsNorDatabaseNorEvents) {
    const auto world = Seed(service, 12, 3, 3);
    const auto sequential = MakeAccountContext(provider, world.uid, world.password);
    ASSERT_TRUE(SignIn(sequential, 1));
    const auto events = Names();
    const auto rows = RecordRows(sequential->GetCacheDatabase()->GetDatabasePath());
    provider->ResetUserContext();
    provider->ClearRecords();

    const auto ahead = MakeAccountContext(provider, world.uid, world.password);
    ASSERT_TRUE(SignIn(ahead, 8));
    EXPECT_EQ(Names(), events);
    EXPECT_EQ(RecordRows(ahead->GetCacheDatabase()->GetDatabasePath()), rows);
    EXPECT_EQ(rows.size(), 12u * 3 + 3);
    auto owners = [](const Logic::UserContext& context) {
        std::vector<std::wstring> list;
        for (const auto& [owner, records] : context.GetRecords()->CopyRecords()) {
            for (const auto& record : records) {
                list.push_back(owner + L"/" + record->GetGuid());
            }
        }
        return list;
    };
    EXPECT_EQ(owners(*ahead), owners(*sequential));
}

// What the cache database should hold after signing in: each listed photo of the friends in
// reply order and then the account's own, with both file kinds and its attributes.
std::vector<std::string> ExpectedRecords(lumivale::test::Service& service,
                                         const lumivale_test::World& world) {
    std::vector<std::string> rows;
    std::vector<std::string> owners = {world.uid};
    owners.insert(owners.end(), world.friends.begin(), world.friends.end());
    for (const auto& owner : owners) {
        for (const auto& item : service.store().media_of(owner)) {
            std::string attributes;
            for (const auto& [name, value] : item.attributes) {
                attributes += (attributes.empty() ? "" : ",") + name + "=" + value;
            }
            rows.push_back(item.guid + "|" + owner + "|" + item.description + "|photo|" +
                           "original,thumb|" + attributes + "|0|");
        }
    }
    rows.push_back("orphans|0|0|0|");
    return rows;
}

TEST_F(SignInTest, StoresEachListedPhotoWithItsFilesAndAttributesAndUpdatesThemLater) {
    const auto world = Seed(service, 3, 2, 1);
    const std::wstring media = FreshMediaFolder();
    const auto first = MakeAccountContext(provider, world.uid, world.password, media);
    ASSERT_TRUE(SignIn(first));
    const std::wstring database = first->GetCacheDatabase()->GetDatabasePath();
    const auto stored = StoredRecords(database);
    EXPECT_EQ(stored, ExpectedRecords(service, world));
    EXPECT_EQ(stored.size(), 3u * 2 + 2 + 1);

    // A later sign-in over the same database: a changed description and attribute are updated
    // in their rows, a new photo is added after them, nothing is written twice.
    service.store().with([&](lumivale::service::State& state) {
        auto& changed = state.media.at(state.media_of(world.friends[1]).front()->guid);
        changed.description = "changed";
        changed.attributes = {{"original.name", "Q.JPG"}, {"title", "new"}};
    });
    service.store().add_media(world.uid, "o", "t", "later");
    provider->ResetUserContext();
    ASSERT_TRUE(SignIn(MakeAccountContext(provider, world.uid, world.password, media)));
    auto expected = ExpectedRecords(service, world);
    const auto later = std::find_if(expected.begin(), expected.end(), [](const std::string& row) {
        return row.find("|later|") != std::string::npos;
    });
    ASSERT_NE(later, expected.end());
    std::rotate(later, later + 1, expected.end() - 1);
    EXPECT_EQ(StoredRecords(database), expected);
}

TEST_F(SignInTest, KeepsAnEqualContextTheProviderAlreadyHas) {
    const auto world = Seed(service, 1, 1, 0);
    const std::wstring media = FreshMediaFolder();
    const auto working = MakeAccountContext(provider, world.uid, world.password, media);
    provider->SetUserContext(working);
    const auto repeat = MakeAccountContext(provider, world.uid, world.password, media);
    ASSERT_TRUE(SignIn(repeat));
    EXPECT_EQ(provider->GetUserContext(), working);
    // The friend's photos went into the context that is current.
    EXPECT_EQ(working->GetFriends()->Find(W(world.friends[0])).PhotoCount, 1);

    // A failing repeat sign-in leaves the working session signed in.
    service.fail_with_status(500, "/getcontacts");
    provider->ClearRecords();
    EXPECT_FALSE(SignIn(MakeAccountContext(provider, world.uid, world.password, media)));
    EXPECT_EQ(provider->Count<Logic::Event::AccountLogInFailed>(), 1u);
    EXPECT_EQ(provider->GetUserContext(), working);
}

TEST_F(SignInTest, RefusesAContextWithoutLoginSilently) {
    Seed(service, 0, 0, 0);
    EXPECT_FALSE(SignIn(MakeAccountContext(provider, "", "")));
    EXPECT_FALSE(SignIn(nullptr));
    EXPECT_TRUE(Names().empty());
}

struct FailureCase {
    const char* name;
    const char* operation;  // the failing step's request
    FaultKind kind;
    int status;
    const wchar_t* message;  // the failure's text: a refused account or a failing service
};

class SignInFailureTest : public SignInTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SignInFailureTest, EndsWithOneFailureAndTheContextDropped) {
    const auto world = Seed(service, 2, 1, 2);
    const FailureCase& failure = GetParam();
    if (failure.kind == FaultKind::status) {
        service.fail_with_status(failure.status, failure.operation);
    } else {
        service.fail(failure.kind, failure.operation);
    }
    if (failure.kind == FaultKind::stall) {
        // The held call ends only by its time-out, once for each attempt.
        lumivale::test::Service::set_call_timeout(std::chrono::seconds(10));
        Interop::ResetEndpoints();
    }
    const auto context = MakeAccountContext(provider, world.uid, world.password);
    EXPECT_FALSE(SignIn(context));
    service.release_stalls();

    EXPECT_EQ(provider->Count<Logic::Event::AccountLogInFailed>(), 1u);
    EXPECT_EQ(provider->Count<Logic::Event::AccountLogInSucceeded>(), 0u);
    std::vector<std::wstring> own;
    for (const auto& name : Names()) {
        if (name.rfind(L"AccountLogIn", 0) == 0) {
            own.push_back(name);
        }
    }
    EXPECT_EQ(own.back(), L"AccountLogInFailed");
    EXPECT_FALSE(provider->GetUserContext());
    const auto failed = provider->Events<Logic::Event::AccountLogInFailed>().front();
    EXPECT_EQ(failed.GetMessage(), failure.message);

    // The cache database opens and checks good; a sign-in afterwards goes through.
    Logic::CacheDB reopened(context->GetSettings());
    EXPECT_TRUE(reopened.IsValid());
    service.clear_faults();
    provider->ClearRecords();
    EXPECT_TRUE(SignIn(MakeAccountContext(provider, world.uid, world.password)));
}

constexpr const wchar_t* kRefused = Logic::LogInFailedText;
constexpr const wchar_t* kTrouble = Logic::ServiceTroubleText;

const FailureCase kFailures[] = {
    {"profile_403", "/getaccountprofile", FaultKind::status, 403, kRefused},
    {"profile_malformed", "/getaccountprofile", FaultKind::malformed_xml, 0, kRefused},
    {"contacts_500", "/getcontacts", FaultKind::status, 500, kTrouble},
    {"contacts_malformed", "/getcontacts", FaultKind::malformed_xml, 0, kTrouble},
    {"galleries_403", "/xml/1.0/getallgalleries", FaultKind::status, 403, kTrouble},
    {"galleries_malformed", "/xml/1.0/getallgalleries", FaultKind::malformed_xml, 0, kTrouble},
    {"photos_500", "/getusermedia", FaultKind::status, 500, kTrouble},
    {"photos_malformed", "/getusermedia", FaultKind::malformed_xml, 0, kTrouble},
    {"descriptions_403", "/xml/1.0/getdescription", FaultKind::status, 403, kTrouble},
    {"descriptions_dropped", "/xml/1.0/getdescription", FaultKind::drop_mid_body, 0, kTrouble},
    {"subscribed_500", "/xml/1.0/getsubscribedgalleries", FaultKind::status, 500, kTrouble},
    {"subscribed_malformed", "/xml/1.0/getsubscribedgalleries", FaultKind::malformed_xml, 0,
     kTrouble},
    // Timed out: the service cannot be reached for the profile, yet answers the liveness check.
    {"profile_stall", "/getaccountprofile", FaultKind::stall, 0, kTrouble},
};

INSTANTIATE_TEST_SUITE_P(Steps, SignInFailureTest, ::testing::ValuesIn(kFailures),
                         [](const auto& param) { return std::string(param.param.name); });

// A friend's photo list refused for a bound (one photo with a 5,000-character path, a
// description past 4,096, more parts than an item may hold) is left out: the account signs in
// with its own photos and the other friend's, the friend's entry says why in plain words, and one
// message names it. Once the list reads again, the entry says nothing more and no message comes.
struct LeftOutCase {
    const char* name;
    std::string description;
    lumivale::service::Attributes attributes;
    const wchar_t* reason;
};

lumivale::service::Attributes ManyAttributes(int count) {
    lumivale::service::Attributes attributes;
    for (int index = 0; index < count; ++index) {
        attributes.emplace("a" + std::to_string(index), "x");
    }
    return attributes;
}

class LeftOutTest : public SignInTest, public ::testing::WithParamInterface<LeftOutCase> {};

TEST_P(LeftOutTest, AFriendsRefusedListIsLeftOutAndNamed) {
    const LeftOutCase& c = GetParam();
    const auto world = Seed(service, 2, 2, 0);
    const std::string jpeg = lumivale::test::Service::jpeg(8, 8, 1);
    const std::string bad =
        service.store().add_media(world.friends[0], jpeg, jpeg, c.description, c.attributes);
    const std::wstring refused = W(world.friends[0]);
    const auto context = MakeAccountContext(provider, world.uid, world.password);
    ASSERT_TRUE(SignIn(context));

    EXPECT_EQ(provider->GetUserContext(), context);
    EXPECT_EQ(provider->GetSignInRefusal(), L"");
    std::map<std::wstring, std::size_t> held;
    for (const auto& [owner, records] : context->GetRecords()->CopyRecords()) {
        held[owner] = records.size();
    }
    EXPECT_EQ(held[W(world.uid)], 2u);
    EXPECT_EQ(held[W(world.friends[1])], 2u);
    EXPECT_EQ(held[refused], 0u);
    const std::wstring sentence = core::format(Logic::ListUnreadableText, refused, c.reason);
    EXPECT_EQ(context->GetFriends()->Find(refused).Unreadable, sentence);
    EXPECT_EQ(context->GetFriends()->Find(W(world.friends[1])).Unreadable, L"");
    const auto told = provider->Events<Logic::Event::WindowNotifyMessageOpen>();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].GetMessage(), sentence);

    // The photo is gone from the service: the list reads, and its entry says nothing more.
    service.store().with([&](lumivale::service::State& state) { state.erase_media(bad); });
    provider->ClearRecords();
    const auto again = MakeAccountContext(provider, world.uid, world.password);
    provider->ResetUserContext();
    ASSERT_TRUE(SignIn(again));
    EXPECT_EQ(again->GetFriends()->Find(refused).Unreadable, L"");
    EXPECT_EQ(again->GetFriends()->Find(refused).PhotoCount, 2);
    EXPECT_EQ(provider->Count<Logic::Event::WindowNotifyMessageOpen>(), 0u);
}

const LeftOutCase kLeftOut[] = {
    {"path_5000", "", {{"original.name", std::string(5000, 'p')}}, Logic::DetailTooLongText},
    {"description_4097", std::string(4097, 'd'), {}, Logic::DetailTooLongText},
    {"parts_past_the_item", "", ManyAttributes(70), Logic::TooManyDetailsText},
};

INSTANTIATE_TEST_SUITE_P(Bounds, LeftOutTest, ::testing::ValuesIn(kLeftOut),
                         [](const auto& param) { return std::string(param.param.name); });

// A subscribed gallery's photo list refused is left out the same way: the account signs in and one
// message names the gallery by its title.
TEST_F(SignInTest, AGallerysRefusedListIsLeftOutAndNamed) {
    const auto world = Seed(service, 1, 1, 3);  // the first two subscribed
    const std::string jpeg = lumivale::test::Service::jpeg(8, 8, 1);
    service.store().add_gallery_media(world.galleries[0], jpeg, jpeg, std::string(4097, 'd'));
    const auto context = MakeAccountContext(provider, world.uid, world.password);
    ASSERT_TRUE(SignIn(context));
    const auto told = provider->Events<Logic::Event::WindowNotifyMessageOpen>();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].GetMessage(),
              core::format(Logic::ListUnreadableText, std::wstring(L"the gallery \"Gallery 0\""),
                           Logic::DetailTooLongText));
    EXPECT_EQ(provider->Count<Logic::Event::GalleryRecordRefreshSucceeded>(), 1u)
        << "the other gallery is read";
}

// The account's own photo list refused ends the sign-in: the reason in plain words (the reply's
// detail goes to the log), left for every place that shows the sign-in's state, and the account
// current before is current again. The next sign-in that succeeds says nothing of it.
TEST_F(SignInTest, TheAccountsOwnRefusedListEndsTheSignInInPlainWords) {
    const auto world = Seed(service, 1, 1, 0);
    const std::string jpeg = lumivale::test::Service::jpeg(8, 8, 1);
    const std::string bad = service.store().add_media(world.uid, jpeg, jpeg, "",
                                                      {{"original.name", std::string(5000, 'p')}});
    const auto before = MakeAccountContext(provider, world.friends[0], "pw");
    ASSERT_TRUE(SignIn(before));
    provider->ClearRecords();
    service.clear_requests();

    EXPECT_FALSE(SignIn(MakeAccountContext(provider, world.uid, world.password)));
    const auto failed = provider->Events<Logic::Event::AccountLogInFailed>();
    ASSERT_EQ(failed.size(), 1u);
    const std::wstring message = failed[0].GetMessage();
    EXPECT_EQ(message,
              core::format(Logic::LogInListTooLargeText, W(world.uid), Logic::DetailTooLongText));
    for (const wchar_t* technical : {L"element", L"attribute", L"4096", L"reply"}) {
        EXPECT_EQ(message.find(technical), std::wstring::npos) << core::wide_to_utf8(technical);
    }
    // The account's own list is read first, once, and the sign-in ends there.
    EXPECT_EQ(service.requests_to("/getusermedia").size(), 1u);
    EXPECT_EQ(provider->CallCount(L"SetOffline"), 0u);
    EXPECT_EQ(provider->GetSignInRefusal(), message);
    EXPECT_EQ(provider->GetUserContext(), before);

    // Mended on the service: the next sign-in succeeds and no longer shows the refusal.
    service.store().with([&](lumivale::service::State& state) { state.erase_media(bad); });
    ASSERT_TRUE(SignIn(MakeAccountContext(provider, world.uid, world.password)));
    EXPECT_EQ(provider->GetSignInRefusal(), L"");
}

// All the replies of a sign-in count against its one budget, the photo lists read ahead on the
// helper threads too, and they are admitted in the contact list's order, the account's own first,
// however the lists read ahead come in: in one byte less than what a whole sign-in counted, the
// account's own list and the first friend's are read, and the last friend's (far below the budget
// by itself) is left out, named as too large beside the others, at every sign-in.
TEST_F(SignInTest, AllThePhotoListsOfASignInCountAgainstOneBudget) {
    const auto world = Seed(service, 2, 20, 0);
    std::size_t whole = 0;
    std::vector<std::wstring> order;
    {
        Logic::AccountLoginIOReq job(MakeAccountContext(provider, world.uid, world.password),
                                     provider);
        job.ReadAhead = 1;  // the lists one after the other, in the order of the contacts
        ASSERT_TRUE(job.Execute());
        ASSERT_TRUE(job.Budget);
        whole = job.Budget->Taken();
        for (const auto& event : provider->Events<Logic::Event::RecordRefreshSucceeded>()) {
            order.push_back(event.GetAccount());
        }
    }
    ASSERT_EQ(order.size(), 3u);
    ASSERT_EQ(order[0], W(world.uid));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        provider = SlotProvider::Create();
        const auto context = MakeAccountContext(provider, world.uid, world.password);
        Logic::AccountLoginIOReq job(context, provider);
        job.SignInBudget = whole - 1;
        ASSERT_TRUE(job.Execute());
        EXPECT_LE(job.Budget->Taken(), whole - 1);
        EXPECT_EQ(provider->Count<Logic::Event::AccountLogInFailed>(), 0u);
        std::vector<std::wstring> refreshed;
        for (const auto& event : provider->Events<Logic::Event::RecordRefreshSucceeded>()) {
            refreshed.push_back(event.GetAccount());
        }
        EXPECT_EQ(refreshed, (std::vector<std::wstring>{order[0], order[1]}));
        EXPECT_EQ(RecordRows(context->GetCacheDatabase()->GetDatabasePath()).size(), 40u);
        const std::wstring sentence = core::format(Logic::ListLeftOutText, order[2],
                                                   std::wstring(Logic::ListsTogetherTooLargeText));
        EXPECT_EQ(context->GetFriends()->Find(order[2]).Unreadable, sentence);
        EXPECT_EQ(context->GetFriends()->Find(order[1]).Unreadable, L"");
        const auto told = provider->Events<Logic::Event::WindowNotifyMessageOpen>();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].GetMessage(), sentence);
    }
}

// The friends' lists are asked for only once the account's own list is in, so that they never
// take from it what a sign-in may hold: with the reply to the first photo list asked for held
// back a while, that list is the account's own, and the service hears of no friend's list before
// it answered it.
TEST_F(SignInTest, NoFriendsListIsAskedForBeforeTheAccountsOwnListIsIn) {
    const auto world = Seed(service, 3, 5, 0);
    auto held = lumivale::test::Service::fault_for(FaultKind::stall, "/getusermedia", 1);
    held.stall = std::chrono::milliseconds(1000);
    service.add_fault(held);
    ASSERT_TRUE(SignIn(MakeAccountContext(provider, world.uid, world.password)));
    auto lists = service.requests_to("/getusermedia");
    ASSERT_EQ(lists.size(), 4u);
    std::sort(lists.begin(), lists.end(),
              [](const auto& a, const auto& b) { return a.arrived < b.arrived; });
    EXPECT_NE(lists[0].body.find("\"" + world.uid + "\""), std::string::npos) << lists[0].body;
    ASSERT_NE(lists[0].answered, 0u);
    for (std::size_t i = 1; i < lists.size(); ++i) {
        EXPECT_EQ(lists[i].body.find("\"" + world.uid + "\""), std::string::npos);
        EXPECT_GT(lists[i].arrived, lists[0].answered) << lists[i].body;
    }
}

// A list refused as too large gives back what it took before it was refused: in a budget that
// holds the whole sign-in as it was, a friend whose list has grown four times over is left out,
// and the lists read after it, which fit beside the others, are read as before.
TEST_F(SignInTest, AListRefusedAsTooLargeLeavesTheOthersTheirRoom) {
    const auto world = Seed(service, 3, 20, 0);
    std::size_t whole = 0;
    std::vector<std::wstring> order;
    {
        Logic::AccountLoginIOReq job(MakeAccountContext(provider, world.uid, world.password),
                                     provider);
        job.ReadAhead = 1;  // the lists one after the other, in the order of the contacts
        ASSERT_TRUE(job.Execute());
        whole = job.Budget->Taken();
        for (const auto& event : provider->Events<Logic::Event::RecordRefreshSucceeded>()) {
            order.push_back(event.GetAccount());
        }
    }
    ASSERT_EQ(order.size(), 4u);
    ASSERT_EQ(order[0], W(world.uid));
    const std::wstring grown = order[1];
    const std::string jpeg = lumivale::test::Service::jpeg(8, 8, 1);
    for (int photo = 0; photo < 60; ++photo) {
        service.store().add_media(core::wide_to_utf8(grown), jpeg, jpeg,
                                  "more " + std::to_string(photo),
                                  {{"original.name", "M" + std::to_string(photo) + ".JPG"}});
    }
    provider = SlotProvider::Create();
    const auto context = MakeAccountContext(provider, world.uid, world.password);
    Logic::AccountLoginIOReq job(context, provider);
    job.ReadAhead = 1;
    job.SignInBudget = whole;
    ASSERT_TRUE(job.Execute());
    std::vector<std::wstring> read;
    for (const auto& event : provider->Events<Logic::Event::RecordRefreshSucceeded>()) {
        read.push_back(event.GetAccount());
    }
    EXPECT_EQ(read, (std::vector<std::wstring>{order[0], order[2], order[3]}));
    EXPECT_EQ(context->GetFriends()->Find(grown).Unreadable,
              core::format(Logic::ListLeftOutText, grown,
                           std::wstring(Logic::ListsTogetherTooLargeText)));
}

TEST_F(SignInTest, RefusedConnectionsAtTheStartOrMidwayFailOnce) {
    const auto world = Seed(service, 1, 1, 1);
    // The account's first sign-in here, whatever the tests before left in this home.
    std::filesystem::remove(core::to_path(Logic::ConfigSection::GetConfigFilePath(W(world.uid))));
    service.set_refusing(true);
    EXPECT_FALSE(SignIn(MakeAccountContext(provider, world.uid, world.password)));
    ASSERT_EQ(provider->Count<Logic::Event::AccountLogInFailed>(), 1u);
    // Told as a service that cannot be reached, never as a refused account.
    EXPECT_EQ(provider->Events<Logic::Event::AccountLogInFailed>().front().GetMessage(),
              Logic::LogInUnreachableText);
    EXPECT_FALSE(provider->IsConnected());
    EXPECT_FALSE(provider->GetUserContext());

    // Midway: the service goes away once the playlist filter is set.
    service.set_refusing(false);
    provider->ClearRecords();
    provider->SetAction(L"SetPlaylistFilter", [this] { service.set_refusing(true); });
    EXPECT_FALSE(SignIn(MakeAccountContext(provider, world.uid, world.password)));
    EXPECT_EQ(provider->Count<Logic::Event::AccountLogInFailed>(), 1u);
    EXPECT_EQ(provider->Count<Logic::Event::AccountLogInStarted>(), 2u);
    EXPECT_FALSE(provider->GetUserContext());
}

TEST_F(SignInTest, AGalleryWhosePhotosFailStillSignsIn) {
    const auto world = Seed(service, 0, 1, 2);
    service.fail_with_status(500, "/xml/1.0/getgallerymedia");
    ASSERT_TRUE(SignIn(MakeAccountContext(provider, world.uid, world.password)));
    EXPECT_EQ(provider->Count<Logic::Event::GalleryRecordRefreshFailed>(), 1u);
    EXPECT_EQ(provider->Count<Logic::Event::AccountLogInSucceeded>(), 1u);
    const auto told = provider->Events<Logic::Event::WindowNotifyMessageOpen>();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].GetMessage(),
              core::format(Logic::ListUnreadableText, std::wstring(L"the gallery \"Gallery 0\""),
                           Logic::ListNotSentText));
}

// Nothing is written for an account before its first successful sign-in, whichever way the
// sign-in fails; an account that signed in once keeps its files when a later one fails, also
// when its settings file has gone since.
TEST_F(SignInTest, AnAccountWritesNoFilesBeforeItsFirstSignInAndKeepsThemAfter) {
    // An account of its own: the other cases sign the seeded one in within the same home.
    const std::string uid = "newcomer@example.org";
    const std::string password = "secret";
    service.store().add_account(uid, password);
    const auto exists = [](const std::wstring& path) {
        return std::filesystem::exists(core::to_path(path));
    };
    struct Case {
        const char* name;
        std::string uid;
        std::string password;
        bool unreachable;
        const char* failing;  // a step that fails once the profile was read, or none
    } cases[] = {
        {"unknown address", "nobody@example.org", "secret", false, nullptr},
        {"wrong password", uid, "wrong", false, nullptr},
        {"service unreachable", "unseen@example.org", "secret", true, nullptr},
        {"failing midway", uid, password, false, "/getcontacts"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.set_refusing(c.unreachable);
        service.clear_faults();
        if (c.failing != nullptr) {
            service.fail_with_status(500, c.failing);
        }
        provider->ClearRecords();
        const auto context = MakeAccountContext(provider, c.uid, c.password);
        EXPECT_FALSE(SignIn(context));
        EXPECT_EQ(provider->Count<Logic::Event::AccountLogInFailed>(), 1u);
        EXPECT_FALSE(exists(context->GetStorageFolder()));
        EXPECT_FALSE(exists(Logic::ConfigSection::GetConfigFilePath(W(c.uid))));
    }
    service.set_refusing(false);
    service.clear_faults();

    const std::wstring media = FreshMediaFolder();
    const auto first = MakeAccountContext(provider, uid, password, media);
    ASSERT_TRUE(SignIn(first));
    const std::wstring folder = first->GetStorageFolder();
    const std::wstring file = Logic::ConfigSection::GetConfigFilePath(W(uid));
    EXPECT_TRUE(exists(folder));
    EXPECT_TRUE(exists(file));
    const auto text = [&file] {
        std::ifstream in(core::to_path(file));
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    provider->ResetUserContext();
    const std::string stored = text();
    provider->ClearRecords();
    EXPECT_FALSE(SignIn(MakeAccountContext(provider, uid, "wrong", media)));
    EXPECT_TRUE(exists(folder)) << "an account that signed in before keeps its photos";
    EXPECT_EQ(text(), stored) << "and its settings, as they were";

    // Its settings file gone, the account signs in as if for the first time; failing, it removes
    // only what it made: the folder that was there stays, with its photos.
    const std::filesystem::path photo = core::to_path(folder) / "kept.jpg";
    std::ofstream(photo) << "a photo";
    std::filesystem::remove(core::to_path(file));
    provider->ResetUserContext();
    provider->ClearRecords();
    EXPECT_FALSE(SignIn(MakeAccountContext(provider, uid, "wrong", media)));
    EXPECT_EQ(provider->Count<Logic::Event::AccountLogInFailed>(), 1u);
    EXPECT_TRUE(std::filesystem::is_regular_file(photo)) << "a folder it did not make stays";
    EXPECT_FALSE(exists(file));
}

// The credential kept from an earlier sign-in no longer works (the password was changed from
// another computer): the failure says so, apart from a wrong typed password.
TEST_F(SignInTest, AKeptCredentialThatNoLongerWorksIsToldApartFromAWrongPassword) {
    const std::string uid = "changer@example.org";
    service.store().add_account(uid, "secret");
    const std::wstring media = FreshMediaFolder();
    Remember(uid);  // its settings file keeps the credential
    ASSERT_TRUE(SignIn(MakeAccountContext(provider, uid, "secret", media)));
    service.store().add_account(uid, "changed");
    const auto told = [&](const std::shared_ptr<Logic::UserContext>& context) {
        provider->ResetUserContext();
        provider->ClearRecords();
        EXPECT_FALSE(SignIn(context));
        const auto failed = provider->Events<Logic::Event::AccountLogInFailed>();
        return failed.size() == 1 ? failed[0].GetMessage() : std::wstring(L"(not one failure)");
    };
    const auto kept = Logic::ConfigSection::Load(W(uid));
    ASSERT_TRUE(kept && kept->User && kept->User->GetPassword().empty());
    EXPECT_EQ(told(std::make_shared<Logic::UserContext>(provider, kept)),
              Logic::CredentialRefusedText);
    EXPECT_EQ(told(MakeAccountContext(provider, uid, "wrong", media)), Logic::LogInFailedText);
}

// Told (after the account context, which subscribed first) how the next sign-in ended.
class SignInEnded : public lumivale_test::Settled {
public:
    using IEventObserver::OnEvent;
    void OnEvent(const Logic::Event::AccountLogInSucceeded&) override { Settle("signed in"); }
    void OnEvent(const Logic::Event::AccountLogInFailed& event) override {
        Settle("failed: " + core::wide_to_utf8(event.GetMessage()));
    }
};

// An account signed in before, with photo files on disk, while the service cannot be reached:
// it stays signed in offline with those photos (and only those), nothing is told as a failure,
// and the connection is down; once the service answers the liveness poll, it signs in again.
TEST_F(SignInTest, AReturningAccountStaysOfflineWithItsPhotosUntilTheServiceAnswers) {
    const auto world = Seed(service, 1, 2, 0);
    const std::wstring media = FreshMediaFolder();
    Remember(world.uid);  // its credential is kept here for the next sign-in
    const auto first = MakeAccountContext(provider, world.uid, world.password, media);
    ASSERT_TRUE(SignIn(first));
    std::vector<std::wstring> files;
    for (const auto& [owner, records] : first->GetRecords()->CopyRecords()) {
        for (const auto& record : records) {
            files.push_back(record->GetStream(Logic::RecordStreamType::Original)->GetLink());
            ASSERT_TRUE(Logic::IsFetchedFile(files.back()));
        }
    }
    ASSERT_EQ(files.size(), 4u);
    // One photo's file is gone: that photo cannot be shown offline.
    std::filesystem::remove(core::to_path(files.back()));
    provider->ResetUserContext();
    provider->ClearRecords();

    service.set_refusing(true);
    const auto returning = MakeAccountContext(provider, world.uid, world.password, media);
    EXPECT_FALSE(SignIn(returning));
    EXPECT_EQ(provider->Count<Logic::Event::AccountLogInFailed>(), 0u);
    EXPECT_EQ(provider->GetUserContext(), returning);
    EXPECT_FALSE(provider->IsConnected());
    EXPECT_GE(provider->CallCount(L"SetPlaylistFilter"), 1u);
    std::size_t shown = 0;
    for (const auto& [owner, records] : returning->GetRecords()->CopyRecords()) {
        for (const auto& record : records) {
            EXPECT_TRUE(Logic::IsFetchedFile(
                record->GetStream(Logic::RecordStreamType::Original)->GetLocalLink()));
            ++shown;
        }
    }
    EXPECT_EQ(shown, 3u);

    SignInEnded observer;
    provider->Subscribe(&observer);
    service.set_refusing(false);
    const auto ended = observer.Wait();
    provider->Unsubscribe(&observer);
    ASSERT_TRUE(ended) << "no sign-in ended after the service answered again";
    EXPECT_EQ(*ended, "signed in");
    EXPECT_EQ(provider->GetUserContext(), returning);
    EXPECT_EQ(provider->Count<Logic::Event::AccountLogInFailed>(), 0u);
}

// While the service cannot be reached, a returning account opens with its stored photos only for
// the credential kept here: another password (wrong, or changed since), or an account that keeps
// none (it was not remembered), fails with the reason, and its stored photos are not opened.
TEST_F(SignInTest, OfflineOnlyTheKeptCredentialOpensAReturningAccount) {
    const auto world = Seed(service, 1, 2, 0);
    const std::wstring media = FreshMediaFolder();
    Remember(world.uid);
    const auto first = MakeAccountContext(provider, world.uid, world.password, media);
    ASSERT_TRUE(SignIn(first));
    ASSERT_FALSE(first->GetRecords()->CopyRecords().empty());
    // The photo files are fetched, as the slideshow fetches them.
    for (const auto& [owner, records] : first->GetRecords()->CopyRecords()) {
        for (const auto& record : records) {
            ASSERT_TRUE(Logic::IsFetchedFile(
                record->GetStream(Logic::RecordStreamType::Original)->GetLink()));
        }
    }
    provider->ResetUserContext();
    service.set_refusing(true);
    struct Case {
        const char* name;
        bool remembered;
        std::string password;
        const wchar_t* told;  // empty: kept offline with its photos
    } cases[] = {
        {"wrong password", true, "wrong", Logic::LogInMismatchOfflineText},
        {"the kept password", true, world.password, nullptr},
        {"no credential kept", false, world.password, Logic::LogInUncheckedOfflineText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.remembered) {
            Remember(std::string());
            first->ForgetCredentialUnlessRemembered();  // its session ended
        }
        provider->ResetUserContext();
        provider->ClearRecords();
        const auto typed = MakeAccountContext(provider, world.uid, c.password, media);
        EXPECT_FALSE(SignIn(typed));
        const auto failed = provider->Events<Logic::Event::AccountLogInFailed>();
        if (c.told == nullptr) {
            EXPECT_TRUE(failed.empty());
            EXPECT_EQ(provider->GetUserContext(), typed);
            EXPECT_TRUE(typed->HasGoneOffline());
            EXPECT_FALSE(typed->GetRecords()->CopyRecords().empty());
            continue;
        }
        ASSERT_EQ(failed.size(), 1u);
        EXPECT_EQ(failed[0].GetMessage(), c.told);
        EXPECT_EQ(provider->GetUserContext(), nullptr);
        EXPECT_TRUE(typed->GetRecords()->CopyRecords().empty()) << "no stored photo opened";
        EXPECT_FALSE(typed->HasGoneOffline());
    }
    provider->ResetUserContext();
    service.set_refusing(false);
}

// The account's store is the user's alone: its folders are 0700, also one an earlier run left
// open, and the friends' photo files fetched into it can be read by nobody else.
TEST_F(SignInTest, TheAccountsStoreIsClosedToOtherUsers) {
    namespace fs = std::filesystem;
    const auto world = Seed(service, 1, 2, 0);
    const auto context =
        MakeAccountContext(provider, world.uid, world.password, FreshMediaFolder());
    const fs::path folder = core::to_path(context->GetStorageFolder());
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    ASSERT_TRUE(SignIn(context));
    std::size_t fetched = 0;
    for (const auto& type : {Logic::RecordStreamType::Original, Logic::RecordStreamType::Thumb}) {
        Logic::RecordStreamAutoFilter photos(W(world.friends[0]), type, 0, provider);
        for (const auto& stream : photos.GetRecords()) {
            Logic::RecordStreamGetIOReq get(provider, stream);
            EXPECT_TRUE(get.Execute());
            fetched += fs::exists(core::to_path(stream->GetLocalLink())) ? 1U : 0U;
        }
    }
    EXPECT_EQ(fetched, 4U);
    EXPECT_EQ(fs::symlink_status(folder).permissions(), fs::perms::owner_all);
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const fs::perms mode = entry.symlink_status().permissions();
        if (entry.is_directory()) {
            EXPECT_EQ(mode, fs::perms::owner_all) << entry.path();
        } else {
            EXPECT_EQ(mode & (fs::perms::group_all | fs::perms::others_all), fs::perms::none)
                << entry.path();
            ++files;
        }
    }
    EXPECT_GE(files, fetched);
}

// A service whose certificate does not verify (another host's, or one not valid yet after a
// clock change) is refused at once with a text that says so: a returning account with photos is
// not kept offline with them, and the connection is reported as not verified, never as merely
// down, before the failure is told (the screensaver shows that reason).
TEST_F(SignInTest, AServiceThatCannotBeVerifiedIsRefusedNotTakenForOffline) {
    const auto world = Seed(service, 1, 1, 0);
    const std::wstring media = FreshMediaFolder();
    const auto first = MakeAccountContext(provider, world.uid, world.password, media);
    ASSERT_TRUE(SignIn(first));
    for (const auto& [owner, records] : first->GetRecords()->CopyRecords()) {
        for (const auto& record : records) {
            ASSERT_TRUE(Logic::IsFetchedFile(
                record->GetStream(Logic::RecordStreamType::Original)->GetLink()));
        }
    }
    for (const auto cert : {lumivale::service::CertChoice::wrong_host,
                            lumivale::service::CertChoice::not_yet_valid}) {
        SCOPED_TRACE(static_cast<int>(cert));
        provider->ResetUserContext();
        provider->ClearRecords();
        lumivale::test::Service::Config config;
        config.cert = cert;
        lumivale::test::Service unverified(config);
        unverified.export_environment();
        Interop::ResetEndpoints();
        EXPECT_FALSE(SignIn(MakeAccountContext(provider, world.uid, world.password, media)));
        ASSERT_EQ(provider->Count<Logic::Event::AccountLogInFailed>(), 1u);
        EXPECT_EQ(provider->Events<Logic::Event::AccountLogInFailed>().front().GetMessage(),
                  Logic::LogInUnverifiedText);
        EXPECT_FALSE(provider->GetUserContext());
        EXPECT_EQ(provider->CallCount(L"SetOffline"), 0u);
        EXPECT_TRUE(provider->IsUnverified());
        const auto names = provider->EventNames();
        const auto state = std::find(names.begin(), names.end(), L"ConnectionStateChangedEvent");
        EXPECT_LT(state, std::find(names.begin(), names.end(), L"AccountLogInFailed"));
        EXPECT_TRUE(unverified.requests().empty());
    }
    service.export_environment();
    Interop::ResetEndpoints();
}

}  // namespace
