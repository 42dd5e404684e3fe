#pragma once
// The floor of the upload preparation: a minimal program on libjpeg-turbo alone, one thread, no
// project code. It reads the photo's header and recorded orientation, decodes once at the
// smallest M/8 scale (M = 1..16) not below the copy, straight into 3-byte RGB, and streams the
// rows into an area-average resample; the copy is turned as recorded, the thumbnail is made from
// the copy, both are encoded at quality 75 and written with plain writes. No checks of the source
// beyond what the decoder does. Also the bench's test photo and its quality measure.
#include <string>
#include <vector>

namespace bench {

struct FloorTarget {
    std::string path;
    int max_width;
    int max_height;
};

// The copy (targets[0]) and the thumbnail (targets[1]); false when a step fails.
bool PrepareUploadFloor(const std::string& source, const FloorTarget& copy,
                        const FloorTarget& thumb);

// A width x height photo with smooth shading, fine texture and a little noise, as JPEG at quality
// 92 with 4:2:0 chroma (what cameras write); the same bytes on every call.
std::vector<unsigned char> MakeTestPhoto(int width, int height);

// The PSNR in dB of the JPEG copy against the source decoded at full size and area-averaged to
// the copy's size (the source's orientation is not applied); a negative value when either fails.
double CopyPsnr(const std::string& source, const std::string& copy);

}  // namespace bench
