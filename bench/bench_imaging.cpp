// Upload preparation of a photo of 6, 24 or 48 megapixels (3:2 JPEG) into a copy that fits
// 1600 x 1200 and a thumbnail that fits 100 x 100, both JPEG at quality 75: the image processor
// beside the minimal libjpeg-turbo floor doing the same job, in the same run. Prints the ratios
// of the medians at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "core/text.h"
#include "engine/graphics/imaging/image_processor.h"
#include "upload_floor.h"

namespace {

namespace Imaging = Engine::Graphics::Imaging;

std::filesystem::path Folder() {
    static const std::filesystem::path folder = [] {
        auto path = std::filesystem::temp_directory_path() /
                    ("lv-bench-imaging-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}

// The test photo of about that many megapixels, 3:2, written once.
std::filesystem::path Photo(std::int64_t megapixels) {
    const auto path = Folder() / ("photo" + std::to_string(megapixels) + ".jpg");
    if (!std::filesystem::exists(path)) {
        const int height = static_cast<int>(std::lround(std::sqrt(megapixels * 1e6 / 1.5)));
        const std::vector<unsigned char> photo = bench::MakeTestPhoto(height * 3 / 2, height);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(photo.data()),
                   static_cast<std::streamsize>(photo.size()));
    }
    return path;
}

std::wstring Wide(const std::filesystem::path& path) {
    return core::from_path(path);
}

void BM_UploadFloor(benchmark::State& state) {
    const auto photo = Photo(state.range(0)).string();
    const auto folder = Folder();
    for (auto _ : state) {
        if (!bench::PrepareUploadFloor(photo,
                                       {(folder / "floor_original.jpg").string(), 1600, 1200},
                                       {(folder / "floor_thumb.jpg").string(), 100, 100})) {
            state.SkipWithError("the floor failed");
        }
    }
}

void BM_ImageProcessor(benchmark::State& state) {
    const auto photo = Wide(Photo(state.range(0)));
    const auto folder = Folder();
    const std::vector<Imaging::ResizeTarget> targets{
        {Wide(folder / "original.jpg"), 1600, 1200, Imaging::NeverEnlarge},
        {Wide(folder / "thumb.jpg"), 100, 100, Imaging::NeverEnlarge}};
    auto& processor = *Imaging::ImageProcessor::instance();
    for (auto _ : state) {
        processor.ResizeAndSave(photo, targets);
    }
}

// The same two outputs through two separate calls (each decodes the photo).
void BM_ImageProcessorTwoCalls(benchmark::State& state) {
    const auto photo = Wide(Photo(state.range(0)));
    const auto folder = Folder();
    auto& processor = *Imaging::ImageProcessor::instance();
    for (auto _ : state) {
        processor.ResizeAndSave(photo, Wide(folder / "original.jpg"), 1600, 1200,
                                Imaging::NeverEnlarge);
        processor.ResizeAndSave(photo, Wide(folder / "thumb.jpg"), 100, 100, Imaging::NeverEnlarge);
    }
}

// Ten repetitions each, with their smallest and largest time beside the mean, median and spread.
void Repeated(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Repetitions(10);
    b->ComputeStatistics(
        "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
    b->ComputeStatistics(
        "max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
}

BENCHMARK(BM_UploadFloor)->Apply(Repeated)->Arg(6)->Arg(24)->Arg(48);
BENCHMARK(BM_ImageProcessor)->Apply(Repeated)->Arg(6)->Arg(24)->Arg(48);
BENCHMARK(BM_ImageProcessorTwoCalls)->Apply(Repeated)->Arg(24);

// Keeps the median of each benchmark and prints the ratios to the floor after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.aggregate_name == "median") {
                medians_[{run.run_name.args, run.run_name.function_name}] = {
                    run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
            }
        }
    }
    // Each benchmark against the floor of the same photo size.
    void PrintRatios() const {
        for (const auto& [key, times] : medians_) {
            const auto floor = medians_.find({key.first, "BM_UploadFloor"});
            if (floor == medians_.end()) {
                continue;
            }
            std::printf(
                "%-26s %3s MP: median %.1f ms real, %.1f ms cpu: %.2fx the floor (real), "
                "%.2fx (cpu)\n",
                key.second.c_str(), key.first.c_str(), times.first, times.second,
                times.first / floor->second.first, times.second / floor->second.second);
        }
    }

private:
    // (photo size, benchmark) -> (real, cpu) medians
    std::map<std::pair<std::string, std::string>, std::pair<double, double>> medians_;
};

}  // namespace

int main(int argc, char** argv) {
    // The repetitions of all of them run interleaved in random order, so that a change in the
    // machine's load falls on all of them alike.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(Folder(), ignored);
    return 0;
}
