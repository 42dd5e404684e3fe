// Reading an account of many photos: `lumivale-cli photos` (its photo list and the descriptions of
// all its photos) and one sign-in through the job queue (the client's, into a new store), against
// the local service in this process seeded with accounts of 10,000, 50,000, 100,000 and 200,000
// photos in the service's own format (ids "/<owner>/<date>/photo/<uuid>", a file name and a
// title each). Each run is a process of its own (the tool, or this program again for the sign-in
// and the floor), so its wall time, processor time and peak memory are its own. Beside them, the
// floor of signin_floor.cpp: the same two replies read with libcurl and Expat alone into plain
// values with a hash index of the guids. Every case runs once per round, the cases of a round in a
// new random order, after one round that is not counted; the table gives medians and spreads,
// microseconds per photo, and how the time per photo at each size compares with that at the
// smallest (a cost linear in the photos keeps it near 1).
//
//   bench_photos [--rounds=N] [--filter=TEXT] [--sizes=A,B,...] [--prefix] [--again]
//   bench_photos --serve [--sizes=...] [--prefix]   (the seeded service alone, with the demo
//                                                   accounts, until stopped)
//
// LUMIVALE_BENCH_CLI=PATH runs another build of `lumivale-cli` (an earlier one, to compare with).
// --prefix adds an account of 150,000 photos whose ids share a long prefix (a 60-character owner)
// with 130-character titles (`prefix/photos/150000`); --again adds `resignin/N`, a second sign-in
// over the store the first one filled (the client's next start), timed alone.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/heap.h"
#include "interop/endpoints.h"
#include "signin_floor.h"
#include "signin_run.h"
#include "tools/service/credentials.h"
#include "tools/service/demo.h"
#include "tools/service/service.h"

extern char** environ;

namespace {

using bench::Clock;
using bench::SpreadOf;
namespace fs = std::filesystem;

const std::string Password = "secret";
constexpr int PrefixPhotos = 150000;

std::string AccountOf(int photos) {
    return "photos" + std::to_string(photos) + "@example.org";
}

// 48 + 12 characters: every id of its photos starts with the same 61 + 12 characters.
std::string PrefixAccount() {
    return std::string(48, 'p') + "@example.org";
}

fs::path Root() {
    static const fs::path root = [] {
        const fs::path folder =
            fs::temp_directory_path() / ("lv-bench-photos-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        return folder;
    }();
    return root;
}

void Seed(lumivale::service::Store& store, const std::string& uid, int photos, int title) {
    store.add_account(uid, Password, "premium", photos + 100);
    const std::string jpeg = "j";
    std::string padding(static_cast<std::size_t>(std::max(0, title - 24)), 't');
    for (int photo = 0; photo < photos; ++photo) {
        const std::string number = std::to_string(photo);
        store.add_media(uid, jpeg, jpeg, "Photo " + number + " at the harbour" + padding,
                        {{"original.name", "IMG_" + number + ".JPG"}});
    }
}

std::unique_ptr<lumivale::service::Service> StartService(const std::vector<int>& sizes,
                                                         bool prefix) {
    lumivale::service::Options options;
    options.data_dir = Root() / "certs";
    auto service = std::make_unique<lumivale::service::Service>(options);
    for (const int size : sizes) {
        Seed(service->store(), AccountOf(size), size, 24);
    }
    if (prefix) {
        Seed(service->store(), PrefixAccount(), PrefixPhotos, 130);
    }
    service->start();
    ::setenv("LUMIVALE_SERVICE_URL", service->service_url().c_str(), 1);
    ::setenv("LUMIVALE_DOWNLOAD_URL", service->download_url().c_str(), 1);
    ::setenv("LUMIVALE_CA_FILE", service->ca_file().c_str(), 1);
    return service;
}

// What one run of a child process took: wall and processor time, peak resident memory.
struct Run {
    double wall_ms = 0;
    double cpu_ms = 0;
    double peak_mb = 0;
};

// Starts a program and waits for it; its exit status, with its own processor time and peak
// memory in `usage`.
int StartAndWait(const std::vector<std::string>& args, const std::vector<std::string>& env,
                 const fs::path& err, rusage& usage) {
    std::vector<char*> argv;
    for (const auto& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& text : env) {
        envp.push_back(const_cast<char*>(text.c_str()));
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        return 127;
    }
    int status = 0;
    ::wait4(pid, &status, 0, &usage);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// The middle process between the bench and a measured program (`--measure PROGRAM ARGS...`):
// a program started straight from the bench would be charged the bench's own peak memory (the
// service and its photos), which a process takes over from the one that started it; started from
// this small process it is charged at most this one's. Writes "wall_ms cpu_ms peak_kb" to
// $HOME/measured.txt.
int RunMeasured(int argc, char** argv) {
    std::vector<std::string> args(argv + 2, argv + argc);
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        env.emplace_back(*entry);
    }
    const fs::path home = std::getenv("HOME");
    rusage usage{};
    const auto start = Clock::now();
    const int status = StartAndWait(args, env, home / "err.txt", usage);
    const double wall_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const double cpu_ms =
        static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    std::ofstream(home / "measured.txt")
        << wall_ms << " " << cpu_ms << " " << usage.ru_maxrss << "\n";
    return status;
}

// Runs a program through the middle process with HOME and the XDG folders in a new folder and
// waits for it; the wall time is the child's own figure when it writes one into figure.txt (the
// sign-in's and the floor's, without the start of the process), else its whole run.
Run Spawn(const std::string& self, const std::vector<std::string>& program, const fs::path& home) {
    fs::create_directories(home / "run");
    fs::permissions(home / "run", fs::perms::owner_all);
    std::vector<std::string> env_text;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        if (name != "HOME" && name.rfind("XDG_", 0) != 0 && name != "LUMIVALE_PASSWORD") {
            env_text.push_back(text);
        }
    }
    env_text.push_back("HOME=" + home.string());
    env_text.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
    env_text.push_back("XDG_DATA_HOME=" + (home / "data").string());
    env_text.push_back("XDG_CACHE_HOME=" + (home / "cache").string());
    env_text.push_back("XDG_RUNTIME_DIR=" + (home / "run").string());
    env_text.push_back("LUMIVALE_PASSWORD=" + Password);
    std::vector<std::string> args = {self, "--measure"};
    args.insert(args.end(), program.begin(), program.end());
    rusage usage{};
    const int status = StartAndWait(args, env_text, home / "err.txt", usage);
    if (status != 0) {
        std::ifstream err(home / "err.txt");
        std::stringstream text;
        text << err.rdbuf();
        throw std::runtime_error(program[0] + " failed: " + text.str());
    }
    Run run;
    std::ifstream measured(home / "measured.txt");
    double peak_kb = 0;
    measured >> run.wall_ms >> run.cpu_ms >> peak_kb;
    run.peak_mb = peak_kb / 1024.0;
    std::ifstream figure(home / "figure.txt");
    double own = 0;
    if (figure >> own) {
        run.wall_ms = own;
    }
    return run;
}

// The child's side: one sign-in through the job queue, or the floor; the wall time goes into
// $HOME/figure.txt.
int RunChild(const std::string& what, const std::string& uid) {
    if (what != "floor") {
        core::BoundHeapArenas();  // as the programs do
    }
    Interop::ResetEndpoints();
    const fs::path home = std::getenv("HOME");
    // The load accounts of signin_memory.sh have a password of their own.
    const char* given = std::getenv("LUMIVALE_PASSWORD");
    const std::string password = given != nullptr ? given : Password;
    double wall = 0;
    if (what == "signin") {
        bench::Project project;
        wall = project.SignIn(uid, password, 8, home / "media");
    } else if (what == "resignin") {
        // The second sign-in over the store the first one filled, as the client's next start.
        bench::Project project;
        project.SignIn(uid, Password, 8, home / "media", true);
        wall = project.SignIn(uid, Password, 8, home / "media");
    } else if (what == "floor") {
        // "--uid=A,B,...": the lists of the account A and its friends B, ..., all kept.
        std::vector<std::string> uids;
        for (std::size_t at = 0; at <= uid.size();) {
            const std::size_t comma = std::min(uid.find(',', at), uid.size());
            uids.push_back(uid.substr(at, comma - at));
            at = comma + 1;
        }
        const bench::SigninFloorTarget target{
            std::getenv("LUMIVALE_SERVICE_URL"), std::getenv("LUMIVALE_CA_FILE"), uids[0],
            "Basic " +
                lumivale::service::make_token(uids[0], lumivale::service::password_hash(password))};
        const auto start = Clock::now();
        if (uids.size() == 1) {
            bench::RunListingFloor(target, uids[0]);
        } else {
            bench::RunListingsFloor(target, uids);
        }
        wall = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    } else {
        return 2;
    }
    std::ofstream(home / "figure.txt") << wall << "\n";
    Logic::ShutdownJobThreads();
    return 0;
}

struct Case {
    std::string name;
    std::string kind;  // "photos", "signin", "floor"
    int photos;
    std::string uid;
    std::vector<Run> runs;
};

std::vector<double> Figures(const Case& one, double Run::*figure, double per = 1) {
    std::vector<double> values;
    for (const Run& run : one.runs) {
        values.push_back(run.*figure / per);
    }
    return values;
}

void Print(const std::vector<Case>& cases, int rounds) {
    std::printf("%d rounds, each case once per round in random order\n\n", rounds);
    std::printf("%-22s %10s %10s %10s %13s %10s %9s\n", "case", "median ms", "min ms", "max ms",
                "us/photo", "cpu ms", "peak MB");
    for (const Case& one : cases) {
        const auto wall = SpreadOf(Figures(one, &Run::wall_ms));
        const auto per = SpreadOf(Figures(one, &Run::wall_ms, one.photos / 1000.0));
        std::printf("%-22s %10.1f %10.1f %10.1f %6.2f [%4.2f-%4.2f] %8.1f %9.1f\n",
                    one.name.c_str(), wall.median, wall.low, wall.high, per.median, per.low,
                    per.high, bench::Median(Figures(one, &Run::cpu_ms)),
                    bench::Median(Figures(one, &Run::peak_mb)));
    }
    // Time per photo against the smallest size of the same kind, and against the floor.
    std::printf("\n%-22s %-16s %-16s\n", "case", "per photo / at", "over the floor");
    std::map<std::string, const Case*> smallest;
    std::map<int, const Case*> floors;
    for (const Case& one : cases) {
        if (smallest.count(one.kind) == 0 && one.name.rfind("prefix", 0) != 0) {
            smallest[one.kind] = &one;
        }
        if (one.kind == "floor") {
            floors[one.photos] = &one;
        }
    }
    for (const Case& one : cases) {
        const Case* base = smallest[one.kind];
        const double per = bench::Median(Figures(one, &Run::wall_ms, one.photos));
        std::string against = "-";
        if (base != nullptr && base != &one) {
            const double ratio = per / bench::Median(Figures(*base, &Run::wall_ms, base->photos));
            against = std::to_string(ratio).substr(0, 4) + "x " + std::to_string(base->photos);
        }
        std::string over = "-";
        if (one.kind != "floor" && floors.count(one.photos) != 0) {
            std::vector<double> ratios;
            const Case& floor = *floors[one.photos];
            for (std::size_t round = 0; round < one.runs.size(); ++round) {
                ratios.push_back(one.runs[round].wall_ms / floor.runs[round].wall_ms);
            }
            const auto spread = SpreadOf(ratios);
            char text[64];
            std::snprintf(text, sizeof text, "%.1fx [%.1f-%.1f]", spread.median, spread.low,
                          spread.high);
            over = text;
        }
        std::printf("%-22s %-16s %-16s\n", one.name.c_str(), against.c_str(), over.c_str());
    }
}

std::vector<int> SizesOf(const std::string& text) {
    std::vector<int> sizes;
    std::stringstream list(text);
    std::string item;
    while (std::getline(list, item, ',')) {
        sizes.push_back(std::max(1, std::atoi(item.c_str())));
    }
    return sizes;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 5;
    std::string filter;
    std::vector<int> sizes = {10000, 50000, 100000, 200000};
    bool prefix = false;
    bool again = false;
    bool serve = false;
    std::string child;
    std::string uid;
    if (argc > 2 && std::string(argv[1]) == "--measure") {
        return RunMeasured(argc, argv);
    }
    for (int index = 1; index < argc; ++index) {
        const std::string arg = argv[index];
        if (bench::ReadSharedOption(arg, rounds, filter)) {
            continue;
        }
        if (arg.rfind("--sizes=", 0) == 0) {
            sizes = SizesOf(arg.substr(8));
        } else if (arg == "--prefix") {
            prefix = true;
        } else if (arg == "--again") {
            again = true;
        } else if (arg == "--serve") {
            serve = true;
        } else if (arg.rfind("--child=", 0) == 0) {
            child = arg.substr(8);
        } else if (arg.rfind("--uid=", 0) == 0) {
            uid = arg.substr(6);
        } else {
            std::fprintf(stderr,
                         "usage: %s [--rounds=N] [--filter=TEXT] [--sizes=A,B,...] [--prefix] "
                         "[--again] [--serve]\n",
                         argv[0]);
            return 2;
        }
    }
    try {
        if (!child.empty()) {
            return RunChild(child, uid);
        }
        const auto service = StartService(sizes, prefix);
        if (serve) {
            // The client starts on the guest account's slideshow, as with the demo service.
            lumivale::service::seed_demo(service->store());
            std::printf(
                "export LUMIVALE_SERVICE_URL=%s LUMIVALE_DOWNLOAD_URL=%s "
                "LUMIVALE_CA_FILE=%s\naccounts photos<N>@example.org%s, password %s\n",
                service->service_url().c_str(), service->download_url().c_str(),
                service->ca_file().c_str(), prefix ? (" and " + PrefixAccount()).c_str() : "",
                Password.c_str());
            std::fflush(stdout);
            sigset_t signals;
            sigemptyset(&signals);
            sigaddset(&signals, SIGINT);
            sigaddset(&signals, SIGTERM);
            pthread_sigmask(SIG_BLOCK, &signals, nullptr);
            int received = 0;
            sigwait(&signals, &received);
            service->stop();
            std::error_code ignored;
            fs::remove_all(Root(), ignored);
            return 0;
        }
        std::vector<Case> all;
        std::vector<const char*> kinds = {"photos", "signin", "floor"};
        if (again) {
            kinds.push_back("resignin");
        }
        for (const int size : sizes) {
            for (const char* kind : kinds) {
                all.push_back({std::string(kind) + "/" + std::to_string(size),
                               kind,
                               size,
                               AccountOf(size),
                               {}});
            }
        }
        if (prefix) {
            all.push_back({"prefix/photos/" + std::to_string(PrefixPhotos),
                           "photos",
                           PrefixPhotos,
                           PrefixAccount(),
                           {}});
        }
        std::vector<Case> cases;
        for (auto& one : all) {
            if (one.name.find(filter) != std::string::npos) {
                cases.push_back(std::move(one));
            }
        }
        const std::string self = fs::read_symlink("/proc/self/exe").string();
        const char* other_cli = std::getenv("LUMIVALE_BENCH_CLI");
        const std::string cli = other_cli != nullptr ? other_cli : LUMIVALE_CLI_BIN;
        std::mt19937 shuffle{std::random_device{}()};
        std::vector<std::size_t> order(cases.size());
        for (std::size_t index = 0; index < order.size(); ++index) {
            order[index] = index;
        }
        int run = 0;
        for (int round = 0; round <= rounds; ++round) {
            std::shuffle(order.begin(), order.end(), shuffle);
            for (const std::size_t index : order) {
                Case& one = cases[index];
                const fs::path home = Root() / ("run-" + std::to_string(run++));
                const std::vector<std::string> program =
                    one.kind == "photos"
                        ? std::vector<std::string>{cli, "--user", one.uid, "photos"}
                        : std::vector<std::string>{self, "--child=" + one.kind, "--uid=" + one.uid};
                const Run result = Spawn(self, program, home);
                service->clear_requests();
                std::error_code ignored;
                fs::remove_all(home, ignored);
                if (round > 0) {
                    one.runs.push_back(result);
                }
                std::fprintf(stderr, "round %d %s %.0f ms\n", round, one.name.c_str(),
                             result.wall_ms);
            }
        }
        Print(cases, rounds);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_photos: %s\n", e.what());
        return 1;
    }
    std::error_code ignored;
    fs::remove_all(Root(), ignored);
    return 0;
}
