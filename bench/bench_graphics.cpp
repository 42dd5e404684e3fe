// Frame times of the slideshow renderer under the X server: 600 frames of 1920x1080 with two
// photos cross-fading and panning and zooming, beside a bare GL program that draws the same two
// textured quads on the same kind of context (the floor); and the same cross-fade while a new
// 12-megapixel photo is loaded every 85 frames. Each frame is timed to glFinish. The on-screen
// case draws through the client's canvas (drawn offscreen, read back and painted into its raster
// window) with two cross-fades in the one scene, shown on alternate frames: one loading a
// new 12-megapixel photo every 85 of its frames, the other between two settled photos (its
// floor, drawn under the same load); goal: no loading frame above 2x the steady p99 in any
// repetition. Prints p50, p99 and max per run and, at the end, the medians and spreads of the
// repetitions with the ratios to the floor. Run as:
//   xvfb-run -a -s "-screen 0 1920x1080x24" bench_graphics
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QPainter>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/clock.h"
#include "engine/graphics/gl_renderer.h"
#include "engine/graphics/picture.h"
#include "engine/graphics/qt/offscreen_target.h"
#include "engine/graphics/render_center.h"
#include "engine/graphics/scene_manager.h"
#include "host/canvas_surface.h"

namespace {

using namespace Engine::Graphics::Render;

constexpr int ViewWidth = 1920;
constexpr int ViewHeight = 1080;
constexpr int FrameCount = 600;
constexpr int FadeFrames = 85;
constexpr int StepMs = 16;

struct Figures {
    double p50 = 0;
    double p99 = 0;
    double max = 0;
};
std::map<std::string, std::vector<Figures>> results;
// Per repetition of the on-screen case: the slowest loading frame over the steady p99.
std::vector<double> onScreenRatios;

// A photo-like image: gradients, stripes and circles, different for every seed.
QImage MakePhoto(int width, int height, int seed) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, QColor::fromHsv((seed * 70) % 360, 200, 220));
    gradient.setColorAt(1, QColor::fromHsv((seed * 70 + 150) % 360, 180, 90));
    painter.fillRect(image.rect(), gradient);
    for (int i = 0; i < 60; ++i) {
        painter.setBrush(QColor::fromHsv((seed * 31 + i * 17) % 360, 150, 200, 120));
        painter.setPen(Qt::NoPen);
        const int r = (i * 37 + seed * 11) % (height / 4) + 20;
        painter.drawEllipse(QPoint((i * 173 + seed * 97) % width, (i * 101 + seed * 53) % height),
                            r, r);
    }
    return image;
}

struct Photos {
    QTemporaryDir folder;
    std::vector<std::wstring> steady;  // 2400x1600
    std::vector<std::wstring> large;   // 4000x3000 (12 megapixels), loaded during the frames
};

Photos& SharedPhotos() {
    static Photos* photos = [] {
        auto* p = new Photos;
        for (int i = 0; i < 2; ++i) {
            const QString path = p->folder.filePath(QStringLiteral("steady%1.jpg").arg(i));
            MakePhoto(2400, 1600, i).save(path, "JPEG", 90);
            p->steady.push_back(path.toStdWString());
        }
        for (int i = 0; i < 5; ++i) {
            const QString path = p->folder.filePath(QStringLiteral("large%1.jpg").arg(i));
            MakePhoto(4000, 3000, i + 5).save(path, "JPEG", 90);
            p->large.push_back(path.toStdWString());
        }
        return p;
    }();
    return *photos;
}

Figures Summarise(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    const auto at = [&](double q) {
        return times[std::min(times.size() - 1, static_cast<std::size_t>(q * times.size()))];
    };
    return {at(0.50), at(0.99), times.back()};
}

void Report(benchmark::State& state, const std::string& name, const std::vector<double>& times) {
    const Figures f = Summarise(times);
    const std::string key = name.substr(0, name.find('/'));
    state.counters[key + "_p50_ms"] = f.p50;
    state.counters[key + "_p99_ms"] = f.p99;
    state.counters[key + "_max_ms"] = f.max;
    results[name].push_back(f);
    double total = 0;
    for (const double t : times) {
        total += t;
    }
    // The iteration's time is the frames of the run reported last.
    state.SetIterationTime(total / 1000.0);
}

double Now() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The engine: a renderer, its scene and two pictures, faded and moved by the clock.
class EngineRun {
public:
    EngineRun()
        : clock_(std::make_shared<ManualClock>(0)),
          scenes_(std::make_shared<SceneManager>()),
          target_(std::make_shared<OffscreenTarget>(ViewWidth, ViewHeight)),
          renderer_(target_, clock_, scenes_) {
        renderer_.Render();
    }
    ~EngineRun() { scenes_->Stop(); }

    std::shared_ptr<Picture> Show(const std::wstring& path) {
        auto picture = renderer_.CreatePicture(path, 0, true);
        picture->GetLayout()->KenBurns(true, 20000);
        scenes_->AddRenderable(picture);
        return picture;
    }
    void Drop(const std::shared_ptr<Picture>& picture) {
        scenes_->RemoveRenderable(picture->GetName());
    }
    void Settle(const Picture& picture) {
        picture.WaitDecoded(60000);
        while (!picture.IsLoaded()) {
            Frame();
        }
    }
    double Frame() {
        const double start = Now();
        renderer_.Render();
        target_->Context()->functions()->glFinish();
        clock_->Advance(StepMs);
        return Now() - start;
    }
    OpenGLRenderer& Renderer() { return renderer_; }

private:
    std::shared_ptr<ManualClock> clock_;
    std::shared_ptr<SceneManager> scenes_;
    std::shared_ptr<OffscreenTarget> target_;
    OpenGLRenderer renderer_;
};

void Fade(Picture& out, Picture& in, int frame) {
    const int a = 255 - (255 * (frame % FadeFrames)) / FadeFrames;
    out.SetAlpha(a);
    in.SetAlpha(255 - a);
}

// The engine's cross-fade of two settled photos.
class SteadyFade {
public:
    explicit SteadyFade(const Photos& photos)
        : a_(run_.Show(photos.steady[0])), b_(run_.Show(photos.steady[1])) {
        run_.Settle(*a_);
        run_.Settle(*b_);
    }
    double Frame(int frame) {
        Fade(*a_, *b_, frame);
        return run_.Frame();
    }

private:
    EngineRun run_;
    std::shared_ptr<Picture> a_;
    std::shared_ptr<Picture> b_;
};

// The engine's cross-fade where the faded-out photo goes every 85 frames and a new 12-megapixel
// photo starts loading to fade in next.
class LoadingFade {
public:
    LoadingFade(const Photos& photos, std::size_t uploadBudget)
        : photos_(photos), out_(run_.Show(photos.steady[0])), in_(run_.Show(photos.steady[1])) {
        run_.Renderer().SetUploadBudget(uploadBudget);
        run_.Settle(*out_);
        run_.Settle(*in_);
    }
    double Frame(int frame) {
        if (frame > 0 && frame % FadeFrames == 0) {
            run_.Drop(out_);
            out_ = std::move(in_);
            in_ = run_.Show(photos_.large[static_cast<std::size_t>(frame / FadeFrames) % 3]);
        }
        Fade(*out_, *in_, frame);
        return run_.Frame();
    }

private:
    const Photos& photos_;
    EngineRun run_;
    std::shared_ptr<Picture> out_;
    std::shared_ptr<Picture> in_;
};

// The floor: the same two textured quads on the same kind of context, blended the same way,
// moving the same way, with nothing around them.
class BareFade {
public:
    explicit BareFade(const Photos& photos) : target_(ViewWidth, ViewHeight) {
        target_.MakeCurrent();
        gl_ = target_.Context()->extraFunctions();
        const char* vs = R"(#version 330 core
layout(location = 0) in vec2 c;
uniform vec4 r;
out vec2 t;
void main() {
    vec2 p = r.xy + c * r.zw;
    gl_Position = vec4(p.x / 960.0 - 1.0, 1.0 - p.y / 540.0, 0.0, 1.0);
    t = c;
})";
        const char* fs = R"(#version 330 core
in vec2 t;
uniform sampler2D s;
uniform float a;
out vec4 o;
void main() { o = texture(s, t) * a; })";
        program_ = gl_->glCreateProgram();
        for (const auto& [type, source] :
             {std::pair{GL_VERTEX_SHADER, vs}, {GL_FRAGMENT_SHADER, fs}}) {
            const GLuint shader = gl_->glCreateShader(type);
            const char* text = source;
            gl_->glShaderSource(shader, 1, &text, nullptr);
            gl_->glCompileShader(shader);
            gl_->glAttachShader(program_, shader);
        }
        gl_->glLinkProgram(program_);
        const GLfloat corners[] = {0, 0, 1, 0, 0, 1, 1, 1};
        gl_->glGenVertexArrays(1, &vao_);
        gl_->glBindVertexArray(vao_);
        gl_->glGenBuffers(1, &vbo_);
        gl_->glBindBuffer(GL_ARRAY_BUFFER, vbo_);
        gl_->glBufferData(GL_ARRAY_BUFFER, sizeof(corners), corners, GL_STATIC_DRAW);
        gl_->glEnableVertexAttribArray(0);
        gl_->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        gl_->glGenTextures(2, textures_);
        for (int i = 0; i < 2; ++i) {
            const QImage image =
                QImage(QString::fromStdWString(photos.steady[static_cast<std::size_t>(i)]))
                    .scaled(1920, 1280, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                    .convertToFormat(QImage::Format_RGBX8888);
            gl_->glBindTexture(GL_TEXTURE_2D, textures_[i]);
            gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            gl_->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width(), image.height(), 0, GL_RGBA,
                              GL_UNSIGNED_BYTE, image.constBits());
        }
        rect_ = gl_->glGetUniformLocation(program_, "r");
        alpha_ = gl_->glGetUniformLocation(program_, "a");
    }
    ~BareFade() {
        target_.MakeCurrent();
        gl_->glDeleteTextures(2, textures_);
        gl_->glDeleteBuffers(1, &vbo_);
        gl_->glDeleteVertexArrays(1, &vao_);
        gl_->glDeleteProgram(program_);
    }
    double Frame(int frame) {
        const double start = Now();
        target_.MakeCurrent();
        gl_->glBindFramebuffer(GL_FRAMEBUFFER, target_.Framebuffer());
        gl_->glViewport(0, 0, ViewWidth, ViewHeight);
        gl_->glClearColor(0, 0, 0, 1);
        gl_->glClear(GL_COLOR_BUFFER_BIT);
        gl_->glEnable(GL_BLEND);
        gl_->glBlendFunc(GL_ONE, GL_ONE);
        gl_->glUseProgram(program_);
        gl_->glBindVertexArray(vao_);
        const float a = 1.0f - static_cast<float>(frame % FadeFrames) / FadeFrames;
        for (int i = 0; i < 2; ++i) {
            const float zoom = 1.2f + 0.3f * static_cast<float>(frame) / FrameCount;
            const float w = 1920.0f * zoom;
            const float h = 1280.0f * zoom;
            gl_->glBindTexture(GL_TEXTURE_2D, textures_[i]);
            gl_->glUniform4f(rect_, (1920.0f - w) * 0.5f, (1080.0f - h) * 0.5f, w, h);
            gl_->glUniform1f(alpha_, i == 0 ? a : 1.0f - a);
            gl_->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        }
        gl_->glFinish();
        return Now() - start;
    }

private:
    OffscreenTarget target_;
    QOpenGLExtraFunctions* gl_ = nullptr;
    GLuint program_ = 0;
    GLuint vao_ = 0;
    GLuint vbo_ = 0;
    GLuint textures_[2] = {0, 0};
    GLint rect_ = -1;
    GLint alpha_ = -1;
};

// The on-screen path: the client's canvas widget as the render centre's target, its frames
// read back and painted into the window. Two cross-fades share its scene and are shown on alternate
// frames: the steady one between two settled photos, and the loading one, whose faded-out photo
// goes every 85 of its frames while a new 12-megapixel photo loads to fade in next.
class CanvasRun {
public:
    explicit CanvasRun(const Photos& photos)
        : photos_(photos), clock_(std::make_shared<ManualClock>(0)) {
        surface_.setGeometry(0, 0, ViewWidth, ViewHeight);
        surface_.show();
        while (surface_.windowHandle() == nullptr || !surface_.windowHandle()->isExposed()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        RenderCenter& center = *RenderCenter::instance();
        center.SetClock(clock_);
        center.AssignWindow(surface_.CreateTarget());
        center.GetRenderer()->Resume();
        steady_[0] = Show(photos.large[0]);
        steady_[1] = Show(photos.large[1]);
        out_ = Show(photos.large[2]);
        in_ = Show(photos.large[3]);
        for (const auto& picture : {steady_[0], steady_[1], out_, in_}) {
            picture->WaitDecoded(60000);
            while (!picture->IsLoaded()) {
                Draw();
            }
        }
    }
    ~CanvasRun() {
        for (const auto& picture : {steady_[0], steady_[1], out_, in_}) {
            SceneManager::instance()->RemoveRenderable(picture->GetName());
        }
        RenderCenter::instance()->ReleaseWindow();
        RenderCenter::instance()->SetClock(nullptr);
    }

    // Frame 2k is the loading fade's frame k, frame 2k + 1 the steady fade's.
    double Frame(int frame) {
        const bool loading = frame % 2 == 0;
        const int own = frame / 2;
        if (loading && own > 0 && own % FadeFrames == 0) {
            SceneManager::instance()->RemoveRenderable(out_->GetName());
            out_ = std::move(in_);
            // large[2..4] in turn, so the incoming photo is never the outgoing one.
            in_ = Show(photos_.large[static_cast<std::size_t>(own / FadeFrames + 1) % 3 + 2]);
        }
        for (const auto& picture : {out_, in_}) {
            picture->SetVisible(loading);
        }
        for (const auto& picture : steady_) {
            picture->SetVisible(!loading);
        }
        if (loading) {
            Fade(*out_, *in_, own);
        } else {
            Fade(*steady_[0], *steady_[1], own);
        }
        const double start = Now();
        Draw();
        return Now() - start;
    }

private:
    std::shared_ptr<Picture> Show(const std::wstring& path) {
        auto picture = RenderCenter::instance()->CreatePicture(path, 0, true);
        picture->GetLayout()->KenBurns(true, 20000);
        SceneManager::instance()->AddRenderable(picture);
        return picture;
    }
    // One frame: drawn, read back (which finishes it) and painted into the window.
    void Draw() {
        surface_.DrawFrame();
        clock_->Advance(StepMs);
    }

    const Photos& photos_;
    std::shared_ptr<ManualClock> clock_;
    Client::CanvasSurface surface_;
    std::shared_ptr<Picture> steady_[2];
    std::shared_ptr<Picture> out_;
    std::shared_ptr<Picture> in_;
};

void BM_OnScreenLoadingBesideSteady(benchmark::State& state) {
    for (auto _ : state) {
        CanvasRun run(SharedPhotos());
        std::vector<double> loading;
        std::vector<double> steady;
        for (int frame = 0; frame < 2 * FrameCount; ++frame) {
            (frame % 2 == 0 ? loading : steady).push_back(run.Frame(frame));
        }
        Report(state, "on-screen steady", steady);
        Report(state, "on-screen loading", loading);
        const Figures floor = Summarise(steady);
        const Figures measured = Summarise(loading);
        state.counters["max_over_steady_p99"] = measured.max / floor.p99;
        state.counters["steady_max_over_p99"] = floor.max / floor.p99;
        onScreenRatios.push_back(measured.max / floor.p99);
    }
}

// Two runs drawn frame by frame in turn, so that both see the same load on the machine.
template <class First, class Second>
void SideBySide(benchmark::State& state, First& first, const std::string& firstName, Second& second,
                const std::string& secondName) {
    std::vector<double> firstTimes;
    std::vector<double> secondTimes;
    for (int frame = 0; frame < FrameCount; ++frame) {
        firstTimes.push_back(first.Frame(frame));
        secondTimes.push_back(second.Frame(frame));
    }
    Report(state, secondName, secondTimes);
    Report(state, firstName, firstTimes);
}

void BM_CrossFade_EngineBesideBareGL(benchmark::State& state) {
    for (auto _ : state) {
        SteadyFade engine(SharedPhotos());
        BareFade bare(SharedPhotos());
        SideBySide(state, engine, "engine", bare, "bare GL");
    }
}

void BM_CrossFadeWhileLoading_BesideSteady(benchmark::State& state) {
    const auto budget = static_cast<std::size_t>(state.range(0)) << 20;
    for (auto _ : state) {
        LoadingFade loading(SharedPhotos(), budget);
        SteadyFade steady(SharedPhotos());
        SideBySide(state, loading, "loading/" + std::to_string(state.range(0)) + "MiB", steady,
                   "steady/" + std::to_string(state.range(0)) + "MiB");
    }
}

BENCHMARK(BM_CrossFade_EngineBesideBareGL)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OnScreenLoadingBesideSteady)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrossFadeWhileLoading_BesideSteady)
    ->Arg(0)
    ->Arg(4)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 == 1 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void PrintSummary() {
    std::printf("\n%-22s %28s %28s %28s\n", "frame time (ms)", "p50 median [min..max]",
                "p99 median [min..max]", "max median [min..max]");
    std::map<std::string, Figures> medians;
    for (const auto& [name, runs] : results) {
        std::vector<double> p50;
        std::vector<double> p99;
        std::vector<double> mx;
        for (const Figures& f : runs) {
            p50.push_back(f.p50);
            p99.push_back(f.p99);
            mx.push_back(f.max);
        }
        const auto cell = [](const std::vector<double>& v) {
            char text[64];
            std::snprintf(text, sizeof text, "%.2f [%.2f..%.2f]", Median(v),
                          *std::min_element(v.begin(), v.end()),
                          *std::max_element(v.begin(), v.end()));
            return std::string(text);
        };
        std::printf("%-22s %28s %28s %28s\n", name.c_str(), cell(p50).c_str(), cell(p99).c_str(),
                    cell(mx).c_str());
        medians[name] = {Median(p50), Median(p99), Median(mx)};
    }
    if (medians.count("bare GL") != 0 && medians.count("engine") != 0) {
        const Figures floor = medians["bare GL"];
        const Figures engine = medians["engine"];
        std::printf("engine / bare GL: p50 %.2fx, p99 %.2fx, max %.2fx (goal: p99 <= 1.25x)\n",
                    engine.p50 / floor.p50, engine.p99 / floor.p99, engine.max / floor.max);
    }
    if (medians.count("on-screen loading") != 0) {
        const Figures steady = medians["on-screen steady"];
        std::printf(
            "on-screen: steady max / steady p99 %.2fx; loading max / steady p99 per "
            "repetition:",
            steady.max / steady.p99);
        for (const double ratio : onScreenRatios) {
            std::printf(" %.2fx", ratio);
        }
        std::printf(" (goal: each <= 2x)\n");
    }
    for (const auto& [name, f] : medians) {
        if (name.rfind("loading/", 0) == 0) {
            const Figures steady = medians["steady/" + name.substr(8)];
            std::printf("%s: max / steady p99 %.2fx (goal <= 2x), p99 / steady p99 %.2fx\n",
                        name.c_str(), f.max / steady.p99, f.p99 / steady.p99);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "xcb", 0);
    setenv("LP_NUM_THREADS", "2", 0);
    QApplication app(argc, argv);
    // Five repetitions of each case, interleaved, unless the command line says otherwise.
    std::vector<char*> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=5";
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, {repetitions.data(), interleave.data()});
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintSummary();
    return 0;
}
