// The table of the process-wide endpoints outlives the process's own end: a job thread whose
// request is still in flight when the process ends by an exit (as the client does when its display
// goes away) asks the table for its next request while the end-of-process teardown runs, and meets
// the endpoint still there, not freed memory (which the address sanitizer's build reports).
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "interop/endpoints.h"
#include "interop/server.h"
#include "tests/support/child_process.h"
#include "tests/support/private_home.h"
#include "tests/support/waits.h"

namespace {

// Tells a process of this test program, started again as EndpointsAtExitChild below, to end with
// a request in flight.
constexpr char ChildVariable[] = "LUMIVALE_TEST_ENDPOINTS_AT_EXIT";

// The request in flight of the child process and its job thread. Made once and never destroyed,
// so that the exit handler and the job thread may use it whatever the teardown has ended.
struct Flight {
    std::mutex lock;
    std::condition_variable changed;
    bool held = false;        // the job's request is in flight
    bool letGo = false;       // the request may end
    bool askedAgain = false;  // the job had the endpoint for its next request
    std::thread job;
};

Flight& TheFlight() {
    static auto* const flight = new Flight();
    return *flight;
}

// A transport whose Get is held until the flight lets it go, as a reply that has not come yet.
class HeldServer : public Interop::Server {
public:
    HeldServer() : Server(L"https://held.invalid/lumivale") {}

protected:
    std::wstring DoGet(const std::wstring&, const Interop::ServerHeaders&) override {
        Flight& flight = TheFlight();
        std::unique_lock<std::mutex> lock(flight.lock);
        flight.held = true;
        flight.changed.notify_all();
        flight.changed.wait(lock, [&flight] { return flight.letGo; });
        return L"<reply/>";
    }
    std::wstring DoPost(const std::wstring&, const std::vector<char>&,
                        const Interop::ServerHeaders&) override {
        return {};
    }
    void DoPutFile(const std::wstring&, const std::wstring&,
                   const Interop::ServerHeaders&) override {}
    void DoGetFile(const std::wstring&, const std::wstring&,
                   const Interop::ServerHeaders&) override {}
};

// The job: one request, held, and then the endpoint of its next one.
void RunJob() {
    Interop::ServiceEndpoint()->Get(L"/isalive", {});
    const std::shared_ptr<Interop::Server> next = Interop::ServiceEndpoint();
    Flight& flight = TheFlight();
    const std::lock_guard<std::mutex> lock(flight.lock);
    flight.askedAgain = next != nullptr;
}

// Run last of the exit's teardown: lets the request end, so that the job asks for its next
// endpoint now, and waits for the job.
void LetTheRequestGo() {
    Flight& flight = TheFlight();
    {
        const std::lock_guard<std::mutex> lock(flight.lock);
        flight.letGo = true;
    }
    flight.changed.notify_all();
    flight.job.join();
    std::fputs(flight.askedAgain ? "asked again\n" : "no endpoint\n", stdout);
    std::fflush(stdout);
}

TEST(EndpointsAtExit, AJobAskingForItsEndpointWhileTheProcessEndsFindsIt) {
    const std::filesystem::path folder = lumivale_test::PrivateHome("lumivale-interop");
    lumivale::test::ChildProcess child(
        "/proc/self/exe",
        {"--gtest_filter=EndpointsAtExitChild.DISABLED_EndsWithARequestInFlight",
         "--gtest_also_run_disabled_tests"},
        folder, {{ChildVariable, "1"}});
    const bool ended = lumivale::test::WaitUntil([&child] { return !child.Running(); });
    const lumivale::test::ChildRun run = ended ? child.Wait() : child.Kill();
    ASSERT_TRUE(ended) << "the process did not end: " << run.out << run.err;
    EXPECT_FALSE(run.signalled) << run.err;
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("asked again\n"), std::string::npos) << run.out << run.err;
    EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err;
}

// Not a case of its own: the process of AJobAskingForItsEndpointWhileTheProcessEndsFindsIt. Its
// exit handler is set before the endpoint table is first used, so that it runs after whatever
// teardown the table has at the exit; the exit comes while the job's request is in flight.
TEST(EndpointsAtExitChild, DISABLED_EndsWithARequestInFlight) {
    if (std::getenv(ChildVariable) == nullptr) {
        GTEST_SKIP() << "only as the process of another case";
    }
    std::atexit(LetTheRequestGo);
    Interop::SetEndpoint(Interop::EndpointKind::Service, std::make_shared<HeldServer>());
    Flight& flight = TheFlight();
    flight.job = std::thread(RunJob);
    {
        std::unique_lock<std::mutex> lock(flight.lock);
        flight.changed.wait(lock, [&flight] { return flight.held; });
    }
    std::exit(0);
}

}  // namespace
