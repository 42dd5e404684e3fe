// Adding photos through My Photos beside the command-line tool, against the local service in this
// process. Run under a virtual X server, e.g.
//   xvfb-run -a -s "-screen 0 1280x800x24" build-rel/bench/bench_upload_flow [--rounds=N]
// Client: the photo list in a window with the real controller and job thread; N photos (default
// 20, LUMIVALE_BENCH_PHOTOS) of 24 megapixels are picked, titled and confirmed as a user does;
// the batch ends when the list shows every new tile. The photos are the camera-like test photo of
// the upload bench (all alike; each batch uploads copies under new names). Meanwhile a 5 ms timer
// on the interface thread records the longest gap between its turns (goal: no stall over 50 ms).
// Floor: the same photos uploaded by `lumivale-cli upload FILE TITLE`, one process after another.
// Rounds alternate which goes first; every figure is printed per round with the median and the
// range, and the ratio client / tool per round (goal <= 1.2).
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "client/model.h"
#include "client/views/my/photo_title_invite_view.h"
#include "client/views/my/photos_list.h"
#include "core/log/logger.h"
#include "core/text.h"
#include "host/image_services_setup.h"
#include "interop/endpoints.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/controller.h"
#include "logic/account/jobs/io_req_scheduler.h"
#include "logic/account/jobs/upload_manager.h"
#include "logic/store/config_file.h"
#include "logic/store/user.h"
#include "tests/support/service_fixture.h"
#include "upload_floor.h"

namespace {

namespace fs = std::filesystem;

constexpr int Width = 6000;
constexpr int Height = 4000;
const char* const Uid = "bench@example.org";
const char* const Password = "bench-secret";

struct Figures {
    std::vector<double> client, tool, ratio, stall;
};

void Summary(const char* name, std::vector<double> values, const char* unit) {
    std::sort(values.begin(), values.end());
    const double median = values.size() % 2 == 1
                              ? values[values.size() / 2]
                              : (values[values.size() / 2 - 1] + values[values.size() / 2]) / 2;
    std::printf("%-22s median %8.3f %s  range %8.3f .. %8.3f\n", name, median, unit, values.front(),
                values.back());
}

// Runs the interface thread's events until the condition holds or the time is up.
bool PumpUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// One batch through the photo list; returns the seconds, and the longest gap between turns of
// the interface thread in ms.
std::pair<double, double> ClientBatch(Client::MyLumivaleMyPhotosList& list,
                                      const QStringList& files) {
    list.SetPhotoPicker([files](QWidget*) { return files; });
    const int before = list.TileCount();
    QElapsedTimer gap;
    double longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, static_cast<double>(gap.nsecsElapsed()) / 1e6 - 5.0);
        gap.restart();
    });
    QElapsedTimer timer;
    timer.start();
    gap.start();
    tick.start();
    list.Command(190);
    auto* overlay = list.TitleOverlay();
    if (overlay == nullptr) {
        std::fprintf(stderr, "the title overlay did not open\n");
        std::exit(1);
    }
    emit overlay->Posted(191);
    if (!PumpUntil([&] { return list.TileCount() == before + files.size(); }, 600000)) {
        std::fprintf(stderr, "the client's batch did not end (%d of %lld tiles)\n",
                     list.TileCount() - before, static_cast<long long>(files.size()));
        std::exit(1);
    }
    tick.stop();
    return {static_cast<double>(timer.nsecsElapsed()) / 1e9, longest};
}

// The same photos through the command-line tool, one process after another.
double ToolBatch(const QStringList& files) {
    QElapsedTimer timer;
    timer.start();
    for (const QString& file : files) {
        QProcess tool;
        tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        tool.start(QStringLiteral(LUMIVALE_CLI_BIN),
                   {QStringLiteral("--user"), QString::fromLatin1(Uid), QStringLiteral("upload"),
                    file, QStringLiteral("Beach")});
        if (!tool.waitForFinished(600000) || tool.exitCode() != 0) {
            std::fprintf(stderr, "lumivale-cli upload failed for %s\n", qPrintable(file));
            std::exit(1);
        }
    }
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--rounds=", 9) == 0) {
            rounds = std::max(1, std::atoi(argv[i] + 9));
        }
    }
    const int photos = std::getenv("LUMIVALE_BENCH_PHOTOS") != nullptr
                           ? std::max(1, std::atoi(std::getenv("LUMIVALE_BENCH_PHOTOS")))
                           : 20;
    const fs::path root =
        fs::temp_directory_path() / ("lv-bench-upload-" + std::to_string(::getpid()));
    fs::create_directories(root / "run");
    fs::permissions(root / "run", fs::perms::owner_all);
    ::setenv("HOME", root.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
    ::setenv("LUMIVALE_PASSWORD", Password, 1);
    QApplication app(argc, argv);
    if (std::getenv("LUMIVALE_BENCH_DEBUG") != nullptr) {
        core::log::logger::instance()->set_formatters(core::log::program_line_format(L"bench ["));
        core::log::attach_debug_output();
    }

    lumivale::test::Service service;
    service.export_environment();
    service.add_account(Uid, Password, "unlimited", 1000000);
    Client::InstallImageServices();
    Interop::ResetEndpoints();

    // The photos: generated once, each batch uploads copies under new names.
    std::printf("making %d photos of %dx%d...\n", photos, Width, Height);
    // The bench's camera-like test photo (shading, texture, noise; quality 92, 4:2:0).
    const std::vector<unsigned char> photo = bench::MakeTestPhoto(Width, Height);
    std::vector<fs::path> sources;
    for (int i = 0; i < photos; ++i) {
        sources.push_back(root / ("source-" + std::to_string(i) + ".jpg"));
        std::ofstream out(sources.back(), std::ios::binary);
        out.write(reinterpret_cast<const char*>(photo.data()),
                  static_cast<std::streamsize>(photo.size()));
    }
    auto batch = [&](const std::string& name) {
        QStringList files;
        const fs::path folder = root / name;
        fs::create_directories(folder);
        for (std::size_t i = 0; i < sources.size(); ++i) {
            const fs::path copy = folder / ("photo-" + std::to_string(i) + ".jpg");
            fs::copy_file(sources[i], copy);
            files << QString::fromStdString(copy.string());
        }
        return files;
    };

    auto model = std::make_shared<Client::Model>();
    auto controller = std::make_shared<Logic::Controller>(model);
    auto settings = std::make_shared<Logic::ConfigSection>(
        std::make_shared<Logic::User>(core::utf8_to_wide(Uid), core::utf8_to_wide(Password)));
    model->SetUserContext(std::make_shared<Logic::UserContext>(model, settings));
    settings->Save();
    auto list = std::make_unique<Client::MyLumivaleMyPhotosList>(model, controller);
    list->resize(800, 600);
    list->show();
    list->Refresh();

    Figures figures;
    for (int round = 0; round < rounds; ++round) {
        const QStringList clientFiles = batch("client-" + std::to_string(round));
        const QStringList toolFiles = batch("tool-" + std::to_string(round));
        double toolSeconds = 0;
        std::pair<double, double> client;
        if (round % 2 == 0) {
            client = ClientBatch(*list, clientFiles);
            toolSeconds = ToolBatch(toolFiles);
        } else {
            toolSeconds = ToolBatch(toolFiles);
            client = ClientBatch(*list, clientFiles);
        }
        figures.client.push_back(client.first);
        figures.tool.push_back(toolSeconds);
        figures.ratio.push_back(client.first / toolSeconds);
        figures.stall.push_back(client.second);
        std::printf("round %d: client %.3f s (longest stall %.1f ms), tool %.3f s, ratio %.3f\n",
                    round + 1, client.first, client.second, toolSeconds,
                    client.first / toolSeconds);
        std::fflush(stdout);
    }
    std::printf("\n%d photos of %dx%d, %d rounds\n", photos, Width, Height, rounds);
    Summary("client batch", figures.client, "s");
    Summary("lumivale-cli batch", figures.tool, "s");
    Summary("ratio client/tool", figures.ratio, "x");
    Summary("longest stall", figures.stall, "ms");

    list.reset();
    Logic::ShutdownJobThreads();
    model->ResetUserContext();
    Interop::ResetEndpoints();
    Logic::upload_manager::instance()->Clear();
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return 0;
}
