// The protocol against a hostile service (tests/support/hostile_peer.h): replies that would cost
// unbounded memory or time are refused with a clear error, and nothing of them is kept.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <utility>

#include "core/exceptions.h"
#include "core/text.h"
#include "interop/endpoints.h"
#include "interop/ops/media_listing.h"
#include "interop/protocol.h"
#include "tests/support/hostile_peer.h"
#include "tests/support/service_fixture.h"

namespace lumivale::test {
namespace {

using testing::HasSubstr;

// Points the service endpoint at a hostile peer for the length of a test.
class HostileReplies : public ::testing::Test {
protected:
    void Use(const HostilePeer& peer) {
        ::setenv("LUMIVALE_SERVICE_URL", (peer.Url("/lumivale")).c_str(), 1);
        ::setenv("LUMIVALE_CA_FILE", peer.CaFile().c_str(), 1);
        Service::set_call_timeout(std::chrono::seconds(60));
        Interop::ResetEndpoints();
    }
    void TearDown() override {
        Service::clear_environment();
        Interop::ResetEndpoints();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    std::wstring Cache() const { return core::from_path(folder_ / "metadata"); }

    std::filesystem::path folder_ = std::filesystem::temp_directory_path() /
                                    ("lumivale-hostile-replies-" + std::to_string(::getpid()));
};

std::shared_ptr<Interop::Contact> Alice() {
    return std::make_shared<Interop::Contact>(L"alice@example.org",
                                              Interop::ContactStatus::Authorized());
}

TEST_F(HostileReplies, DeeplyNestedListingIsRefusedAsMalformed) {
    HostilePeer peer(HostilePeer::NestedXml(200000));
    Use(peer);
    try {
        Interop::GetUserMediaRequest(Alice(), L"token", Cache()).Invoke();
        ADD_FAILURE() << "a nested reply was taken";
    } catch (const core::xml_exception& error) {
        EXPECT_THAT(error.what(), HasSubstr("elements nested more than 256 levels deep"));
    }
    EXPECT_FALSE(std::filesystem::exists(folder_ / "metadata" / "photos-alice@example.org.xml"));
}

// Replies under the reply limit whose one element would cost the reader far more than the reply:
// refused by the reader's bounds before they are held, and nothing of them is kept.
TEST_F(HostileReplies, OversizedElementsAreRefusedAsMalformed) {
    const std::pair<HostilePeer::Reply, const char*> cases[] = {
        {HostilePeer::AttributesXml(1000000), "more than 16 MiB of the document held at once"},
        {HostilePeer::TextXml(16000000), "text of one element longer than 1 MiB"},
        // 43 MB of photos with nothing but their keys: each costs the reader far more than its
        // 43 bytes.
        {HostilePeer::ListingXml(1000000), "media elements would take more than 448 MiB here"},
    };
    for (const auto& [reply, error] : cases) {
        SCOPED_TRACE(error);
        HostilePeer peer(reply);
        Use(peer);
        try {
            Interop::GetUserMediaRequest(Alice(), L"token", Cache()).Invoke();
            ADD_FAILURE() << "an oversized reply was taken";
        } catch (const core::xml_exception& failure) {
            EXPECT_THAT(failure.what(), HasSubstr(error));
        }
        EXPECT_FALSE(
            std::filesystem::exists(folder_ / "metadata" / "photos-alice@example.org.xml"));
    }
}

// A listing of real photos past what the readers took before (about 45,000 photos) is read
// whole and kept.
TEST_F(HostileReplies, ALargeListingOfRealPhotosIsRead) {
    HostilePeer peer(HostilePeer::ListingXml(60000, true));
    Use(peer);
    const auto listing = Interop::GetUserMediaRequest(Alice(), L"token", Cache()).Invoke();
    ASSERT_NE(listing, nullptr);
    ASSERT_EQ(listing->GetAllMedia().size(), 60000U);
    EXPECT_EQ(listing->GetMediaAt(59999)->GetAttributes().at(L"original.name"),
              L"IMG_20240601_101500.jpg");
    EXPECT_TRUE(std::filesystem::exists(folder_ / "metadata" / "photos-alice@example.org.xml"));
}

// A peer that sends a byte every 50 ms never trips the silence time-out (60 s here); the call's
// deadline ends it.
TEST_F(HostileReplies, ADripIsEndedByTheCallDeadline) {
    auto peer = std::make_unique<HostilePeer>(HostilePeer::Drip(std::chrono::milliseconds(50)));
    ::setenv("LUMIVALE_CALL_DEADLINE_MS", "1500", 1);
    Use(*peer);
    const auto started = std::chrono::steady_clock::now();
    auto call = std::async(std::launch::async, [] {
        try {
            Interop::ServiceEndpoint()->GetUtf8(L"/getprofile", {});
        } catch (const core::http_exception& error) {
            return std::string(error.what());
        }
        return std::string("answered");
    });
    // Only a guard against a hang: without a deadline the peer's end is what ends the call.
    const bool ended = call.wait_for(std::chrono::minutes(2)) == std::future_status::ready;
    if (!ended) {
        peer.reset();
        call.wait();
        FAIL() << "the drip was not ended";
    }
    EXPECT_EQ(call.get(), "Sending a Request: The request timed out.");
    // Never sooner than the deadline (how much later a loaded machine gets there proves nothing).
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1500));
}

}  // namespace
}  // namespace lumivale::test
