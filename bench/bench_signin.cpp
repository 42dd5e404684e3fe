// One sign-in through the job queue until AccountLogInSucceeded, against the local service seeded
// with accounts of 200 and 800 authorised friends of 50 photos each, 50 photos of their own and 5
// subscribed galleries (416 requests at 200 friends), on loopback and with 50 ms added to every
// reply; at 200 friends also over the store a first sign-in left, with every photo still listed or
// with one photo of each friend deleted in between. Beside it, the floor of signin_floor.cpp: a
// minimal libcurl and Expat client sending the same requests over one kept-alive connection or
// eight, reading every reply and storing nothing; for the accounts of many contacts also the floor
// that keeps them (contacts_store.cpp: every contact written into a SQLite users table of the
// client's shape, or over the table a first left, only the rows that differ). Every case runs once
// per round, the cases of a round in a new random order, after one round that is not counted; the
// table gives each case's median and spread and each goal's ratio.
//
//   bench_signin [--rounds=N] [--filter=TEXT]   (N >= 1, default 7; TEXT picks cases by name)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "contacts_store.h"
#include "interop/endpoints.h"
#include "logic/account/jobs/io_req_scheduler.h"
#include "signin_floor.h"
#include "signin_run.h"
#include "tools/service/credentials.h"
#include "tools/service/service.h"

namespace {

using bench::Clock;
using bench::Median;
using bench::ProcessCpuMs;
using bench::Spread;
using bench::SpreadOf;
namespace fs = std::filesystem;

constexpr int MostFriends = 800;
constexpr int PhotosEach = 50;
constexpr int Galleries = 5;
const std::string Password = "secret";

std::string AccountOf(int friends) {
    return "bench" + std::to_string(friends) + "@example.org";
}

// Accounts of 50 photos and this many contacts invited by e-mail (no account of their own, so no
// photo list to read): what a sign-in does with the contacts beyond reading them.
constexpr int ContactCounts[] = {20, 1000, 5000, 20000};

std::string AccountOfContacts(int contacts) {
    return "contacts" + std::to_string(contacts) + "@example.org";
}

fs::path Root() {
    static const fs::path root = [] {
        const fs::path folder =
            fs::temp_directory_path() / ("lv-bench-signin-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        ::setenv("HOME", folder.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        return folder;
    }();
    return root;
}

lumivale::service::Service& TheService() {
    static lumivale::service::Service* service = [] {
        lumivale::service::Options options;
        options.data_dir = Root() / "certs";
        auto* made = new lumivale::service::Service(options);
        auto& store = made->store();
        const std::string jpeg(300, 'j');
        const auto add_photos = [&](const std::string& owner) {
            for (int photo = 0; photo < PhotosEach; ++photo) {
                store.add_media(owner, jpeg, jpeg, "photo " + std::to_string(photo),
                                {{"original.name", "IMG_" + std::to_string(photo) + ".JPG"}});
            }
        };
        for (int index = 0; index < MostFriends; ++index) {
            const std::string name = "friend" + std::to_string(index) + "@example.org";
            store.add_account(name, "pw");
            add_photos(name);
        }
        for (int index = 0; index < Galleries; ++index) {
            const std::string glid = "g" + std::to_string(index);
            store.add_gallery(glid, "Gallery " + std::to_string(index), "about", jpeg);
            for (int photo = 0; photo < 4; ++photo) {
                store.add_gallery_media(glid, jpeg, jpeg, "gallery photo");
            }
        }
        for (const int friends : {200, MostFriends}) {
            const std::string uid = AccountOf(friends);
            store.add_account(uid, Password);
            add_photos(uid);
            for (int index = 0; index < friends; ++index) {
                store.connect(uid, "friend" + std::to_string(index) + "@example.org");
            }
            for (int index = 0; index < Galleries; ++index) {
                store.subscribe(uid, "g" + std::to_string(index));
            }
        }
        for (const int contacts : ContactCounts) {
            const std::string uid = AccountOfContacts(contacts);
            store.add_account(uid, Password);
            add_photos(uid);
            for (int index = 0; index < contacts; ++index) {
                store.add_contact(uid, "invited" + std::to_string(index) + "@example.org");
            }
        }
        made->start();
        ::setenv("LUMIVALE_SERVICE_URL", made->service_url().c_str(), 1);
        ::setenv("LUMIVALE_DOWNLOAD_URL", made->download_url().c_str(), 1);
        ::setenv("LUMIVALE_CA_FILE", made->ca_file().c_str(), 1);
        Interop::ResetEndpoints();
        return made;
    }();
    return *service;
}

struct Case {
    std::string name;
    int latency_ms;
    int friends;
    std::function<double()> run;  // one run's wall time in ms
    std::vector<double> wall;     // per round
    std::vector<double> cpu;      // process CPU in ms, service included
    std::size_t requests = 0;
};

// A goal: the first case's time over the second's, taken round by round, at most `ratio`, and
// the first case's median at most `limit_ms` (0: no limit).
struct Goal {
    std::string numerator;
    std::string denominator;
    double ratio;
    double limit_ms;
};

const Case* Find(const std::vector<Case>& cases, const std::string& name) {
    for (const Case& one : cases) {
        if (one.name == name) {
            return &one;
        }
    }
    return nullptr;
}

void PrintGoals(const std::vector<Case>& cases, const std::vector<Goal>& goals) {
    std::printf("\n%-24s %-22s %-26s %-9s %-13s %s\n", "project", "against",
                "ratio median [min-max]", "goal", "limit", "met");
    for (const Goal& goal : goals) {
        const Case* top = Find(cases, goal.numerator);
        const Case* bottom = Find(cases, goal.denominator);
        if (top == nullptr || bottom == nullptr || top->wall.empty()) {
            continue;
        }
        std::vector<double> ratios;
        for (std::size_t round = 0; round < top->wall.size(); ++round) {
            ratios.push_back(top->wall[round] / bottom->wall[round]);
        }
        const Spread ratio = SpreadOf(ratios);
        const double median = Median(top->wall);
        const bool met =
            ratio.median <= goal.ratio && (goal.limit_ms == 0 || median <= goal.limit_ms);
        const std::string limit =
            goal.limit_ms == 0 ? "-"
                               : "<= " + std::to_string(static_cast<int>(goal.limit_ms)) + " ms";
        std::printf("%-24s %-22s %5.2fx [%4.2f-%5.2f]       <= %4.2fx  %-13s %s\n",
                    goal.numerator.c_str(), goal.denominator.c_str(), ratio.median, ratio.low,
                    ratio.high, goal.ratio, limit.c_str(), met ? "yes" : "NO");
    }
}

// One column of the contacts table, right-aligned: the value, or "-" where a case is missing
// (NaN).
constexpr double NotThere = std::numeric_limits<double>::quiet_NaN();

std::string Column(int width, const char* format, double value) {
    char text[32] = "-";
    if (!std::isnan(value)) {
        std::snprintf(text, sizeof text, format, value);
    }
    char column[48];
    std::snprintf(column, sizeof column, "%*s", width, text);
    return column;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 7;
    std::string filter;
    for (int index = 1; index < argc; ++index) {
        const std::string arg = argv[index];
        if (!bench::ReadSharedOption(arg, rounds, filter)) {
            std::fprintf(stderr, "usage: %s [--rounds=N] [--filter=TEXT]\n", argv[0]);
            return 2;
        }
    }
    Root();
    auto& service = TheService();
    int run = 0;
    try {
        bench::Project project;
        const auto targetOf = [&](const std::string& uid) {
            return bench::SigninFloorTarget{
                service.service_url(), service.ca_file().string(), uid,
                "Basic " +
                    lumivale::service::make_token(uid, lumivale::service::password_hash(Password))};
        };
        const auto floorOf = [&](const std::string& uid, std::size_t connections) {
            return [target = targetOf(uid), connections] {
                const auto start = Clock::now();
                bench::RunSigninFloor(target, connections);
                return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            };
        };
        const auto floor = [&](int friends, std::size_t connections) {
            return floorOf(AccountOf(friends), connections);
        };
        // A sign-in with the contacts: the first over a new store, or (second) a sign-in over the
        // store a first one left, timed alone.
        const auto contactsJob = [&](int contacts, bool second) {
            return [&project, &run, contacts, second] {
                const std::string uid = AccountOfContacts(contacts);
                const fs::path media = Root() / ("media-" + std::to_string(run++));
                if (second) {
                    project.SignIn(uid, Password, 8, media, true);
                }
                return project.SignIn(uid, Password, 8, media);
            };
        };
        // The floor that keeps the contacts: the floor's requests over one connection, then every
        // contact written into a file made beforehand, untimed, as the first sign-in's new store;
        // the second over the file such a first (untimed) left, writing only what differs.
        const auto storingFloor = [&](int contacts, bool second) {
            return [target = targetOf(AccountOfContacts(contacts)), &run, contacts, second] {
                const fs::path file = Root() / ("floor-" + std::to_string(run++) + ".db");
                bench::CreateContactsStore(file.string());
                if (second) {
                    std::vector<bench::Contact> first;
                    bench::RunSigninFloor(target, 1, &first);
                    bench::StoreContacts(file.string(), first, false);
                }
                const auto start = Clock::now();
                std::vector<bench::Contact> kept;
                bench::RunSigninFloor(target, 1, &kept);
                const std::size_t written = bench::StoreContacts(file.string(), kept, second);
                const double ms =
                    std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                fs::remove(file);
                fs::remove(file.string() + "-journal");
                if (kept.size() != static_cast<std::size_t>(contacts) ||
                    written != (second ? 0 : kept.size())) {
                    throw std::runtime_error("the storing floor wrote " + std::to_string(written) +
                                             " rows of " + std::to_string(kept.size()));
                }
                return ms;
            };
        };
        // A sign-in over the store a first one left (untimed), timed alone: every photo still
        // listed (`second`), or one photo of each friend deleted from the service in between
        // (`gone`), which the lists find gone and take out of the store with its rows.
        const auto again = [&](int friends, bool gone) {
            return [&project, &run, &service, friends, gone] {
                const std::string uid = AccountOf(friends);
                const fs::path media = Root() / ("media-" + std::to_string(run++));
                std::vector<std::string> deleted;
                for (int index = 0; gone && index < friends; ++index) {
                    deleted.push_back(
                        service.store().add_media("friend" + std::to_string(index) + "@example.org",
                                                  "jpeg", "jpeg", "deleted photo"));
                }
                project.SignIn(uid, Password, 8, media, true);
                service.store().with([&](lumivale::service::State& state) {
                    for (const std::string& guid : deleted) {
                        state.erase_media(guid);
                    }
                });
                return project.SignIn(uid, Password, 8, media);
            };
        };
        const auto job = [&](int friends, std::size_t readAhead) {
            return [&project, &run, friends, readAhead] {
                return project.SignIn(AccountOf(friends), Password, readAhead,
                                      Root() / ("media-" + std::to_string(run++)));
            };
        };
        std::vector<Case> all = {
            {"signin/0ms/200/ahead8", 0, 200, job(200, 8), {}, {}, 0},
            {"signin/0ms/200/ahead1", 0, 200, job(200, 1), {}, {}, 0},
            {"signin/0ms/200/second", 0, 200, again(200, false), {}, {}, 0},
            {"signin/0ms/200/gone", 0, 200, again(200, true), {}, {}, 0},
            {"floor/0ms/200/conn1", 0, 200, floor(200, 1), {}, {}, 0},
            {"floor/0ms/200/conn8", 0, 200, floor(200, 8), {}, {}, 0},
            {"signin/0ms/800/ahead8", 0, 800, job(800, 8), {}, {}, 0},
            {"floor/0ms/800/conn1", 0, 800, floor(800, 1), {}, {}, 0},
            {"signin/50ms/200/ahead8", 50, 200, job(200, 8), {}, {}, 0},
            {"floor/50ms/200/conn8", 50, 200, floor(200, 8), {}, {}, 0},
        };
        for (const int contacts : ContactCounts) {
            const std::string count = std::to_string(contacts);
            all.push_back(
                {"contacts/" + count + "/first", 0, 0, contactsJob(contacts, false), {}, {}, 0});
            all.push_back(
                {"contacts/" + count + "/second", 0, 0, contactsJob(contacts, true), {}, {}, 0});
            all.push_back({"floor/contacts/" + count,
                           0,
                           0,
                           floorOf(AccountOfContacts(contacts), 1),
                           {},
                           {},
                           0});
            for (const bool second : {false, true}) {
                all.push_back(
                    {"floor/contacts/" + count + (second ? "/stored-second" : "/stored-first"),
                     0,
                     0,
                     storingFloor(contacts, second),
                     {},
                     {},
                     0});
            }
        }
        std::vector<Case> cases;
        for (auto& one : all) {
            if (one.name.find(filter) != std::string::npos) {
                cases.push_back(std::move(one));
            }
        }
        std::mt19937 shuffle{std::random_device{}()};
        std::vector<std::size_t> order(cases.size());
        for (std::size_t index = 0; index < order.size(); ++index) {
            order[index] = index;
        }
        for (int round = 0; round <= rounds; ++round) {
            std::shuffle(order.begin(), order.end(), shuffle);
            for (const std::size_t index : order) {
                Case& one = cases[index];
                service.set_latency(std::chrono::milliseconds(one.latency_ms));
                service.clear_requests();
                const double cpu = ProcessCpuMs();
                const double wall = one.run();
                if (round == 0) {
                    continue;  // warming up
                }
                one.cpu.push_back(ProcessCpuMs() - cpu);
                one.wall.push_back(wall);
                one.requests = service.requests().size();
            }
        }
        service.set_latency(std::chrono::milliseconds(0));

        std::printf("%d rounds, each case once per round in random order\n\n", rounds);
        std::printf("%-34s %8s %10s %10s %12s %9s\n", "case", "requests", "median ms", "min ms",
                    "max ms", "cpu ms");
        for (const Case& one : cases) {
            const Spread wall = SpreadOf(one.wall);
            std::printf("%-34s %8zu %10.1f %10.1f %12.1f %9.1f\n", one.name.c_str(), one.requests,
                        wall.median, wall.low, wall.high, Median(one.cpu));
        }
        PrintGoals(cases, {{"signin/0ms/200/ahead8", "floor/0ms/200/conn1", 1.5, 1000},
                           {"signin/0ms/200/ahead1", "floor/0ms/200/conn1", 1.5, 1000},
                           {"signin/50ms/200/ahead8", "floor/50ms/200/conn8", 1.1, 4000},
                           {"signin/0ms/800/ahead8", "signin/0ms/200/ahead8", 4.5, 0},
                           {"floor/0ms/800/conn1", "floor/0ms/200/conn1", 4.5, 0}});
        // Beyond the reading itself, many contacts cost the sign-in no more than 20: each
        // sign-in over the floor's reading of the same replies and over the floor that also keeps
        // the contacts (first over stored-first, second over stored-second), as the ratio of the
        // medians and as what the sign-in takes beyond the floor (its median less the floor's).
        std::printf("\n%-9s %-8s%12s%12s%18s%18s\n", "contacts", "sign-in", "over floor",
                    "over stored", "beyond floor ms", "beyond stored ms");
        for (const int contacts : ContactCounts) {
            const std::string count = std::to_string(contacts);
            for (const std::string which : {"first", "second"}) {
                const Case* signin = Find(cases, "contacts/" + count + "/" + which);
                if (signin == nullptr || signin->wall.empty()) {
                    continue;
                }
                const double own = Median(signin->wall);
                std::string ratios;
                std::string beyond;
                for (const std::string& name :
                     {"floor/contacts/" + count, "floor/contacts/" + count + "/stored-" + which}) {
                    const Case* base = Find(cases, name);
                    const double median =
                        base != nullptr && !base->wall.empty() ? Median(base->wall) : NotThere;
                    ratios += Column(12, "%.2fx", own / median);
                    beyond += Column(18, "%.1f", own - median);
                }
                std::printf("%-9s %-8s%s%s\n", count.c_str(), which.c_str(), ratios.c_str(),
                            beyond.c_str());
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_signin: %s\n", e.what());
        return 1;
    }
    Logic::ShutdownJobThreads();
    std::error_code ignored;
    fs::remove_all(Root(), ignored);
    return 0;
}
