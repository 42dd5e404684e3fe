// The account's own list followed when the service's count cannot tell: a photo deleted and
// another added elsewhere between two polls leave the count as it was, so the poll reads the list
// whole once its last whole read is a period old, and then brings both into the store, the
// playlist and the events the views listen to; never sooner than the period, and a read that
// failed is tried again at the next poll.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "core/text.h"
#include "logic/account/jobs/event_jobs.h"
#include "logic/account/jobs/record_jobs.h"
#include "logic/store/cache_database.h"
#include "logic/store/record_cache.h"
#include "tests/controller/signed_in.h"
#include "tests/support/list_holder.h"
#include "tests/support/service_fixture.h"
#include "tests/support/waits.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using lumivale::test::RecordingProvider;
namespace Ev = Logic::Event;

class OwnListTest : public lumivale::test::ServiceEndpointsTest {
protected:
    void SetUp() override {
        ServiceEndpointsTest::SetUp();
        alice = service.add_account("alice@example.org", "secret");
        for (int i = 0; i < 4; ++i) {
            own.push_back(service.add_photo(alice.uid, "Photo " + std::to_string(i)));
        }
        {
            const lumivale::test::ListHolderScope holders;
            context = lumivale::test::SignIn(provider, alice.uid, alice.password);
        }
        holder = dynamic_cast<lumivale::test::ListHolder*>(context->GetSlideshow());
        // The own list as the sign-in reads it: whole, which starts the period.
        lastRead = Clock::now();
        ASSERT_TRUE(Logic::RecordRefreshIOReq(Self(), provider).Execute());
        poll = std::make_shared<Logic::EventGetNewIOReq>(provider);
        poll->IsAutomatic = true;
        provider->ClearRecords();
    }
    void TearDown() override {
        Logic::SetOwnListPeriod(9min);
        provider->ResetUserContext();
        ServiceEndpointsTest::TearDown();
    }

    std::wstring Self() const { return core::utf8_to_wide(alice.uid); }

    // One photo deleted and one added elsewhere, as the command-line client would: the count
    // stays. Answers the added photo's guid.
    std::string Balance(const std::string& deleted) {
        service.store().with([&](lumivale::service::State& state) { state.erase_media(deleted); });
        return service.add_photo(alice.uid, "Added elsewhere");
    }

    // Runs one poll as the timer runs it; answers whether it asked for the own list. A poll that
    // read it whole must have ended at least the period after the whole read before it began.
    bool Poll() {
        service.clear_requests();
        const std::size_t readsBefore = provider->Count<Ev::RecordRefreshSucceeded>();
        const auto began = Clock::now();
        EXPECT_TRUE(poll->Execute());
        const auto ended = Clock::now();
        EXPECT_EQ(service.requests_to("/getaccountprofile").size(), 1U);
        const bool read = !service.requests_to("/getusermedia").empty();
        if (read) {
            EXPECT_GE(ended - lastRead, Logic::OwnListPeriod()) << "read before it was due";
            if (provider->Count<Ev::RecordRefreshSucceeded>() > readsBefore) {
                lastRead = began;
            }
        }
        return read;
    }

    // Whether the store keeps a row of the photo.
    bool Stored(const std::string& guid) const {
        const auto rows = context->GetCacheDatabase()->LoadRecords();
        return std::any_of(rows.begin(), rows.end(), [&](const auto& row) {
            return row && row->GetGuid() == core::utf8_to_wide(guid);
        });
    }
    // Whether the views were told that the photo joined (`added`) or left the account's photos.
    bool Told(const std::string& guid, bool added) const {
        const auto told = [&](const auto& events) {
            for (const auto& event : events) {
                for (const auto& record : event.GetRecords()) {
                    if (event.GetAccount() == Self() &&
                        record->GetGuid() == core::utf8_to_wide(guid)) {
                        return true;
                    }
                }
            }
            return false;
        };
        return added ? told(provider->Events<Ev::RecordsAdded>())
                     : told(provider->Events<Ev::RecordsGone>());
    }
    // Whether the store, the playlist and the views followed one deletion and one addition.
    bool Followed(const std::string& deleted, const std::string& added) const {
        return Told(deleted, false) && Told(added, true) && !Stored(deleted) && Stored(added) &&
               !holder->Holds(core::utf8_to_wide(deleted)) &&
               holder->Holds(core::utf8_to_wide(added));
    }

    lumivale::test::TestAccount alice;
    std::vector<std::string> own;
    std::shared_ptr<RecordingProvider> provider = RecordingProvider::Create();
    std::shared_ptr<Logic::UserContext> context;
    lumivale::test::ListHolder* holder = nullptr;
    std::shared_ptr<Logic::EventGetNewIOReq> poll;
    // When the last whole read of the own list began, as far as the test saw.
    Clock::time_point lastRead;
};

// Within the period nothing is read, the count agreeing; the first poll past it reads the list,
// which takes out the deleted photo and brings in the added one, and starts the period over, so
// a second balanced change comes in one period after the first read, not at the next poll.
TEST_F(OwnListTest, ABalancedChangeElsewhereComesInAtTheFirstPollPastThePeriod) {
    ASSERT_NE(holder, nullptr);
    Logic::SetOwnListPeriod(1h);
    const std::string first = Balance(own[1]);
    EXPECT_FALSE(Poll()) << "the count agrees and the list was read whole just now";
    EXPECT_FALSE(Followed(own[1], first));

    Logic::SetOwnListPeriod(1s);
    ASSERT_TRUE(lumivale::test::WaitUntil([&] {
        Poll();
        return Followed(own[1], first);
    }));
    EXPECT_EQ(context->GetRecords()->CountRecords(Self(), true), own.size());

    const std::string second = Balance(own[2]);
    ASSERT_TRUE(lumivale::test::WaitUntil([&] {
        Poll();
        return Followed(own[2], second);
    }));
    EXPECT_TRUE(Stored(own[0]) && Stored(own[3]) && Stored(first));
    EXPECT_EQ(provider->Events<Ev::RecordsGone>().size(), 2U) << "one event for each change";
    EXPECT_EQ(provider->Events<Ev::RecordsAdded>().size(), 2U);
}

// A periodic read that failed leaves the list due: the next poll reads it again, without waiting
// out another period.
TEST_F(OwnListTest, AFailedPeriodicReadIsTriedAgainAtTheNextPoll) {
    ASSERT_NE(holder, nullptr);
    const std::string added = Balance(own[0]);
    Logic::SetOwnListPeriod(1s);
    service.fail_with_status(500, "/getusermedia");
    ASSERT_TRUE(lumivale::test::WaitUntil([&] { return Poll(); }));
    EXPECT_FALSE(Followed(own[0], added));
    service.clear_faults();
    EXPECT_TRUE(Poll()) << "still due";
    EXPECT_TRUE(Followed(own[0], added));
    Logic::SetOwnListPeriod(1h);
    EXPECT_FALSE(Poll()) << "read whole now";
}

}  // namespace
