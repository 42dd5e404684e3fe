/*
 * Decodes a PNG resource afresh on each call, with nothing cached, and builds an icon from the
 * pixmap only when decoding gave one.
 */
#include "client/pictures.h"

#include "logic/slideshow/resources.h"

namespace Client {

QPixmap LoadPicture(int id) {
    QPixmap pixmap;
    if (const auto* entry = Logic::FindResource(static_cast<unsigned>(id), L"PNG")) {
        pixmap.loadFromData(entry->Bytes, static_cast<unsigned>(entry->Size), "PNG");
    }
    return pixmap;
}

QIcon LoadIcon(int id) {
    const QPixmap pixmap = LoadPicture(id);
    return pixmap.isNull() ? QIcon() : QIcon(pixmap);
}

}  // namespace Client
