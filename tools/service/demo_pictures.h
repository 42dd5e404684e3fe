#pragma once
// The demo account's pictures: 1600x1200 scenes drawn in memory (landscape, city at night, sea,
// abstract shapes), each variant with its own colours and layout, with a 100x75 thumbnail of the
// same picture. Pure functions of the variant number; any thread may call them. Encoding
// failures throw std::runtime_error.
#include <string>

namespace lumivale::service {

inline constexpr int kDemoPictureWidth = 1600;
inline constexpr int kDemoPictureHeight = 1200;

struct DemoPicture {
    std::string original;  // JPEG, kDemoPictureWidth x kDemoPictureHeight
    std::string thumb;     // JPEG, 100 x 75
};

DemoPicture make_demo_picture(unsigned variant);

}  // namespace lumivale::service
