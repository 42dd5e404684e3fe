// The upload preparation as one whole process, to be timed from outside beside other tools:
//   prepare_upload SOURCE FOLDER           the copy (fits 1600 x 1200) and the thumbnail (fits
//                                          100 x 100) of SOURCE through the image processor, as
//                                          FOLDER/original.jpg and FOLDER/thumb.jpg
//   prepare_upload --floor SOURCE FOLDER   the same through the bare libjpeg-turbo floor
//   prepare_upload --make-photo FILE       writes the benchmarks' 6000 x 4000 test photo
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/text.h"
#include "engine/graphics/imaging/image_processor.h"
#include "upload_floor.h"

namespace Imaging = Engine::Graphics::Imaging;

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    try {
        if (mode == "--make-photo" && argc == 3) {
            const std::vector<unsigned char> photo = bench::MakeTestPhoto(6000, 4000);
            std::ofstream(argv[2], std::ios::binary)
                .write(reinterpret_cast<const char*>(photo.data()),
                       static_cast<std::streamsize>(photo.size()));
            return photo.empty() ? 1 : 0;
        }
        if (mode == "--floor" && argc == 4) {
            const std::filesystem::path folder = argv[3];
            return bench::PrepareUploadFloor(argv[2],
                                             {{(folder / "original.jpg").string(), 1600, 1200},
                                              {(folder / "thumb.jpg").string(), 100, 100}})
                       ? 0
                       : 1;
        }
        if (argc == 3) {
            const std::filesystem::path folder = argv[2];
            Imaging::ImageProcessor::instance()->ResizeAndSave(
                core::utf8_to_wide(argv[1]),
                {{core::from_path(folder / "original.jpg"), 1600, 1200, Imaging::NeverEnlarge},
                 {core::from_path(folder / "thumb.jpg"), 100, 100, Imaging::NeverEnlarge}});
            return 0;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::fprintf(
        stderr,
        "usage: prepare_upload [--floor] SOURCE FOLDER | prepare_upload --make-photo FILE\n");
    return 2;
}
