/*
 * Decodes a JPEG in two stages that share one State: the constructor reads the header, then a
 * single Decode continues from the point in the file where the header ended. ReadRows has the
 * library shrink the picture coarsely, turns CMYK rows into RGB and passes each row to an
 * AreaResampler, which does the rest of the scaling into the sink. Library errors come back as a
 * longjmp to the setjmp in ReadHeader or ReadRows and end as a false result.
 */
#include "engine/graphics/imaging/jpeg_decoder.h"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <csetjmp>
#include <cstddef>
#include <optional>
#include <vector>

#include "engine/graphics/imaging/jpeg_failure.h"
#include "engine/graphics/imaging/orientation.h"

namespace Engine::Graphics::Imaging {

namespace {

constexpr double kCentimetresPerInch = 2.54;
constexpr std::uint8_t kStartOfImage = 0xD8;

// Adobe CMYK (as Photoshop writes it) stores inverted inks; other CMYK files store them plain.
void CmykToRgb(const std::uint8_t* in, std::uint8_t* out, std::size_t pixels, bool inverted) {
    for (std::size_t i = 0; i < pixels; ++i, in += 4, out += 3) {
        // Both branches give (255 - ink) * (255 - black) / 255. Plain ink 51 with black 55 gives
        // 200 - 40 = 160; the same colour stored inverted, 204 and 200, gives 204 * 200 / 255 =
        // 160.
        const unsigned black = inverted ? in[3] : 255U - in[3];
        for (int c = 0; c < 3; ++c) {
            const unsigned ink = in[c] * black / 255U;
            out[c] = static_cast<std::uint8_t>(inverted ? ink : black - ink);
        }
    }
}

// Feeds the library from the file in pieces; at the end of the file it notes that the stream
// was cut off and hands over an end-of-image marker, so the library stops cleanly.
struct FileSource {
    static constexpr std::size_t kPiece = 64 * 1024;

    // Must stay the first member: Fill and Skip cast info->src, which points here, back to the
    // whole FileSource.
    jpeg_source_mgr manager{};
    const SourceFile* file = nullptr;
    // File position of the next read, which is just past the bytes already in the buffer.
    std::uint64_t offset = 0;
    bool cut_off = false;
    JOCTET piece[kPiece];

    // The manager starts with no bytes in its buffer, so the library's first read calls Fill;
    // nothing needs preparing in init_source.
    void Install(j_decompress_ptr info) {
        manager.init_source = [](j_decompress_ptr) {};
        manager.fill_input_buffer = Fill;
        manager.skip_input_data = Skip;
        manager.resync_to_restart = jpeg_resync_to_restart;
        manager.term_source = [](j_decompress_ptr) {};
        info->src = &manager;
    }

    static boolean Fill(j_decompress_ptr info) {
        auto* self = reinterpret_cast<FileSource*>(info->src);
        const ssize_t got = self->file->ReadAt(self->offset, self->piece, kPiece);
        // A read error counts as the end of the file. The result is still TRUE, since FALSE would
        // tell the library to suspend and wait for more data.
        if (got <= 0) {
            self->cut_off = true;
            self->piece[0] = 0xFF;
            self->piece[1] = JPEG_EOI;
            self->manager.bytes_in_buffer = 2;
        } else {
            self->offset += static_cast<std::uint64_t>(got);
            self->manager.bytes_in_buffer = static_cast<std::size_t>(got);
        }
        self->manager.next_input_byte = self->piece;
        return TRUE;
    }

    static void Skip(j_decompress_ptr info, long count) {
        auto* self = reinterpret_cast<FileSource*>(info->src);
        if (count <= 0) {
            return;
        }
        const auto skip = static_cast<std::size_t>(count);
        if (skip <= self->manager.bytes_in_buffer) {
            self->manager.next_input_byte += skip;
            self->manager.bytes_in_buffer -= skip;
            return;
        }
        // Skips what the buffer lacks by moving the file position: to skip 1000 bytes with 300
        // buffered, offset grows by 700 and the empty buffer makes the library call Fill next.
        self->offset += skip - self->manager.bytes_in_buffer;
        self->manager.bytes_in_buffer = 0;
    }
};

// Unit 1 is dots per inch and unit 2 dots per centimetre, so 118 per centimetre gives 299.72. With
// another unit the densities give only a pixel aspect ratio, hence the default.
double Dpi(unsigned unit, unsigned density) {
    if (density == 0 || (unit != 1 && unit != 2)) {
        return 96.0;
    }
    return unit == 1 ? density : density * kCentimetresPerInch;
}

}  // namespace

// Lives on the heap at a fixed address, because info keeps pointers to failure and source.
struct JpegDecoder::State {
    jpeg_decompress_struct info{};
    JpegFailure failure;
    FileSource source;
    // Rows as the decoder writes them, and the RGB form of CMYK rows.
    std::vector<std::uint8_t> rows;
    std::vector<JSAMPROW> pointers;
    std::vector<std::uint8_t> rgb;
    // Built in ReadRows once the reduced size is known; kept here because a longjmp past a local
    // one would skip its destructor.
    std::optional<AreaResampler> resampler;
};

bool JpegDecoder::Recognizes(const SourceFile& file) {
    std::uint8_t start[3] = {};
    return file.ReadAt(0, start, sizeof start) == sizeof start && start[0] == 0xFF &&
           start[1] == kStartOfImage && start[2] == 0xFF;
}

JpegDecoder::JpegDecoder(const SourceFile& file) : state_(std::make_unique<State>()) {
    jpeg_decompress_struct& info = state_->info;
    // The order matters: the error handler must be in place before the create call, which clears
    // the other fields, so the source is installed after it. Markers must be requested before the
    // header is read, or the library discards them.
    info.err = state_->failure.Install();
    jpeg_create_decompress(&info);
    state_->source.file = &file;
    state_->source.Install(&info);
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    valid_ = ReadHeader();
}

JpegDecoder::~JpegDecoder() {
    // Also releases the library's memory after a decode that was abandoned halfway.
    jpeg_destroy_decompress(&state_->info);
}

bool JpegDecoder::ReadHeader() {
    jpeg_decompress_struct& info = state_->info;
    if (setjmp(state_->failure.jump) != 0) {
        return false;
    }
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        return false;
    }
    stored_ = {info.image_width, info.image_height};
    dpi_x_ = Dpi(info.density_unit, info.X_density);
    dpi_y_ = Dpi(info.density_unit, info.Y_density);
    // A file can hold several APP1 segments, for example XMP beside Exif. Those without a usable
    // orientation give 1, so the search goes on until one gives something else.
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker != nullptr;
         marker = marker->next) {
        if (marker->marker == JPEG_APP0 + 1) {
            orientation_ = ExifOrientation(marker->data, marker->data_length);
            if (orientation_ != 1) {
                break;
            }
        }
    }
    return !state_->source.cut_off && stored_.width > 0 && stored_.height > 0;
}

bool JpegDecoder::Decode(ImageSize size, LineSink& sink) {
    // Only shrinking is allowed; ReadRows relies on this, since its largest scale, 8/8, is the
    // stored size.
    if (!valid_ || size.width == 0 || size.height == 0 || size.width > stored_.width ||
        size.height > stored_.height) {
        return false;
    }
    return ReadRows(size, sink);
}

// The bitmap is sized before decoding, so after a false result it may hold only part of the
// picture and must not be used.
bool JpegDecoder::Decode(ImageSize size, Bitmap& out) {
    out.width = size.width;
    out.height = size.height;
    out.pixels.resize(std::size_t{size.width} * size.height * 3);
    out.dpi_x = dpi_x_;
    out.dpi_y = dpi_y_;
    BitmapSink sink(out);
    return Decode(size, sink);
}

// Every object this function's libjpeg calls may jump past lives in state_ or the caller.
bool JpegDecoder::ReadRows(ImageSize size, LineSink& sink) {
    State& state = *state_;
    jpeg_decompress_struct& info = state.info;
    if (setjmp(state.failure.jump) != 0) {
        return false;
    }
    // The library can turn YCCK into CMYK but not CMYK into RGB, so that last step is left to
    // CmykToRgb.
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    info.scale_denom = 8;
    // For 4000x3000 stored and 900x675 wanted, 1/8 gives 500x375, too small, and 2/8 gives
    // 1000x750, so the loop stops there. If nothing below 8 suffices, it ends with scale_num at 8,
    // the full size.
    for (info.scale_num = 1; info.scale_num < 8; ++info.scale_num) {
        jpeg_calc_output_dimensions(&info);
        if (info.output_width >= size.width && info.output_height >= size.height) {
            break;
        }
    }
    // Colour space and scale must be set before this call; the output sizes read below are final
    // only after it.
    jpeg_start_decompress(&info);
    const std::size_t stride = std::size_t{info.output_width} * info.output_components;
    const auto batch = static_cast<std::size_t>(info.rec_outbuf_height);
    state.rows.resize(stride * batch);
    state.pointers.resize(batch);
    for (std::size_t i = 0; i < batch; ++i) {
        // Taken after rows has its final size, as a resize could move the buffer.
        state.pointers[i] = state.rows.data() + i * stride;
    }
    state.rgb.resize(cmyk ? std::size_t{info.output_width} * 3 : 0);
    AreaResampler& resampler =
        state.resampler.emplace(ImageSize{info.output_width, info.output_height}, size, sink);
    while (info.output_scanline < info.output_height) {
        // May deliver fewer rows than asked for, so only the first got rows are valid.
        const JDIMENSION got =
            jpeg_read_scanlines(&info, state.pointers.data(), static_cast<JDIMENSION>(batch));
        for (JDIMENSION i = 0; i < got; ++i) {
            if (cmyk) {
                CmykToRgb(state.pointers[i], state.rgb.data(), info.output_width,
                          info.saw_Adobe_marker != 0);
                resampler.AddRow(state.rgb.data());
            } else {
                resampler.AddRow(state.pointers[i]);
            }
        }
        // Without progress output_scanline would stay put and the loop would never end.
        if (got == 0) {
            return false;
        }
    }
    jpeg_finish_decompress(&info);
    // Checked after finishing, which reads on to the end-of-image marker and can itself reach the
    // end of the file. The sink has received its lines by then, so the caller must drop them on
    // false.
    return !state.source.cut_off;
}

}  // namespace Engine::Graphics::Imaging
