// The screensaver bench's floor: the smallest program that does the screensaver's job in another
// program's window with the libraries alone (Qt's OpenGL classes and xcb, no project code). It
// draws into an offscreen framebuffer of the window's size, reads each frame back and sends it to
// the window as an image over its own X connection, as the screensaver does.
//
//   saver_floor WINDOW PICTURE            the picture centred, drawn once, then idle
//   saver_floor WINDOW PICTURE PICTURE2   a slideshow: both pictures filling the window with a
//                                         slow zoom, cross-fading every 10 s, a frame every 16 ms
//
// It prints "ready" once the first frame is sent and, on SIGTERM, "frames N ms M" (frames sent
// in the M ms since the first) and ends.
#include <signal.h>
#include <xcb/xcb.h>

#include <sys/socket.h>
#include <unistd.h>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QMatrix4x4>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLTexture>
#include <QOpenGLTextureBlitter>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

int stopPipe[2];

void OnTerm(int) {
    const char byte = 1;
    (void)!::write(stopPipe[1], &byte, 1);
}

class Floor {
public:
    Floor(std::uint32_t window, const QImage& first, const QImage& second)
        : window_(window), connection_(xcb_connect(nullptr, nullptr)) {
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
        if (geometry == nullptr) {
            std::fprintf(stderr, "saver_floor: no window %u\n", window);
            std::exit(1);
        }
        width_ = geometry->width;
        height_ = geometry->height;
        depth_ = geometry->depth;
        std::free(geometry);
        gc_ = xcb_generate_id(connection_);
        xcb_create_gc(connection_, gc_, window_, 0, nullptr);

        QSurfaceFormat format;
        format.setProfile(QSurfaceFormat::CoreProfile);
        format.setVersion(3, 3);
        surface_.setFormat(format);
        surface_.create();
        context_.setFormat(format);
        context_.create();
        context_.makeCurrent(&surface_);
        frames_ = std::make_unique<QOpenGLFramebufferObject>(width_, height_);
        blitter_.create();
        first_ = std::make_unique<QOpenGLTexture>(first.mirrored());
        if (!second.isNull()) {
            second_ = std::make_unique<QOpenGLTexture>(second.mirrored());
        }
        pixels_.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4);
        clock_.start();
    }
    ~Floor() { xcb_disconnect(connection_); }

    bool Animated() const { return second_ != nullptr; }
    long long Frames() const { return frameCount_; }
    long long Milliseconds() const { return clock_.elapsed(); }

    void Frame() {
        context_.makeCurrent(&surface_);
        QOpenGLFunctions* gl = context_.functions();
        frames_->bind();
        gl->glViewport(0, 0, width_, height_);
        gl->glClearColor(0, 0, 0, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        gl->glEnable(GL_BLEND);
        gl->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        blitter_.bind();
        if (!Animated()) {
            // The picture at its own size, centred.
            const QRect where((width_ - first_->width()) / 2, (height_ - first_->height()) / 2,
                              first_->width(), first_->height());
            Blit(*first_, where, 1.0f);
        } else {
            const double seconds = static_cast<double>(clock_.elapsed()) / 1000.0;
            const double inCycle = std::fmod(seconds, 20.0);
            // Pan and zoom: 10 % larger over each picture's 10 s.
            const auto zoomed = [&](double t) {
                const double scale = 1.0 + 0.1 * std::fmod(t, 10.0) / 10.0;
                const int w = static_cast<int>(width_ * scale);
                const int h = static_cast<int>(height_ * scale);
                return QRect((width_ - w) / 2, (height_ - h) / 2, w, h);
            };
            QOpenGLTexture& shown = inCycle < 10.0 ? *first_ : *second_;
            QOpenGLTexture& next = inCycle < 10.0 ? *second_ : *first_;
            Blit(shown, zoomed(seconds), 1.0f);
            // The last second of each picture fades into the next.
            const double fade = std::fmod(inCycle, 10.0) - 9.0;
            if (fade > 0) {
                Blit(next, zoomed(0), static_cast<float>(fade));
            }
        }
        blitter_.release();
        gl->glReadPixels(0, 0, width_, height_, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                         pixels_.data());
        frames_->release();
        Send();
        ++frameCount_;
    }

private:
    void Blit(QOpenGLTexture& texture, const QRect& where, float opacity) {
        blitter_.setOpacity(opacity);
        blitter_.blit(texture.textureId(),
                      QOpenGLTextureBlitter::targetTransform(where, QRect(0, 0, width_, height_)),
                      QOpenGLTextureBlitter::OriginBottomLeft);
    }

    // The rows read back (bottom row first), top row first, in requests the server takes.
    void Send() {
        const std::size_t rowBytes = static_cast<std::size_t>(width_) * 4;
        const std::size_t longest = std::size_t{xcb_get_maximum_request_length(connection_)} * 4;
        const std::size_t rowsPerRequest = std::max<std::size_t>(1, (longest - 24) / rowBytes);
        const auto height = static_cast<std::size_t>(height_);
        for (std::size_t top = 0; top < height; top += rowsPerRequest) {
            const std::size_t rows = std::min(rowsPerRequest, height - top);
            strip_.resize(rows * rowBytes);
            for (std::size_t row = 0; row < rows; ++row) {
                std::memcpy(strip_.data() + row * rowBytes,
                            pixels_.data() + (height - 1 - (top + row)) * rowBytes, rowBytes);
            }
            xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_,
                          static_cast<std::uint16_t>(width_), static_cast<std::uint16_t>(rows), 0,
                          static_cast<std::int16_t>(top), 0, depth_,
                          static_cast<std::uint32_t>(strip_.size()), strip_.data());
        }
        xcb_flush(connection_);
        // Errors and events of this connection are of no interest; drop them.
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            std::free(event);
        }
    }

    std::uint32_t window_;
    xcb_connection_t* connection_;
    std::uint32_t gc_ = 0;
    int width_ = 0;
    int height_ = 0;
    std::uint8_t depth_ = 24;
    QOffscreenSurface surface_;
    QOpenGLContext context_;
    std::unique_ptr<QOpenGLFramebufferObject> frames_;
    QOpenGLTextureBlitter blitter_;
    std::unique_ptr<QOpenGLTexture> first_;
    std::unique_ptr<QOpenGLTexture> second_;
    std::vector<std::uint8_t> pixels_;
    std::vector<std::uint8_t> strip_;
    QElapsedTimer clock_;
    long long frameCount_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: saver_floor WINDOW PICTURE [PICTURE2]\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    const auto window = static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 0));
    const QImage first(QString::fromLocal8Bit(argv[2]));
    const QImage second = argc > 3 ? QImage(QString::fromLocal8Bit(argv[3])) : QImage();
    if (first.isNull() || (argc > 3 && second.isNull())) {
        std::fprintf(stderr, "saver_floor: a picture cannot be read\n");
        return 1;
    }
    Floor floor(window, first, second);
    if (::pipe(stopPipe) != 0) {
        return 1;
    }
    ::signal(SIGTERM, OnTerm);
    QSocketNotifier stop(stopPipe[0], QSocketNotifier::Read);
    QObject::connect(&stop, &QSocketNotifier::activated, &app, [&app] { app.quit(); });

    floor.Frame();
    std::printf("ready\n");
    std::fflush(stdout);
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    if (floor.Animated()) {
        tick.callOnTimeout([&floor] { floor.Frame(); });
        tick.start(16);
    }
    app.exec();
    std::printf("frames %lld ms %lld\n", floor.Frames(), floor.Milliseconds());
    return 0;
}
