#include "upload_floor.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

namespace bench {

namespace {

constexpr int kChannels = 4;  // BGRX
constexpr int kFlags = TJFLAG_ACCURATEDCT;

struct Handle {
    explicit Handle(tjhandle h) : handle(h) {}
    ~Handle() {
        if (handle != nullptr) {
            tjDestroy(handle);
        }
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    tjhandle handle;
};

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;  // BGRX rows without padding
};

// The output side fitted into max (the smaller ratio wins), truncated, at least 1; never larger.
void Fit(int width, int height, int max_width, int max_height, int& out_width, int& out_height) {
    if (max_width >= width && max_height >= height) {
        out_width = width;
        out_height = height;
    } else if (static_cast<long long>(max_width) * height <=
               static_cast<long long>(max_height) * width) {
        out_width = max_width;
        out_height =
            std::max(1, static_cast<int>(static_cast<long long>(height) * max_width / width));
    } else {
        out_height = max_height;
        out_width =
            std::max(1, static_cast<int>(static_cast<long long>(width) * max_height / height));
    }
}

// For each output position, the input positions it covers and their share of it.
struct Spans {
    std::vector<int> first;
    std::vector<int> count;
    std::vector<int> offset;  // into the shares
    std::vector<double> shares;
};

Spans MakeSpans(int in, int out) {
    Spans spans;
    const double ratio = static_cast<double>(in) / out;
    for (int o = 0; o < out; ++o) {
        const double begin = o * ratio;
        const double end = std::min<double>((o + 1) * ratio, in);
        const int first = static_cast<int>(begin);
        spans.first.push_back(first);
        spans.offset.push_back(static_cast<int>(spans.shares.size()));
        int count = 0;
        for (int i = first; i < end; ++i, ++count) {
            const double cover = std::min<double>(i + 1, end) - std::max<double>(i, begin);
            spans.shares.push_back(cover / (end - begin));
        }
        spans.count.push_back(count);
    }
    return spans;
}

// The shares in 1/256ths whose sum for each output is exactly 256.
std::vector<std::uint16_t> FixedShares(const Spans& spans) {
    std::vector<std::uint16_t> fixed(spans.shares.size());
    for (std::size_t o = 0; o < spans.first.size(); ++o) {
        int total = 0;
        const auto begin = static_cast<std::size_t>(spans.offset[o]);
        for (std::size_t k = begin; k < begin + static_cast<std::size_t>(spans.count[o]); ++k) {
            fixed[k] = static_cast<std::uint16_t>(spans.shares[k] * 256.0 + 0.5);
            total += fixed[k];
        }
        fixed[begin + static_cast<std::size_t>(spans.count[o]) - 1] = static_cast<std::uint16_t>(
            fixed[begin + static_cast<std::size_t>(spans.count[o]) - 1] + 256 - total);
    }
    return fixed;
}

typedef float Pixel __attribute__((vector_size(16)));

// Area-average downscale: each output row is the weighted sum of its input rows (16-bit fixed
// point, shares in 1/256ths), then each output pixel the weighted sum of that row's columns
// (four channels at a time in single precision).
Picture ScaleDown(const Picture& in, int width, int height) {
    Picture out{width, height,
                std::vector<unsigned char>(static_cast<std::size_t>(width) * height * kChannels)};
    const Spans columns = MakeSpans(in.width, width);
    const Spans rows = MakeSpans(in.height, height);
    const std::vector<std::uint16_t> row_shares = FixedShares(rows);
    std::vector<float> column_shares(columns.shares.begin(), columns.shares.end());
    for (float& share : column_shares) {
        share /= 256.0F;
    }
    const std::size_t in_stride = static_cast<std::size_t>(in.width) * kChannels;
    std::vector<std::uint16_t> line(in_stride);
    std::vector<float> line_f(in_stride);
    for (int y = 0; y < height; ++y) {
        std::fill(line.begin(), line.end(), std::uint16_t{0});
        for (int k = 0; k < rows.count[y]; ++k) {
            const unsigned char* src = in.pixels.data() + (rows.first[y] + k) * in_stride;
            const std::uint16_t w = row_shares[static_cast<std::size_t>(rows.offset[y] + k)];
            for (std::size_t i = 0; i < in_stride; ++i) {
                line[i] = static_cast<std::uint16_t>(line[i] + w * src[i]);
            }
        }
        for (std::size_t i = 0; i < in_stride; ++i) {
            line_f[i] = line[i];
        }
        unsigned char* dst = out.pixels.data() + static_cast<std::size_t>(y) * width * kChannels;
        for (int x = 0; x < width; ++x) {
            Pixel sum = {0.5F, 0.5F, 0.5F, 0.5F};
            const float* p = line_f.data() + columns.first[x] * kChannels;
            const float* w = column_shares.data() + columns.offset[x];
            for (int k = 0; k < columns.count[x]; ++k, p += kChannels) {
                Pixel value;
                std::memcpy(&value, p, sizeof value);
                sum += w[k] * value;
            }
            for (int c = 0; c < kChannels; ++c) {
                dst[x * kChannels + c] = static_cast<unsigned char>(std::min(sum[c], 255.0F));
            }
        }
    }
    return out;
}

bool EncodeAndWrite(tjhandle encoder, const Picture& picture, const std::string& path) {
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    if (tjCompress2(encoder, picture.pixels.data(), picture.width, 0, picture.height, TJPF_BGRX,
                    &jpeg, &size, TJSAMP_420, 75, kFlags) != 0) {
        tjFree(jpeg);
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    const bool written = file != nullptr && std::fwrite(jpeg, 1, size, file) == size;
    if (file != nullptr) {
        std::fclose(file);
    }
    tjFree(jpeg);
    return written;
}

}  // namespace

bool PrepareUploadFloor(const std::string& source, const std::vector<FloorTarget>& targets) {
    std::ifstream in(source, std::ios::binary | std::ios::ate);
    std::vector<unsigned char> bytes(
        static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size()))) {
        return false;
    }
    Handle decoder(tjInitDecompress());
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colorspace = 0;
    if (targets.empty() || tjDecompressHeader3(decoder.handle, bytes.data(), bytes.size(), &width,
                                               &height, &subsampling, &colorspace) != 0) {
        return false;
    }
    std::vector<std::pair<int, int>> sizes;
    int need_width = 1;
    int need_height = 1;
    for (const FloorTarget& target : targets) {
        int w = 0;
        int h = 0;
        Fit(width, height, target.max_width, target.max_height, w, h);
        sizes.emplace_back(w, h);
        need_width = std::max(need_width, w);
        need_height = std::max(need_height, h);
    }
    // The smallest M/8 whose decoded size still covers the largest target.
    int eighths = 8;
    for (int m = 1; m <= 8; ++m) {
        const tjscalingfactor factor{m, 8};
        if (TJSCALED(width, factor) >= need_width && TJSCALED(height, factor) >= need_height) {
            eighths = m;
            break;
        }
    }
    const tjscalingfactor factor{eighths, 8};
    Picture decoded;
    decoded.width = TJSCALED(width, factor);
    decoded.height = TJSCALED(height, factor);
    decoded.pixels.resize(static_cast<std::size_t>(decoded.width) * decoded.height * kChannels);
    if (tjDecompress2(decoder.handle, bytes.data(), bytes.size(), decoded.pixels.data(),
                      decoded.width, 0, decoded.height, TJPF_BGRX, kFlags) != 0) {
        return false;
    }
    // Each smaller target is scaled from the one before it, as the processor does.
    Handle encoder(tjInitCompress());
    const Picture* from = &decoded;
    Picture scaled;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        Picture next = ScaleDown(*from, sizes[i].first, sizes[i].second);
        if (!EncodeAndWrite(encoder.handle, next, targets[i].path)) {
            return false;
        }
        scaled = std::move(next);
        from = &scaled;
    }
    return true;
}

std::vector<unsigned char> MakeTestPhoto(int width, int height) {
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
    std::uint32_t noise = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            noise = noise * 1664525U + 1013904223U;
            const int grain = static_cast<int>((noise >> 24) & 15) - 8;
            const double shade = 0.5 + 0.25 * std::sin(x * 0.0021) + 0.2 * std::cos(y * 0.0033);
            const double texture = 30.0 * std::sin(x * 0.09 + std::sin(y * 0.05) * 3.0) *
                                   std::cos(y * 0.07 + x * 0.011);
            const auto channel = [&](double base) {
                return static_cast<unsigned char>(std::clamp(base + texture + grain, 0.0, 255.0));
            };
            unsigned char* p = rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
            p[0] = channel(255.0 * shade);
            p[1] = channel(200.0 * (1.0 - shade) + 30.0);
            p[2] = channel(120.0 + 60.0 * std::sin((x + y) * 0.004));
        }
    }
    Handle encoder(tjInitCompress());
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    std::vector<unsigned char> result;
    if (tjCompress2(encoder.handle, rgb.data(), width, 0, height, TJPF_RGB, &jpeg, &size,
                    TJSAMP_420, 92, kFlags) == 0) {
        result.assign(jpeg, jpeg + size);
    }
    tjFree(jpeg);
    return result;
}

}  // namespace bench
