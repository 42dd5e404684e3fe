#include "logic/model/gallery.h"

namespace Logic {

Gallery::~Gallery() = default;

}  // namespace Logic
