// What `lumivale-cli photos` may hold: its budget leaves the program its own room within the
// command's bound, and a listed photo, of which no record is made, is counted for less than a
// signed-in photo, so lists the client shows are not refused here for their length.
#include <gtest/gtest.h>

#include "interop/reply_handler.h"
#include "tools/cli/photos_bounds.h"

namespace {

using namespace lumivale::cli;

TEST(CliPhotosBounds, TheListingLeavesTheProgramItsRoomAndCountsAPhotoForItsMediaAlone) {
    EXPECT_LE(kPhotosValuesBytes + kPhotosOwnBytes, kPhotosCommandBytes);
    // Half the command's bound at least: 100,000 photos with long ids are listed.
    EXPECT_GE(kPhotosValuesBytes, kPhotosCommandBytes / 2);
    EXPECT_LT(kListedPhotoBytes, Interop::kReplyItemCost);
}

}  // namespace
