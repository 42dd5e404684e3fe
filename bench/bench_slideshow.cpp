// The slideshow under the X server: a cross-fade scene playing 50 local 1920x1280 photos at
// 1920x1080, each shown for about 20 frames and faded in over 85, while its successor is fetched
// (answered at once) and decoded in the background. Each frame of the user-interface thread is
// timed: drawing to glFinish, then the answers (the new slide is made there). In the same run the
// frames of a fade between two loaded slides, with nothing loading or changing, give the floor.
// Counters: p50/p99/max of both (ms), the ratio of the changing p99 to the steady p99, the slowest
// frame over the steady p99, and the resident memory after 10 and after 50 slides with the growth
// per slide (MB). Run as:
//   xvfb-run -a -s "-screen 0 1920x1080x24" bench_slideshow --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPainter>
#include <QTemporaryDir>

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <fstream>
#include <memory>
#include <vector>

#include "bench/process_figures.h"
#include "engine/graphics/clock.h"
#include "engine/graphics/picture.h"
#include "engine/graphics/qt/offscreen_target.h"
#include "engine/graphics/render_center.h"
#include "engine/graphics/scene_manager.h"
#include "logic/slideshow/scene_fade.h"
#include "logic/slideshow/slide.h"
#include "tests/slideshow/scene_fixture.h"

namespace {

namespace Render = Engine::Graphics::Render;

constexpr int ViewWidth = 1920;
constexpr int ViewHeight = 1080;
constexpr int PhotoWidth = 1920;
constexpr int PhotoHeight = 1280;
constexpr int SlideCount = 50;
// The clock moves this far per frame, so the 20 s display time passes in about 20 frames.
constexpr std::uint32_t TickPerFrame = 1000;

QImage MakePhoto(int seed) {
    QImage image(PhotoWidth, PhotoHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, PhotoWidth, PhotoHeight);
    gradient.setColorAt(0, QColor::fromHsv((seed * 47) % 360, 200, 230));
    gradient.setColorAt(1, QColor::fromHsv((seed * 47 + 160) % 360, 180, 80));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 40; ++i) {
        painter.setBrush(QColor::fromHsv((seed * 31 + i * 17) % 360, 160, 210, 140));
        const int r = (i * 37 + seed * 11) % 200 + 30;
        painter.drawEllipse(
            QPoint((i * 173 + seed * 97) % PhotoWidth, (i * 101 + seed * 53) % PhotoHeight), r, r);
    }
    return image;
}

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

void BM_SlideshowOf50Photos(benchmark::State& state) {
    static int argc = 1;
    static char name[] = "bench_slideshow";
    static char* argv[] = {name, nullptr};
    static auto* app = new QGuiApplication(argc, argv);
    static_cast<void>(app);
    QTemporaryDir folder;
    std::vector<std::shared_ptr<Logic::Record>> records;
    for (int i = 0; i < SlideCount + 2; ++i) {
        auto record = std::make_shared<Logic::PhotoRecord>();
        record->SetOwner(L"friend@example.com");
        record->SetGuid(L"/photo/" + std::to_wstring(i));
        record->SetFolder(folder.path().toStdWString());
        auto stream = record->CreateStream(Logic::RecordStreamType::Original);
        record->AddStream(stream);
        stream->SetParent(record);
        const QString path = QString::fromStdWString(stream->GetLocalLink());
        QDir().mkpath(QFileInfo(path).path());
        MakePhoto(i).save(path, "JPG", 90);
        records.push_back(record);
    }
    for (auto _ : state) {
        auto clock = std::make_shared<Render::ManualClock>(1000);
        auto& center = *Render::RenderCenter::instance();
        center.SetClock(clock);
        auto target = std::make_shared<Render::OffscreenTarget>(ViewWidth, ViewHeight);
        center.AssignWindow(target);
        center.GetRenderer()->Resume();  // as the host does once its window shows
        auto provider = std::make_shared<testsupport::PlaylistProvider>();
        provider->playlist.GetModel()->SetFilter(
            std::make_shared<testsupport::ListFilter>(L"", records));
        testsupport::HeldPoster poster;
        auto scene = std::make_shared<Logic::SceneFadeInOut>(provider, Logic::SlideImages{});
        Render::SceneManager::instance()->AddRenderable(scene);
        // One frame of the user-interface thread: drawing, then the answers that arrived.
        auto frame = [&] {
            const auto start = std::chrono::steady_clock::now();
            center.GetRenderer()->Render();
            target->MakeCurrent();
            QOpenGLContext::currentContext()->functions()->glFinish();
            poster.Run();
            while (const auto stream = provider->TakeRequest()) {
                scene->OnRecordStreamGetSucceeded(stream);
            }
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                             start)
                .count();
        };
        auto loaded = [](const std::shared_ptr<Logic::Slide>& slide) {
            return slide && slide->GetPicture() && slide->GetPicture()->IsLoaded();
        };
        while (!(loaded(scene->GetCurrentSlide()) && loaded(scene->GetNextSlide()))) {
            frame();
        }
        // Steady: frames of a fade between two slides already loaded, with nothing loading;
        // changing: every frame while the slides follow each other.
        std::vector<double> steady;
        std::vector<double> changing;
        double rss10 = 0;
        while (provider->moves < SlideCount) {
            clock->Advance(TickPerFrame);
            const bool fading = scene->GetPhase() == Logic::SceneFadeInOut::Fading &&
                                loaded(scene->GetCurrentSlide()) && loaded(scene->GetNextSlide());
            const int before = provider->moves;
            const double ms = frame();
            changing.push_back(ms);
            if (fading && provider->moves == before) {
                steady.push_back(ms);
            }
            if (provider->moves == 10 && rss10 == 0) {
                rss10 = lumivale::bench::ResidentMegabytes();
            }
        }
        const double rss50 = lumivale::bench::ResidentMegabytes();
        const double steadyP99 = Percentile(steady, 0.99);
        const double changingMax = *std::max_element(changing.begin(), changing.end());
        state.counters["steady_p50_ms"] = Percentile(steady, 0.5);
        state.counters["steady_p99_ms"] = steadyP99;
        state.counters["changing_p50_ms"] = Percentile(changing, 0.5);
        state.counters["changing_p99_ms"] = Percentile(changing, 0.99);
        state.counters["changing_max_ms"] = changingMax;
        state.counters["p99_ratio"] = Percentile(changing, 0.99) / steadyP99;
        state.counters["max_over_steady_p99"] = changingMax / steadyP99;
        state.counters["frames_over_2x"] = static_cast<double>(std::count_if(
            changing.begin(), changing.end(), [&](double ms) { return ms > 2 * steadyP99; }));
        state.counters["frames"] = static_cast<double>(changing.size());
        state.counters["rss_10_mb"] = rss10;
        state.counters["rss_50_mb"] = rss50;
        state.counters["rss_mb_per_slide"] = (rss50 - rss10) / (SlideCount - 10);
        Render::SceneManager::instance()->RemoveRenderable(L"Scene");
        scene.reset();
        center.ReleaseWindow();
        center.SetClock(nullptr);
    }
}
BENCHMARK(BM_SlideshowOf50Photos)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
