// The protocol's transport against the local test service over real HTTPS.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/exceptions.h"
#include "core/text.h"
#include "interop/endpoints.h"
#include "interop/network_server.h"
#include "tests/support/hostile_peer.h"
#include "tests/support/log_capture.h"
#include "tests/support/service_fixture.h"

namespace {

namespace fs = std::filesystem;
using Interop::NetworkServer;
using lumivale::test::Fault;
using lumivale::test::FaultKind;

// Checks what the network transport sends, returns, stores and throws for text calls, file
// transfers, size limits, time-outs and settings. A test builds an endpoint over the fixture's
// service, adds a fault or has a storage address granted where it needs one, makes the call, and
// compares the recorded requests, the files on disk and the exception. The service's store, faults
// and request record are shared by the steps of a test, so a fault must be added before the call
// it is to hit. The process-wide endpoints keep the settings they were made with, so a changed
// environment takes effect after ResetEndpoints.
std::wstring Wide(const std::string& text) {
    return core::utf8_to_wide(text);
}

// Gives an empty string for a file that cannot be opened, just as for an empty file; tests that
// must tell the two apart also look at the folder's names.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces what the file held. The temporary stream is closed at the end of the statement, so the
// bytes are on hand for the transport when this returns.
void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The directory iterator promises no order, so an exact comparison with the result is sound for a
// folder of at most one entry, as in the tests here.
std::vector<std::string> FileNames(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

class Transport : public lumivale::test::ServiceTest {
protected:
    // The base comes first because it provides the service whose temporary folder is used next.
    // The log is cleared so that a search of its text finds lines of the current test alone.
    void SetUp() override {
        ServiceTest::SetUp();
        files = service.temp_dir() / "files";
        fs::create_directories(files);
        lumivale_test::LogCapture::Instance().Clear();
    }

    // An empty base suits file transfers, whose calls are given whole addresses. Pass false for
    // https_only to reach the service's plain download address, which is refused otherwise.
    NetworkServer Endpoint(const std::string& base, bool https_only = true) const {
        return NetworkServer(Wide(base), Wide(service.ca_file()),
                             NetworkServer::DefaultCallTimeoutMs,
                             NetworkServer::DefaultCallDeadlineMs, https_only);
    }

    // A granted storage URL of a photo's original file, and the file's bytes.
    std::pair<std::string, std::string> Original(bool upload) {
        const std::string guid = service.add_photo("owner@example.org");
        // The pair is built inside the callback, so the address and the bytes are copies and stay
        // valid once the state is let go.
        return service.store().with([&](auto& state) {
            const std::string id = state.grant(guid, "original", upload);
            return std::make_pair(service.https_origin() + "/storage/" + id,
                                  state.media.at(guid).files.at("original"));
        });
    }

    // A folder below the service's temporary one, kept for the test's own files so that its
    // listing shows any leftover of a transfer.
    fs::path files;
};

TEST_F(Transport, GetAppendsThePathToTheBaseAndSendsTheFixedUserAgent) {
    NetworkServer server = Endpoint(service.service_url());
    // The caller passes a User-Agent of its own to show that the fixed one replaces it.
    const std::wstring reply = server.Get(L"/isalive", {{L"User-Agent", L"caller"}});
    EXPECT_NE(reply.find(L"is-alive-response"), std::wstring::npos) << core::wide_to_utf8(reply);
    const auto sent = service.requests();
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0].method, "GET");
    // The path of the base, /lumivale, is kept and /isalive is added behind it.
    EXPECT_EQ(sent[0].path, "/lumivale/isalive");
    EXPECT_EQ(sent[0].header("User-Agent"), "Lumivale Client Application");
}

TEST_F(Transport, PostSendsTheBodyAndHeadersAndDecodesTheReply) {
    service.store().with([](auto& state) { state.manifest.file = "Lumivale \xc3\xa4.exe"; });
    Fault answer;
    answer.kind = FaultKind::oversize_body;
    answer.path = "/lumivale/echo";
    answer.size = 10;
    service.add_fault(answer);

    NetworkServer server = Endpoint(service.service_url());
    const std::string document = "<?xml version=\"1.0\"?><lv:x>\xc3\xa4</lv:x>";
    const std::wstring reply =
        server.Post(L"/echo", std::vector<char>(document.begin(), document.end()),
                    {{L"Authorization", L"Basic token"}});
    // The fault's size of 10 is the whole body: the three characters of <a> and seven spaces.
    EXPECT_EQ(reply, L"<a>       ");
    const auto sent = service.requests_to("/echo");
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].body, document);
    EXPECT_EQ(sent[0].header("Authorization"), "Basic token");
    EXPECT_FALSE(sent[0].has_header("Content-Type"));

    // The manifest is served on the plain address, hence https_only is false here.
    NetworkServer download = Endpoint(service.download_url(), false);
    EXPECT_NE(download.Get(L"/manifest.xml", {}).find(L"Lumivale \u00e4.exe"), std::wstring::npos);
}

// Text that cannot be decoded does not throw from Get; the caller sees an empty string and has to
// treat that as no usable reply.
TEST_F(Transport, AReplyThatIsNotUtf8BecomesAnEmptyText) {
    service.fail(FaultKind::invalid_utf8, "/isalive");
    EXPECT_EQ(Endpoint(service.service_url()).Get(L"/isalive", {}), L"");
}

TEST_F(Transport, GetFileStoresTheWholeBodyInPlaceOfTheOldFile) {
    const auto [url, bytes] = Original(false);
    const fs::path target = files / "photo.jpg";
    WriteFile(target, "old");
    Endpoint("").GetFile(Wide(url), core::from_path(target), {});
    EXPECT_TRUE(ReadFile(target) == bytes);
    // The folder holds the target and nothing else, so no partial file is left beside it after the
    // replacement.
    EXPECT_EQ(FileNames(files), std::vector<std::string>{"photo.jpg"});
    EXPECT_EQ(service.requests().at(0).header("User-Agent"), "Lumivale Client Application");
}

// One row of the failed downloads. The name becomes part of the test's name, so GoogleTest allows
// it letters, digits and underscores only. A status of 0 stands for a transfer that broke off
// rather than one answered with an HTTP error.
struct DownloadFailure {
    const char* name;
    FaultKind kind;
    int status;  // expected status of the exception
};

class TransportFailedDownload : public Transport,
                                public testing::WithParamInterface<DownloadFailure> {};

// Runs the same failure against a target that exists and one that does not: the first must keep
// its bytes, the second must not appear.
TEST_P(TransportFailedDownload, KeepsTheOldFileAndLeavesNoPartialOne) {
    const auto [url, bytes] = Original(false);
    Fault fault;
    fault.kind = GetParam().kind;
    // Set for both rows, but the expected status comes from the row: the dropped transfer reports
    // 0 although its fault also carries 404.
    fault.status = 404;
    fault.size = 512 * 1024;
    service.add_fault(fault);

    const fs::path kept = files / "kept.jpg";
    const fs::path fresh = files / "fresh.jpg";
    WriteFile(kept, "old bytes");
    NetworkServer transfer = Endpoint("");
    for (const fs::path& target : {kept, fresh}) {
        try {
            // The query is added to the granted address to see what the log does with it. The
            // expected line below is built from the address without the query, and the marker must
            // not turn up anywhere in the log.
            transfer.GetFile(Wide(url + "?grant=SECRET"), core::from_path(target), {});
            FAIL() << "downloaded";
        } catch (const core::http_exception& e) {
            EXPECT_EQ(e.status(), GetParam().status);
            const std::wstring line = lumivale_test::LogCapture::Instance().Text();
            const std::wstring expected =
                L"We've got an error during the HTTP GET operation. URL:" + Wide(url) +
                L"; LOCAL:" + core::from_path(target) + L"; Error:" + Wide(e.what());
            EXPECT_NE(line.find(expected), std::wstring::npos) << core::wide_to_utf8(line);
            EXPECT_EQ(line.find(L"SECRET"), std::wstring::npos);
        }
    }
    EXPECT_EQ(ReadFile(kept), "old bytes");
    EXPECT_EQ(FileNames(files), std::vector<std::string>{"kept.jpg"});
}

// Each row is run as a test of its own with a new fixture, named by the last argument, for example
// Table/TransportFailedDownload.KeepsTheOldFileAndLeavesNoPartialOne/NotFound.
INSTANTIATE_TEST_SUITE_P(
    Table, TransportFailedDownload,
    testing::Values(DownloadFailure{"NotFound", FaultKind::status, 404},
                    DownloadFailure{"DroppedMidBody", FaultKind::drop_mid_body, 0}),
    [](const testing::TestParamInfo<DownloadFailure>& row) { return std::string(row.param.name); });

// A download is bounded: one past the limit is refused, as announced or as it streams in, and
// leaves no file at all; one of exactly the limit is stored. A length announced past the limit is
// refused as soon as the reply starts: a peer that sends a little of it and then stalls (until it
// ends) gets the same refusal, not the stall's time-out.
TEST_F(Transport, GetFileRefusesADownloadPastTheLimit) {
    using lumivale::test::HostilePeer;
    // 67108864 bytes, that is 64 * 1024 * 1024, the number quoted in the refusal's text.
    constexpr std::uint64_t limit = NetworkServer::MaxDownloadLength;
    // The rows stand on both sides of the limit: exactly 67108864 bytes is kept, 67108865 is
    // refused. The flag given to Filler says whether the length is announced, so the refusal is
    // tested both from the header and from the count of bytes received.
    const struct {
        const char* name;
        HostilePeer::Reply reply;
        bool kept;
    } cases[] = {
        {"200 MB, announced", HostilePeer::Filler(std::uint64_t{200} << 20, true), false},
        {"one byte past the limit, not announced", HostilePeer::Filler(limit + 1, false), false},
        {"one byte past the limit announced, 4 KiB sent, then stalled",
         HostilePeer::Stall(limit + 1, 4096), false},
        {"the limit, announced", HostilePeer::Filler(limit, true), true},
    };
    const fs::path target = files / "photo.jpg";
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        HostilePeer peer(row.reply);
        // Each row has its own peer, so the endpoint is made anew with that peer's CA file instead
        // of the service's.
        NetworkServer transfer(L"", Wide(peer.CaFile()));
        try {
            transfer.GetFile(Wide(peer.Url("/storage/photo")), core::from_path(target), {});
            // Both ways out of the call check row.kept, so a row fails if it is stored when it
            // should be refused or the other way round.
            EXPECT_TRUE(row.kept);
            EXPECT_EQ(fs::file_size(target), limit);
            // Removes the stored file so that the check for an empty folder after the try holds
            // for this row too, and the next row starts clean.
            fs::remove(target);
        } catch (const core::http_exception& e) {
            EXPECT_FALSE(row.kept);
            EXPECT_EQ(e.status(), 0);
            // The status is 0 for a time-out as well, so it is this text that shows the stalled
            // row was ended by the limit.
            EXPECT_STREQ(e.what(),
                         "The download is larger than the limit of 67108864 bytes; nothing was "
                         "kept.");
        }
        EXPECT_TRUE(FileNames(files).empty());
    }
}

// The service and the storage it grants are reached over https only: a plain address is refused
// with its name (without the grant in its query) before anything is sent. The download endpoint
// still reads its manifest wherever it is told.
TEST_F(Transport, PlainAddressesOfTheServiceAndStorageAreRefusedBeforeAnythingIsSent) {
    // The service's plain listener, which would record anything sent to it.
    const std::string plain = service.download_url().substr(0, service.download_url().rfind('/'));
    ::setenv("LUMIVALE_SERVICE_URL", (plain + "/lumivale").c_str(), 1);
    // Must follow the change of the environment: endpoints already made would go on using the
    // former address.
    Interop::ResetEndpoints();
    const fs::path upload = files / "upload.jpg";
    // The file exists and is readable, so the upload can fail on nothing but its address.
    WriteFile(upload, "jpeg");
    // Each call is paired with the address its refusal must name. For the storage calls that is
    // the address without the ?grant= part that is passed in.
    const std::vector<std::pair<std::string, std::function<void()>>> calls = {
        {plain + "/lumivale/isalive", [] { Interop::ServiceEndpoint()->Get(L"/isalive", {}); }},
        {plain + "/lumivale/getprofile",
         [] { Interop::ServiceEndpoint()->Post(L"/getprofile", {'x'}, {}); }},
        {plain + "/storage/up",
         [&] {
             Interop::TransferEndpoint()->PutFile(Wide(plain + "/storage/up?grant=SECRET"),
                                                  core::from_path(upload), {});
         }},
        {plain + "/storage/down",
         [&] {
             Interop::TransferEndpoint()->GetFile(Wide(plain + "/storage/down?grant=SECRET"),
                                                  core::from_path(files / "down.jpg"), {});
         }},
    };
    for (const auto& [address, call] : calls) {
        SCOPED_TRACE(address);
        try {
            call();
            ADD_FAILURE() << "sent";
        } catch (const core::not_supported_exception& e) {
            // The whole text is compared, so a grant slipping into the message would fail the
            // test.
            EXPECT_EQ(std::string(e.what()),
                      "The address '" + address +
                          "' is not an https address: nothing is sent to it over an unprotected "
                          "connection.");
        }
    }
    // Checked before the manifest is read below, since that call does reach the service and would
    // be recorded.
    EXPECT_TRUE(service.requests().empty());
    EXPECT_FALSE(fs::exists(files / "down.jpg"));
    EXPECT_NE(Interop::DownloadEndpoint()->Get(L"/manifest.xml", {}).find(L"manifest"),
              std::wstring::npos);
    // The endpoints are shared by the whole process; this drops the ones made for the plain
    // address.
    Interop::ResetEndpoints();
}

TEST_F(Transport, GetFileIntoAMissingFolderFailsWithTheFileText) {
    fs::create_directories(files / "a folder");
    // A missing folder, and a folder where the file should be: neither can be opened as the file.
    for (const fs::path& path : {files / "no such folder" / "photo.jpg", files / "a folder"}) {
        const auto [url, bytes] = Original(false);  // a download ticket serves one download
        const std::wstring target = core::from_path(path);
        try {
            // The failure is about the local file, so it comes as an invalid operation with the
            // path in its text, not as an HTTP exception with a status.
            Endpoint("").GetFile(Wide(url), target, {});
            ADD_FAILURE() << "downloaded into " << path;
        } catch (const core::invalid_operation_exception& e) {
            EXPECT_EQ(Wide(e.what()), L"Unable to open file '" + target + L"' for writing.");
        }
    }
    // The folder standing in the file's place must not receive a partial file either.
    EXPECT_TRUE(fs::is_empty(files / "a folder"));
}

TEST_F(Transport, PutFileSendsTheFileBytesWithoutCallerHeaders) {
    const auto [url, old_bytes] = Original(true);
    // 300 KiB in a pattern that runs through all 256 byte values, since 7 is odd: byte 0 is 0,
    // byte 1 is 7, byte 37 is 259 - 256 = 3. Zero bytes and line ends inside the file would show
    // an upload that treats it as text.
    std::string bytes(300 * 1024, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(i * 7);
    }
    const fs::path source = files / "upload.jpg";
    WriteFile(source, bytes);
    Endpoint("").PutFile(Wide(url), core::from_path(source), {{L"X-Caller", L"1"}});
    const auto sent = service.requests();
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0].method, "PUT");
    EXPECT_TRUE(sent[0].body == bytes);
    EXPECT_FALSE(sent[0].has_header("X-Caller"));
    // With an Expect header the client may hold the body back until the server sends an interim
    // answer; the upload goes without one.
    EXPECT_FALSE(sent[0].has_header("Expect"));
    EXPECT_EQ(sent[0].header("User-Agent"), "Lumivale Client Application");
}

TEST_F(Transport, PutFileRefusesUnreadableFilesBeforeAnyRequest) {
    const fs::path missing = files / "missing.jpg";
    const fs::path huge = files / "huge.jpg";
    { std::ofstream create(huge, std::ios::binary); }
    // The ULL suffix makes the product 64 bits wide: 3221225472 does not fit a 32-bit int. The
    // stream in the block above is closed before the file is resized.
    fs::resize_file(huge, 3ULL * 1024 * 1024 * 1024);  // sparse: no disk space used
    const fs::path pipe = files / "pipe.jpg";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);  // no writer: opening it must not wait for one
    // Two kinds of refusal: the missing file and the folder fail at opening, while the huge file
    // and the pipe fail when their size is asked for.
    const std::vector<std::pair<fs::path, std::wstring>> cases = {
        {missing, L"Unable to open file '" + core::from_path(missing) + L"' for reading."},
        {huge, L"Unable to get the file size: '" + core::from_path(huge) + L"'."},
        {files, L"Unable to open file '" + core::from_path(files) + L"' for reading."},
        {pipe, L"Unable to get the file size: '" + core::from_path(pipe) + L"'."},
    };
    NetworkServer transfer = Endpoint("");
    for (const auto& [path, message] : cases) {
        try {
            // The address needs no grant, because each case must fail before a connection is made.
            transfer.PutFile(Wide(service.https_origin() + "/storage/x"), core::from_path(path),
                             {});
            ADD_FAILURE() << "sent " << path;
        } catch (const core::invalid_operation_exception& e) {
            EXPECT_EQ(Wide(e.what()), message);
        }
    }
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(Transport, PutFileRefusedByTheStorageThrowsItsStatus) {
    const auto [url, old_bytes] = Original(false);  // a download ticket cannot upload
    const fs::path source = files / "upload.jpg";
    WriteFile(source, "bytes");
    try {
        Endpoint("").PutFile(Wide(url), core::from_path(source), {});
        FAIL() << "uploaded";
    } catch (const core::http_exception& e) {
        // The storage did answer, so the exception carries its status; compare the 0 of a call
        // that got no complete reply.
        EXPECT_EQ(e.status(), 403);
    }
}

// Get and Post are each timed from their own start against the same stalled path, so the bound is
// shown to hold for both.
TEST_F(Transport, AStalledReplyFailsWithStatusZeroAfterTheCallTimeout) {
    service.fail(FaultKind::stall, "/isalive");
    NetworkServer server = Endpoint(service.service_url());
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"get", [&] { server.Get(L"/isalive", {}); }},
        {"post", [&] { server.Post(L"/isalive", std::vector<char>{'x'}, {}); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        const auto start = std::chrono::steady_clock::now();
        try {
            call();
            ADD_FAILURE() << "answered";
        } catch (const core::http_exception& e) {
            EXPECT_EQ(e.status(), 0);
        }
        // The call time-out is 3000 ms: never sooner (EndpointsFollowTheSettings checks the
        // setting itself; how much later a loaded machine gets there proves nothing).
        const auto waited = std::chrono::steady_clock::now() - start;
        // The bound is 10 ms under the time-out, which leaves room for timers that do not agree to
        // the millisecond.
        EXPECT_GE(waited, std::chrono::milliseconds(2990));
    }
    // Lets go of the replies the service is still holding back for the two calls that gave up.
    service.release_stalls();
}

// A streamed reply (a photo list, its descriptions, which a service may take long to prepare or
// make in parts) may begin late and pause between its bytes for as long as the endpoint's streamed
// wait, however short the call time-out; a silence past that wait ends it with status 0. Every
// other reply keeps the call time-out, for its first byte and between its bytes.
TEST_F(Transport, OnlyAStreamedReplyMayPauseLongerThanTheCallTimeOut) {
    using std::chrono::milliseconds;
    // With the default of 3000 ms the pause below is 5000 ms and the streamed wait 10000 ms, so a
    // pause lies beyond one bound and well within the other.
    constexpr std::int32_t kCallTimeoutMs = NetworkServer::DefaultCallTimeoutMs;
    // Past the call time-out, by more than the second at which a silent transfer is looked at.
    constexpr milliseconds kPause{kCallTimeoutMs + 2000};
    // The streamed wait of these endpoints: past the pause by as much again.
    constexpr milliseconds kWait{2 * kPause.count()};
    // A silence that lasts until the service stops.
    constexpr milliseconds kSilent = std::chrono::minutes(10);
    // The undisturbed reply, read before a fault is added; a reply that was delayed or paused must
    // come out equal to it.
    const std::string alive =
        core::wide_to_utf8(Endpoint(service.service_url()).Get(L"/isalive", {}));
    ASSERT_NE(alive.find("alive"), std::string::npos);

    // The field read says whether the call must end with the whole reply. The third row lowers the
    // call time-out to 1500 ms and still expects a 5000 ms pause to be survived, which shows the
    // two bounds are independent.
    const struct {
        const char* name;
        bool streamed;
        FaultKind kind;  // stall: before the first byte; paused: after the first bytes
        milliseconds pause;
        std::int32_t call_timeout_ms;
        bool read;
    } cases[] = {
        {"a list begun late", true, FaultKind::stall, kPause, kCallTimeoutMs, true},
        {"a list paused after its first bytes", true, FaultKind::paused, kPause, kCallTimeoutMs,
         true},
        {"a list paused, the call time-out set lower", true, FaultKind::paused, kPause, 1500, true},
        {"a list silent past its wait", true, FaultKind::paused, kSilent, kCallTimeoutMs, false},
        {"another reply begun late", false, FaultKind::stall, kPause, kCallTimeoutMs, false},
        {"another reply paused after its first bytes", false, FaultKind::paused, kPause,
         kCallTimeoutMs, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fault fault = lumivale::test::Service::fault_for(c.kind, "/isalive", 1);
        // The pause goes into both fields, so the same lines serve the rows that stall before the
        // first byte and those that pause later.
        fault.stall = c.pause;
        fault.every = c.pause;
        fault.piece = 16;
        service.add_fault(fault);
        // The time-outs are given at construction, so each row needs an endpoint of its own. The
        // last argument is the streamed wait, 10000 ms, which fits the 32-bit parameter.
        NetworkServer server(Wide(service.service_url()), Wide(service.ca_file()),
                             c.call_timeout_ms, NetworkServer::DefaultCallDeadlineMs, true,
                             static_cast<std::int32_t>(kWait.count()));
        const auto start = std::chrono::steady_clock::now();
        try {
            std::string body;
            if (c.streamed) {
                // GetInto with a sink is the streamed way of reading and Get the ordinary one;
                // this choice alone decides which bound applies. The sink is given a limit of 1
                // MiB.
                Engine::Net::MemoryReplySink sink(1024 * 1024);
                server.GetInto(L"/isalive", {}, sink);
                const auto taken = sink.Take();
                body.assign(taken->begin(), taken->end());
            } else {
                body = core::wide_to_utf8(server.Get(L"/isalive", {}));
            }
            EXPECT_TRUE(c.read) << "read";
            EXPECT_EQ(body, alive);
        } catch (const core::http_exception& e) {
            EXPECT_FALSE(c.read) << e.what();
            // A silence that outlasts its bound has no HTTP status, whichever of the two bounds
            // ended it.
            EXPECT_EQ(e.status(), 0);
            // Never sooner than its bound: the streamed wait, or the call time-out (how much
            // later a loaded machine gets there proves nothing).
            EXPECT_GE(std::chrono::steady_clock::now() - start,
                      c.streamed ? kWait : milliseconds(c.call_timeout_ms - 10));
        }
        // Needed after each row: the silent one would otherwise keep its reply held for ten
        // minutes.
        service.release_stalls();
    }
}

TEST_F(Transport, EndpointsFollowTheSettings) {
    Interop::ResetEndpoints();
    EXPECT_EQ(Interop::ServiceEndpoint()->GetBaseUrl(), Wide(service.service_url()));
    EXPECT_EQ(Interop::DownloadEndpoint()->GetBaseUrl(), Wide(service.download_url()));
    EXPECT_EQ(Interop::TransferEndpoint()->GetBaseUrl(), L"");
    // Two calls give the same object, so the endpoint is kept between calls and not built for
    // each.
    EXPECT_EQ(Interop::ServiceEndpoint(), Interop::ServiceEndpoint());
    // The CA file of the settings is what makes the local service trusted.
    EXPECT_NE(Interop::ServiceEndpoint()->Get(L"/isalive", {}).find(L"is-alive-response"),
              std::wstring::npos);

    // From here on the built-in defaults apply. Their addresses are compared as text and no
    // request is sent to them.
    lumivale::test::Service::clear_environment();
    Interop::ResetEndpoints();
    const Interop::TransportSettings defaults = Interop::LoadTransportSettings();
    EXPECT_EQ(defaults.ServiceUrl.rfind(L"https://", 0), 0U);
    EXPECT_EQ(defaults.DownloadUrl.rfind(L"https://", 0), 0U);
    EXPECT_EQ(defaults.CaFile, L"");
    EXPECT_EQ(defaults.CallTimeoutMs, NetworkServer::DefaultCallTimeoutMs);
    EXPECT_EQ(Interop::ServiceEndpoint()->GetBaseUrl(), defaults.ServiceUrl);
    // The call time-out takes whole milliseconds up to ten minutes, and nothing else.
    for (const auto& [text, ms] :
         std::vector<std::pair<const char*, std::int32_t>>{{"10000", 10000},
                                                           {"1", 1},
                                                           {"600000", 600000},
                                                           {"0", 3000},
                                                           {"-5", 3000},
                                                           {"600001", 3000},
                                                           {"12s", 3000},
                                                           {"", 3000}}) {
        ::setenv("LUMIVALE_CALL_TIMEOUT_MS", text, 1);
        // The settings are read from the environment at each load, so no reset is needed between
        // rows. Both ends are included: 1 and 600000 are taken, 0 and 600001 fall back to 3000. A
        // text with a trailing letter is refused whole, so 12s gives 3000 and not 12.
        EXPECT_EQ(Interop::LoadTransportSettings().CallTimeoutMs, ms) << text;
    }
    ::unsetenv("LUMIVALE_CALL_TIMEOUT_MS");
    // The call deadline takes whole milliseconds up to an hour, and nothing else.
    EXPECT_EQ(defaults.CallDeadlineMs, NetworkServer::DefaultCallDeadlineMs);
    // An hour is 60 * 60 * 1000 = 3600000 ms, which is still taken; one more, zero or a unit after
    // the number gives the default.
    for (const auto& [text, ms] : std::vector<std::pair<const char*, std::int32_t>>{
             {"1500", 1500},
             {"3600000", 3600000},
             {"3600001", NetworkServer::DefaultCallDeadlineMs},
             {"0", NetworkServer::DefaultCallDeadlineMs},
             {"2m", NetworkServer::DefaultCallDeadlineMs}}) {
        ::setenv("LUMIVALE_CALL_DEADLINE_MS", text, 1);
        EXPECT_EQ(Interop::LoadTransportSettings().CallDeadlineMs, ms) << text;
    }
    ::unsetenv("LUMIVALE_CALL_DEADLINE_MS");

    // The replacement is compared by pointer and never called, so its address need not exist. The
    // reset at the end takes it out of the process-wide table again.
    auto replacement = std::make_shared<NetworkServer>(L"https://replaced.invalid/base");
    Interop::SetEndpoint(Interop::EndpointKind::Service, replacement);
    EXPECT_EQ(Interop::ServiceEndpoint(), replacement);
    Interop::ResetEndpoints();
}

TEST_F(Transport, OneEndpointServesSeveralThreadsAtOnce) {
    NetworkServer server = Endpoint(service.service_url());
    std::vector<std::thread> threads;
    // One slot for each thread, so the counts need no lock. The vector must have its full size
    // before the first thread starts, since growing it would move the slots.
    std::vector<int> answered(4, 0);
    for (std::size_t t = 0; t < answered.size(); ++t) {
        // t is captured by value because the loop goes on changing it while the threads run. The
        // server and the counts are captured by reference and outlive the threads, which are
        // joined below.
        threads.emplace_back([&server, &answered, t] {
            for (int i = 0; i < 5; ++i) {
                try {
                    // An exception leaving a thread's function would end the whole process, so a
                    // failed call is caught and shows up as a count below 5.
                    if (server.Get(L"/isalive", {}).find(L"is-alive-response") !=
                        std::wstring::npos) {
                        ++answered[t];
                    }
                } catch (const core::core_exception&) {
                }
            }
        });
    }
    // The counts may be read only after the joins, which also make the threads' writes visible
    // here.
    for (auto& thread : threads) {
        thread.join();
    }
    // Four threads with five calls each: a slot below 5 tells which thread lost a reply out of the
    // 20.
    EXPECT_EQ(answered, std::vector<int>(4, 5));
}

}  // namespace
