// A listing's reader is charged before it holds anything: what a listing read in full holds is no
// more than what its reply counted, and one that would pass its budget is refused at the photo
// that would pass it, before that photo is made, holding less than the budget. A reader that keeps
// only the attributes it shows is charged for those alone and holds no other. A reply is charged
// as it arrives, part by part.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/text.h"
#include "interop/endpoints.h"
#include "interop/exchange.h"
#include "interop/ops/media_reply.h"
#include "interop/ops/operations.h"
#include "interop/reply_handler.h"

namespace {

// A listing of real-format photos, each of the same length; each with one more attribute
// ("extra.1") of `extra` characters when `extra` is not 0.
std::string Listing(std::size_t photos, std::size_t extra = 0) {
    const std::string wide =
        extra == 0 ? std::string()
                   : "<attribute name='extra.1'>" + std::string(extra, 'x') + "</attribute>";
    std::string reply = "<get-user-media-response>";
    for (std::size_t i = 0; i < photos; ++i) {
        char number[24];
        std::snprintf(number, sizeof number, "%08zu", i);
        reply += std::string("<media mime-type='photo' uid='friend-1@lumivale.test' ") +
                 "guid='/friend-1@lumivale.test/2026-12-16/photo/7d0c2a2e-5b1f-4c1e-9a7e-" +
                 number + "0000'><meta-data><attribute name='original.name'>IMG_" + number +
                 ".JPG</attribute><attribute name='hash.code'>9999999</attribute>" +
                 "<attribute name='hash.type'>MD5</attribute>" + wide + "</meta-data></media>";
    }
    return reply + "</get-user-media-response>";
}

// The bytes the heap hands out now (0 where the allocator does not tell).
std::size_t HeapInUse() {
    return mallinfo2().uordblks;
}

// True when HeapInUse sees what the program allocates (not so under a sanitizer's allocator).
bool HeapIsCounted() {
    constexpr std::size_t kProbe = 64U * 1024U;  // below the size the heap maps apart
    const std::size_t before = HeapInUse();
    const auto block = std::make_unique<char[]>(kProbe);
    block[0] = 1;
    return HeapInUse() >= before + kProbe && block[0] == 1;
}

// A list read on a share of a share (a list read ahead, on its listing's share of the sign-in's
// budget) that is dropped gives its room back to every budget it was taken from: the sign-in's
// budget has it all again for the lists after it.
TEST(ReplyBudget, ADroppedListGivesItsRoomBackToTheSignInsBudget) {
    const auto signIn = std::make_shared<Interop::ValuesBudget>(100);
    const auto listing = std::make_shared<Interop::ValuesBudget>(signIn);
    const auto list = std::make_shared<Interop::ValuesBudget>(listing);
    ASSERT_TRUE(list->Take(60));
    EXPECT_FALSE(signIn->Take(41));
    list->GiveBack();
    EXPECT_EQ(listing->Taken(), 0u);
    EXPECT_EQ(signIn->Taken(), 0u);
    EXPECT_TRUE(signIn->Take(100));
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

// Reads the listing under a shared budget of `limit` bytes, keeping only `kept` (all when empty):
// how many photos it made, what they hold, and whether the budget refused it.
struct BudgetedRead {
    std::size_t photos = 0;
    std::size_t held = 0;
    bool refused = false;
};
BudgetedRead ReadUnder(std::size_t limit, const std::string& reply,
                       const std::vector<std::wstring>& kept) {
    const Interop::ValuesBudgetScope scope(std::make_shared<Interop::ValuesBudget>(limit));
    const std::size_t before = HeapInUse();
    Interop::MediaReplyHandler handler(Interop::MediaReplies::UserMedia, {});
    handler.KeepAttributes(kept);
    BudgetedRead read;
    try {
        Interop::ParseReply(reply, handler);
    } catch (const Interop::ReplyRefusedException&) {
        read.refused = true;
    }
    read.photos = handler.GetResult()->GetCount();
    read.held = HeapInUse() - before;
    return read;
}

TEST(ReplyBudget, AListingKeepingSomeAttributesIsChargedForThoseAlone) {
    constexpr std::size_t kPhotos = 200;
    constexpr std::size_t kExtra = 4000;
    const std::string wide = Listing(kPhotos, kExtra);
    const std::vector<std::wstring> kept = {L"original.name", L"hash.code"};
    struct Case {
        const char* what;
        std::vector<std::wstring> kept;
        std::vector<std::wstring> present;  // the attributes each photo then holds
        std::vector<std::wstring> absent;
    };
    const Case cases[] = {
        {"every attribute", {}, {L"original.name", L"hash.code", L"hash.type", L"extra.1"}, {}},
        {"two named", kept, kept, {L"hash.type", L"extra.1"}},
        {"a name no photo has", {L"rotation"}, {}, {L"original.name", L"extra.1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t before = HeapInUse();
        Interop::MediaReplyHandler handler(Interop::MediaReplies::UserMedia, {});
        handler.KeepAttributes(c.kept);
        Interop::ParseReply(wide, handler);
        const std::size_t held = HeapInUse() - before;
        const auto media = handler.GetResult()->GetAllMedia();
        ASSERT_EQ(media.size(), kPhotos);
        for (const auto& photo : {media.front(), media.back()}) {
            for (const std::wstring& name : c.present) {
                EXPECT_EQ(photo->GetAttributes().count(name), 1U) << core::wide_to_utf8(name);
            }
            for (const std::wstring& name : c.absent) {
                EXPECT_EQ(photo->GetAttributes().count(name), 0U) << core::wide_to_utf8(name);
            }
        }
        EXPECT_LE(held, handler.Charged());
        // Where the allocator tells what it hands out, the long texts are held only when kept.
        if (HeapIsCounted()) {
            if (c.kept.empty()) {
                EXPECT_GE(held, kPhotos * kExtra * sizeof(wchar_t));
            } else {
                EXPECT_LT(held, kPhotos * kExtra);
            }
        }
    }

    // Charged for the long text only where it is kept: the listing keeping the named two costs
    // what the same listing without the long attribute costs, bar that attribute's element.
    Interop::MediaReplyHandler narrow(Interop::MediaReplies::UserMedia, {});
    narrow.KeepAttributes(kept);
    Interop::ParseReply(Listing(kPhotos), narrow);
    Interop::MediaReplyHandler keeping(Interop::MediaReplies::UserMedia, {});
    keeping.KeepAttributes(kept);
    Interop::ParseReply(wide, keeping);
    const std::size_t element =
        Interop::kReplyElementCost + std::string("nameextra.1").size() * Interop::kReplyCharCost;
    EXPECT_EQ(keeping.Charged(), narrow.Charged() + kPhotos * element);

    // A budget that the kept values fill exactly reads the listing keeping them; the same budget
    // refuses the listing read whole, and one byte less refuses the kept values too, each holding
    // less than the budget when refused.
    const BudgetedRead fits = ReadUnder(keeping.Charged(), wide, kept);
    EXPECT_FALSE(fits.refused);
    EXPECT_EQ(fits.photos, kPhotos);
    const BudgetedRead whole = ReadUnder(keeping.Charged(), wide, {});
    EXPECT_TRUE(whole.refused);
    EXPECT_LT(whole.photos, kPhotos);
    EXPECT_LE(whole.held, keeping.Charged());
    const BudgetedRead short_by_one = ReadUnder(keeping.Charged() - 1, wide, kept);
    EXPECT_TRUE(short_by_one.refused);
    EXPECT_EQ(short_by_one.photos, kPhotos);
    EXPECT_LE(short_by_one.held, keeping.Charged() - 1);
    EXPECT_LE(fits.held, keeping.Charged());
}

// A description reply finds the media a listing made and counted: it is charged for the texts it
// hands over and their elements, never for the attributes (guid, status) that only name its media,
// so that what it costs does not grow with the length of the photos' ids, and a budget its texts
// fill exactly reads it.
TEST(ReplyBudget, ADescriptionIsChargedForItsTextsAloneNotForTheIdsNamingItsMedia) {
    constexpr std::size_t kPhotos = 50;
    const std::string title = "Summer holiday at the sea";
    const auto reply_of = [&](std::size_t guidLength) {
        Interop::MediaRequest::Collection media;
        std::string reply = "<get-description-response>";
        for (std::size_t i = 0; i < kPhotos; ++i) {
            const std::string number = std::to_string(1000 + i);
            const std::string guid = std::string(guidLength - number.size(), 'g') + number;
            auto photo = std::make_shared<Interop::Media>(Interop::MediaMimeType::Photo());
            photo->SetGuid(core::utf8_to_wide(guid));
            media.push_back(photo);
            reply += "<media guid='" + guid + "' status='success'><description>" + title +
                     "</description></media>";
        }
        return std::pair{media, reply + "</get-description-response>"};
    };
    const std::size_t texts =
        kPhotos * (Interop::kReplyElementCost + title.size() * Interop::kReplyCharCost);
    for (const std::size_t guidLength : {std::size_t{8}, std::size_t{500}}) {
        SCOPED_TRACE(guidLength);
        const auto [media, reply] = reply_of(guidLength);
        Interop::MediaReplyHandler handler(Interop::MediaReplies::Description, media);
        Interop::ParseReply(reply, handler);
        EXPECT_EQ(media.back()->GetDescription(), core::utf8_to_wide(title));
        EXPECT_EQ(handler.Charged(), texts);

        for (const std::size_t limit : {texts, texts - 1}) {
            const Interop::ValuesBudgetScope scope(std::make_shared<Interop::ValuesBudget>(limit));
            Interop::MediaReplyHandler budgeted(Interop::MediaReplies::Description, media);
            bool refused = false;
            try {
                Interop::ParseReply(reply, budgeted);
            } catch (const Interop::ReplyRefusedException& e) {
                refused = e.Together();
            }
            EXPECT_EQ(refused, limit < texts) << "a budget of " << limit;
        }
    }
}

// A reader that makes no records of its media (the command-line client's) counts each at the cost
// it gives, its values as before.
TEST(ReplyBudget, AReaderCountsItsMediaAtTheCostItGives) {
    constexpr std::size_t kPhotos = 10;
    const auto charged = [](const Interop::MediaReplyShape& shape, std::size_t cost) {
        Interop::MediaReplyHandler handler(shape, {});
        if (cost != 0) {
            handler.CountMediaAt(cost);
        }
        Interop::ParseReply(Listing(kPhotos), handler);
        return handler.Charged();
    };
    const std::size_t records = charged(Interop::MediaReplies::UserMedia, 0);
    EXPECT_EQ(charged(Interop::MediaReplies::UserMedia, 256),
              records - kPhotos * (Interop::kReplyItemCost - 256));
}

// A transport that hands a reply over in parts of a fixed size, as the network brings it, and
// notes what the thread's budget has taken when each part has been handed over.
class PartServer : public Interop::Server {
public:
    PartServer(std::string reply, std::size_t part)
        : Server(L"parts:"), reply_(std::move(reply)), part_(part) {}

    std::vector<std::size_t> taken;  // after each part handed over
    std::int64_t announced = -1;     // the length the reply announces (-1: none)

protected:
    std::wstring DoPost(const std::wstring&, const std::vector<char>&,
                        const Interop::ServerHeaders&) override {
        return core::utf8_to_wide(reply_);
    }
    void DoPutFile(const std::wstring&, const std::wstring&,
                   const Interop::ServerHeaders&) override {}
    void DoGetFile(const std::wstring&, const std::wstring&,
                   const Interop::ServerHeaders&) override {}
    std::wstring DoGet(const std::wstring&, const Interop::ServerHeaders&) override { return {}; }
    void DoPostInto(const std::wstring&, std::vector<char>, const Interop::ServerHeaders&,
                    Engine::Net::IReplySink& sink) override {
        sink.Begin(announced);
        for (std::size_t at = 0; at < reply_.size(); at += part_) {
            sink.Write(reply_.data() + at, std::min(part_, reply_.size() - at));
            const auto& budget = Interop::ValuesBudget::Current();
            taken.push_back(budget ? budget->Taken() : 0);
        }
    }

private:
    std::string reply_;
    std::size_t part_;
};

// A listing is read as its reply arrives, never held whole: what the parts received so far hand
// over counts against the sign-in's budget before the next part comes, and a reply past the
// budget is refused at the part that passes it, so that the parts after it are never taken.
TEST(ReplyBudget, AReplyStillArrivingCountsAgainstTheBudget) {
    constexpr std::size_t kPart = 4096;
    const std::string reply = Listing(400);
    const std::size_t parts = (reply.size() + kPart - 1) / kPart;
    std::size_t whole = 0;
    for (const bool room : {true, false}) {
        SCOPED_TRACE(room);
        const auto server = std::make_shared<PartServer>(reply, kPart);
        Interop::SetEndpoint(Interop::EndpointKind::Service, server);
        auto budget = std::make_shared<Interop::ValuesBudget>(room ? SIZE_MAX : whole / 2);
        const Interop::ValuesBudgetScope scope(budget);
        Interop::MediaReplyHandler handler(Interop::MediaReplies::UserMedia, {});
        try {
            Interop::SendParsed(Interop::Operations::GetUserMedia, L"token", {}, handler);
            EXPECT_TRUE(room) << "a reply past its budget was read";
        } catch (const Interop::ReplyRefusedException& e) {
            EXPECT_FALSE(room) << e.what();
            EXPECT_TRUE(e.Together());
        }
        Interop::SetEndpoint(Interop::EndpointKind::Service, nullptr);
        if (room) {
            whole = budget->Taken();
            ASSERT_EQ(server->taken.size(), parts);
            EXPECT_EQ(handler.GetResult()->GetCount(), 400u);
            EXPECT_GT(server->taken[parts / 2], whole / 4);
            EXPECT_LT(server->taken[parts / 2], whole * 3 / 4);
            EXPECT_EQ(server->taken.back(), whole);
        } else {
            EXPECT_LE(server->taken.size(), parts / 2 + 1);
            EXPECT_LE(budget->Taken(), whole / 2);
            EXPECT_GT(budget->Taken(), whole / 2 - whole / 8);
        }
    }
}

// A reply that announces a body past the longest one read is refused before any of it is read,
// for its size as a whole list.
TEST(ReplyBudget, AReplyAnnouncedPastTheLongestIsRefusedBeforeItsBody) {
    const auto server = std::make_shared<PartServer>(Listing(10), 4096);
    server->announced = static_cast<std::int64_t>(Interop::kMaxStreamedReplyBytes) + 1;
    Interop::SetEndpoint(Interop::EndpointKind::Service, server);
    Interop::MediaReplyHandler handler(Interop::MediaReplies::UserMedia, {});
    try {
        Interop::SendParsed(Interop::Operations::GetUserMedia, L"token", {}, handler);
        ADD_FAILURE() << "a reply past the longest was read";
    } catch (const Interop::ReplyRefusedException& e) {
        EXPECT_FALSE(e.Together());
        EXPECT_NE(std::string(e.what()).find("512 MiB"), std::string::npos) << e.what();
        EXPECT_EQ(std::string(e.what()).find("is longer than"), std::string::npos) << e.what();
    }
    Interop::SetEndpoint(Interop::EndpointKind::Service, nullptr);
    EXPECT_TRUE(server->taken.empty());
    EXPECT_EQ(handler.GetResult()->GetCount(), 0u);
}

}  // namespace
