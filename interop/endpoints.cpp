#include "interop/endpoints.h"

#include <array>
#include <cstdlib>
#include <mutex>

#include "core/text.h"
#include "interop/network_server.h"

namespace Interop {

namespace {

constexpr const wchar_t* kDefaultServiceUrl = L"https://service.lumivale.com/lumivale";
// Update packages are programs the client runs, so they only ever come over verified TLS.
constexpr const wchar_t* kDefaultDownloadUrl = L"https://www.lumivale.com/Download";

std::wstring FromEnvironment(const char* name, const wchar_t* fallback) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return fallback;
    }
    return core::utf8_to_wide(std::string(value));
}

// Whole milliseconds from 1 to `most` in the variable; the fallback for any other value.
std::int32_t MillisecondsFromEnvironment(const char* name, std::int32_t fallback, long most) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return fallback;
    }
    char* end = nullptr;
    const long ms = std::strtol(value, &end, 10);
    if (*end != '\0' || ms < 1 || ms > most) {
        return fallback;
    }
    return static_cast<std::int32_t>(ms);
}

struct Slots {
    std::mutex lock;
    std::array<std::shared_ptr<Server>, 3> servers;
};

// Kept on the heap and never destroyed: a job thread may still ask for an endpoint while the
// process ends by an exit from inside the event loop (the display gone).
Slots& GetSlots() {
    static auto* const slots = new Slots();
    return *slots;
}

std::shared_ptr<Server> MakeEndpoint(EndpointKind kind) {
    const TransportSettings settings = LoadTransportSettings();
    switch (kind) {
        case EndpointKind::Service:
            return std::make_shared<NetworkServer>(settings.ServiceUrl, settings.CaFile,
                                                   settings.CallTimeoutMs, settings.CallDeadlineMs);
        case EndpointKind::Download:
            // The manifest may come over http; the packages insist on https themselves.
            return std::make_shared<NetworkServer>(settings.DownloadUrl, settings.CaFile,
                                                   settings.CallTimeoutMs, settings.CallDeadlineMs,
                                                   false);
        case EndpointKind::Transfer:
            break;
    }
    return std::make_shared<NetworkServer>(std::wstring(), settings.CaFile, settings.CallTimeoutMs,
                                           settings.CallDeadlineMs);
}

}  // namespace

TransportSettings LoadTransportSettings() {
    TransportSettings settings;
    settings.ServiceUrl = FromEnvironment("LUMIVALE_SERVICE_URL", kDefaultServiceUrl);
    settings.DownloadUrl = FromEnvironment("LUMIVALE_DOWNLOAD_URL", kDefaultDownloadUrl);
    settings.CaFile = FromEnvironment("LUMIVALE_CA_FILE", L"");
    settings.CallTimeoutMs = MillisecondsFromEnvironment(
        "LUMIVALE_CALL_TIMEOUT_MS", NetworkServer::DefaultCallTimeoutMs, 600000);
    settings.CallDeadlineMs = MillisecondsFromEnvironment(
        "LUMIVALE_CALL_DEADLINE_MS", NetworkServer::DefaultCallDeadlineMs, 3600000);
    return settings;
}

std::shared_ptr<Server> GetEndpoint(EndpointKind kind) {
    Slots& slots = GetSlots();
    std::lock_guard<std::mutex> guard(slots.lock);
    auto& slot = slots.servers.at(static_cast<std::size_t>(kind));
    if (!slot) {
        slot = MakeEndpoint(kind);
    }
    return slot;
}

std::shared_ptr<Server> ServiceEndpoint() {
    return GetEndpoint(EndpointKind::Service);
}

std::shared_ptr<Server> DownloadEndpoint() {
    return GetEndpoint(EndpointKind::Download);
}

std::shared_ptr<Server> TransferEndpoint() {
    return GetEndpoint(EndpointKind::Transfer);
}

void SetEndpoint(EndpointKind kind, std::shared_ptr<Server> server) {
    Slots& slots = GetSlots();
    std::lock_guard<std::mutex> guard(slots.lock);
    slots.servers.at(static_cast<std::size_t>(kind)) = std::move(server);
}

void ResetEndpoints() {
    Slots& slots = GetSlots();
    std::lock_guard<std::mutex> guard(slots.lock);
    for (auto& slot : slots.servers) {
        slot.reset();
    }
}

}  // namespace Interop
