#pragma once
// The program's own pictures for the windows of the client: the PNG resources of the
// compiled-in resource table as pixmaps and icons. A missing or undecodable picture gives a null
// pixmap or an empty icon. Interface thread (pixmaps).
#include <QIcon>
#include <QPixmap>

namespace Client {

QPixmap LoadPicture(int id);
QIcon LoadIcon(int id);

}  // namespace Client
