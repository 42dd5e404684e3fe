// What the HTTP client puts on the wire and how it takes replies that a well-behaved server never
// sends, seen through a plain-HTTP peer that records raw bytes and answers with fixed bytes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "core/exceptions.h"
#include "engine/net/curl_errors.h"
#include "engine/net/http_web_request.h"
#include "tests/net/canned_server.h"
#include "tests/net/failure_texts.h"
#include "tests/support/waits.h"

namespace {

using Engine::Net::HttpMethod;
using Engine::Net::HttpWebRequest;
using lumivale::test::CannedServer;
using lumivale::test::kHangGuardMs;

// Content-Length matches the two bytes of "ok", so the reply is complete without waiting for the
// connection to close.
constexpr const char* kOk = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

// Headers leave sorted by name, not in the order they were added: Zeta, User-Agent, Alpha, Empty
// go in, and Alpha, Empty, User-Agent, Zeta come out. The caller's Host and Content-Length are
// ignored in favour of the real ones.
TEST(HttpWire, WritesTheHeaderMapInOrderAndTheExactBody) {
    CannedServer peer(kOk);
    auto request = HttpWebRequest::Create(peer.Url(L"/p ä?q=1#fragment"));
    request->SetMethod(HttpMethod::Post);
    request->AddHeader(L"Zeta", L"z");
    request->SetUserAgent(L"agent");
    request->AddHeader(L"Alpha", L"a");
    request->AddHeader(L"Empty", L"");
    request->AddHeader(L"user-agent", L"second");
    request->AddHeader(L"Host", L"elsewhere.example");
    request->AddHeader(L"Content-Length", L"1");
    request->SetBody({'x', '\0', 'y'});
    EXPECT_EQ(request->GetResponse()->GetLength(), 2);

    // The peer stores the request before it sends its reply, so after GetResponse has returned the
    // record is complete.
    const std::string sent = peer.LastRequest();
    // The 4 keeps the blank line in the head, so the body starts exactly at head.size().
    const std::string head = sent.substr(0, sent.find("\r\n\r\n") + 4);
    const std::string body = sent.substr(head.size());
    // rfind with position 0 tests for a prefix. The space becomes %20, and ä becomes its two UTF-8
    // bytes, %C3%A4. The expected text stops before the port, which the system picks anew for each
    // peer.
    EXPECT_EQ(head.rfind("POST /p%20%C3%A4?q=1 HTTP/1.1\r\nHost: 127.0.0.1:", 0), 0U) << head;
    // The leading line break ties each match to the start of a header line, so a name inside some
    // value cannot match.
    const std::size_t alpha = head.find("\r\nAlpha: a\r\n");
    const std::size_t empty = head.find("\r\nEmpty:");
    const std::size_t agent = head.find("\r\nUser-Agent: agent\r\n");
    const std::size_t zeta = head.find("\r\nZeta: z\r\n");
    // A missing header has to stop the test here: npos is the largest value, so a lost Zeta would
    // still pass the comparison of agent with zeta.
    ASSERT_NE(alpha, std::string::npos) << head;
    ASSERT_NE(empty, std::string::npos) << head;
    ASSERT_NE(agent, std::string::npos) << head;
    ASSERT_NE(zeta, std::string::npos) << head;
    EXPECT_LT(alpha, empty);
    EXPECT_LT(empty, agent);
    EXPECT_LT(agent, zeta);
    EXPECT_EQ(head.find("second"), std::string::npos) << head;
    EXPECT_EQ(head.find("elsewhere"), std::string::npos) << head;
    // Three bytes, counting the zero byte in the middle; the caller's value of 1 must not appear
    // beside it.
    EXPECT_NE(head.find("\r\nContent-Length: 3\r\n"), std::string::npos) << head;
    EXPECT_EQ(head.find("Content-Length: 1\r\n"), std::string::npos) << head;
    for (const char* absent : {"\r\nAccept", "\r\nExpect", "\r\nContent-Type", "fragment"}) {
        EXPECT_EQ(head.find(absent), std::string::npos) << absent << " in " << head;
    }
    EXPECT_EQ(body, std::string("x\0y", 3));
}

// The reply is a plain pointer, so its text has to outlive the table and cannot contain a zero
// byte.
struct BadReply {
    const char* name;
    const char* reply;
    const char* message;
};

class HttpWireBadReply : public testing::TestWithParam<BadReply> {};

// Every broken reply gives status 0, even where the peer sent a valid "200 OK" line first, as in
// BadChunk and ShortBody.
TEST_P(HttpWireBadReply, FailsWithStatusZero) {
    CannedServer peer(GetParam().reply);
    try {
        HttpWebRequest::Create(peer.Url(L"/"))->GetResponse();
        FAIL() << "accepted";
    } catch (const core::http_exception& e) {
        EXPECT_STREQ(e.what(), GetParam().message);
        EXPECT_EQ(e.status(), 0);
    }
}

constexpr const char* kUnparsable = "The server response could not be parsed.";
using lumivale_test::kConnectionError;
constexpr const char* kHeadersTooLarge =
    "The size of headers received exceeds the limit for the request handle.";

// A header line that goes on far past any limit, never ended.
const char* EndlessHeaderLine() {
    // Static, because the table keeps just the pointer; the buffer of a local string would be gone
    // when the test runs.
    static const std::string reply =
        "HTTP/1.1 200 OK\r\nX-Endless: " + std::string(2 * 1024 * 1024, 'a');
    return reply.c_str();
}

// "zz" is no hexadecimal chunk size, so BadChunk fails in parsing. ShortBody announces 10 bytes
// and closes after 3, which counts as a broken connection, just like Nothing, where the peer
// closes without sending a byte.
INSTANTIATE_TEST_SUITE_P(
    Table, HttpWireBadReply,
    testing::Values(
        BadReply{"NotHttp", "garbage that is no status line\r\n\r\n", kUnparsable},
        BadReply{"BadStatusLine", "HTTP/1.1 abc OK\r\nContent-Length: 0\r\n\r\n", kUnparsable},
        BadReply{"BadChunk",
                 "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n",
                 kUnparsable},
        BadReply{"Nothing", "", kConnectionError},
        BadReply{"ShortBody", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", kConnectionError},
        BadReply{"EndlessHeaderLine", EndlessHeaderLine(), kHeadersTooLarge}),
    [](const testing::TestParamInfo<BadReply>& row) { return std::string(row.param.name); });

// The text of a failure follows its kind; a host name in libcurl's detail never changes it.
TEST(HttpFailureText, FollowsTheKindOfFailure) {
    struct Case {
        CURLcode code;
        const char* detail;
        const char* message;
    };
    // CURLE_RECV_ERROR and CURLE_OUT_OF_MEMORY each appear with different messages, so the code
    // alone does not decide and the detail has to be read. The host names contain "chunk",
    // "Rejected" and "header" to catch a search that matches those words anywhere in the detail.
    const Case cases[] = {
        {CURLE_COULDNT_RESOLVE_HOST, "Could not resolve host: chunk.example",
         "The server name cannot be resolved."},
        {CURLE_COULDNT_CONNECT, "Failed to connect to chunks.example port 80 after 3 ms",
         "Connection to the server failed."},
        {CURLE_PEER_FAILED_VERIFICATION,
         "SSL: certificate subject name does not match target host name 'Rejected.header.example'",
         lumivale_test::kUnverified},
        {CURLE_RECV_ERROR, "Malformed encoding found in chunked-encoding", kUnparsable},
        {CURLE_OUT_OF_MEMORY, "Rejected 409614 bytes header (max is 102400)!", kHeadersTooLarge},
        {CURLE_RECV_ERROR, "Recv failure: Connection reset by peer", kConnectionError},
        {CURLE_OUT_OF_MEMORY, "",
         "Not enough memory was available to complete the requested operation."},
    };
    for (const Case& c : cases) {
        try {
            Engine::Net::ThrowCurlFailure({c.code, false, c.detail});
        } catch (const core::http_exception& e) {
            // The detail is printed on failure because it tells apart rows that share a code.
            EXPECT_STREQ(e.what(), c.message) << c.detail;
            EXPECT_EQ(e.status(), 0);
        }
    }
}

// The time-out bounds each stretch without progress, not the whole transfer: the body takes
// half as long again as the time-out, each byte a twentieth of it (a loaded machine's late wake
// stays far inside it).
TEST(HttpWire, ASlowButSteadyReplyOutlastsTheTimeout) {
    const std::string body(30, 's');
    const std::string head =
        "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    // The whole head goes at once and just the body is paced: 30 bytes at 100 ms each take about
    // 3000 ms, against a time-out of 2000 ms.
    CannedServer peer(head + body, head.size(), std::chrono::milliseconds(100));
    auto request = HttpWebRequest::Create(peer.Url(L"/"));
    request->SetTimeout(2000);
    EXPECT_EQ(request->GetResponse()->GetLength(), static_cast<std::int32_t>(body.size()));
}

TEST(HttpWire, AStallInsideTheBodyTimesOut) {
    // The two body bytes are part of the first burst, so the stall begins after 2 of the 3
    // announced bytes.
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nab";
    // The last byte would come only once the peer stops: no late wake reaches it first.
    CannedServer peer(head + "c", head.size(), std::chrono::milliseconds(kHangGuardMs));
    auto request = HttpWebRequest::Create(peer.Url(L"/"));
    // The test lasts about as long as this time-out, not the peer's pause: the peer's destructor
    // wakes its waiting thread.
    request->SetTimeout(1000);
    try {
        request->GetResponse();
        FAIL() << "accepted";
    } catch (const core::http_exception& e) {
        EXPECT_STREQ(e.what(), "Sending a Request: The request timed out.");
        EXPECT_EQ(e.status(), 0);
    }
}

// With neither a Content-Length nor chunks, the close of the connection marks the end of the body.
// The same close is a failure in the ShortBody row, where a length was announced.
TEST(HttpWire, ReadsABodyEndedByTheConnection) {
    CannedServer peer("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nuntil the end");
    const auto response = HttpWebRequest::Create(peer.Url(L"/"))->GetResponse();
    EXPECT_EQ(std::string(response->GetBody(), static_cast<std::size_t>(response->GetLength())),
              "until the end");
}

// No length is announced, so the limit can only be applied by counting what arrives: 5000 bytes
// against 4096.
TEST(HttpWire, LimitsABodyOfUnannouncedLength) {
    CannedServer peer("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(5000, 'x'));
    auto request = HttpWebRequest::Create(peer.Url(L"/"));
    request->SetMaxReplyLength(4096);
    try {
        request->GetResponse();
        FAIL() << "accepted";
    } catch (const core::http_exception& e) {
        EXPECT_STREQ(e.what(), "The reply is longer than the limit of 4096 bytes.");
    }
}

// A reply that announces more than the limit is refused on its first bytes, not read: here the
// rest would come only after the time-out, which would end the transfer with another failure.
TEST(HttpWire, RefusesAnAnnouncedLengthPastTheLimitBeforeReadingTheBody) {
    // 4097 is one more than the limit and equals the 2 bytes sent here plus the 4095 held back.
    // Counting received bytes would not reach the limit before the time-out.
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 4097\r\n\r\nab";
    CannedServer peer(head + std::string(4095, 'x'), head.size(),
                      std::chrono::milliseconds(kHangGuardMs));
    auto request = HttpWebRequest::Create(peer.Url(L"/"));
    request->SetMaxReplyLength(4096);
    request->SetTimeout(1000);
    try {
        request->GetResponse();
        FAIL() << "accepted";
    } catch (const core::http_exception& e) {
        EXPECT_STREQ(e.what(), "The reply is longer than the limit of 4096 bytes.");
    }
}

}  // namespace
