#pragma once
// The floor of the upload preparation: a bare libjpeg-turbo program that reads the photo, decodes
// it once at the smallest reduced scale that is not below the larger target, scales it to fit each
// box (area average), encodes both at quality 75 and writes them. Nothing else: no checks of the
// source, no orientation, plain writes. Also the deterministic test photo of the benchmarks.
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct FloorTarget {
    std::string path;
    int max_width;
    int max_height;
};

// Returns false when a step fails.
bool PrepareUploadFloor(const std::string& source, const std::vector<FloorTarget>& targets);

// A width x height photo with smooth shading, fine texture and a little noise, as JPEG at quality
// 92 with 4:2:0 chroma (what cameras write); the same bytes on every call.
std::vector<unsigned char> MakeTestPhoto(int width, int height);

}  // namespace bench
