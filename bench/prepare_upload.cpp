// The upload preparation through the image processor as one whole process, to be timed from
// outside beside the floor (upload_floor) and other tools:
//   prepare_upload SOURCE FOLDER   the copy (fits 1600 x 1200) and the thumbnail (fits 100 x 100)
//                                  of SOURCE as FOLDER/original.jpg and FOLDER/thumb.jpg
#include <cstdio>
#include <exception>
#include <filesystem>

#include "core/text.h"
#include "engine/graphics/imaging/image_processor.h"

namespace Imaging = Engine::Graphics::Imaging;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: prepare_upload SOURCE FOLDER\n");
        return 2;
    }
    try {
        const std::filesystem::path folder = argv[2];
        Imaging::ImageProcessor::instance()->ResizeAndSave(
            core::utf8_to_wide(argv[1]),
            {{core::from_path(folder / "original.jpg"), 1600, 1200, Imaging::NeverEnlarge},
             {core::from_path(folder / "thumb.jpg"), 100, 100, Imaging::NeverEnlarge}});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
