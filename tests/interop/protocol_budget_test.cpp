// A listing's reader is charged before it holds anything: what a listing read in full holds is no
// more than what its reply counted, and one that would pass its budget is refused at the photo
// that would pass it, before that photo is made, holding less than the budget.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdio>
#include <memory>
#include <string>

#include "interop/exchange.h"
#include "interop/ops/media_reply.h"
#include "interop/reply_handler.h"

namespace {

// A listing of real-format photos, each of the same length.
std::string Listing(std::size_t photos) {
    std::string reply = "<get-user-media-response>";
    for (std::size_t i = 0; i < photos; ++i) {
        char number[24];
        std::snprintf(number, sizeof number, "%08zu", i);
        reply += std::string("<media mime-type='photo' uid='friend-1@lumivale.test' ") +
                 "guid='/friend-1@lumivale.test/2026-12-16/photo/7d0c2a2e-5b1f-4c1e-9a7e-" +
                 number + "0000'><meta-data><attribute name='original.name'>IMG_" + number +
                 ".JPG</attribute><attribute name='hash.code'>9999999</attribute>" +
                 "<attribute name='hash.type'>MD5</attribute></meta-data></media>";
    }
    return reply + "</get-user-media-response>";
}

// The bytes the heap hands out now (0 where the allocator does not tell).
std::size_t HeapInUse() {
    return mallinfo2().uordblks;
}

TEST(ReplyBudget, AListingIsChargedBeforeItHoldsAnything) {
    constexpr std::size_t kPhotos = 400;
    const std::string reply = Listing(kPhotos);
    std::size_t perPhoto = 0;
    {
        Interop::MediaReplyHandler one(Interop::MediaReplies::UserMedia, {});
        Interop::ParseReply(Listing(1), one);
        perPhoto = one.Charged();
    }

    // Read in full: all of it counted, and no more held than counted.
    {
        const std::size_t before = HeapInUse();
        Interop::MediaReplyHandler handler(Interop::MediaReplies::UserMedia, {});
        Interop::ParseReply(reply, handler);
        const std::size_t held = HeapInUse() - before;
        EXPECT_EQ(handler.GetResult()->GetCount(), kPhotos);
        EXPECT_EQ(handler.Charged(), kPhotos * perPhoto);
        EXPECT_LE(held, handler.Charged());
    }

    // One byte short of the last photo's own element: refused there, with the photos before it
    // made and the last one not, the budget filled no further than its limit and less held.
    const std::size_t limit = (kPhotos - 1) * perPhoto + Interop::kReplyItemCost - 1;
    auto shared = std::make_shared<Interop::ValuesBudget>(limit);
    const Interop::ValuesBudgetScope scope(shared);
    const std::size_t before = HeapInUse();
    Interop::MediaReplyHandler handler(Interop::MediaReplies::UserMedia, {});
    try {
        Interop::ParseReply(reply, handler);
        ADD_FAILURE() << "a listing past its budget was read";
    } catch (const Interop::ReplyRefusedException& e) {
        EXPECT_TRUE(e.Together());
    }
    const std::size_t held = HeapInUse() - before;
    EXPECT_EQ(handler.GetResult()->GetCount(), kPhotos - 1);
    EXPECT_EQ(shared->Taken(), (kPhotos - 1) * perPhoto);
    EXPECT_LE(held, shared->Limit());
}

}  // namespace
