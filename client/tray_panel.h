#pragma once
// The panel that holds the tray's icon (the desktop's tray host: a panel along a screen edge), as
// the X server places it: the smallest shown top-level window under the icon's centre that is
// smaller than the screen. Pop-ups keep clear of all of it, not only of the icon, so none hides
// the panel's other parts. Interface thread; asks the X server each time; nothing throws.
#include <QRect>

namespace Client {

// The panel's rectangle in screen coordinates; the icon's own rectangle when no panel holds it
// (no X server, or the icon is not on the screen), and an empty one for an empty icon.
QRect PanelAroundIcon(const QRect& icon);

}  // namespace Client
