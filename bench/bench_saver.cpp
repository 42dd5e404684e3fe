// The screensaver's processor time as the daemon runs it: `saver -window-id ID` in a window of
// the screen's size that this bench makes (the daemon's window), on a still scene (no service
// reachable: the welcome picture, then the "connect" message), on the welcome picture of a
// remembered account without photos signed in to the local service (`welcome`), and during a
// slideshow (the guest's photos from the local service with its demo data). Beside each, the floor
// (`saver_floor`, Qt and xcb alone) doing the same job in the same window: one picture drawn once,
// or two pictures zooming and cross-fading every 16 ms, each frame read back and sent as an image.
//
// Each round runs the six cases one after another (the screensaver and its floor alternate which
// goes first); each run settles, then the bench takes its processor time (user + system, all
// threads) and the X server's over the window, and the frames per second the program reports for
// its whole run. Prints every run, then per case the median and the range over the rounds.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build-rel/bench/bench_saver [--rounds=N] [--seconds=S]
//
// LUMIVALE_BENCH_SAVER names another screensaver program to measure in place of the built one
// (an earlier build, to compare with; one that logs no frame count shows 0 frames a second).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/graphics/bitmap.h"
#include "logic/slideshow/resources.h"
#include "logic/store/app_registry.h"
#include "logic/store/config_file.h"
#include "logic/store/registry_names.h"
#include "logic/store/user.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The welcome picture among the program's own.
constexpr unsigned WelcomePicture = 138;
// An account of the service's demo data without photos, and its password.
constexpr wchar_t EmptyAccount[] = L"stranger@lumivale.test";
constexpr wchar_t EmptyPassword[] = L"stranger";

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Processor seconds of a process (user + system, all its threads) from /proc.
double CpuSeconds(pid_t pid) {
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos) {
        return 0;
    }
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    // Fields 3.. after the name; utime and stime are the 14th and 15th of the line.
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index == 14) {
            utime = std::stoull(field);
        } else if (index == 15) {
            stime = std::stoull(field);
        }
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The X server of $DISPLAY (a process whose first argument is the display), or 0.
pid_t XServer() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr) {
        return 0;
    }
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const std::string line = ReadFile(entry.path() / "cmdline");
        std::vector<std::string> args;
        for (std::size_t at = 0; at < line.size();) {
            const std::size_t end = line.find('\0', at);
            args.push_back(line.substr(at, end - at));
            at = end == std::string::npos ? line.size() : end + 1;
        }
        if (args.size() > 1 && args[1] == display &&
            fs::path(args[0]).filename().string().find('X') == 0) {
            return static_cast<pid_t>(std::stoi(name));
        }
    }
    return 0;
}

// A child process with its output in a file.
class Child {
public:
    Child(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
          const fs::path& output)
        : output_(output) {
        std::vector<std::string> environment;
        for (char** at = environ; *at != nullptr; ++at) {
            const std::string entry = *at;
            if (env.count(entry.substr(0, entry.find('='))) == 0) {
                environment.push_back(entry);
            }
        }
        for (const auto& [name, value] : env) {
            environment.push_back(name + "=" + value);
        }
        std::vector<char*> argv;
        for (const auto& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& entry : environment) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
            std::fprintf(stderr, "bench_saver: cannot start %s\n", argv[0]);
            std::exit(1);
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() { Stop(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t Pid() const { return pid_; }
    std::string Output() const { return ReadFile(output_); }
    // Waits up to a minute for the text in the output.
    bool WaitFor(const std::string& text) const {
        const auto end = Clock::now() + std::chrono::minutes(1);
        while (Clock::now() < end) {
            if (Output().find(text) != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    void Stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = 0;
        }
    }

private:
    fs::path output_;
    pid_t pid_ = 0;
};

// The daemon's window: the screen's size, mapped, drawn on by others.
class DaemonWindow {
public:
    DaemonWindow() : connection_(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(connection_) != 0) {
            std::fprintf(stderr, "bench_saver: no X server\n");
            std::exit(1);
        }
        const xcb_screen_t& screen = *xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        width_ = screen.width_in_pixels;
        height_ = screen.height_in_pixels;
        id_ = xcb_generate_id(connection_);
        const std::uint32_t values[] = {screen.black_pixel, 1};
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, id_, screen.root, 0, 0, width_,
                          height_, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen.root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(connection_, id_);
        std::free(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }
    ~DaemonWindow() { xcb_disconnect(connection_); }
    std::uint32_t Id() const { return id_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    xcb_connection_t* connection_;
    std::uint32_t id_ = 0;
    int width_ = 0;
    int height_ = 0;
};

struct Figures {
    double Cpu = 0;      // % of one core
    double XServer = 0;  // % of one core
    double Fps = 0;
};

// What the screensaver shows in a case.
enum class Scene {
    Still,      // no service: the welcome picture, then the "connect" message
    Welcome,    // the service up, a remembered account without photos
    Slideshow,  // the guest's photos
};

struct Case {
    std::string Name;
    bool Floor;
    Scene Shows;
};

// "N frames ... in M ms" as the programs print it: frames per second.
double FramesPerSecond(const std::string& output, const std::string& before,
                       const std::string& between) {
    const auto at = output.rfind(before);
    if (at == std::string::npos) {
        return 0;
    }
    std::istringstream in(output.substr(at + before.size()));
    double frames = 0;
    in >> frames;
    const auto ms = output.find(between, at);
    if (ms == std::string::npos) {
        return 0;
    }
    double milliseconds = 0;
    std::istringstream(output.substr(ms + between.size())) >> milliseconds;
    return milliseconds > 0 ? frames * 1000.0 / milliseconds : 0;
}

class Bench {
public:
    Bench(const fs::path& folder, int seconds) : folder_(folder), seconds_(seconds) {
        WritePictures();
        service_ = std::make_unique<Child>(
            std::vector<std::string>{LUMIVALE_SERVICE_BIN, "--data", (folder / "service").string(),
                                     "--seed-demo"},
            std::map<std::string, std::string>{}, folder / "service.txt");
        if (!service_->WaitFor("export ")) {
            std::fprintf(stderr, "bench_saver: the service did not start\n");
            std::exit(1);
        }
        std::istringstream line(service_->Output().substr(service_->Output().find("export ") + 7));
        std::string pair;
        while (line >> pair) {
            const auto equals = pair.find('=');
            if (equals != std::string::npos) {
                serviceEnv_[pair.substr(0, equals)] = pair.substr(equals + 1);
            }
        }
        xserver_ = XServer();
        RememberEmptyAccount();
    }

    Figures Run(const Case& c, int round) {
        const fs::path home = folder_ / (c.Name + "-" + std::to_string(round));
        fs::create_directories(home / "config");
        fs::create_directories(home / "data");
        if (c.Shows == Scene::Welcome && !c.Floor) {
            // The remembered account's settings, made once in the bench's own home.
            fs::copy(folder_ / "remembered", home, fs::copy_options::recursive);
        }
        std::map<std::string, std::string> env{{"HOME", home.string()},
                                               {"XDG_RUNTIME_DIR", home.string()},
                                               {"XDG_CONFIG_HOME", (home / "config").string()},
                                               {"XDG_DATA_HOME", (home / "data").string()}};
        std::vector<std::string> args;
        std::string ready;
        if (c.Floor) {
            args = {SAVER_FLOOR_BIN, std::to_string(window_.Id())};
            if (c.Shows == Scene::Slideshow) {
                args.push_back((folder_ / "photo1.jpg").string());
                args.push_back((folder_ / "photo2.jpg").string());
            } else {
                args.push_back((folder_ / "welcome.png").string());
            }
            ready = "ready";
        } else {
            // LUMIVALE_BENCH_SAVER: another build of the screensaver, to compare with.
            const char* other = std::getenv("LUMIVALE_BENCH_SAVER");
            args = {other != nullptr ? other : LUMIVALE_SAVER_BIN, "-window-id",
                    std::to_string(window_.Id()), "-debug"};
            if (c.Shows == Scene::Slideshow) {
                env.insert(serviceEnv_.begin(), serviceEnv_.end());
                ready = "OpenGLRenderer::CreatePicture SUCCEEDED";
            } else if (c.Shows == Scene::Welcome) {
                env.insert(serviceEnv_.begin(), serviceEnv_.end());
                ready = "AccountLogInSucceeded";
            } else {
                env["LUMIVALE_SERVICE_URL"] = "https://127.0.0.1:9/";
                ready = "SAVER: SceneType: 4.";
            }
        }
        Child child(args, env, home / "output.txt");
        if (!child.WaitFor(ready)) {
            std::fprintf(stderr, "bench_saver: %s did not get ready:\n%s\n", c.Name.c_str(),
                         child.Output().c_str());
            std::exit(1);
        }
        // Settles: the last frames of a still scene, the first slides of a slideshow.
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const double cpu = CpuSeconds(child.Pid());
        const double xcpu = xserver_ != 0 ? CpuSeconds(xserver_) : 0;
        const auto start = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(seconds_));
        Figures figures;
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        figures.Cpu = 100.0 * (CpuSeconds(child.Pid()) - cpu) / wall;
        figures.XServer = xserver_ != 0 ? 100.0 * (CpuSeconds(xserver_) - xcpu) / wall : 0;
        child.Stop();
        const std::string output = child.Output();
        figures.Fps = c.Floor ? FramesPerSecond(output, "frames ", " ms ")
                              : FramesPerSecond(output, "LVSaverWindow: ", " in ");
        return figures;
    }

private:
    // The empty account remembered as the one signed in last time, in a home of the bench's own
    // (this process's settings store is made there), copied into each welcome run's home.
    void RememberEmptyAccount() {
        const fs::path home = folder_ / "remembered";
        fs::create_directories(home / "config" / "lumivale");
        fs::create_directories(home / "data");
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        Logic::ConfigSection(std::make_shared<Logic::User>(EmptyAccount, EmptyPassword)).Save();
        auto registry = Logic::AppRegistry::instance();
        if (!registry->CreateKey(Logic::Registry::ProgramKey)) {
            std::fprintf(stderr, "bench_saver: cannot remember the account\n");
            std::exit(1);
        }
        registry->SetRecentUser(EmptyAccount);
        registry->SaveRecentUser();
    }

    void WritePictures() {
        const auto welcome = Logic::LoadBitmapResource(WelcomePicture, L"PNG");
        if (!welcome) {
            std::fprintf(stderr, "bench_saver: no welcome picture\n");
            std::exit(1);
        }
        QImage picture(welcome->Width(), welcome->Height(), QImage::Format_ARGB32);
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                picture.setPixel(x, y, welcome->Pixel(x, y));
            }
        }
        picture.save(QString::fromStdString((folder_ / "welcome.png").string()));
        // Two photos of the demo's size: gradients, one warm, one cold.
        for (int index = 1; index <= 2; ++index) {
            QImage photo(1600, 1200, QImage::Format_RGB32);
            QPainter painter(&photo);
            QLinearGradient gradient(0, 0, 1600, 1200);
            gradient.setColorAt(0, index == 1 ? QColor(200, 80, 40) : QColor(40, 80, 200));
            gradient.setColorAt(1, index == 1 ? QColor(250, 220, 120) : QColor(120, 220, 250));
            painter.fillRect(photo.rect(), gradient);
            painter.end();
            photo.save(QString::fromStdString(
                           (folder_ / ("photo" + std::to_string(index) + ".jpg")).string()),
                       "JPG", 90);
        }
    }

    fs::path folder_;
    int seconds_;
    DaemonWindow window_;
    std::unique_ptr<Child> service_;
    std::map<std::string, std::string> serviceEnv_;
    pid_t xserver_ = 0;
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : (n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

int Option(int argc, char** argv, const std::string& name, int fallback) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--" + name + "=", 0) == 0) {
            return std::atoi(arg.c_str() + name.size() + 3);
        }
    }
    return fallback;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const int rounds = Option(argc, argv, "rounds", 3);
    const int seconds = Option(argc, argv, "seconds", 60);
    char pattern[] = "/tmp/bench_saver.XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        return 1;
    }
    const fs::path folder = pattern;
    std::map<std::string, std::vector<Figures>> results;
    {
        Bench bench(folder, seconds);
        std::printf("%-16s %5s %10s %10s %8s\n", "case", "round", "cpu_%", "xserver_%", "fps");
        for (int round = 1; round <= rounds; ++round) {
            for (const Scene shows : {Scene::Still, Scene::Welcome, Scene::Slideshow}) {
                const std::string scene = shows == Scene::Slideshow ? "slideshow"
                                          : shows == Scene::Welcome ? "welcome"
                                                                    : "still";
                // The screensaver and its floor alternate which goes first.
                const bool floorFirst = round % 2 == 0;
                for (const bool floor : {floorFirst, !floorFirst}) {
                    const Case c{scene + (floor ? "/floor" : "/saver"), floor, shows};
                    const Figures f = bench.Run(c, round);
                    results[c.Name].push_back(f);
                    std::printf("%-16s %5d %10.2f %10.2f %8.1f\n", c.Name.c_str(), round, f.Cpu,
                                f.XServer, f.Fps);
                    std::fflush(stdout);
                }
            }
        }
    }
    std::printf("\n%-16s %24s %24s %20s\n", "case", "cpu_% median [min, max]",
                "xserver_% median [min, max]", "fps median [min, max]");
    for (const auto& [name, runs] : results) {
        std::vector<double> cpu, xs, fps;
        for (const Figures& f : runs) {
            cpu.push_back(f.Cpu);
            xs.push_back(f.XServer);
            fps.push_back(f.Fps);
        }
        const auto range = [](const std::vector<double>& v) {
            char text[64];
            std::snprintf(text, sizeof text, "%.2f [%.2f, %.2f]", Median(v),
                          *std::min_element(v.begin(), v.end()),
                          *std::max_element(v.begin(), v.end()));
            return std::string(text);
        };
        std::printf("%-16s %24s %24s %20s\n", name.c_str(), range(cpu).c_str(), range(xs).c_str(),
                    range(fps).c_str());
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return 0;
}
