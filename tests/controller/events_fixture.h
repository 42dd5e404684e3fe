#pragma once
// The fixture of the notification jobs' tests: alice and bob, friends, on the local service,
// alice signed in through a recording provider, and the polls as the timer runs them: the
// client's notification poll and the screensaver's photo check.
#include <memory>
#include <string>
#include <vector>

#include "core/text.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/event_jobs.h"
#include "logic/account/jobs/record_jobs.h"
#include "logic/store/record_cache.h"
#include "tests/controller/signed_in.h"
#include "tests/support/list_holder.h"
#include "tests/support/service_fixture.h"

namespace lumivale::test {

// The two polls that check what the service tells no one of: the client's notification poll and
// the screensaver's photo check.
enum class PollKind { Client, Saver };

class EventJobsTest : public lumivale::test::ServiceEndpointsTest {
protected:
    void SetUp() override {
        ServiceEndpointsTest::SetUp();
        alice = service.add_account("alice@example.org", "secret");
        bob = service.add_account("bob@example.org", "secret");
        service.store().connect(alice.uid, bob.uid);
        lumivale::test::SignIn(provider, alice.uid, alice.password);
    }
    void TearDown() override {
        provider->ResetUserContext();
        ServiceEndpointsTest::TearDown();
    }

    // Signs alice in with a slideshow holder whose photos on screen the test names.
    std::shared_ptr<Logic::UserContext> SignInHeld() {
        const lumivale::test::ListHolderScope holders;
        return lumivale::test::SignIn(provider, alice.uid, alice.password);
    }
    // A poll of that kind as the timer runs it.
    std::shared_ptr<Logic::EventFetchIOReq> TimedPoll(PollKind kind = PollKind::Client) {
        std::shared_ptr<Logic::EventFetchIOReq> poll;
        if (kind == PollKind::Saver) {
            poll = std::make_shared<Logic::PhotoCheckIOReq>(provider);
        } else {
            poll = std::make_shared<Logic::EventGetNewIOReq>(provider);
        }
        poll->IsAutomatic = true;
        return poll;
    }
    // Signs alice in with a slideshow holder and `count` photos of her own, read as the sign-in
    // reads them, beside a poll of that kind as the timer runs it (OwnPoll); answers their guids.
    std::vector<std::string> SignInWithOwnPhotos(int count, PollKind kind = PollKind::Client) {
        owned = SignInHeld();
        ownHolder = dynamic_cast<lumivale::test::ListHolder*>(owned->GetSlideshow());
        ownPoll = TimedPoll(kind);
        std::vector<std::string> own;
        for (int i = 0; i < count; ++i) {
            own.push_back(service.add_photo(alice.uid, "Photo " + std::to_string(i)));
        }
        EXPECT_TRUE(Logic::RecordRefreshIOReq(Self(), provider).Execute());
        return own;
    }
    // Runs that poll, which asks for the account's count; answers how many lists it read.
    std::size_t OwnPoll() {
        service.clear_requests();
        provider->ClearRecords();
        EXPECT_TRUE(ownPoll->Execute());
        EXPECT_EQ(service.requests_to("/getaccountprofile").size(), 1U);
        return service.requests_to("/getusermedia").size();
    }
    std::size_t HeldOwn() const { return owned->GetRecords()->CountRecords(Self(), true); }
    bool Holds(const std::string& guid) const { return ownHolder->Holds(core::utf8_to_wide(guid)); }
    std::wstring Self() const { return core::utf8_to_wide(alice.uid); }

    // The calls that reach the notification cache (the context's own views are left out).
    std::vector<std::wstring> Slots() const {
        std::vector<std::wstring> slots;
        for (const auto& call : provider->Calls()) {
            if (call.find(L"NotifyEvent") != std::wstring::npos) {
                slots.push_back(call);
            }
        }
        return slots;
    }

    lumivale::test::TestAccount alice, bob;
    std::shared_ptr<RecordingProvider> provider = RecordingProvider::Create();
    std::shared_ptr<Logic::UserContext> owned;
    lumivale::test::ListHolder* ownHolder = nullptr;
    std::shared_ptr<Logic::EventFetchIOReq> ownPoll;
};

}  // namespace lumivale::test
