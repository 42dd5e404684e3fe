#pragma once
// The program's own pictures (caption backgrounds, logo, fallback sign, welcome and message
// pictures), each drawn by a function of its row in one table: resource id, type ("PNG" or
// "JPG"), size and drawing. The generator renders every row at build time into the resource
// table that LoadBitmapResource reads. Add a picture by adding a row. Drawing runs on one thread
// with a QGuiApplication; nothing here throws. The program's icon for the desktop's icon theme
// comes from a second, smaller table (ThemeIconTable) of name, size and drawing.
#include <QColor>
#include <QPainter>
#include <QSize>
#include <vector>

namespace artwork {

// The gold of the logo, the marks and the busy dots.
inline const QColor Gold(255, 194, 14);

struct Artwork {
    int id;
    const char* type;  // "PNG", "JPG", or "BMP" (a bitmap resource, stored as PNG)
    QSize size;
    void (*draw)(QPainter& painter, QSize size);
};

const std::vector<Artwork>& Table();
// The desktop icon theme's pictures: each row a square PNG named after the icon, installed as
// hicolor/<size>x<size>/apps/<name>.png (artwork_shell.cpp).
struct ThemeIcon {
    const char* name;
    int size;
    void (*draw)(QPainter& painter, QSize size);
};
const std::vector<ThemeIcon>& ThemeIconTable();
// The pictures of the client's controls and bars (artwork_controls.cpp); part of Table().
const std::vector<Artwork>& ControlsTable();
// The rows of the client's windows (artwork_shell.cpp), part of Table().
const std::vector<Artwork>& ShellTable();
// The panels of the overlays and the registration's marks (artwork_overlays.cpp), part of Table().
const std::vector<Artwork>& OverlaysTable();

}  // namespace artwork
