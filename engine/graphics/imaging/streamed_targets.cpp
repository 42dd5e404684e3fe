/*
 * Makes all targets from a single pass over the source. The source streams lines at the largest
 * size into a fan-out, which passes them to the JPEG encoder and to one resampler per other
 * target, each filling its own bitmap. Once the stream has ended, the encoder is finished and the
 * targets are written.
 */
#include "engine/graphics/imaging/streamed_targets.h"

#include <memory>

#include "engine/graphics/imaging/area_resampler.h"
#include "engine/graphics/imaging/jpeg_encoder.h"

namespace Engine::Graphics::Imaging {

namespace {

// Gives each line to the encoder of the largest target and to the scales of the others.
class Fanout final : public LineSink {
public:
    explicit Fanout(LineSink& first) : first_(first) {}
    void Add(std::unique_ptr<AreaResampler> scale) { scales_.push_back(std::move(scale)); }
    void Line(const std::uint8_t* rgb) override {
        first_.Line(rgb);
        for (const auto& scale : scales_) {
            scale->AddRow(rgb);
        }
    }

private:
    LineSink& first_;
    std::vector<std::unique_ptr<AreaResampler>> scales_;
};

}  // namespace

void StreamTargets(ImageSource& source, const std::vector<ResizeTarget>& targets,
                   const std::vector<TargetEncoder>& encoders, const std::vector<ImageSize>& sizes,
                   std::size_t largest) {
    const ImageSize big = sizes[largest];
    JpegEncoder encoder(big, encoders[largest].quality, source.DpiX(), source.DpiY());
    Fanout fanout(encoder);
    // Sized once and never grown, so the references to its elements taken below stay valid.
    std::vector<Bitmap> others(targets.size());
    // Held by pointer so that a sink keeps its address when the vector grows; the resamplers are
    // given references to them.
    std::vector<std::unique_ptr<BitmapSink>> sinks;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (i == largest) {
            continue;
        }
        Bitmap& other = others[i];
        other.width = sizes[i].width;
        other.height = sizes[i].height;
        // Widened before multiplying: 40000 x 40000 x 3 is 4.8 billion, more than 32 bits hold.
        other.pixels.resize(std::size_t{other.width} * other.height * 3);
        other.dpi_x = source.DpiX();
        other.dpi_y = source.DpiY();
        sinks.push_back(std::make_unique<BitmapSink>(other));
        fanout.Add(std::make_unique<AreaResampler>(big, sizes[i], *sinks.back()));
    }
    // Must come after every scale is added, since a scale added later would miss lines, and before
    // Finish and the writing, which need all the lines.
    source.Stream(big, fanout);
    const EncodedJpeg encoded = encoder.Finish();
    // Follows the order of targets, although the largest is already encoded by now.
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (i == largest) {
            WriteJpeg(encoded, targets[i].path);
        } else {
            EncodeAndWrite(others[i], targets[i].path, encoders[i]);
        }
    }
}

}  // namespace Engine::Graphics::Imaging
