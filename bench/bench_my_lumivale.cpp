// My Lumivale at a heavy user's size: the client's My Lumivale container on its canvas, over an
// account context of this process holding N photos of the account (10,000, 100,000 and 200,000)
// and 20,000 invited contacts, as a sign-in leaves them (no thumbnail is on disk yet; the bench
// has no service, so the downloads the list asks for are noted and not made). Each case is a
// process of its own (this program again, or the floor `my_lumivale_floor`, Qt Widgets alone:
// a bare QListView of N rows in the same layout over a model that keeps nothing per row), and
// prints: the time from the opening (My Photos) until the list's first screen of tiles is drawn
// (open_ms), the time to drag the list to its end in 20 steps until the last tile is drawn
// (scroll_ms), the longest gap of a 2 ms timer on the interface thread over two openings, the
// scrolling and two closings (stall_ms), and resident memory after opening and closing twice
// beside that before the first opening (grown_mb), and the longest stall while 1,000 rows
// scattered over the list go at once (scatter_stall_ms: photos deleted elsewhere, as a poll learns
// of them). The client's cases then time the actions at the account's size: the edge dragged at
// the end of My Photos (the longest stall, and whether the place was kept), a deletion's answer,
// "View My Photos", "Return to All Photos" and the sign-out (the longest stall of each). Every
// case runs once per round, the cases of a round in a new random order; the tables give medians
// and spreads.
//
//   xvfb-run -a -s "-screen 0 1280x800x24" build/bench/bench_my_lumivale [--rounds=N]
//       [--sizes=A,B,...] [--contacts=N]
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/heavy_account.h"
#include "bench/process_figures.h"
#include "client/canvas_view.h"
#include "client/model.h"
#include "client/views/my/friend_list.h"
#include "client/views/my/my_lumivale_view.h"
#include "client/views/my/photo_tile_model.h"
#include "client/views/my/photos_list.h"
#include "client/views/my/photos_panel.h"
#include "client/views/my/share_panel.h"
#include "logic/account/context/record_stream_auto_filter.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/controller.h"
#include "logic/account/jobs/view_ids.h"
#include "logic/events/events.h"
#include "logic/model/record_stream_type.h"
#include "logic/slideshow/slideshow_context.h"
#include "logic/store/app_registry.h"
#include "logic/store/registry_names.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The controller of a client without a service: the operations the container starts are noted
// only, the window operations go through the model as the client's do.
class NoServiceController : public Logic::Controller {
public:
    using Logic::Controller::Controller;
    void RecordStreamGet(const std::shared_ptr<Logic::RecordStream>&) override { ++downloads; }
    void RecordRefresh(const std::wstring&) override {}
    void RecordRefreshAside(const std::wstring&) override {}
    void FriendRefresh() override {}
    int downloads = 0;
};

// Counts the playlist's filter changes once set (told from the thread that set them).
struct FilterChanges : Logic::IEventObserver {
    using IEventObserver::OnEvent;
    void OnEvent(const Logic::Event::PlaylistFilterSet&) override { ++told; }
    void OnEvent(const Logic::Event::PlaylistFilterReset&) override { ++told; }
    std::atomic<int> told{0};
};

bool PumpUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 600000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

double Ms(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// One case of the client, in this process.
int RunClient(int argc, char** argv, int photos, int contacts) {
    QApplication app(argc, argv);
    Logic::AppRegistry::instance()->CreateKey(Logic::Registry::ProgramKey);
    Logic::InstallSlideshow();
    auto model = std::make_shared<Client::Model>();
    model->ChangeFiltersOffThisThread();  // as the client's main window does
    auto controller = std::make_shared<NoServiceController>(model);
    auto context = lumivale::bench::HeavyAccount(model, photos, contacts);
    auto canvas = std::make_unique<Client::CanvasView>(model, controller);
    auto* container = new Client::MyLumivaleView(model, controller);
    canvas->SetOverlay(Client::Overlay::MyLumivale, container);
    canvas->resize(1280, 760);
    canvas->show();
    PumpUntil([&] { return canvas->isVisible(); });
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
    }
    auto* list = container->PhotosPanel()->List();
    QListView* view = list->View();
    const auto* tiles = list->Tiles();

    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    int ticked = 0;
    QTimer ticks;
    ticks.setInterval(2);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
        ++ticked;
    });
    const double settled = lumivale::bench::ResidentMegabytes();
    // The longest gap of the ticks since the phase began.
    const auto phase = [&] {
        clock.start();
        last = 0;
        longest = 0;
    };
    // A tick after the phase's work, so the gap that work made is counted.
    const auto settle = [&] {
        const int before = ticked;
        PumpUntil([&] { return ticked > before; });
    };
    double openMs = 0;
    double scrollMs = 0;
    qint64 openStall = 0;
    qint64 scrollStall = 0;
    qint64 closeStall = 0;
    ticks.start();
    for (int round = 0; round < 2; ++round) {
        phase();
        QElapsedTimer timer;
        timer.start();
        model->OpenWindow(Logic::ViewId::MyPhotos);
        PumpUntil([&] { return view->isVisible() && tiles->IsDrawn(0); });
        settle();
        openStall = std::max(openStall, longest);
        if (round == 0) {
            openMs = Ms(timer);
            // A large list shows its first screens before all its rows have come.
            PumpUntil([&] { return list->TileCount() == photos; });
            phase();
            timer.restart();
            QScrollBar* bar = view->verticalScrollBar();
            for (int step = 1; step <= 20; ++step) {
                bar->setValue(bar->maximum() * step / 20);
                const int row = view->indexAt(view->viewport()->rect().center()).row();
                PumpUntil([&] { return row < 0 || tiles->IsDrawn(row); });
            }
            PumpUntil([&] { return tiles->IsDrawn(photos - 1); });
            scrollMs = Ms(timer);
            settle();
            scrollStall = longest;
        }
        phase();
        model->CloseAllWindows();
        PumpUntil([&] { return !container->isVisible() && list->TileCount() == 0; });
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
        }
        settle();
        closeStall = std::max(closeStall, longest);
    }
    // The Friends section: from its opening until every contact is listed and the columns are
    // sized, and the longest stall meanwhile.
    const double after = lumivale::bench::ResidentMegabytes();
    auto* friends = container->SharePanel()->List();
    phase();
    QElapsedTimer shareTimer;
    shareTimer.start();
    model->OpenWindow(Logic::ViewId::Share);
    PumpUntil([&] {
        return friends->isVisible() && friends->GetItemCount() == contacts && !friends->IsFilling();
    });
    const double shareMs = Ms(shareTimer);
    settle();
    const qint64 shareStall = longest;
    model->CloseAllWindows();
    PumpUntil([&] { return !container->isVisible(); });

    // My Photos at the end of the list, the window's edge dragged through 16 widths (20 px a
    // step, 30 ms each, a hand's pace), then widened by 50 px: the longest stall, and whether
    // the photo first in view before is still in view once laid out.
    model->OpenWindow(Logic::ViewId::MyPhotos);
    PumpUntil([&] { return view->isVisible() && list->TileCount() == photos; });
    view->scrollToBottom();
    PumpUntil([&] { return tiles->IsDrawn(photos - 1); });
    const auto shownFor = [](int ms) {
        QElapsedTimer shown;
        shown.start();
        PumpUntil([&] { return shown.elapsed() >= ms; });
    };
    // The photo first in view at the end of the list, kept in view through the resizes.
    const QModelIndex place = view->indexAt(QPoint(0, 0));
    const auto placeInView = [&] {
        return view->visualRect(place).intersects(view->viewport()->rect());
    };
    phase();
    for (int step = 1; step <= 16; ++step) {
        canvas->resize(1280 - 20 * step, 760);
        shownFor(30);
    }
    shownFor(200);  // the view lays out 100 ms after the last resize
    int kept = placeInView() ? 1 : 0;
    canvas->resize(canvas->width() + 50, 760);
    shownFor(200);
    kept += placeInView() ? 1 : 0;
    settle();
    const qint64 resizeStall = longest;
    // A photo in the middle deleted: the service's answer as the deletion's job gives it (the
    // account's part is done on the job thread, so before the timing), until its row is gone.
    const auto doomed = tiles->Tiles()[static_cast<std::size_t>(photos / 2)].record;
    context->RemoveRecord(doomed);
    phase();
    model->Fire(Logic::Event::RecordDelSucceeded(doomed->GetGuid(), doomed));
    PumpUntil([&] { return list->TileCount() == photos - 1; });
    settle();
    const qint64 deleteStall = longest;
    // 1,000 photos scattered over the list deleted elsewhere, as one poll learns of them: the
    // account's part is done on the job thread, so before the timing; until their rows are gone.
    const int scattered = std::min(1000, tiles->rowCount() / 2);
    Logic::UserContext::RecordList gone;
    const int step = tiles->rowCount() / std::max(1, scattered);
    for (int i = 0; i < scattered; ++i) {
        gone.push_back(tiles->Tiles()[static_cast<std::size_t>(i * step + i * 37 % step)].record);
    }
    gone = context->RemoveRecords(gone);
    const int left = tiles->rowCount() - static_cast<int>(gone.size());
    phase();
    model->Fire(Logic::Event::RecordsGone(lumivale::bench::kHeavyAccount, gone));
    PumpUntil([&] { return list->TileCount() == left; });
    settle();
    const qint64 scatterStall = longest;
    gone.clear();
    model->CloseAllWindows();
    PumpUntil([&] { return !container->isVisible(); });
    // "View My Photos" and "Return to All Photos": the slideshow restricted to the account's own
    // photos and back to every photo, as the sign-in set it; each until it is set.
    FilterChanges changes;
    model->Subscribe(&changes);
    const auto untilSet = [&](const std::function<void()>& change) {
        const int before = changes.told;
        change();
        PumpUntil([&] { return changes.told > before; });
        settle();
    };
    untilSet([&] {
        model->SetPlaylistFilter(
            std::make_shared<Logic::RecordStreamAutoFilter>(std::wstring(), model));
    });
    phase();
    untilSet([&] {
        model->SetPlaylistFilter(std::make_shared<Logic::RecordStreamAutoFilter>(
            lumivale::bench::kHeavyAccount, Logic::RecordStreamType::Original, 0, model));
    });
    const qint64 mineStall = longest;
    phase();
    untilSet([&] { model->ResetPlaylistFilter(); });
    const qint64 allStall = longest;
    model->Unsubscribe(&changes);
    const int playlist = model->GetPlaylistCount();
    // The sign-out: its event, then the account let go as the main window does.
    context.reset();
    phase();
    model->Fire(Logic::Event::AccountLogOutSucceeded());
    model->ResetUserContext();
    settle();
    const qint64 signOutStall = longest;
    ticks.stop();
    std::printf(
        "resize_stall_ms=%lld resize_kept=%d delete_stall_ms=%lld mine_stall_ms=%lld "
        "all_stall_ms=%lld signout_stall_ms=%lld playlist=%d\n",
        static_cast<long long>(resizeStall), kept, static_cast<long long>(deleteStall),
        static_cast<long long>(mineStall), static_cast<long long>(allStall),
        static_cast<long long>(signOutStall), playlist);
    std::printf("scatter_stall_ms=%lld\n", static_cast<long long>(scatterStall));
    std::printf(
        "open_ms=%.1f scroll_ms=%.1f open_stall_ms=%lld scroll_stall_ms=%lld "
        "close_stall_ms=%lld settled_mb=%.1f after_mb=%.1f share_ms=%.1f share_stall_ms=%lld\n",
        openMs, scrollMs, static_cast<long long>(openStall), static_cast<long long>(scrollStall),
        static_cast<long long>(closeStall), settled, after, shareMs,
        static_cast<long long>(shareStall));
    std::fflush(stdout);
    canvas.reset();
    model->ResetUserContext();
    return 0;
}

struct Figures {
    double open = 0, scroll = 0, openStall = 0, scrollStall = 0, closeStall = 0, grown = 0;
    // The Friends section's opening (the client's cases only; -1 for the floor).
    double share = -1, shareStall = -1;
    // The actions at the account's size (the client's cases only; -1 for the floor): the longest
    // stalls of the resize, the deletion, "View My Photos", "Return to All Photos" and the
    // sign-out, and whether the resize kept the last photo in view (2: after both resizes).
    double resizeStall = -1, kept = -1, deleteStall = -1, mineStall = -1, allStall = -1,
           signOutStall = -1;
    // 1,000 scattered rows removed at once (the client and the floor).
    double scatterStall = -1;
};

// Runs one case as a process of its own and reads its line; nothing when it failed.
std::optional<Figures> RunCase(const std::vector<std::string>& args) {
    int pipes[2];
    if (::pipe(pipes) != 0) {
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipes[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipes[0]);
    std::vector<char*> argv;
    for (const auto& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int failed = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipes[1]);
    std::string out;
    char buffer[4096];
    for (ssize_t n = 0; !failed && (n = ::read(pipes[0], buffer, sizeof buffer)) > 0;) {
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipes[0]);
    int status = 0;
    if (failed || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "case failed: %s\n", args[0].c_str());
        return std::nullopt;
    }
    Figures f;
    double settled = 0;
    double after = 0;
    long long stalls[3] = {};
    const auto line = out.find("open_ms=");
    if (line == std::string::npos ||
        std::sscanf(out.c_str() + line,
                    "open_ms=%lf scroll_ms=%lf open_stall_ms=%lld scroll_stall_ms=%lld "
                    "close_stall_ms=%lld settled_mb=%lf after_mb=%lf",
                    &f.open, &f.scroll, &stalls[0], &stalls[1], &stalls[2], &settled,
                    &after) != 7) {
        return std::nullopt;
    }
    f.openStall = static_cast<double>(stalls[0]);
    f.scrollStall = static_cast<double>(stalls[1]);
    f.closeStall = static_cast<double>(stalls[2]);
    f.grown = after - settled;
    long long shareStall = 0;
    if (const auto share = out.find("share_ms=");
        share != std::string::npos &&
        std::sscanf(out.c_str() + share, "share_ms=%lf share_stall_ms=%lld", &f.share,
                    &shareStall) == 2) {
        f.shareStall = static_cast<double>(shareStall);
    }
    long long acts[5] = {};
    int kept = 0;
    if (const auto at = out.find("resize_stall_ms=");
        at != std::string::npos &&
        std::sscanf(out.c_str() + at,
                    "resize_stall_ms=%lld resize_kept=%d delete_stall_ms=%lld mine_stall_ms=%lld "
                    "all_stall_ms=%lld signout_stall_ms=%lld",
                    &acts[0], &kept, &acts[1], &acts[2], &acts[3], &acts[4]) == 6) {
        f.resizeStall = static_cast<double>(acts[0]);
        f.kept = kept;
        f.deleteStall = static_cast<double>(acts[1]);
        f.mineStall = static_cast<double>(acts[2]);
        f.allStall = static_cast<double>(acts[3]);
        f.signOutStall = static_cast<double>(acts[4]);
    }
    long long scatterStall = 0;
    if (const auto at = out.find("scatter_stall_ms=");
        at != std::string::npos &&
        std::sscanf(out.c_str() + at, "scatter_stall_ms=%lld", &scatterStall) == 1) {
        f.scatterStall = static_cast<double>(scatterStall);
    }
    return f;
}

struct Spread {
    double median = 0, low = 0, high = 0;
};

Spread SpreadOf(std::vector<double> values) {
    if (values.empty()) {
        return {};
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
}

std::vector<int> ParseSizes(const std::string& text) {
    std::vector<int> sizes;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ',')) {
        if (const int n = std::atoi(part.c_str()); n > 0) {
            sizes.push_back(n);
        }
    }
    return sizes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::string(argv[1]) == "--case") {
        return RunClient(argc, argv, std::atoi(argv[2]), std::atoi(argv[3]));
    }
    int rounds = 5;
    int contacts = 20000;
    std::vector<int> sizes = {10000, 100000, 200000};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--rounds=", 0) == 0) {
            rounds = std::max(1, std::atoi(arg.c_str() + 9));
        } else if (arg.rfind("--sizes=", 0) == 0) {
            sizes = ParseSizes(arg.substr(8));
        } else if (arg.rfind("--contacts=", 0) == 0) {
            contacts = std::max(0, std::atoi(arg.c_str() + 11));
        } else {
            std::fprintf(stderr, "unknown option: %s\n", arg.c_str());
            return 2;
        }
    }
    // The cases keep their settings and stores in a private home.
    const fs::path home =
        fs::temp_directory_path() / ("lv-bench-my-home-" + std::to_string(getpid()));
    fs::create_directories(home);
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
        ::setenv(name, home.c_str(), 1);
    }
    const std::string self = fs::canonical("/proc/self/exe").string();
    const std::string floor = (fs::path(self).parent_path() / "my_lumivale_floor").string();
    struct Case {
        std::string name;
        std::vector<std::string> args;
    };
    std::vector<Case> cases;
    for (const int size : sizes) {
        cases.push_back({"client/" + std::to_string(size),
                         {self, "--case", std::to_string(size), std::to_string(contacts)}});
        cases.push_back({"floor/" + std::to_string(size), {floor, std::to_string(size)}});
    }
    std::map<std::string, std::vector<Figures>> results;
    std::mt19937 random(std::random_device{}());
    for (int round = 0; round < rounds; ++round) {
        std::shuffle(cases.begin(), cases.end(), random);
        for (const auto& c : cases) {
            if (const auto figures = RunCase(c.args)) {
                results[c.name].push_back(*figures);
                std::fprintf(stderr,
                             "round %d %s: open %.1f ms, scroll %.1f ms, stalls %.0f/%.0f/%.0f "
                             "ms, grown %.1f MB\n",
                             round + 1, c.name.c_str(), figures->open, figures->scroll,
                             figures->openStall, figures->scrollStall, figures->closeStall,
                             figures->grown);
            }
        }
    }
    const auto show = [](const std::vector<double>& values) {
        const Spread s = SpreadOf(values);
        char text[64];
        std::snprintf(text, sizeof text, "%.1f [%.1f, %.1f]", s.median, s.low, s.high);
        return std::string(text);
    };
    std::printf("%-14s %4s %-22s %-22s %-22s %-22s %-22s %-22s\n", "case", "runs", "open_ms",
                "scroll_ms", "open_stall_ms", "scroll_stall_ms", "close_stall_ms", "grown_mb");
    for (const auto& [name, runs] : results) {
        std::vector<double> columns[6];
        for (const auto& f : runs) {
            const double values[6] = {f.open,        f.scroll,     f.openStall,
                                      f.scrollStall, f.closeStall, f.grown};
            for (int i = 0; i < 6; ++i) {
                columns[i].push_back(values[i]);
            }
        }
        std::printf("%-14s %4zu %-22s %-22s %-22s %-22s %-22s %-22s\n", name.c_str(), runs.size(),
                    show(columns[0]).c_str(), show(columns[1]).c_str(), show(columns[2]).c_str(),
                    show(columns[3]).c_str(), show(columns[4]).c_str(), show(columns[5]).c_str());
    }
    std::printf("\n%-14s %4s %-22s %-22s\n", "case", "runs", "share_ms", "share_stall_ms");
    for (const auto& [name, runs] : results) {
        std::vector<double> share, stall;
        for (const auto& f : runs) {
            if (f.share >= 0) {
                share.push_back(f.share);
                stall.push_back(f.shareStall);
            }
        }
        if (!share.empty()) {
            std::printf("%-14s %4zu %-22s %-22s\n", name.c_str(), share.size(), show(share).c_str(),
                        show(stall).c_str());
        }
    }
    std::printf("\n%-14s %4s %-18s %-6s %-18s %-18s %-18s %-18s\n", "case", "runs",
                "resize_stall_ms", "kept", "delete_stall_ms", "mine_stall_ms", "all_stall_ms",
                "signout_stall_ms");
    for (const auto& [name, runs] : results) {
        std::vector<double> columns[6];
        for (const auto& f : runs) {
            if (f.resizeStall < 0) {
                continue;
            }
            const double values[6] = {f.resizeStall, f.kept,     f.deleteStall,
                                      f.mineStall,   f.allStall, f.signOutStall};
            for (int i = 0; i < 6; ++i) {
                columns[i].push_back(values[i]);
            }
        }
        if (!columns[0].empty()) {
            std::printf("%-14s %4zu %-18s %-6.0f %-18s %-18s %-18s %-18s\n", name.c_str(),
                        columns[0].size(), show(columns[0]).c_str(),
                        *std::min_element(columns[1].begin(), columns[1].end()),
                        show(columns[2]).c_str(), show(columns[3]).c_str(),
                        show(columns[4]).c_str(), show(columns[5]).c_str());
        }
    }
    std::printf("\n%-14s %4s %-22s\n", "case", "runs", "scatter_stall_ms");
    for (const auto& [name, runs] : results) {
        std::vector<double> stalls;
        for (const auto& f : runs) {
            if (f.scatterStall >= 0) {
                stalls.push_back(f.scatterStall);
            }
        }
        if (!stalls.empty()) {
            std::printf("%-14s %4zu %-22s\n", name.c_str(), stalls.size(), show(stalls).c_str());
        }
    }
    std::error_code ignored;
    fs::remove_all(home, ignored);
    return 0;
}
