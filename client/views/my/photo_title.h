#pragma once
// The longest photo title, in characters: the title overlay's box, the title view's edit and the
// titles the photo list sends all keep to it.

namespace Client {

constexpr int kPhotoTitleLimit = 70;

}  // namespace Client
