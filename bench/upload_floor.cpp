/*
 * Turns a JPEG source into a smaller copy and a thumbnail, and also makes a test photo and
 * measures how far a copy strays from its source. Pixels travel as Rgb: Read opens a file and
 * DecodeInto picks the decoder scale, then feeds each decoded row to an AreaAverage that fills the
 * picture; Turn reorders it as shown, and Write hands it to Encode. The thumbnail is averaged from
 * the finished copy in memory, so the source is decoded once. Inside, libjpeg failures end as a
 * false return; the public functions turn that into false, an empty vector or a negative number.
 */
#include "upload_floor.h"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace bench {

namespace {

// libjpeg reports a failure by jumping back to the setjmp of the function that called it.
struct Failure {
    // Must stay the first member: libjpeg holds a pointer to the manager, and JumpBack casts that
    // same pointer to a Failure.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Replaces libjpeg's default error_exit, which would end the process. It must not return, since
// libjpeg does not expect to go on after an error. The setjmp it lands on has to belong to a
// function still running, so DecodeInto and Encode each keep their own Failure on the stack.
[[noreturn]] void JumpBack(j_common_ptr info) {
    std::longjmp(reinterpret_cast<Failure*>(info->err)->jump, 1);
}

struct Rgb {
    int width = 0;
    int height = 0;
    // Three bytes a pixel in the order R, G, B, row after row without padding, so pixel (x, y)
    // starts at (y * width + x) * 3. AreaAverage, Turn and Encode all rely on this.
    std::vector<unsigned char> bytes;
};

// Area average from in_w x in_h to out_w x out_h (never larger), fed one input row at a time.
// In units where an input pixel is out_ long and an output pixel in_ long, each input pixel's
// share of an output pixel is their overlap: exact integers, summing to in_w * in_h.
class AreaAverage {
public:
    AreaAverage(int in_w, int in_h, int out_w, int out_h, unsigned char* out)
        : in_w_(in_w),
          in_h_(in_h),
          out_w_(out_w),
          out_h_(out_h),
          out_(out),
          row_(static_cast<std::size_t>(out_w) * 3),
          sum_(row_.size()),
          scale_(1.0 / (static_cast<double>(in_w) * in_h)) {
        // Works out each output column's input span once, for use on every row. With in_w 3 and
        // out_w 2, column 0 covers 0 to 3 and takes weights 2 and 1 from input pixels 0 and 1;
        // column 1 covers 3 to 6 and takes 1 and 2 from pixels 1 and 2. That leaves start_ as 0,
        // 1, count_ as 2, 4 and weight_ as 2, 1, 1, 2.
        for (int o = 0; o < out_w; ++o) {
            const long begin = static_cast<long>(o) * in_w;
            const long end = begin + in_w;
            start_.push_back(static_cast<int>(begin / out_w));
            for (long i = begin / out_w; i * out_w < end; ++i) {
                const long overlap = std::min(end, (i + 1) * out_w) - std::max(begin, i * out_w);
                weight_.push_back(static_cast<std::uint32_t>(overlap));
            }
            count_.push_back(static_cast<int>(weight_.size()));
        }
    }

    // Takes the next input row, top to bottom; after exactly in_h calls the last output row has
    // been written. The caller's out buffer must outlive those calls and hold out_w * out_h * 3
    // bytes.
    void Add(const unsigned char* in) {
        // Across: the row's output pixels as weighted sums.
        const std::uint32_t* w = weight_.data();
        // The weights of all columns lie one after another, so used and w run on across columns
        // and are not reset; only p jumps back to the column's first input pixel, which two
        // neighbouring columns may share.
        for (int o = 0, used = 0; o < out_w_; ++o) {
            const unsigned char* p = in + start_[o] * 3;
            std::uint32_t r = 0, g = 0, b = 0;
            for (; used < count_[o]; ++used, ++w, p += 3) {
                r += *w * p[0];
                g += *w * p[1];
                b += *w * p[2];
            }
            row_[o * 3] = r;
            row_[o * 3 + 1] = g;
            row_[o * 3 + 2] = b;
        }
        // Down: this input row's share of the output row being built, and of the next one.
        const long top = static_cast<long>(y_) * out_h_;
        const long bottom = top + out_h_;
        const long line_end = static_cast<long>(line_ + 1) * in_h_;
        Accumulate(std::min(bottom, line_end) - top);
        if (bottom >= line_end) {
            Emit();
            if (bottom > line_end && line_ < out_h_) {
                Accumulate(bottom - line_end);
            }
        }
        ++y_;
    }

private:
    void Accumulate(long share) {
        for (std::size_t k = 0; k < row_.size(); ++k) {
            sum_[k] += static_cast<std::uint64_t>(share) * row_[k];
        }
    }
    void Emit() {
        unsigned char* out = out_ + static_cast<std::size_t>(line_) * row_.size();
        for (std::size_t k = 0; k < sum_.size(); ++k) {
            // The weights of one output pixel total in_w * in_h, so scale_ brings the sum back to
            // 0 to 255, and the added 0.5 rounds to nearest instead of truncating.
            out[k] = static_cast<unsigned char>(static_cast<double>(sum_[k]) * scale_ + 0.5);
            sum_[k] = 0;
        }
        ++line_;
    }

    int in_w_, in_h_, out_w_, out_h_;
    unsigned char* out_;
    std::vector<int> start_;
    // Running totals, not per-column counts: the index in weight_ just past the column's last
    // weight.
    std::vector<int> count_;
    std::vector<std::uint32_t> weight_;
    std::vector<std::uint32_t> row_;
    // 64 bits wide because a sum reaches in_w * in_h * 255: 6000 x 4000 gives 6,120,000,000,
    // beyond 32 bits. One row's sum in row_ stays at in_w * 255.
    std::vector<std::uint64_t> sum_;
    double scale_;
    int y_ = 0;
    int line_ = 0;
};

// The box fitted into max (the smaller ratio wins), truncated, at least 1; never enlarged.
void Fit(int width, int height, int max_width, int max_height, int& out_w, int& out_h) {
    if (max_width >= width && max_height >= height) {
        out_w = width;
        out_h = height;
    } else if (static_cast<long>(max_width) * height <= static_cast<long>(max_height) * width) {
        // The cross products compare the two ratios without division. For 6000 x 4000 into 1600 x
        // 1200, 1600 * 4000 = 6,400,000 is below 1200 * 6000 = 7,200,000, so the width decides and
        // the height becomes 4000 * 1600 / 6000 = 1066.
        out_w = max_width;
        out_h = std::max(1, static_cast<int>(static_cast<long>(height) * max_width / width));
    } else {
        out_h = max_height;
        out_w = std::max(1, static_cast<int>(static_cast<long>(width) * max_height / height));
    }
}

// The orientation (1-8) of the EXIF block among the saved markers; 1 without one.
int Orientation(const jpeg_decompress_struct& info) {
    for (jpeg_saved_marker_ptr m = info.marker_list; m != nullptr; m = m->next) {
        const unsigned char* d = m->data;
        const unsigned n = m->data_length;
        // The 14 bytes are the 6 of the identifier and the 8 of the TIFF header, which the reads
        // of the byte order and of the directory offset below need.
        if (m->marker != JPEG_APP0 + 1 || n < 14 || std::memcmp(d, "Exif\0\0", 6) != 0) {
            continue;
        }
        const unsigned char* t = d + 6;
        const unsigned size = n - 6;
        const bool little = t[0] == 'I';
        const auto u16 = [&](unsigned at) {
            return little ? t[at] | t[at + 1] << 8 : t[at] << 8 | t[at + 1];
        };
        const auto u32 = [&](unsigned at) {
            return little ? u16(at) | static_cast<unsigned>(u16(at + 2)) << 16
                          : static_cast<unsigned>(u16(at)) << 16 | u16(at + 2);
        };
        // Offsets in the block count from the TIFF header, hence from t and not from d.
        const unsigned ifd = u32(4);
        if (ifd + 2 > size) {
            return 1;
        }
        // A directory is a 2-byte count followed by 12-byte entries; ifd + 14 + e * 12 is the end
        // of entry e, so an entry running past the block stops the search whatever the count
        // claims.
        for (unsigned e = 0, count = u16(ifd); e < count && ifd + 14 + e * 12 <= size; ++e) {
            const unsigned at = ifd + 2 + e * 12;
            if (u16(at) == 0x0112) {
                // The tag's value is a 16-bit number held in the entry itself, 8 bytes in, after
                // tag, type and count.
                const unsigned value = u16(at + 8);
                return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
            }
        }
        return 1;
    }
    return 1;
}

// The stored picture as shown under the orientation: each shown pixel's stored index is
// origin + x * step_x + y * step_y.
Rgb Turn(const Rgb& in, int orientation) {
    const long w = in.width;
    const long h = in.height;
    struct Walk {
        long origin, step_x, step_y;
    };
    // Indexed by orientation - 1, so the orientation must be 1 to 8, which Orientation ensures.
    // Take 6 on a stored 3 x 2 picture: origin 3, step_x -3, step_y 1, giving a 2 x 3 picture
    // whose rows are the stored pixels 3, 0, then 4, 1, then 5, 2.
    const Walk walks[8] = {
        {0, 1, w}, {w - 1, -1, w},       {h * w - 1, -1, -w}, {(h - 1) * w, 1, -w},
        {0, w, 1}, {(h - 1) * w, -w, 1}, {h * w - 1, -w, -1}, {w - 1, w, -1}};
    const Walk walk = walks[orientation - 1];
    Rgb out;
    // Orientations 5 to 8 lie on their side, so width and height change places.
    out.width = orientation >= 5 ? in.height : in.width;
    out.height = orientation >= 5 ? in.width : in.height;
    out.bytes.resize(in.bytes.size());
    unsigned char* dst = out.bytes.data();
    for (long y = 0; y < out.height; ++y) {
        for (long x = 0; x < out.width; ++x, dst += 3) {
            std::memcpy(dst,
                        in.bytes.data() + (walk.origin + x * walk.step_x + y * walk.step_y) * 3, 3);
        }
    }
    return out;
}

// The source decoded at the smallest M/8 not below want_w x want_h (at most 16/8; eighths > 0
// forces a scale), averaged down to that size into out, and its orientation; false on failure.
bool DecodeInto(std::FILE* file, int max_w, int max_h, int eighths, Rgb& out, int& orientation) {
    jpeg_decompress_struct info;
    Failure failure;
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = JumpBack;
    if (setjmp(failure.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    // Has to come before the header is read: libjpeg drops APP1 markers unless told to keep them,
    // and Orientation would then find none.
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    orientation = Orientation(info);
    const bool turned = orientation >= 5;
    int want_w = 0;
    int want_h = 0;
    // The limits apply to the picture as shown, but scaling happens on the stored rows, before
    // Turn. A stored 6000 x 4000 with orientation 6 is shown as 4000 x 6000, fits 1600 x 1200 as
    // 800 x 1200, and is swapped back to 1200 x 800 for the decoder.
    Fit(static_cast<int>(turned ? info.image_height : info.image_width),
        static_cast<int>(turned ? info.image_width : info.image_height), max_w, max_h, want_w,
        want_h);
    if (turned) {
        std::swap(want_w, want_h);
    }
    info.out_color_space = JCS_RGB;
    info.scale_denom = 8;
    // For a wanted 1600 x 1066 from 6000 x 4000, 2/8 gives 1500 x 1000, too small, and 3/8 gives
    // 2250 x 1500, which is taken. Without a forced scale the loop ends by 8/8, because Fit never
    // asks for more than the source size.
    for (int m = eighths > 0 ? eighths : 1; m <= 16; ++m) {
        info.scale_num = static_cast<unsigned>(m);
        jpeg_calc_output_dimensions(&info);
        if (eighths > 0 || (static_cast<int>(info.output_width) >= want_w &&
                            static_cast<int>(info.output_height) >= want_h)) {
            break;
        }
    }
    // A forced scale ignores the limits: the output is the decoder's own size, and the averaging
    // passes each pixel through unchanged.
    if (eighths > 0) {
        want_w = static_cast<int>(info.output_width);
        want_h = static_cast<int>(info.output_height);
    }
    jpeg_start_decompress(&info);
    out.width = want_w;
    out.height = want_h;
    out.bytes.resize(static_cast<std::size_t>(want_w) * want_h * 3);
    {
        AreaAverage average(static_cast<int>(info.output_width),
                            static_cast<int>(info.output_height), want_w, want_h, out.bytes.data());
        std::vector<unsigned char> rows(static_cast<std::size_t>(info.output_width) * 3 *
                                        info.rec_outbuf_height);
        std::vector<JSAMPROW> pointers(static_cast<std::size_t>(info.rec_outbuf_height));
        for (std::size_t i = 0; i < pointers.size(); ++i) {
            pointers[i] = rows.data() + i * info.output_width * 3;
        }
        while (info.output_scanline < info.output_height) {
            // The decoder may return fewer rows than asked for, so just the rows it reports are
            // passed on.
            const JDIMENSION got =
                jpeg_read_scanlines(&info, pointers.data(), info.rec_outbuf_height);
            for (JDIMENSION i = 0; i < got; ++i) {
                average.Add(pointers[i]);
            }
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

bool Encode(const Rgb& picture, int quality, std::FILE* file) {
    jpeg_compress_struct info;
    Failure failure;
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = JumpBack;
    if (setjmp(failure.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(picture.width);
    info.image_height = static_cast<JDIMENSION>(picture.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Needs in_color_space set first, as the defaults are chosen from it, and it must precede
    // jpeg_set_quality, which adjusts the tables it installs.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<unsigned char*>(picture.bytes.data()) +
                       static_cast<std::size_t>(info.next_scanline) * picture.width * 3;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

bool Write(const Rgb& picture, const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool encoded = Encode(picture, 75, file);
    // fclose comes first in the condition so that the file is closed even when encoding failed;
    // its result counts because buffered bytes may fail to reach the disk only then. A failed
    // write can leave a partial file behind.
    return std::fclose(file) == 0 && encoded;
}

bool Read(const std::string& path, int max_w, int max_h, int eighths, Rgb& out, int& orientation) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    const bool decoded = DecodeInto(file, max_w, max_h, eighths, out, orientation);
    std::fclose(file);
    return decoded;
}

}  // namespace

bool PrepareUploadFloor(const std::string& source, const FloorTarget& copy,
                        const FloorTarget& thumb) {
    Rgb stored;
    int orientation = 1;
    if (!Read(source, copy.max_width, copy.max_height, 0, stored, orientation)) {
        return false;
    }
    // An upright picture is moved rather than copied; from here on shown is the copy exactly as it
    // is encoded.
    const Rgb shown = orientation == 1 ? std::move(stored) : Turn(stored, orientation);
    Rgb small;
    Fit(shown.width, shown.height, thumb.max_width, thumb.max_height, small.width, small.height);
    small.bytes.resize(static_cast<std::size_t>(small.width) * small.height * 3);
    AreaAverage average(shown.width, shown.height, small.width, small.height, small.bytes.data());
    for (int y = 0; y < shown.height; ++y) {
        average.Add(shown.bytes.data() + static_cast<std::size_t>(y) * shown.width * 3);
    }
    // The thumbnail is not written when the copy fails.
    return Write(shown, copy.path) && Write(small, thumb.path);
}

std::vector<unsigned char> MakeTestPhoto(int width, int height) {
    Rgb photo;
    photo.width = width;
    photo.height = height;
    photo.bytes.resize(static_cast<std::size_t>(width) * height * 3);
    std::uint32_t noise = 12345;
    unsigned char* p = photo.bytes.data();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x, p += 3) {
            // A fixed seed and wrapping unsigned arithmetic give the same noise on every call;
            // four of its bits, less 8, make a grain of -8 to 7.
            noise = noise * 1664525U + 1013904223U;
            const int grain = static_cast<int>((noise >> 24) & 15) - 8;
            const double shade = 0.5 + 0.25 * std::sin(x * 0.0021) + 0.2 * std::cos(y * 0.0033);
            const double texture = 30.0 * std::sin(x * 0.09 + std::sin(y * 0.05) * 3.0) *
                                   std::cos(y * 0.07 + x * 0.011);
            const auto channel = [&](double base) {
                return static_cast<unsigned char>(std::clamp(base + texture + grain, 0.0, 255.0));
            };
            p[0] = channel(255.0 * shade);
            p[1] = channel(200.0 * (1.0 - shade) + 30.0);
            p[2] = channel(120.0 + 60.0 * std::sin((x + y) * 0.004));
        }
    }
    char* bytes = nullptr;
    std::size_t size = 0;
    std::FILE* memory = open_memstream(&bytes, &size);
    if (memory == nullptr) {
        return {};
    }
    const bool encoded = Encode(photo, 92, memory);
    // Closing the stream is what makes bytes and size final, so it must come before they are read.
    // The buffer then belongs to this function and is freed whether or not encoding worked.
    std::fclose(memory);
    std::vector<unsigned char> result;
    if (encoded) {
        result.assign(bytes, bytes + size);
    }
    std::free(bytes);
    return result;
}

double CopyPsnr(const std::string& source, const std::string& copy) {
    Rgb written;
    int ignored = 1;
    // The forced 8/8 scale decodes at full size.
    if (!Read(copy, 1 << 30, 1 << 30, 8, written, ignored)) {
        return -1.0;
    }
    Rgb full;
    if (!Read(source, 1 << 30, 1 << 30, 8, full, ignored)) {
        return -1.0;
    }
    std::vector<unsigned char> reference(written.bytes.size());
    AreaAverage average(full.width, full.height, written.width, written.height, reference.data());
    for (int y = 0; y < full.height; ++y) {
        average.Add(full.bytes.data() + static_cast<std::size_t>(y) * full.width * 3);
    }
    double squares = 0.0;
    for (std::size_t k = 0; k < reference.size(); ++k) {
        const double d = static_cast<double>(reference[k]) - written.bytes[k];
        squares += d * d;
    }
    const double mean = squares / static_cast<double>(reference.size());
    // Identical pictures have a mean of 0, which would divide by zero, so they report a fixed 99.
    // A mean squared error of 1 gives about 48.13 dB.
    return mean == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mean);
}

}  // namespace bench
