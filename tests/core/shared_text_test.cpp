// Shared texts: one copy of a text while the pool has room, copies of their own past it.
#include "core/shared_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SharedTexts, OneCopyOfATextUntilThePoolIsFull) {
    EXPECT_EQ(core::SharedTexts::Of(L""), nullptr);
    EXPECT_EQ(core::SharedTexts::Text(nullptr), L"");
    const auto owner = core::SharedTexts::Of(L"friend@lumivale.test");
    EXPECT_EQ(core::SharedTexts::Of(std::wstring(L"friend@lumivale.test")), owner);
    EXPECT_NE(core::SharedTexts::Of(L"Friend@lumivale.test"), owner);

    // Texts from outside fill it only up to its bound; a text past it is a copy of its own.
    for (std::size_t i = 0; i < core::SharedTexts::kPooledTexts; ++i) {
        core::SharedTexts::Of(L"filler-" + std::to_wstring(i));
    }
    const auto late = core::SharedTexts::Of(L"late@lumivale.test");
    const auto again = core::SharedTexts::Of(L"late@lumivale.test");
    EXPECT_NE(late, again);
    EXPECT_EQ(*late, *again);
    EXPECT_EQ(core::SharedTexts::Of(L"friend@lumivale.test"), owner) << "pooled texts stay";
}

}  // namespace
