// Upload preparation of a 24-megapixel photo (6000 x 4000 JPEG) into a copy that fits 1600 x 1200
// and a thumbnail that fits 100 x 100, both JPEG at quality 75: the image processor beside the
// bare libjpeg-turbo floor doing the same job. Prints the ratio of the medians at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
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
        const std::vector<unsigned char> photo = bench::MakeTestPhoto(6000, 4000);
        std::ofstream(path / "photo.jpg", std::ios::binary)
            .write(reinterpret_cast<const char*>(photo.data()),
                   static_cast<std::streamsize>(photo.size()));
        return path;
    }();
    return folder;
}

std::wstring Wide(const std::filesystem::path& path) {
    return core::from_path(path);
}

void BM_UploadFloor(benchmark::State& state) {
    const auto folder = Folder();
    const std::vector<bench::FloorTarget> targets{
        {(folder / "floor_original.jpg").string(), 1600, 1200},
        {(folder / "floor_thumb.jpg").string(), 100, 100}};
    for (auto _ : state) {
        if (!bench::PrepareUploadFloor((folder / "photo.jpg").string(), targets)) {
            state.SkipWithError("the floor failed");
        }
    }
}

void BM_ImageProcessor(benchmark::State& state) {
    const auto folder = Folder();
    const std::vector<Imaging::ResizeTarget> targets{
        {Wide(folder / "original.jpg"), 1600, 1200, Imaging::NeverEnlarge},
        {Wide(folder / "thumb.jpg"), 100, 100, Imaging::NeverEnlarge}};
    auto& processor = *Imaging::ImageProcessor::instance();
    for (auto _ : state) {
        processor.ResizeAndSave(Wide(folder / "photo.jpg"), targets);
    }
}

// The same two outputs through two separate calls (each decodes the photo).
void BM_ImageProcessorTwoCalls(benchmark::State& state) {
    const auto folder = Folder();
    auto& processor = *Imaging::ImageProcessor::instance();
    for (auto _ : state) {
        processor.ResizeAndSave(Wide(folder / "photo.jpg"), Wide(folder / "original.jpg"), 1600,
                                1200, Imaging::NeverEnlarge);
        processor.ResizeAndSave(Wide(folder / "photo.jpg"), Wide(folder / "thumb.jpg"), 100, 100,
                                Imaging::NeverEnlarge);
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

BENCHMARK(BM_UploadFloor)->Apply(Repeated);
BENCHMARK(BM_ImageProcessor)->Apply(Repeated);
BENCHMARK(BM_ImageProcessorTwoCalls)->Apply(Repeated);

// Keeps the median of each benchmark and prints the ratios to the floor after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.aggregate_name == "median") {
                medians_[run.run_name.function_name] = {run.GetAdjustedRealTime(),
                                                        run.GetAdjustedCPUTime()};
            }
        }
    }
    void PrintRatios() const {
        const auto floor = medians_.find("BM_UploadFloor");
        if (floor == medians_.end()) {
            return;
        }
        for (const auto& [name, times] : medians_) {
            std::printf(
                "%-28s median %.1f ms real, %.1f ms cpu: %.2fx the floor (real), %.2fx (cpu)\n",
                name.c_str(), times.first, times.second, times.first / floor->second.first,
                times.second / floor->second.second);
        }
    }

private:
    std::map<std::string, std::pair<double, double>> medians_;
};

}  // namespace

int main(int argc, char** argv) {
    // The repetitions of the three run interleaved in random order, so that a change in the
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
