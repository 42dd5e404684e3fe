// The floor of the upload preparation as its own process (libjpeg-turbo and the C++ library
// only), to be timed from outside beside prepare_upload:
//   upload_floor SOURCE FOLDER     FOLDER/original.jpg (fits 1600 x 1200) and FOLDER/thumb.jpg
//                                  (fits 100 x 100)
//   upload_floor --make-photo FILE [WIDTH HEIGHT]
//                                  writes the test photo (6000 x 4000 unless given)
//   upload_floor --psnr SOURCE COPY
//                                  prints the PSNR of COPY against SOURCE decoded at full size
//                                  and area-averaged to COPY's size
#include <cstdio>
#include <fstream>
#include <string>

#include "upload_floor.h"

namespace {

int MakePhoto(const char* path, int width, int height) {
    const std::vector<unsigned char> photo = bench::MakeTestPhoto(width, height);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(photo.data()),
               static_cast<std::streamsize>(photo.size()));
    return photo.empty() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--make-photo" && (argc == 3 || argc == 5)) {
        return argc == 5 ? MakePhoto(argv[2], std::atoi(argv[3]), std::atoi(argv[4]))
                         : MakePhoto(argv[2], 6000, 4000);
    }
    if (mode == "--psnr" && argc == 4) {
        const double psnr = bench::CopyPsnr(argv[2], argv[3]);
        std::printf("%.2f\n", psnr);
        return psnr < 0 ? 1 : 0;
    }
    if (argc == 3 && mode.rfind("--", 0) != 0) {
        const std::string folder = argv[2];
        return bench::PrepareUploadFloor(argv[1], {folder + "/original.jpg", 1600, 1200},
                                         {folder + "/thumb.jpg", 100, 100})
                   ? 0
                   : 1;
    }
    std::fprintf(stderr,
                 "usage: upload_floor SOURCE FOLDER | upload_floor --make-photo FILE [WIDTH "
                 "HEIGHT] | upload_floor --psnr SOURCE COPY\n");
    return 2;
}
