// The program's own pictures and the slide manager, without a window.
#include <gtest/gtest.h>

#include "engine/graphics/bitmap.h"
#include "logic/slideshow/resources.h"
#include "logic/slideshow/slide_manager.h"
#include "tests/model/log_capture.h"

namespace {

// Loads the built-in pictures by number and type and checks their sizes and a few pixels, then
// checks that the slide manager makes a new slide for each request and logs what it does.
TEST(Resources, EveryPictureAtItsSizeAndMissingOnesEmpty) {
    struct Row {
        unsigned id;
        const wchar_t* type;
        int width, height;
    };
    // The last row sets a bit above the low 16 of 193 and still expects that picture's size.
    for (const auto& row :
         {Row{164, L"PNG", 300, 20}, Row{174, L"PNG", 560, 52}, Row{193, L"PNG", 216, 164},
          Row{139, L"PNG", 216, 164}, Row{137, L"PNG", 105, 34}, Row{138, L"PNG", 800, 600},
          Row{136, L"PNG", 560, 52}, Row{135, L"JPG", 320, 240},
          Row{0x10000u | 193u, L"PNG", 216, 164}}) {
        const auto bitmap = Logic::LoadBitmapResource(row.id, row.type);
        ASSERT_NE(bitmap, nullptr) << row.id;
        EXPECT_EQ(bitmap->Width(), row.width) << row.id;
        EXPECT_EQ(bitmap->Height(), row.height) << row.id;
    }
    // 193 exists as a PNG, so the type must take part in the lookup.
    EXPECT_EQ(Logic::LoadBitmapResource(193, L"JPG"), nullptr);
    EXPECT_EQ(Logic::LoadBitmapResource(999, L"PNG"), nullptr);
    // The fallback sign: red around a white bar, on black.
    const auto sign = Logic::LoadBitmapResource(193, L"PNG");
    EXPECT_EQ(sign->Pixel(108, 82) & 0xFFFFFFu, 0xFFFFFFu);
    EXPECT_EQ(sign->Pixel(2, 2) & 0xFFFFFFu, 0u);
    // The shift and mask take out the red byte: 0xC81010 gives 0xC8, which is 200 and passes.
    EXPECT_GT((sign->Pixel(108, 30) >> 16) & 0xFF, 150u);
}

TEST(SlideManager, FreshSlidesEveryTimeAndClearLogs) {
    // Must exist before the manager is used, as its lines are looked up below.
    testsupport::LogCapture log;
    auto& manager = *Logic::SlideManager::instance();
    const auto a = manager.CreateFallbackSlide(193);
    const auto b = manager.CreateFallbackSlide(193);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->GetStreamId(), -1);
    EXPECT_EQ(a->GetName(), L"Slide");
    EXPECT_TRUE(a->IsEmpty());
    const auto none = manager.GetSlide(nullptr, true, 164, 174, 0, 193);
    EXPECT_TRUE(log.HasLine(2, L"Slide creating: RecordStream is (empty)."));
    // The first slide is still held, so a different pointer means a new slide and not a reused
    // address.
    EXPECT_NE(none, manager.GetSlide(nullptr, true, 164, 174, 0, 193));
    manager.Clear();
    EXPECT_TRUE(log.HasLine(2, L"SlideManager::Clear: Slide Cache was cleared."));
}

}  // namespace
