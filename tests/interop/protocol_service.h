#pragma once
// What the operation suites share: a fixture over the local HTTPS test service with one
// signed-up account, and a canned transport that answers every request with a fixed reply (for
// reply shapes the service never sends). The fixture builds the endpoints again for every test,
// since each test's service listens on its own port.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/text.h"
#include "interop/endpoints.h"
#include "interop/protocol.h"
#include "interop/server.h"
#include "tests/support/service_fixture.h"

namespace lumivale::test {

class ProtocolTest : public ServiceEndpointsTest {
protected:
    void SetUp() override {
        ServiceEndpointsTest::SetUp();
        alice = service.add_account("alice@example.org", "secret");
        token = core::utf8_to_wide(alice.token);
    }

    // The one recorded request to an operation.
    RecordedRequest only_request(const std::string& operation) {
        const auto sent = service.requests_to(operation);
        EXPECT_EQ(sent.size(), 1u) << operation;
        return sent.empty() ? RecordedRequest{} : sent.front();
    }

    std::filesystem::path temp(const std::string& name) const { return service.temp_dir() / name; }

    static std::string read_file(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    TestAccount alice;
    std::wstring token;
};

// Answers every call with one reply and keeps what it was sent.
class CannedServer : public Interop::Server {
public:
    explicit CannedServer(std::wstring reply) : Server(L"canned:"), reply_(std::move(reply)) {}

    std::vector<std::wstring> paths;
    std::vector<Interop::ServerHeaders> headers;

protected:
    std::wstring DoPost(const std::wstring& path, const std::vector<char>& /*body*/,
                        const Interop::ServerHeaders& h) override {
        paths.push_back(path);
        headers.push_back(h);
        return reply_;
    }
    void DoPutFile(const std::wstring&, const std::wstring&,
                   const Interop::ServerHeaders&) override {}
    void DoGetFile(const std::wstring&, const std::wstring&,
                   const Interop::ServerHeaders&) override {}
    std::wstring DoGet(const std::wstring& path, const Interop::ServerHeaders& h) override {
        paths.push_back(path);
        headers.push_back(h);
        return reply_;
    }

private:
    std::wstring reply_;
};

// Puts a canned transport in the service endpoint's place for the length of a scope.
class CannedReply {
public:
    explicit CannedReply(std::wstring reply)
        : server_(std::make_shared<CannedServer>(std::move(reply))) {
        Interop::SetEndpoint(Interop::EndpointKind::Service, server_);
    }
    ~CannedReply() { Interop::SetEndpoint(Interop::EndpointKind::Service, nullptr); }
    CannedReply(const CannedReply&) = delete;
    CannedReply& operator=(const CannedReply&) = delete;
    CannedServer& server() { return *server_; }

private:
    std::shared_ptr<CannedServer> server_;
};

// The protocol namespace as the requests declare it.
inline std::string ns() {
    return core::wide_to_utf8(L"xmlns:lv=\"" + Interop::ProtocolNamespace() + L"\"");
}

}  // namespace lumivale::test
