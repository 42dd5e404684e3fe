// The cancel flag: a request stalled in the test service ends as soon as its thread's flag is
// set, and a thread whose flag is set sends nothing more.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "core/exceptions.h"
#include "core/text.h"
#include "engine/net/cancel_flag.h"
#include "engine/net/http_web_request.h"
#include "tests/support/service_fixture.h"

namespace {

using lumivale::test::FaultKind;

class HttpCancel : public lumivale::test::ServiceTest {
protected:
    // Sends a GET of the path on a thread that carries the flag; returns the failure text.
    std::future<std::string> SendOnThread(const std::string& path) {
        auto flag = flag_;
        const std::string url = service.https_origin() + path;
        const std::string ca = service.ca_file();
        return std::async(std::launch::async, [flag, url, ca] {
            const Engine::Net::CancelScope scope(flag);
            try {
                auto request = Engine::Net::HttpWebRequest::Create(core::utf8_to_wide(url));
                request->SetExtraCaFile(core::utf8_to_wide(ca));
                request->GetResponse();
            } catch (const core::http_exception& error) {
                return std::string(error.what()) + "/" + std::to_string(error.status());
            }
            return std::string("answered");
        });
    }

    std::shared_ptr<Engine::Net::CancelFlag> flag_ = std::make_shared<Engine::Net::CancelFlag>();
};

TEST_F(HttpCancel, AStalledRequestEndsWhenItsFlagIsSet) {
    service.fail(FaultKind::stall, "/slow");
    auto outcome = SendOnThread("/lumivale/slow");
    ASSERT_TRUE(service.wait_for_stalls());
    flag_->Cancel();
    EXPECT_EQ(outcome.get(), "The request was cancelled./0");
    service.release_stalls();
}

TEST_F(HttpCancel, AThreadWhoseFlagIsSetSendsNothing) {
    flag_->Cancel();
    EXPECT_EQ(SendOnThread("/x").get(), "The request was cancelled./0");
    EXPECT_TRUE(service.requests().empty());
    // Other threads are not affected.
    flag_ = std::make_shared<Engine::Net::CancelFlag>();
    EXPECT_NE(SendOnThread("/x").get(), "The request was cancelled./0");
}

}  // namespace
