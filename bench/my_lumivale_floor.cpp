// The floor of bench_my_lumivale: Qt Widgets alone, no project code. A window of the bench's
// size holding a QListView of N rows laid out as My Photos lays out its tiles (list mode, fixed
// 122 x 122 cells, wrapping left to right, scrolled by the pixel), over a model that keeps
// nothing per row and paints one 102 x 102 tile drawn once for every row. It prints the same
// figures as the client's case: the time to show the list and paint its first screen, to scroll to
// its end in 20 steps (each step painted), the longest gap of a 2 ms timer on the interface thread
// over both, and resident memory after showing and hiding it twice beside that before; then the
// longest stall while 1,000 rows scattered over the list go at once, each told as a removal of its
// own (the model keeps nothing per row, so this is the view's part alone).
//
//   my_lumivale_floor ROWS   (under a virtual X server)
#include <unistd.h>
#include <QAbstractListModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>

namespace {

double ResidentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1048576.0;
}

class Rows : public QAbstractListModel {
public:
    Rows(int rows, QImage tile) : rows_(rows), tile_(std::move(tile)) {}
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : rows_; }
    QVariant data(const QModelIndex& index, int role) const override {
        return role == Qt::DecorationRole && index.isValid() ? QVariant(tile_) : QVariant();
    }

    // Removes `count` rows spread over the list, as bench_my_lumivale picks them, first to last.
    void RemoveScattered(int count) {
        const int step = rows_ / std::max(1, count);
        for (int i = 0; i < count; ++i) {
            const int row = i * step + i * 37 % step - i;  // less the rows removed before it
            beginRemoveRows({}, row, row);
            --rows_;
            endRemoveRows();
        }
    }

private:
    int rows_;
    QImage tile_;
};

bool PumpUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 120000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 10000;
    QImage tile(102, 102, QImage::Format_ARGB32_Premultiplied);
    tile.fill(QColor(244, 244, 244));
    {
        QPainter painter(&tile);
        painter.setPen(QColor(154, 154, 154));
        painter.drawRect(tile.rect().adjusted(0, 0, -1, -1));
    }
    QWidget window;
    window.resize(1280, 760);
    window.show();
    PumpUntil([&] { return window.isVisible(); });
    QCoreApplication::processEvents();

    // The longest gap between two ticks of a 2 ms timer while it runs.
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    int ticked = 0;
    QTimer ticks;
    ticks.setInterval(2);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
        ++ticked;
    });
    // The view lives as long as the window, as the client's list does; each showing gets a new
    // model of the rows.
    auto* view = new QListView(&window);
    view->setViewMode(QListView::ListMode);
    view->setMovement(QListView::Static);
    view->setResizeMode(QListView::Adjust);
    view->setFlow(QListView::LeftToRight);
    view->setWrapping(true);
    view->setUniformItemSizes(true);
    view->setGridSize(QSize(122, 122));
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setGeometry(200, 100, 1080, 600);
    view->hide();
    const double settled = ResidentMegabytes();
    const auto phase = [&] {
        clock.start();
        last = 0;
        longest = 0;
    };
    // A tick after the phase's work, so the gap that work made is counted.
    const auto settle = [&] {
        const int before = ticked;
        PumpUntil([&] { return ticked > before; });
    };
    double openMs = 0;
    double scrollMs = 0;
    qint64 openStall = 0;
    qint64 scrollStall = 0;
    qint64 closeStall = 0;
    ticks.start();
    for (int round = 0; round < 2; ++round) {
        phase();
        QElapsedTimer timer;
        timer.start();
        auto* model = new Rows(rows, tile);
        view->setModel(model);
        view->show();
        PumpUntil([&] {
            return view->viewport()->isVisible() && view->indexAt(QPoint(10, 10)).isValid();
        });
        view->viewport()->repaint();
        settle();
        openStall = std::max(openStall, longest);
        if (round == 0) {
            openMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
            phase();
            timer.restart();
            QScrollBar* bar = view->verticalScrollBar();
            for (int step = 1; step <= 20; ++step) {
                bar->setValue(bar->maximum() * step / 20);
                view->viewport()->repaint();
                QCoreApplication::processEvents();
            }
            scrollMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
            settle();
            scrollStall = longest;
        }
        phase();
        view->hide();
        view->setModel(nullptr);
        delete model;
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
        }
        settle();
        closeStall = std::max(closeStall, longest);
    }
    const double after = ResidentMegabytes();
    // 1,000 scattered rows removed at once, at the end of the list as the client's case has it.
    auto* model = new Rows(rows, tile);
    view->setModel(model);
    view->show();
    PumpUntil(
        [&] { return view->viewport()->isVisible() && view->indexAt(QPoint(10, 10)).isValid(); });
    view->scrollToBottom();
    view->viewport()->repaint();
    settle();
    phase();
    model->RemoveScattered(std::min(1000, rows / 2));
    settle();
    const qint64 scatterStall = longest;
    ticks.stop();
    view->setModel(nullptr);
    delete model;
    std::printf("scatter_stall_ms=%lld\n", static_cast<long long>(scatterStall));
    std::printf(
        "open_ms=%.1f scroll_ms=%.1f open_stall_ms=%lld scroll_stall_ms=%lld "
        "close_stall_ms=%lld settled_mb=%.1f after_mb=%.1f\n",
        openMs, scrollMs, static_cast<long long>(openStall), static_cast<long long>(scrollStall),
        static_cast<long long>(closeStall), settled, after);
    return 0;
}
