// One friend's photo list that fails after the service answered, or does not come (cut off at
// every try, or trickling past the bound) while the service answers the account, leaves out that
// friend alone, at a first sign-in and at a remembered account's start-up sign-in: the account
// signs in with its own photos and the other friends', one message names the friend once with the
// reason in plain words, and the friend's photos kept from an earlier sign-in stay; a refresh of
// that list after the sign-in marks the friend alone. A description naming a photo nobody asked
// about costs nothing else. A friend's list met by a service that then answers nothing, or whose
// identity does not verify, still ends the sign-in: it is not that friend's problem.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>

#include "core/exceptions.h"
#include "core/format.h"
#include "interop/endpoints.h"
#include "interop/network_server.h"
#include "interop/ops/operations.h"
#include "logic/account/jobs/record_jobs.h"
#include "logic/account/jobs/refusal_text.h"
#include "logic/store/config_file.h"
#include "tests/context/context_world.h"
#include "tests/context/sign_in_fixture.h"

namespace {

using lumivale_test::FreshMediaFolder;
using lumivale_test::MakeAccountContext;
using lumivale_test::RecordRows;
using lumivale_test::Seed;
using lumivale_test::SignInTest;
using lumivale_test::W;

struct BadListCase {
    const char* name;
    const char* way;        // how the service spoils the list (owner_list_fault)
    const wchar_t* reason;  // nullptr: the list is read all the same
};

// A friend's list that does not come is waited for this long here.
constexpr std::chrono::milliseconds kShortBound{4000};

class BadListTest : public lumivale_test::SignInTest,
                    public ::testing::WithParamInterface<BadListCase> {
protected:
    void SetUp() override {
        SignInTest::SetUp();
        Logic::SetFriendListBound(kShortBound);
    }
    void TearDown() override {
        Logic::SetFriendListBound(std::chrono::seconds(60));
        SignInTest::TearDown();
    }

    // The rows of the cache database that the owner owns.
    static std::size_t StoredOf(const Logic::UserContext& context, const std::string& owner) {
        std::size_t rows = 0;
        for (const auto& row : RecordRows(context.GetCacheDatabase()->GetDatabasePath())) {
            rows += row.find("|" + owner + "|") != std::string::npos ? 1 : 0;
        }
        return rows;
    }

    // Signs the context in with the friend's list spoiled; checks that the friend alone was left
    // out, named once, and that everyone else's photos are held.
    void SignInLeavingOut(const std::shared_ptr<Logic::UserContext>& context,
                          const lumivale_test::World& world, std::size_t keptOfTheFriend) {
        const BadListCase& c = GetParam();
        const std::string bad = world.friends[1];
        service.clear_faults();
        service.add_fault(lumivale::service::owner_list_fault(bad + "=" + c.way));
        provider->ResetUserContext();
        provider->ClearRecords();
        ASSERT_TRUE(SignIn(context));

        EXPECT_EQ(provider->Count<Logic::Event::AccountLogInFailed>(), 0u);
        EXPECT_EQ(provider->CallCount(L"SetOffline"), 0u);
        EXPECT_EQ(provider->GetUserContext(), context);
        EXPECT_EQ(provider->GetSignInRefusal(), L"");
        auto held = Held(*context);
        EXPECT_EQ(held[W(world.uid)], 2u);
        EXPECT_EQ(held[W(world.friends[0])], 2u);
        EXPECT_EQ(held[W(world.friends[2])], 2u);
        if (c.reason == nullptr) {
            EXPECT_EQ(held[W(bad)], 2u);
            EXPECT_EQ(context->GetFriends()->Find(W(bad)).Unreadable, L"");
            EXPECT_EQ(provider->Count<Logic::Event::WindowNotifyMessageOpen>(), 0u);
            return;
        }
        EXPECT_EQ(held[W(bad)], keptOfTheFriend) << "what the store kept of the friend stays";
        EXPECT_EQ(StoredOf(*context, bad), keptOfTheFriend);

        const std::wstring sentence = core::format(Logic::ListUnreadableText, W(bad), c.reason);
        EXPECT_EQ(context->GetFriends()->Find(W(bad)).Unreadable, sentence);
        EXPECT_EQ(context->GetFriends()->Find(W(world.friends[0])).Unreadable, L"");
        const auto told = provider->Events<Logic::Event::WindowNotifyMessageOpen>();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].GetMessage(), sentence);
    }
};

TEST_P(BadListTest, LeavesOutThatFriendAloneAtAFirstSignInAndAtStartUp) {
    const auto world = Seed(service, 3, 2, 0);
    const std::wstring media = FreshMediaFolder();
    // The account's first sign-in here, whatever the tests before left in this home.
    std::filesystem::remove(core::to_path(Logic::ConfigSection::GetConfigFilePath(W(world.uid))));
    Remember(world.uid);
    {
        SCOPED_TRACE("first sign-in");
        SignInLeavingOut(MakeAccountContext(provider, world.uid, world.password, media), world, 0);
    }
    // Remembered: the start-up sign-in uses the kept credential.
    const auto remembered = [&] {
        return std::make_shared<Logic::UserContext>(provider,
                                                    Logic::ConfigSection::Load(W(world.uid)));
    };
    // Mended: the list reads, the friend's entry says nothing more and no message comes.
    service.clear_faults();
    provider->ResetUserContext();
    provider->ClearRecords();
    const auto mended = remembered();
    ASSERT_TRUE(SignIn(mended));
    EXPECT_EQ(mended->GetFriends()->Find(W(world.friends[1])).Unreadable, L"");
    EXPECT_EQ(Held(*mended)[W(world.friends[1])], 2u);
    EXPECT_EQ(provider->Count<Logic::Event::WindowNotifyMessageOpen>(), 0u);
    {
        SCOPED_TRACE("start-up sign-in");
        SignInLeavingOut(remembered(), world, 2);
    }
}

// A refresh of the friend's list after the sign-in (a notification, My Lumivale) that fails so
// changes nothing but that friend's entry: their photos held stay, the others' too, and the entry
// says why until the list reads again.
TEST_P(BadListTest, ARefreshAfterTheSignInMarksThatFriendAndKeepsTheirPhotos) {
    const auto world = Seed(service, 2, 2, 0);
    const std::wstring bad = W(world.friends[1]);
    const auto context = MakeAccountContext(provider, world.uid, world.password);
    ASSERT_TRUE(SignIn(context));
    const auto before = Held(*context);
    service.add_fault(lumivale::service::owner_list_fault(world.friends[1] + "=" + GetParam().way));
    if (GetParam().reason == nullptr) {
        EXPECT_TRUE(Logic::RecordRefreshIOReq(bad, provider).Execute());
        EXPECT_EQ(Held(*context), before);
        EXPECT_EQ(context->GetFriends()->Find(bad).Unreadable, L"");
        return;
    }
    EXPECT_FALSE(Logic::RecordRefreshIOReq(bad, provider).Execute());
    EXPECT_EQ(Held(*context), before);
    EXPECT_EQ(context->GetFriends()->Find(bad).Unreadable,
              core::format(Logic::ListUnreadableText, bad, GetParam().reason));
    EXPECT_EQ(context->GetFriends()->Find(W(world.friends[0])).Unreadable, L"");

    service.clear_faults();
    EXPECT_TRUE(Logic::RecordRefreshIOReq(bad, provider).Execute());
    EXPECT_EQ(context->GetFriends()->Find(bad).Unreadable, L"");
}

const BadListCase kBadLists[] = {
    {"status_500", "status", Logic::ListNotSentText},
    {"not_well_formed", "malformed", Logic::ListNotReadableText},
    {"photo_without_uid", "no-uid", Logic::PhotoIncompleteText},
    {"body_past_its_bound", "oversize", Logic::ListTooLargeText},
    {"cut_off_at_every_try", "cut", Logic::ListNotSentText},
    {"trickling_past_the_bound", "trickle", Logic::ListNotSentText},
    {"description_of_a_photo_not_asked_about", "stray", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Ways, BadListTest, ::testing::ValuesIn(kBadLists),
                         [](const auto& param) { return std::string(param.param.name); });

// The service's own transport, but the photo list of one owner fails as set: for the service's
// identity, or with no reply, after which the service answers nothing at all. Its calls wait as
// long as the service's own endpoint's (the fixture's time-out): a step before that list must not
// time out on a loaded machine, or the service that answers the liveness check makes the failure
// the service's trouble.
class FailingList : public Interop::NetworkServer {
public:
    FailingList(const std::string& owner, bool identity)
        : FailingList(Interop::LoadTransportSettings(), owner, identity) {}

protected:
    void DoPostInto(const std::wstring& path, std::vector<char> body,
                    const Interop::ServerHeaders& headers, Engine::Net::IReplySink& sink) override {
        if (path == Interop::Operations::GetUserMedia.path &&
            std::string(body.begin(), body.end()).find(owner_) != std::string::npos) {
            if (identity_) {
                throw core::identity_exception("The service's certificate does not verify.");
            }
            silent_ = true;
        }
        Silent();
        NetworkServer::DoPostInto(path, std::move(body), headers, sink);
    }
    std::string DoPostUtf8(const std::wstring& path, const std::vector<char>& body,
                           const Interop::ServerHeaders& headers) override {
        Silent();
        return NetworkServer::DoPostUtf8(path, body, headers);
    }
    std::string DoGetUtf8(const std::wstring& path,
                          const Interop::ServerHeaders& headers) override {
        Silent();
        return NetworkServer::DoGetUtf8(path, headers);
    }

private:
    FailingList(const Interop::TransportSettings& settings, const std::string& owner,
                bool identity)
        : NetworkServer(settings.ServiceUrl, settings.CaFile, settings.CallTimeoutMs,
                        settings.CallDeadlineMs),
          owner_("uid=\"" + owner + "\""),
          identity_(identity) {}

    void Silent() const {
        if (silent_) {
            throw core::http_exception("Connection refused.", 0);
        }
    }

    std::string owner_;
    bool identity_;
    std::atomic<bool> silent_{false};
};

// A friend's list that gets no reply from a service that then answers the account no more ends
// the sign-in, told as no friend's problem; one whose service's identity does not verify ends it
// as that, never as a service that is offline.
TEST_F(SignInTest, AFriendsListEndsTheSignInOnlyForTheServiceItself) {
    const auto world = Seed(service, 2, 1, 0);
    for (const bool identity : {false, true}) {
        SCOPED_TRACE(identity ? "identity" : "silent");
        Interop::SetEndpoint(Interop::EndpointKind::Service,
                             std::make_shared<FailingList>(world.friends[0], identity));
        // The account's first sign-in here, whatever the tests before left in this home.
        std::filesystem::remove(
            core::to_path(Logic::ConfigSection::GetConfigFilePath(W(world.uid))));
        provider->ClearRecords();
        EXPECT_FALSE(SignIn(MakeAccountContext(provider, world.uid, world.password)));
        const auto failed = provider->Events<Logic::Event::AccountLogInFailed>();
        ASSERT_EQ(failed.size(), 1u);
        if (identity) {
            EXPECT_EQ(failed[0].GetMessage(), Logic::LogInUnverifiedText);
        } else {
            EXPECT_EQ(failed[0].GetMessage(), Logic::LogInUnreachableText);
        }
        EXPECT_EQ(provider->Count<Logic::Event::WindowNotifyMessageOpen>(), 0u);
    }
}

// A refresh of a friend's list that the service does not answer at all marks nothing: the entry
// says nothing of the friend.
TEST_F(SignInTest, AFriendsListTheServiceDoesNotAnswerMarksNoFriend) {
    const auto world = Seed(service, 2, 1, 0);
    const auto context = MakeAccountContext(provider, world.uid, world.password);
    ASSERT_TRUE(SignIn(context));
    service.set_refusing(true);
    EXPECT_FALSE(Logic::RecordRefreshIOReq(W(world.friends[0]), provider).Execute());
    service.set_refusing(false);
    EXPECT_EQ(context->GetFriends()->Find(W(world.friends[0])).Unreadable, L"");
}

}  // namespace
