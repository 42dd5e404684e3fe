#pragma once
// A window rectangle as the controls compute with it: left and top inclusive, right and bottom
// exclusive, so width = right - left. Plain value, any thread.
#include <QRect>

namespace Client {

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    QRect ToQRect() const { return QRect(left, top, Width(), Height()); }
    static Rect From(const QRect& r) {
        return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
    }
    bool operator==(const Rect&) const = default;
};

}  // namespace Client
