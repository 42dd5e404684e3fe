// Lookups by key in a request's items: the answer is the first item in order whose key is exactly
// equal (keys that are prefixes of one another, differ in case or hold a NUL are told apart), none
// fails, and items added between lookups are found as a scan from the start would find them.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/exceptions.h"
#include "core/text.h"
#include "interop/contact_request.h"
#include "interop/exchange.h"
#include "interop/media_request.h"
#include "interop/ops/media_reply.h"
#include "interop/protocol.h"

namespace {

using Interop::Media;
using Interop::MediaRequest;

std::shared_ptr<Media> KeyedPhoto(const std::wstring& guid, const std::wstring& lid = L"") {
    auto media = std::make_shared<Media>(Interop::MediaMimeType::Photo());
    media->SetGuid(guid);
    media->SetLid(lid);
    return media;
}

// The answer of a scan from the start: the first position whose guid equals the value.
std::optional<std::size_t> scan(const MediaRequest::Collection& items, const std::wstring& guid) {
    for (std::size_t at = 0; at < items.size(); ++at) {
        if (items[at] && items[at]->GetGuid() == guid) {
            return at;
        }
    }
    return std::nullopt;
}

// The position FindByGuid answers, or nothing when it fails with the lookup's own text.
std::optional<std::size_t> position_of(const MediaRequest& request, const std::wstring& guid) {
    try {
        const auto found = request.FindByGuid(guid);
        const auto& items = request.GetAllMedia();
        for (std::size_t at = 0; at < items.size(); ++at) {
            if (items[at] == found) {
                return at;
            }
        }
        ADD_FAILURE() << "the answer is not one of the items";
    } catch (const core::argument_exception& e) {
        EXPECT_EQ(std::string(e.what()),
                  "There's no media with the provided Guid: '" + core::wide_to_utf8(guid) + "'.");
    }
    return std::nullopt;
}

TEST(Lookups, AnswerTheFirstExactMatchInOrderAndNoneFails) {
    const std::wstring nul(L"a\0b", 3);
    const struct {
        std::vector<std::optional<std::wstring>> guids;  // nothing: a null item
        std::wstring wanted;
        std::optional<std::size_t> answer;
    } cases[] = {
        {{L"a", L"b", L"a"}, L"a", 0},                  // the first of two equal keys
        {{L"b", L"a", L"a"}, L"a", 1},                  // ... wherever it stands
        {{L"g10", L"g1", L"g"}, L"g1", 1},              // a prefix of a longer key
        {{L"g10", L"g1", L"g"}, L"g", 2},               // the shortest prefix
        {{L"g10", L"g1", L"g"}, L"g100", {}},           // longer than every key: none
        {{L"abc"}, L"ab", {}},                          // a prefix of a key alone: none
        {{L"G1", L"g1"}, L"g1", 1},                     // case counts
        {{L"x", L"", L"y", L""}, L"", 1},               // the empty key is a key
        {{std::nullopt, L"a", std::nullopt}, L"a", 1},  // null items are passed over
        {{nul, L"a"}, L"a", 1},                         // a NUL inside does not end a key
        {{L"a", nul}, nul, 1},
        {{L"a", L"a "}, L"a ", 1},  // nor is a trailing blank dropped
        {{}, L"a", {}},             // an empty collection
    };
    for (const auto& one : cases) {
        MediaRequest::Collection items;
        for (const auto& guid : one.guids) {
            items.push_back(guid ? KeyedPhoto(*guid) : nullptr);
        }
        const MediaRequest request(L"t", items);
        SCOPED_TRACE(core::wide_to_utf8(one.wanted));
        EXPECT_EQ(scan(items, one.wanted), one.answer);  // the table itself is right
        EXPECT_EQ(position_of(request, one.wanted), one.answer);
        // A second lookup (the index built) answers the same.
        EXPECT_EQ(position_of(request, one.wanted), one.answer);
    }
}

TEST(Lookups, FollowItemsAddedBetweenLookupsAndKeepEachKeyApart) {
    auto first = KeyedPhoto(L"g1", L"l1");
    MediaRequest request(L"t", {first});
    EXPECT_EQ(position_of(request, L"g2"), std::nullopt);
    auto second = KeyedPhoto(L"g2", L"g1");  // its lid is the other's guid
    request.AddMedia(second);
    EXPECT_EQ(request.FindByGuid(L"g2"), second);
    request.AddMedia(KeyedPhoto(L"g2"));  // a later equal key does not take the place
    EXPECT_EQ(request.FindByGuid(L"g2"), second);
    EXPECT_EQ(request.FindByGuid(L"g1"), first);
    EXPECT_EQ(request.FindByLid(L"g1"), second);
    EXPECT_EQ(request.FindByLid(L"l1"), first);
    // A copy of the collection (a result made from a request) answers for itself.
    const MediaRequest copy(L"t", request.GetAllMedia());
    EXPECT_EQ(copy.FindByGuid(L"g2"), second);

    const Interop::ContactRequest contacts(
        L"t", {std::make_shared<Interop::Contact>(L"a@x.org", Interop::ContactStatus::Invited()),
               std::make_shared<Interop::Contact>(L"a@x", Interop::ContactStatus::Authorized())});
    EXPECT_EQ(contacts.FindByUid(L"a@x")->GetContactStatus(), Interop::ContactStatus::Authorized());
}

// Many keys with one long prefix, some repeated, added in steps with lookups between them (the
// index grows many times): every key present and absent answers as a scan does.
TEST(Lookups, AgreeWithAScanAcrossManyKeysSharingALongPrefix) {
    const std::wstring prefix = L"/someone@example.org/2026-01-01/photo/" + std::wstring(200, L'p');
    MediaRequest request(L"t", {});
    MediaRequest::Collection items;
    std::map<std::wstring, std::size_t> firsts;  // a scan's answers, taken as the items come
    for (int step = 0; step < 12; ++step) {
        const int end = (step + 1) * (step + 1) * 40;
        for (int n = static_cast<int>(items.size()); n < end; ++n) {
            // Every seventh item repeats an earlier key.
            const std::wstring guid = prefix + std::to_wstring(n % 7 == 6 ? n / 2 : n);
            auto media = KeyedPhoto(guid);
            items.push_back(media);
            request.AddMedia(media);
            firsts.emplace(guid, items.size() - 1);
        }
        for (int n = 0; n < end; n += 1 + step) {
            const std::wstring guid = prefix + std::to_wstring(n);
            const auto found = firsts.find(guid);
            const auto expected =
                found == firsts.end() ? std::nullopt : std::optional<std::size_t>(found->second);
            ASSERT_EQ(position_of(request, guid), expected) << n;
        }
        EXPECT_EQ(position_of(request, prefix), std::nullopt);
        EXPECT_EQ(position_of(request, prefix + L"1"), std::optional<std::size_t>(1));
    }
}

std::shared_ptr<Interop::MediaResponse> read(const Interop::MediaReplyShape& shape,
                                             MediaRequest::Collection media,
                                             const std::string& reply) {
    Interop::MediaReplyHandler handler(shape, std::move(media));
    Interop::ParseReply(reply, handler);
    return handler.GetResult();
}

// Through the readers: a description goes to the first media of its guid; a viewed media the
// request lacks is made once, and its second answer finds it.
TEST(Lookups, RepliesReachTheFirstMediaOfTheirKey) {
    auto a = KeyedPhoto(L"g1");
    auto b = KeyedPhoto(L"g");
    auto c = KeyedPhoto(L"g1");
    read(Interop::MediaReplies::Description, {a, b, c},
         "<get-description-response><media guid='g1' status='success'><description>one"
         "</description></media><media guid='g' status='success'><description>two"
         "</description></media></get-description-response>");
    EXPECT_EQ(a->GetDescription(), L"one");
    EXPECT_EQ(b->GetDescription(), L"two");
    EXPECT_EQ(c->GetDescription(), L"");

    auto viewed = KeyedPhoto(L"v");
    const auto result =
        read(Interop::MediaReplies::ViewMedia, {viewed},
             "<r><media mime-type='photo' guid='w'><ticket type='thumb'>u1</ticket></media>"
             "<media mime-type='photo' guid='w'><ticket type='original'>u2</ticket></media>"
             "<media mime-type='photo' guid='v'><ticket type='thumb'>u3</ticket></media></r>");
    ASSERT_EQ(result->GetCount(), 2u);
    const auto made = result->GetMediaAt(1);
    EXPECT_EQ(made->GetGuid(), L"w");
    EXPECT_EQ(made->GetTickets().size(), 2u);
    EXPECT_EQ(viewed->GetTickets().size(), 1u);
}

}  // namespace
