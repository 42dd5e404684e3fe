#pragma once
// The widget tests' common set-up: one QApplication on the X display (tests skip without one),
// fixed desktop fonts, a plain-coloured host window, pixel reads and a recorder of Command.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <cstdlib>
#include <utility>
#include <vector>

#include "client/controls/button_base.h"
#include "client/controls/fonts.h"
#include "tests/support/waits.h"

namespace testsupport {

inline client::theme::SystemFonts FixedFonts() {
    client::theme::FontRecord base{QStringLiteral("DejaVu Sans"), -12, 400, false, false};
    return {base, base, base, base};
}

inline bool StartWidgets() {
    static const bool started = [] {
        setenv("QT_QPA_PLATFORM", "xcb", 0);
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') {
            return false;
        }
        static int argc = 1;
        static char name[] = "test_client_controls";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);  // lives until the process ends
        client::theme::font_manager::SetSystemFonts(FixedFonts());
        return true;
    }();
    return started;
}

// A top-level window of one flat colour.
class Host : public QWidget {
public:
    explicit Host(QSize size, QColor colour = QColor(0, 80, 0)) {
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, colour);
        setPalette(p);
        resize(size);
    }
    void ShowExposed() {
        show();
        activateWindow();
        (void)QTest::qWaitForWindowExposed(this, lumivale::test::kHangGuardMs);
    }
};

inline QColor PixelAt(QWidget* widget, QPoint at) {
    return widget->grab().toImage().pixelColor(at);
}

// Commands a control sent, in order.
struct CommandLog {
    std::vector<std::pair<int, int>> commands;
    void Watch(Client::GdiUIControlImpl* control) {
        QObject::connect(control, &Client::GdiUIControlImpl::Command,
                         [this](int id, int code) { commands.emplace_back(id, code); });
    }
};

class WidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!StartWidgets()) {
            GTEST_SKIP() << "no X display";
        }
    }
};

}  // namespace testsupport
