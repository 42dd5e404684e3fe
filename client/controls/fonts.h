#pragma once
// The client's ten fonts, font 1 to font 10, made once from the desktop's caption, message,
// status and menu fonts with the fixed enlargements of the font table, and shared by every
// control and view. One instance per process (core::singleton), created on first use on the
// user-interface thread and never changed afterwards; SetSystemFonts before the first use
// replaces the desktop's fonts (tests). Nothing here throws; an unusable record gives Qt's
// default face.
#include <QFont>
#include <QString>
#include <array>

#include "core/singleton.h"

namespace client::theme {

// The part of a font record the table changes: height < 0 is the character height in pixels,
// height > 0 the cell height, 0 the default height.
struct FontRecord {
    QString family;
    int height = 0;
    int weight = 400;
    bool italic = false;
    bool underline = false;
};

// The four desktop fonts the table is made from.
struct SystemFonts {
    FontRecord caption;
    FontRecord message;
    FontRecord status;
    FontRecord menu;
};

// n > 0 moves the height n units away from zero, n < 0 towards it.
int GrowHeight(int height, int n);
// The ten records of the table, font 1 first.
std::array<FontRecord, 10> MakeFontRecords(const SystemFonts& system);
// The desktop's fonts (or those set by SetSystemFonts).
SystemFonts CurrentSystemFonts();
QFont MakeFont(const FontRecord& record);

// The ten fonts, made once per process; interface thread, never changed.
class font_manager : public core::singleton<font_manager> {
public:
    // Takes effect for a manager created afterwards.
    static void SetSystemFonts(const SystemFonts& fonts);

    // Font n (1 to 10); font 4 for any other n.
    const QFont& Font(int n) const;
    const FontRecord& Record(int n) const;

private:
    friend class core::singleton<font_manager>;
    font_manager();

    std::array<FontRecord, 10> records_;
    std::array<QFont, 10> fonts_;
};

}  // namespace client::theme
