#pragma once
// The screensaver's settings dialog: caption "Lumivale Screen Saver", one line saying there is
// nothing to set and an "OK" button; it changes no setting. Modal, on the main thread; its
// result is the id of what closed it: 1 (OK) or 2 (cancel: Escape, the window's close button or
// a stop signal).
#include <QDialog>
#include <cstdint>
#include <optional>

namespace Saver {

class CSaverConfigDlg : public QDialog {
public:
    CSaverConfigDlg();
};

// Shows the dialog over the given window (none: centred on the screen); its result.
int DoConfigScreenSaver(std::optional<std::uint64_t> parent);

}  // namespace Saver
