#pragma once
// The longest photo title, in characters: the title overlay's box, the title view's edit and the
// titles the photo list sends all keep to it (the titles themselves go through
// Logic::CleanPhotoTitle).
#include "logic/model/photo_title.h"

namespace Client {

constexpr int kPhotoTitleLimit = static_cast<int>(Logic::PhotoTitleLimit);

}  // namespace Client
