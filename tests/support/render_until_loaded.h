#pragma once
// Draws frames until a picture is in its texture, for the tests that draw for real. A frame may
// start a new decode (after a lost context the file is read again), so each round first waits for
// the decode in hand, then draws; it gives up after the hang guard, a bound that only a hung
// decoder reaches. Works on any picture with WaitDecoded(ms) and IsLoaded() (the renderer's
// Picture).
#include <chrono>

#include "tests/support/waits.h"

namespace lumivale::test {

template <class Picture, class Draw>
bool RenderUntilLoaded(const Picture& picture, Draw&& draw) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(lumivale::test::kHangGuardMs);
    while (!picture.IsLoaded()) {
        if (std::chrono::steady_clock::now() > deadline ||
            !picture.WaitDecoded(lumivale::test::kHangGuardMs)) {
            return false;
        }
        draw();
    }
    return true;
}

}  // namespace lumivale::test
