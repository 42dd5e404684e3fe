/*
 * Draws a picture from nothing but its variant number and encodes it at full size and as a
 * thumbnail. make_demo_picture seeds a Dice, derives a base hue and lets one of four scene
 * functions paint on a Canvas; the pixels then go to the JPEG encoder, once as they are and once
 * through shrink. Scenes paint from back to front, so the order of their calls decides what stays
 * visible. Their coordinates are written for a canvas of 1600 by 1200, and shapes reaching over
 * its edge are clipped.
 */
#include "tools/service/demo_pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tools/service/sample_jpeg.h"

namespace lumivale::service {
namespace {

struct Colour {
    double r, g, b;
};

// Linear blend: t = 0 gives a, t = 1 gives b. Nothing limits t or the result here; Canvas clamps
// when it stores the pixel.
Colour mix(Colour a, Colour b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// A colour of the given hue (0-1), saturation and value.
Colour hsv(double h, double s, double v) {
    // Only the fraction of the hue counts, so scenes may add offsets freely: 1.2 becomes 0.2,
    // scaled to 1.2, which is sector 1 with f = 0.2.
    h = (h - std::floor(h)) * 6.0;
    // The remainder keeps the index within the table even if rounding brings the scaled hue to
    // exactly 6.
    const int sector = static_cast<int>(h) % 6;
    const double f = h - std::floor(h);
    const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    const Colour table[6] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
    const Colour c = table[sector];
    return {c.r * 255, c.g * 255, c.b * 255};
}

// An RGB canvas with the few shapes the scenes need.
class Canvas {
public:
    Canvas(int width, int height)
        : w_(width), h_(height), px_(static_cast<std::size_t>(width) * height * 3) {}

    void set(int x, int y, Colour c) {
        // Points outside the canvas are dropped, so a shape may overlap the border without writing
        // past the buffer.
        if (x < 0 || y < 0 || x >= w_ || y >= h_) {
            return;
        }
        auto* p = &px_[(static_cast<std::size_t>(y) * w_ + x) * 3];
        p[0] = clamp(c.r);
        p[1] = clamp(c.g);
        p[2] = clamp(c.b);
    }
    void vertical_gradient(Colour top, Colour bottom) {
        for (int y = 0; y < h_; ++y) {
            // Dividing by h_ - 1 makes the last row reach the bottom colour exactly; the canvas
            // must be at least two rows high.
            const Colour c = mix(top, bottom, static_cast<double>(y) / (h_ - 1));
            for (int x = 0; x < w_; ++x) {
                set(x, y, c);
            }
        }
    }
    // The right and lower bounds are exclusive, so rectangles that share an edge value touch
    // without overlapping. An empty or reversed range paints nothing.
    void rect(int x0, int y0, int x1, int y1, Colour c) {
        for (int y = std::max(0, y0); y < std::min(h_, y1); ++y) {
            for (int x = std::max(0, x0); x < std::min(w_, x1); ++x) {
                set(x, y, c);
            }
        }
    }
    void circle(double cx, double cy, double r, Colour c) {
        for (int y = std::max(0, static_cast<int>(cy - r));
             y <= std::min(h_ - 1, static_cast<int>(cy + r)); ++y) {
            for (int x = std::max(0, static_cast<int>(cx - r));
                 x <= std::min(w_ - 1, static_cast<int>(cx + r)); ++x) {
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) {
                    set(x, y, c);
                }
            }
        }
    }
    // A triangle standing on the line y = base with its apex at (ax, ay).
    void peak(double ax, double ay, double half_width, int base, Colour c) {
        for (int y = std::max(0, static_cast<int>(ay)); y < std::min(h_, base); ++y) {
            // The half width grows linearly from 0 at the apex: with ay = 420, base = 640 and
            // half_width = 80, row 530 gets 40. The loop ends before base, so the divisor is
            // positive whenever this line runs.
            const double half = half_width * (y - ay) / (base - ay);
            rect(static_cast<int>(ax - half), y, static_cast<int>(ax + half), y + 1, c);
        }
    }
    // Fills below a wave y = base + amplitude * sin(x * frequency + phase).
    void wave(double base, double amplitude, double frequency, double phase, Colour c) {
        for (int x = 0; x < w_; ++x) {
            const int top = static_cast<int>(base + amplitude * std::sin(x * frequency + phase));
            rect(x, top, x + 1, h_, c);
        }
    }
    // Diagonal stripes of the given width over the whole canvas, every other one painted.
    void stripes(int width, Colour c) {
        for (int y = 0; y < h_; ++y) {
            for (int x = 0; x < w_; ++x) {
                // x + y is constant along a diagonal, so with width 60 the sums 0 to 59 are
                // painted and 60 to 119 are not. The width is a divisor and must not be 0.
                if (((x + y) / width) % 2 == 0) {
                    set(x, y, mix(at(x, y), c, 0.35));
                }
            }
        }
    }
    // Unlike set, this does not check its coordinates; callers must stay inside the canvas.
    Colour at(int x, int y) const {
        const auto* p = &px_[(static_cast<std::size_t>(y) * w_ + x) * 3];
        return {double(p[0]), double(p[1]), double(p[2])};
    }
    // A box-filtered copy at a smaller size.
    std::vector<unsigned char> shrink(int width, int height) const {
        std::vector<unsigned char> out(static_cast<std::size_t>(width) * height * 3);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Each cell ends where the next one begins, so no source pixel is skipped or
                // counted twice. From 1600x1200 to 100x75 a cell is 16 by 16, and n is 256. The
                // target must not be larger than the canvas, or a cell could be empty and n zero.
                const int x0 = x * w_ / width, x1 = (x + 1) * w_ / width;
                const int y0 = y * h_ / height, y1 = (y + 1) * h_ / height;
                double sum[3] = {0, 0, 0};
                for (int sy = y0; sy < y1; ++sy) {
                    for (int sx = x0; sx < x1; ++sx) {
                        const Colour c = at(sx, sy);
                        sum[0] += c.r;
                        sum[1] += c.g;
                        sum[2] += c.b;
                    }
                }
                const double n = static_cast<double>((x1 - x0) * (y1 - y0));
                for (int k = 0; k < 3; ++k) {
                    out[(static_cast<std::size_t>(y) * width + x) * 3 + k] = clamp(sum[k] / n);
                }
            }
        }
        return out;
    }
    const std::vector<unsigned char>& pixels() const { return px_; }

private:
    static unsigned char clamp(double v) {
        // Converting a double outside the range of unsigned char is undefined, so the value is
        // limited first; the fraction is then cut off.
        return static_cast<unsigned char>(std::clamp(v, 0.0, 255.0));
    }
    int w_, h_;
    std::vector<unsigned char> px_;
};

// Small deterministic numbers for the layout of one variant.
class Dice {
public:
    // The odd multiplier spreads neighbouring seeds over the 32-bit range, wrapping on overflow,
    // and still gives different seeds different states.
    explicit Dice(unsigned seed) : state_(seed * 2654435761u + 12345u) {}
    double next() {
        // A xorshift step: each line works on the result of the one before, so reordering them
        // would change every layout. The value returned lies between 0 and 0.9999.
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<double>(state_ % 10000u) / 10000.0;
    }

private:
    std::uint32_t state_;
};

void landscape(Canvas& c, Dice& d, double hue) {
    c.vertical_gradient(hsv(hue + 0.55, 0.6, 0.95), hsv(hue + 0.1, 0.3, 1.0));
    c.circle(250 + d.next() * 1100, 180 + d.next() * 200, 90 + d.next() * 60,
             hsv(hue + 0.12, 0.7, 1.0));
    for (int i = 0; i < 5; ++i) {
        // Later peaks are brighter, from 0.35 to 0.75, and cover earlier ones. Their flat base at
        // 900 is hidden by the first wave, whose edge stays between 780 and 860.
        c.peak(d.next() * 1600, 250 + d.next() * 250, 300 + d.next() * 250, 900,
               hsv(hue + 0.65, 0.3, 0.35 + 0.1 * i));
    }
    c.wave(820, 40, 0.004 + d.next() * 0.004, d.next() * 6, hsv(hue + 0.3, 0.7, 0.55));
    c.wave(960, 30, 0.006 + d.next() * 0.004, d.next() * 6, hsv(hue + 0.28, 0.8, 0.4));
}

void city(Canvas& c, Dice& d, double hue) {
    c.vertical_gradient(hsv(hue + 0.65, 0.8, 0.15), hsv(hue + 0.75, 0.6, 0.45));
    c.circle(1300 - d.next() * 900, 170 + d.next() * 100, 70, {235, 235, 215});
    // Each building is at least 90 wide, so the loop ends; the last one may run over the right
    // edge and is clipped. The wall is 8 pixels narrower than the step, which leaves a strip of
    // sky between neighbours.
    for (int x = 0; x < 1600;) {
        const int width = 90 + static_cast<int>(d.next() * 140);
        const int top = 450 + static_cast<int>(d.next() * 500);
        c.rect(x, top, x + width - 8, 1200, hsv(hue + 0.6, 0.3, 0.12 + d.next() * 0.15));
        for (int wy = top + 25; wy < 1160; wy += 45) {
            for (int wx = x + 14; wx < x + width - 30; wx += 34) {
                if (d.next() < 0.55) {
                    c.rect(wx, wy, wx + 16, wy + 22, hsv(hue + 0.13, 0.6, 0.95));
                }
            }
        }
        x += width;
    }
}

void sea(Canvas& c, Dice& d, double hue) {
    c.vertical_gradient(hsv(hue + 0.05, 0.5, 1.0), hsv(hue + 0.95, 0.4, 0.9));
    // The sun must come before the waves: its centre lies at 560, and the first band, around 600,
    // covers its lower part.
    c.circle(300 + d.next() * 1000, 560, 150 + d.next() * 60, hsv(hue + 0.08, 0.8, 1.0));
    for (int band = 0; band < 6; ++band) {
        c.wave(600 + band * 100, 18 + band * 6, 0.01 + d.next() * 0.01, d.next() * 6,
               hsv(0.55 + hue * 0.1, 0.6 + band * 0.05, 0.75 - band * 0.09));
    }
    // Sail and hull share this x and meet at row 640. Drawn last, the boat stands in front of all
    // the bands.
    const double sx = 200 + d.next() * 1200;
    c.peak(sx, 420, 80, 640, {245, 245, 240});
    c.rect(static_cast<int>(sx) - 120, 640, static_cast<int>(sx) + 120, 690, {90, 50, 30});
}

void abstract(Canvas& c, Dice& d, double hue) {
    c.vertical_gradient(hsv(hue, 0.7, 0.9), hsv(hue + 0.5, 0.7, 0.6));
    c.stripes(60 + static_cast<int>(d.next() * 60), hsv(hue + 0.25, 0.8, 1.0));
    for (int i = 0; i < 7; ++i) {
        const double x = d.next() * 1600, y = d.next() * 1200, r = 60 + d.next() * 220;
        // The rings go from large to small (r, 0.78r, 0.56r, 0.34r); in the opposite order the
        // largest would cover the rest.
        for (int ring = 0; ring < 4; ++ring) {
            c.circle(x, y, r * (1 - ring * 0.22), hsv(hue + 0.15 * ring + i * 0.1, 0.8, 0.95));
        }
        const int left = static_cast<int>(d.next() * 1450);
        const int top = static_cast<int>(d.next() * 1100);
        c.rect(left, top, left + 120 + static_cast<int>(d.next() * 200),
               top + 80 + static_cast<int>(d.next() * 140),
               hsv(hue + 0.6 + i * 0.07, 0.9, 0.5 + 0.07 * i));
    }
}

}  // namespace

DemoPicture make_demo_picture(unsigned variant) {
    Canvas canvas(kDemoPictureWidth, kDemoPictureHeight);
    Dice dice(variant + 1);
    // Keeps the base hue below 1: variant 7 gives 0.959, variant 8 wraps from 1.096 to 0.096.
    const double hue = std::fmod(variant * 0.137, 1.0);
    switch (variant % 4) {
        case 0:
            landscape(canvas, dice, hue);
            break;
        case 1:
            city(canvas, dice, hue);
            break;
        case 2:
            sea(canvas, dice, hue);
            break;
        default:
            abstract(canvas, dice, hue);
            break;
    }
    return DemoPicture{encode_jpeg(kDemoPictureWidth, kDemoPictureHeight, canvas.pixels(), 85),
                       encode_jpeg(100, 75, canvas.shrink(100, 75), 85)};
}

}  // namespace lumivale::service
