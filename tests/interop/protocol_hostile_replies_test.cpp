// The protocol against a hostile service (tests/support/hostile_peer.h): replies that would cost
// unbounded memory or time are refused with a clear error, and nothing of them is kept.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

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

}  // namespace
}  // namespace lumivale::test
