/*
 * Derives ten numbered fonts from four system fonts. CurrentSystemFonts supplies the four records,
 * from the override if one is set and otherwise from Qt; MakeFontRecords varies them and MakeFont
 * turns each result into a QFont. A font_manager does all this once in its constructor, so
 * SetSystemFonts must come before it to have an effect on it.
 */
#include "client/controls/fonts.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QScreen>
#include <cmath>
#include <mutex>
#include <optional>

namespace client::theme {
namespace {

constexpr int kBold = 700;

std::mutex& OverrideLock() {
    static std::mutex lock;
    return lock;
}

std::optional<SystemFonts>& Override() {
    static std::optional<SystemFonts> fonts;
    return fonts;
}

FontRecord RecordOf(const QFont& font) {
    FontRecord record;
    record.family = font.family();
    // A font sized in points reports a pixel size of -1 and is converted instead: 9 points at 96
    // dpi become 12 pixels, stored as -12. The negative sign marks a character height.
    if (font.pixelSize() > 0) {
        record.height = -font.pixelSize();
    } else if (font.pointSizeF() > 0) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
        record.height = -static_cast<int>(std::lround(font.pointSizeF() * dpi / 72.0));
    }
    record.weight = font.weight() >= QFont::Bold ? kBold : 400;
    record.italic = font.italic();
    return record;
}

}  // namespace

// Grows away from zero on either side: -12 by 2 gives -14, and 16 by 2 gives 18. A negative n
// shrinks, so -12 by -1 gives -11.
int GrowHeight(int height, int n) {
    return height <= 0 ? height - n : height + n;
}

std::array<FontRecord, 10> MakeFontRecords(const SystemFonts& system) {
    auto make = [](FontRecord base, int larger, bool bold, bool italic) {
        base.height = GrowHeight(base.height, larger);
        if (bold) {
            base.weight = kBold;
        }
        if (italic) {
            base.italic = true;
        }
        return base;
    };
    // Position decides the font number, with the first entry being font 1, so reordering changes
    // what callers get. A false flag keeps the system font's own weight or slant.
    return {
        make(system.caption, 6, true, false),  make(system.caption, 3, true, false),
        make(system.caption, 2, true, false),  make(system.message, 0, false, false),
        make(system.message, 1, false, false), make(system.message, 0, false, false),
        make(system.message, 0, false, false), make(system.status, -1, false, true),
        make(system.menu, 0, true, false),     make(system.menu, 2, true, false),
    };
}

SystemFonts CurrentSystemFonts() {
    {
        // The inner block releases the lock before Qt is asked for its fonts.
        std::lock_guard<std::mutex> guard(OverrideLock());
        if (Override()) {
            return *Override();
        }
    }
    SystemFonts fonts;
    fonts.caption = RecordOf(QFontDatabase::systemFont(QFontDatabase::TitleFont));
    fonts.message = RecordOf(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    fonts.status = RecordOf(QFontDatabase::systemFont(QFontDatabase::SmallestReadableFont));
    fonts.menu = RecordOf(QApplication::font("QMenu"));
    return fonts;
}

QFont MakeFont(const FontRecord& record) {
    // Starting from the application's font means an empty family or a zero height keeps its value.
    QFont font = QApplication::font();
    if (!record.family.isEmpty()) {
        font.setFamily(record.family);
    }
    if (record.height != 0) {
        // A cell height includes the internal leading; the character height is about 80 % of it.
        const int pixels = record.height < 0 ? -record.height : record.height * 4 / 5;
        // Qt rejects pixel sizes below 1, and a height of 1 would round down to 0.
        font.setPixelSize(std::max(1, pixels));
    }
    font.setWeight(record.weight >= kBold ? QFont::Bold : QFont::Normal);
    font.setItalic(record.italic);
    font.setUnderline(record.underline);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

void font_manager::SetSystemFonts(const SystemFonts& fonts) {
    std::lock_guard<std::mutex> guard(OverrideLock());
    Override() = fonts;
}

font_manager::font_manager() : records_(MakeFontRecords(CurrentSystemFonts())) {
    for (std::size_t i = 0; i < records_.size(); ++i) {
        fonts_[i] = MakeFont(records_[i]);
    }
}

const QFont& font_manager::Font(int n) const {
    // Numbers outside 1 to 10 fall back to index 3, which is font 4, the plain message font;
    // Record does the same, so the two agree.
    return fonts_[(n >= 1 && n <= 10) ? n - 1 : 3];
}

const FontRecord& font_manager::Record(int n) const {
    return records_[(n >= 1 && n <= 10) ? n - 1 : 3];
}

}  // namespace client::theme
