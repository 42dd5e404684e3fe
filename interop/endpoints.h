#pragma once
// The three process-wide transports: the service endpoint (every protocol request), the download
// endpoint (update manifest and package) and the transfer endpoint with an empty base (the
// absolute storage URLs the service grants). Each is made on first use from the transport
// settings and then shared; any thread may ask for them (a mutex guards the slots). The settings
// come from one function so that a persistent store can feed them later.
#include <cstdint>
#include <memory>
#include <string>

#include "interop/server.h"

namespace Interop {

struct TransportSettings {
    std::wstring ServiceUrl;          // base of the service endpoint
    std::wstring DownloadUrl;         // base of the download endpoint
    std::wstring CaFile;              // CA certificate file trusted in addition to the system's
    std::int32_t CallTimeoutMs = 0;   // each call's time-out (see NetworkServer)
    std::int32_t CallDeadlineMs = 0;  // each call's deadline (see NetworkServer)
};

// The built-in values, each replaced by its environment variable when that is set and not empty:
// LUMIVALE_SERVICE_URL, LUMIVALE_DOWNLOAD_URL, LUMIVALE_CA_FILE, LUMIVALE_CALL_TIMEOUT_MS (whole
// milliseconds from 1 to 600000) and LUMIVALE_CALL_DEADLINE_MS (from 1 to 3600000); any other
// value of those two leaves the built-in one.
TransportSettings LoadTransportSettings();

enum class EndpointKind { Service, Download, Transfer };

std::shared_ptr<Server> GetEndpoint(EndpointKind kind);
std::shared_ptr<Server> ServiceEndpoint();
std::shared_ptr<Server> DownloadEndpoint();
std::shared_ptr<Server> TransferEndpoint();

// Puts another transport in an endpoint's place; an empty pointer makes the next use build it
// again from the settings.
void SetEndpoint(EndpointKind kind, std::shared_ptr<Server> server);
// Drops all three, so that the next use reads the settings again.
void ResetEndpoints();

}  // namespace Interop
