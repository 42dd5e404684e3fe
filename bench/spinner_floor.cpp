// The floor of the client's signing-in screen: the smallest Qt Widgets program that shows what
// that screen changes and nothing else, with Qt alone (no project code). A 1920 x 1080 window,
// black, with an opaque bar along its foot and a busy sign of 44 x 45 pixels in the bar that
// turns every 20 ms (a strip of 12 pictures of a dot circling, drawn at the start; each turn
// repaints only the sign's place over the bar's colour). It runs for the given time and prints
// the percentage of one core its process used from one second after the first turn to its end.
//   spinner_floor MS
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

double ProcessorSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

constexpr int Frames = 12;
constexpr int SignWidth = 44;
constexpr int SignHeight = 45;
const QColor BarColour(40, 40, 40);

// The bar: one flat colour, painted opaque.
class Bar : public QWidget {
public:
    explicit Bar(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), BarColour); }
};

// The busy sign: one picture of the strip a turn, over the bar's colour.
class Sign : public QWidget {
public:
    explicit Sign(QWidget* parent)
        : QWidget(parent),
          strip_(SignWidth * Frames, SignHeight, QImage::Format_ARGB32_Premultiplied) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        strip_.fill(Qt::transparent);
        QPainter painter(&strip_);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 170, 0));
        for (int frame = 0; frame < Frames; ++frame) {
            const double angle = 2 * M_PI * frame / Frames;
            painter.drawEllipse(
                QPointF(frame * SignWidth + 22 + 15 * std::cos(angle), 22 + 15 * std::sin(angle)),
                5, 5);
        }
    }
    void Turn() {
        frame_ = (frame_ + 1) % Frames;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), BarColour);
        painter.drawImage(rect(), strip_, QRect(frame_ * SignWidth, 0, SignWidth, SignHeight));
    }

private:
    QImage strip_;
    int frame_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: spinner_floor MS\n");
        return 2;
    }
    const int ms = std::atoi(argv[1]);
    QApplication app(argc, argv);
    QWidget window;
    window.setAttribute(Qt::WA_OpaquePaintEvent);
    window.setStyleSheet(QStringLiteral("background: black;"));
    window.setGeometry(0, 0, 1920, 1080);
    // Run beside the client, it leaves the keyboard focus (and so the client's play) alone.
    window.setAttribute(Qt::WA_ShowWithoutActivating);
    window.setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    Bar bar(&window);
    bar.setGeometry(0, 1080 - 50, 1920, 50);
    Sign sign(&bar);
    sign.setGeometry(4, 3, SignWidth, SignHeight);
    window.show();

    QTimer turns;
    QObject::connect(&turns, &QTimer::timeout, &sign, &Sign::Turn);
    turns.start(20);
    double start = 0;
    QElapsedTimer counted;
    QTimer::singleShot(1000, [&] {
        start = ProcessorSeconds();
        counted.start();
    });
    QTimer::singleShot(ms, [&] {
        const double seconds = static_cast<double>(counted.nsecsElapsed()) / 1e9;
        std::printf("%.4f\n", (ProcessorSeconds() - start) / seconds * 100.0);
        QCoreApplication::quit();
    });
    return QApplication::exec();
}
