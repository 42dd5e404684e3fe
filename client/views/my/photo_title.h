#pragma once
// The longest photo title, in characters (code points): the title overlay's box and the title
// view's edit take any paste and refuse a longer title whole with TooLongText, naming it as
// kPhotoTitleWhat; the titles the photo list sends go through Logic::CleanPhotoTitle.
#include "logic/model/photo_title.h"

namespace Client {

constexpr int kPhotoTitleLimit = static_cast<int>(Logic::PhotoTitleLimit);
constexpr wchar_t kPhotoTitleWhat[] = L"The photo title";

}  // namespace Client
