// lumivale-service: the local test service as a program of its own.
//   lumivale-service --make-certs DIR
//   lumivale-service --data DIR [--port N] [--http-port N|-1] [--seed-demo]
//                    [--cert trusted|wrong-ca|wrong-host|not-yet-valid] [--latency-ms N]
//                    [--plain-ids]
//                    [--bad-list OWNER=status|malformed|no-uid|oversize|cut|trickle|stray]...
//                    [--seed-load photos=N,id=L,text=B,friends=F,friend-photos=P,attributes=A,
//                                 path=C,friend-path=C,camera=N,guids=colliding|scattered]
// Prints the URLs it serves and the CA file, then runs until SIGINT or SIGTERM. SIGUSR1 makes it
// present a certificate of an unrelated CA from then on (the programs cannot verify its identity),
// SIGUSR2 the trusted one again (the --cert choice). --bad-list makes every photo list of that
// owner bad in that way (an HTTP 500, not well-formed, a photo without its uid, a body past what
// a reply may hold, cut off halfway, trickled out at 256 bytes every 2 s, or described with a photo
// nobody asked about); it may be given for several owners.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "tools/service/certs.h"
#include "tools/service/demo.h"
#include "tools/service/load.h"
#include "tools/service/service.h"

namespace {

// The replies and requests of a large account's sign-in are tens of MB, made and freed on any of
// the workers' threads, among millions of small blocks of the documents read and written: big
// blocks are mapped for themselves and go back to the system when freed, and the threads share
// two heaps, instead of each worker keeping in a heap of its own what its largest request took.
void BoundHeap() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    mallopt(M_ARENA_MAX, 2);
#endif
}

int usage() {
    std::cerr << "usage: lumivale-service --make-certs DIR\n"
                 "       lumivale-service --data DIR [--port N] [--http-port N|-1] "
                 "[--seed-demo] [--cert trusted|wrong-ca|wrong-host|not-yet-valid] "
                 "[--latency-ms N] [--plain-ids] "
                 "[--bad-list OWNER=status|malformed|no-uid|oversize|cut|trickle|stray]... "
                 "[--seed-load "
                 "photos=N,id=L,text=B,friends=F,friend-photos=P,attributes=A,path=C,"
                 "friend-path=C,camera=N,guids=colliding|scattered]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace lumivale::service;
    BoundHeap();
    Options options;
    // Nobody asks this service for its requests: it keeps none of them.
    options.record_requests = false;
    bool seed = false;
    std::optional<LoadShape> load;
    std::vector<Fault> bad_lists;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            const bool has_value = i + 1 < argc;
            if (arg == "--make-certs" && has_value) {
                make_certs(argv[++i]);
                return 0;
            } else if (arg == "--data" && has_value) {
                options.data_dir = argv[++i];
            } else if (arg == "--port" && has_value) {
                options.port = std::stoi(argv[++i]);
            } else if (arg == "--http-port" && has_value) {
                options.http_port = std::stoi(argv[++i]);
            } else if (arg == "--cert" && has_value) {
                const std::string choice = argv[++i];
                options.cert = choice == "wrong-ca"        ? CertChoice::wrong_ca
                               : choice == "wrong-host"    ? CertChoice::wrong_host
                               : choice == "not-yet-valid" ? CertChoice::not_yet_valid
                                                           : CertChoice::trusted;
            } else if (arg == "--latency-ms" && has_value) {
                options.latency = std::chrono::milliseconds(std::stoi(argv[++i]));
            } else if (arg == "--plain-ids") {
                options.plain_ids = true;
            } else if (arg == "--seed-load" && has_value) {
                load = parse_load(argv[++i]);
            } else if (arg == "--bad-list" && has_value) {
                bad_lists.push_back(owner_list_fault(argv[++i]));
            } else if (arg == "--seed-demo") {
                seed = true;
            } else {
                return usage();
            }
        }
        if (options.data_dir.empty()) {
            return usage();
        }
        // Block the stop signals before any thread starts, so that only sigwait receives them.
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, SIGINT);
        sigaddset(&signals, SIGTERM);
        sigaddset(&signals, SIGUSR1);
        sigaddset(&signals, SIGUSR2);
        pthread_sigmask(SIG_BLOCK, &signals, nullptr);

        Service service(options);
        if (seed) {
            seed_demo(service.store());
        }
        if (load) {
            seed_load(service.store(), *load);
        }
        for (Fault& fault : bad_lists) {
            service.add_fault(std::move(fault));
        }
        service.start();
        std::cout << "Service: " << service.service_url() << "\n"
                  << "Download: " << service.download_url() << "\n"
                  << "CA: " << service.ca_file().string() << "\n"
                  << "Update key: " << service.update_public_key() << "\n";
        if (seed) {
            std::cout << "Demo account: " << kDemoUser << " / " << kDemoPassword << "\n";
        }
        std::cout << "export LUMIVALE_SERVICE_URL=" << service.service_url()
                  << " LUMIVALE_DOWNLOAD_URL=" << service.download_url()
                  << " LUMIVALE_CA_FILE=" << service.ca_file().string() << std::endl;
        const CertChoice chosen = options.cert;
        int received = 0;
        while (sigwait(&signals, &received) == 0 && (received == SIGUSR1 || received == SIGUSR2)) {
            service.set_cert(received == SIGUSR1 ? CertChoice::wrong_ca : chosen);
            std::cout << (received == SIGUSR1 ? "Certificate: of an unrelated CA"
                                              : "Certificate: as chosen at the start")
                      << std::endl;
        }
        service.stop();
        std::cout << "Copies downloaded: " << service.copy_downloads() << std::endl;
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "lumivale-service: " << error.what() << "\n";
        return 1;
    }
}
