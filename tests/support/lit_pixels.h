#pragma once
// Whether a read-back frame shows something, for the programs' end-to-end tests: a pixel is lit
// when its red, green and blue add up to more than 60 (clearly not black). Works on any frame
// with Width, Height and At(x, y) giving 0xAARRGGBB (the renderer's FrameImage); pure functions.
#include <cstdint>

namespace lumivale::test {

inline bool IsLit(std::uint32_t pixel) {
    return ((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF) > 60;
}

// How many pixels of every eighth row and column are lit.
template <class Frame>
int LitPixels(const Frame& frame) {
    int lit = 0;
    for (int y = 0; y < frame.Height; y += 8) {
        for (int x = 0; x < frame.Width; x += 8) {
            lit += IsLit(frame.At(x, y)) ? 1 : 0;
        }
    }
    return lit;
}

// Whether a lit pixel lies within reach of the frame's centre (every fourth pixel looked at;
// reach 0 looks at the centre pixel only). An empty frame has none.
template <class Frame>
bool LitNearCentre(const Frame& frame, int reach) {
    if (frame.Width == 0 || frame.Height == 0) {
        return false;
    }
    for (int y = frame.Height / 2 - reach; y <= frame.Height / 2 + reach; y += 4) {
        for (int x = frame.Width / 2 - reach; x <= frame.Width / 2 + reach; x += 4) {
            if (IsLit(frame.At(x, y))) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace lumivale::test
