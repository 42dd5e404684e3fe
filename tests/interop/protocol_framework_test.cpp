// The request and reply framework: collections and lookups, request values, the reply engine's
// error elements and refusals, and the failure types that leave the protocol layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "core/exceptions.h"
#include "core/text.h"
#include "interop/cached_reply.h"
#include "interop/contact_request.h"
#include "interop/event_request.h"
#include "interop/exchange.h"
#include "interop/media_request.h"
#include "interop/ops/media_reply.h"
#include "interop/protocol.h"
#include "interop/reply_handler.h"

namespace {

using Interop::Media;
using Interop::MediaMimeType;
using Interop::MediaReplyHandler;
using Interop::MediaRequest;

// Builds a bare photo for a request. The tests keep the returned pointer, because the reply
// handler writes into this same object and the checks read the outcome from it. A photo made
// without a `lid` carries an empty one.
std::shared_ptr<Media> photo(const std::wstring& guid, const std::wstring& lid = L"") {
    auto media = std::make_shared<Media>(MediaMimeType::Photo());
    media->SetGuid(guid);
    media->SetLid(lid);
    return media;
}

// Runs `call` and returns the text of the failure it threw, so that type and message are checked
// in one comparison. `E` comes first because the caller spells it out, while `F` is deduced. An
// exception that is not an `E` passes through and fails the test.
template <class E, class F>
std::string failure_of(F&& call) {
    try {
        call();
    } catch (const E& e) {
        return e.what();
    }
    // Returned when nothing was thrown. It matches none of the expected messages, so a call that
    // wrongly succeeds shows up as a readable mismatch.
    return "(no failure)";
}

TEST(Collections, ResultsRefuseToBeInvoked) {
    // Empty collections are enough here: the refusal comes from the kind of object, not from what
    // it holds.
    Interop::MediaResponse media({});
    Interop::EventResponse events({});
    Interop::ContactResponse contacts({});
    const std::string text = "Request type is not implemented for the current object.";
    EXPECT_EQ(failure_of<core::not_supported_exception>([&] { media.Invoke(); }), text);
    EXPECT_EQ(failure_of<core::not_supported_exception>([&] { events.Invoke(); }), text);
    EXPECT_EQ(failure_of<core::not_supported_exception>([&] { contacts.Invoke(); }), text);
}

TEST(Collections, LookupsAreExactAndFirstMatch) {
    // The fixtures differ just where the lookups could go wrong: `G1` is upper case to catch a
    // search that ignores case, and `b` and `c` share the guid `g2`, so that finding `b` proves
    // the first match wins.
    auto a = photo(L"G1", L"l1");
    auto b = photo(L"g2", L"l2");
    auto c = photo(L"g2", L"l3");
    const MediaRequest request(L"t", {a, b, c});
    EXPECT_EQ(request.GetMediaAt(2), c);
    // With three items, 3 is the first index past the end. The message carries both the index
    // asked for and the count.
    EXPECT_EQ(failure_of<core::argument_exception>([&] { request.GetMediaAt(3); }),
              "index argument of out of range: (0 <= '3' < 3).");
    EXPECT_EQ(request.FindByGuid(L"g2"), b);
    EXPECT_EQ(request.FindByLid(L"l3"), c);
    // The stored guid is `G1`, so the lower-case spelling has to miss. A failed lookup throws
    // instead of returning a null pointer.
    EXPECT_EQ(failure_of<core::argument_exception>([&] { request.FindByGuid(L"g1"); }),
              "There's no media with the provided Guid: 'g1'.");
    EXPECT_EQ(failure_of<core::argument_exception>([&] { request.FindByLid(L"x"); }),
              "There's no media with the provided Lid: 'x'.");

    // This event was given no eid, so the search walks over an item whose key is unset and still
    // ends in the ordinary "no event" failure.
    const Interop::EventRequest events(L"t", {std::make_shared<Interop::Event>()});
    EXPECT_EQ(failure_of<core::argument_exception>([&] { events.FindByEid(L"e9"); }),
              "There's no event with the provided Eid: 'e9'.");
    const Interop::ContactRequest contacts(
        L"t", {std::make_shared<Interop::Contact>(L"a@x", Interop::ContactStatus::Invited())});
    EXPECT_EQ(contacts.FindByUid(L"a@x")->GetContactStatus(), Interop::ContactStatus::Invited());
    // The stored uid is `a@x`. Uids are compared with case, as guids are above.
    EXPECT_EQ(failure_of<core::argument_exception>([&] { contacts.FindByUid(L"A@x"); }),
              "There's no contact with the provided Uid: 'A@x'.");
    // The vector is copied, the items are shared.
    EXPECT_EQ(request.GetAllMedia().at(0), a);
}

TEST(RequestValues, EscapingAndHeaders) {
    EXPECT_EQ(Interop::XmlEscape(L"a&b<c>\"d'e"), L"a&amp;b&lt;c&gt;&quot;d&apos;e");
    // Tab, line feed and carriage return become numeric references. An XML parser turns the raw
    // characters into spaces inside an attribute value, so written as they are they would not
    // survive the trip.
    EXPECT_EQ(Interop::XmlEscape(L"x\ty\nz\r"), L"x&#9;y&#10;z&#13;");
    // Control characters that XML 1.0 does not allow are dropped without a replacement. The
    // literal is split in two because a hex escape takes as many hex digits as follow it, and
    // `\x01b` would be read as a single character.
    EXPECT_EQ(Interop::XmlEscape(std::wstring(L"a\x01"
                                              L"b\x1f")),
              L"ab");
    // Characters outside ASCII pass through unescaped, including one beyond the 16-bit range.
    EXPECT_EQ(Interop::XmlEscape(L"\u00e9\U0001F600"), L"\u00e9\U0001F600");
    // The result starts with a space, so attributes can be appended straight after an element name
    // or after one another. The value is escaped here, so callers must hand it over raw or it
    // would be escaped twice.
    EXPECT_EQ(Interop::Attr(L"uid", L"a\"b"), L" uid=\"a&quot;b\"");

    // These two operations differ in path and in the last field, and that last field decides
    // whether an Authorization header is made.
    const Interop::Operation authorized{L"/x", Interop::Method::Post, true};
    const Interop::Operation open{L"/y", Interop::Method::Post, false};
    // An empty token still yields the header, with nothing after `Basic `. The operation decides
    // whether the header is present, not the token.
    EXPECT_EQ(Interop::MakeHeaders(authorized, L""),
              (Interop::HeaderMap{{L"Authorization", L"Basic "}}));
    EXPECT_EQ(Interop::MakeHeaders(authorized, L"dG9r"),
              (Interop::HeaderMap{{L"Authorization", L"Basic dG9r"}}));
    // A token handed to an operation that needs none must not leak into its headers.
    EXPECT_TRUE(Interop::MakeHeaders(open, L"dG9r").empty());
}

// Reads an optional run of spaces, a sign and then digits up to the first other character, so
// `12abc` gives 12. Text without leading digits gives 0 rather than a failure, and a number
// outside the 32-bit range stops at the nearer end: 2147483648 is one too many and becomes
// INT32_MAX, while -2147483648 is exactly INT32_MIN.
TEST(RequestValues, LenientNumbers) {
    const std::pair<std::wstring, std::int32_t> cases[] = {
        {L"90", 90},
        {L"12abc", 12},
        {L"abc", 0},
        {L"", 0},
        {L"  -7", -7},
        {L"+5", 5},
        {L"99999999999", INT32_MAX},
        {L"-99999999999", INT32_MIN},
        {L"2147483648", INT32_MAX},
        {L"-2147483648", INT32_MIN},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(Interop::ParseLenientInt32(text), value) << text;
    }
}

// Parses a reply with a media handler of the given shape over the given media.
std::shared_ptr<Interop::MediaResponse> read(const Interop::MediaReplyShape& shape,
                                             MediaRequest::Collection media,
                                             const std::wstring& reply) {
    // The vector is moved into the handler, but its items are shared pointers, so what the handler
    // stores in a photo is visible through the caller's own pointer even when the parse throws
    // halfway.
    MediaReplyHandler handler(shape, std::move(media));
    // The replies are written as wide literals for easy reading and turned into UTF-8 here, since
    // the parser takes bytes. A refused reply throws from this call, and the result below is then
    // not reached.
    Interop::ParseReply(core::wide_to_utf8(reply), handler);
    return handler.GetResult();
}

// The failed item comes first on purpose: if the handler kept its error state when an item closes,
// the second photo would end up with the first one's error.
TEST(ReplyEngine, ErrorElementsBelongToTheirItemOnly) {
    auto a = photo(L"g1");
    auto b = photo(L"g2");
    read(
        Interop::MediaReplies::Description, {a, b},
        L"<get-description-response><media guid='g1' status='failure'><error><code>Forbidden</code>"
        L"<message> No  access </message></error></media>"
        L"<media guid='g2' "
        L"status='success'><description>d</description></media></get-description-response>");
    // An assertion that stops the test, since the next lines dereference the error.
    ASSERT_NE(a->GetError(), nullptr);
    // `Forbidden` is a code the enumeration does not name. It maps to Undefined and the rest of
    // the reply is still read.
    EXPECT_EQ(a->GetError()->GetCode(), Interop::MessageErrorCode::Undefined());
    // The message keeps its leading, doubled and trailing spaces: text is neither trimmed nor
    // collapsed.
    EXPECT_EQ(a->GetError()->GetMessage(), L" No  access ");
    EXPECT_EQ(b->GetError(), nullptr);
    EXPECT_EQ(b->GetDescription(), L"d");
    EXPECT_EQ(b->GetStatus(), L"success");
}

// An error that belongs to no item concerns the whole call, so it leaves as an exception instead
// of being stored. The two replies put it as the root itself and directly inside the expected
// root.
TEST(ReplyEngine, ErrorOutsideItemsFailsTheCall) {
    const std::wstring replies[] = {
        L"<error><code>InternalServerError</code><message>down</message></error>",
        L"<get-description-response><error><code>InternalServerError</code>"
        L"<message>down</message></error></get-description-response>",
    };
    for (const auto& reply : replies) {
        try {
            read(Interop::MediaReplies::Description, {photo(L"g1")}, reply);
            // Reached only when the read did not throw. It prints the reply, because the loop
            // would otherwise not show which of the two failed.
            ADD_FAILURE() << core::wide_to_utf8(reply);
        } catch (const Interop::ServiceErrorException& e) {
            EXPECT_EQ(e.GetError()->GetCode(), Interop::MessageErrorCode::InternalServerError());
            EXPECT_STREQ(e.what(), "The service reported an error (InternalServerError): down");
        }
    }
    // A lenient listing fails the same way instead of reading as an empty list.
    EXPECT_THROW(read(Interop::MediaReplies::UserMedia, {},
                      L"<error><code>x</code><message>m</message></error>"),
                 Interop::ServiceErrorException);
}

// The exception to the test above: for this shape an error directly under the root is stored in
// the result and nothing is thrown, so a caller has to look at `GetError()` before using the
// result.
TEST(ReplyEngine, PutMediaTakesTheReplyErrorIntoItsResult) {
    auto media = photo(L"", L"a.jpg");
    const auto result = read(Interop::MediaReplies::PutMedia, {media},
                             L"<put-media-response><error><code>MediaLimitExceeded</code>"
                             L"<message>full</message></error></put-media-response>");
    ASSERT_NE(result->GetError(), nullptr);
    EXPECT_EQ(result->GetError()->GetCode(), Interop::MessageErrorCode::MediaLimitExceeded());
    EXPECT_EQ(result->GetError()->GetMessage(), L"full");
    // The reply named no guid, so the photo keeps the empty one it started with.
    EXPECT_EQ(media->GetGuid(), L"");
}

TEST(ReplyEngine, StrictRefusesUnknownElementsLenientIgnoresThem) {
    // The unknown element sits inside a valid item under the right root, so the refusal can come
    // from nothing but `foo` itself.
    EXPECT_EQ(failure_of<core::argument_exception>([] {
                  read(Interop::MediaReplies::CommitMedia, {photo(L"g1")},
                       L"<commit-media-response><media guid='g1' "
                       L"status='success'><foo/></media></commit-media-response>");
              }),
              "Cannot parse the start element: foo");
    // A strict reader refuses a reply of another root; a lenient one reads any root.
    EXPECT_EQ(failure_of<core::argument_exception>([] {
                  read(Interop::MediaReplies::CommitMedia, {photo(L"g1")},
                       L"<put-media-response><media guid='g1' status='success'/>"
                       L"</put-media-response>");
              }),
              "Cannot parse the start element: put-media-response");
    EXPECT_EQ(read(Interop::MediaReplies::UserMedia, {},
                   L"<get-media-response><media mime-type='photo' uid='u' guid='g'/>"
                   L"</get-media-response>")
                  ->GetCount(),
              1u);
    // A lenient reader passes over an unknown element and its text but still reads the known
    // elements inside it.
    const auto result =
        read(Interop::MediaReplies::UserMedia, {},
             L"<r><foo>t<media mime-type='photo' uid='u' "
             L"guid='x'/></foo><media mime-type='photo' uid='u' guid='g'><bar><meta-data>"
             L"<attribute name='a'>1</attribute></meta-data>t</bar></media></r>");
    // The photo inside `foo` counts as well as the one beside it, so there are two, in document
    // order.
    ASSERT_EQ(result->GetCount(), 2u);
    EXPECT_EQ(result->GetMediaAt(0)->GetGuid(), L"x");
    // The attribute belongs to the media element that encloses it, here the second one, although
    // `bar` and `meta-data` stand in between. The first photo must stay without any.
    EXPECT_TRUE(result->GetMediaAt(0)->GetAttributes().empty());
    EXPECT_EQ(result->GetMediaAt(1)->GetGuid(), L"g");
    EXPECT_EQ(result->GetMediaAt(1)->GetAttributes(), (Media::Attributes{{L"a", L"1"}}));
    // A media's attribute or ticket outside every media has nowhere to go: the reply fails.
    EXPECT_EQ(failure_of<core::xml_exception>([] {
                  read(Interop::MediaReplies::UserMedia, {},
                       L"<r><attribute name='a'>stray</attribute></r>");
              }),
              "The reply element 'attribute' stands outside a 'media' element.");
    auto viewed = photo(L"g");
    EXPECT_THROW(
        read(Interop::MediaReplies::ViewMedia, {viewed}, L"<r><ticket type='thumb'>u</ticket></r>"),
        core::xml_exception);
    // The refused ticket must not have been attached to the one photo of the request as a guess.
    EXPECT_TRUE(viewed->GetTickets().empty());
}

// A lenient reader of `m` items with `c` children that keeps nothing, under a budget of its own.
class BudgetReader : public Interop::ReplyHandler {
public:
    // The rules are built by a static function because they are an argument of the base
    // constructor, which runs before this class's own members exist.
    explicit BudgetReader(std::size_t budget) : ReplyHandler(RulesOf(budget)) {}
    int items = 0;

private:
    static Interop::ReplyRules RulesOf(std::size_t budget) {
        Interop::ReplyRules rules;
        rules.item = L"m";
        rules.children = {L"c"};
        rules.budget = budget;
        return rules;
    }
    bool OpenItem(const core::xml_attributes& /*attrs*/) override {
        ++items;
        return true;
    }
    void CloseItem(const std::shared_ptr<Interop::MessageError>& /*error*/) override {}
};

// Items and children cost their own cost and a wide character for each character of their
// attributes' names and values and of the text handed over; a passed-over element and its text
// cost nothing, nor does the text before a child (never handed over). Here: m (an item and 3
// characters), c (a child and 2), "uv" (2) and m (an item).
TEST(ReplyEngine, WhatAReplyHandsToItsReaderIsCountedAgainstItsBudget) {
    // `x` is neither the item nor a child in the reader's rules, so its attribute and text serve
    // as bait: counting them would push the total past the expected cost.
    const std::string reply = "<r><x a='zzzz'>zz</x><m n='ab'>t<c k='v'>uv</c></m><m/></r>";
    const std::size_t cost =
        2 * Interop::kReplyItemCost + Interop::kReplyElementCost + 7 * Interop::kReplyCharCost;
    // A budget equal to the cost is enough: the limit is inclusive. `Charged()` then shows that
    // the count matches the formula and is not merely below it.
    BudgetReader exact(cost);
    Interop::ParseReply(reply, exact);
    EXPECT_EQ(exact.items, 2);
    EXPECT_EQ(exact.Charged(), cost);
    // One byte less is refused. The message names the item element from the rules and the limit,
    // not the amount the reply would have needed.
    BudgetReader under(cost - 1);
    EXPECT_EQ(
        failure_of<Interop::ReplyRefusedException>([&] { Interop::ParseReply(reply, under); }),
        "The reply is refused: its m elements would take more than " + std::to_string(cost - 1) +
            " bytes here.");

    // The replies read under one shared budget (a sign-in's) count together: two replies fill a
    // budget of twice the cost exactly, a second one does not fit in one byte less (refused as
    // the replies together, not as the reply by itself), and a reply read outside the scope is
    // not counted.
    for (const std::size_t limit : {2 * cost, 2 * cost - 1}) {
        SCOPED_TRACE(limit);
        // The budget is held by the test as well as handed to the scope, so its counters can still
        // be read after the scope has ended.
        auto shared = std::make_shared<Interop::ValuesBudget>(limit);
        {
            // Makes the shared budget the current one until the enclosing block ends. The readers
            // are not told about it; they are built and run inside the scope, and what they take
            // is charged to it too.
            const Interop::ValuesBudgetScope scope(shared);
            // Each reader's own budget covers one reply exactly, so neither can refuse by itself.
            // A refusal in this block can come only from the shared budget.
            BudgetReader first(cost);
            Interop::ParseReply(reply, first);
            BudgetReader second(cost);
            if (limit == 2 * cost) {
                Interop::ParseReply(reply, second);
                EXPECT_EQ(shared->Taken(), shared->Limit());
            } else {
                try {
                    Interop::ParseReply(reply, second);
                    ADD_FAILURE() << "not refused";
                } catch (const Interop::ReplyRefusedException& e) {
                    // Tells a refusal by the shared budget from one by the reader's own. The
                    // message differs as well, and the limit it gives is the shared one.
                    EXPECT_TRUE(e.Together());
                    EXPECT_EQ(std::string(e.what()),
                              "The reply is refused: its m elements would take more than " +
                                  std::to_string(limit) +
                                  " bytes with the other replies of the sign-in.");
                }
            }
        }
        // The scope is gone with its block, and no budget is current any more.
        EXPECT_EQ(Interop::ValuesBudget::Current(), nullptr);
        BudgetReader outside(cost);
        Interop::ParseReply(reply, outside);
        // In the first round the two replies have already filled the budget to the byte, so
        // charging this third one to it would either have thrown or shown up here as more than the
        // limit.
        EXPECT_LE(shared->Taken(), shared->Limit());
    }
    // The same reply and budget as `under` above, with no scope open, so the reader's own limit is
    // what refuses it.
    try {
        BudgetReader alone(cost - 1);
        Interop::ParseReply(reply, alone);
    } catch (const Interop::ReplyRefusedException& e) {
        EXPECT_FALSE(e.Together()) << "a reply too large by itself";
    }
}

// Each value a media reply hands over is bounded by its field, and each element by its number of
// attributes and children; a value at its bound is read, one character more refuses the reply,
// naming the field.
TEST(ReplyEngine, EachFieldOfAMediaReplyIsBoundedByName) {
    const auto chars = [](std::size_t count) { return std::wstring(count, L'a'); };
    // Puts extra attributes on the media element and extra content inside it. The element already
    // has three attributes, `mime-type`, `uid` and `guid`, which count towards the bound on
    // attributes: 29 more make the permitted 32, and 30 more make 33.
    const auto listing = [](const std::wstring& media, const std::wstring& inside) {
        return L"<r><media mime-type='photo' uid='u' guid='g' " + media + L">" + inside +
               L"</media></r>";
    };
    // The surrounding `meta-data` counts as one of the item's elements: 63 attributes and the
    // wrapper make the permitted 64, and 64 attributes make 65.
    const auto attributes = [&](std::size_t count) {
        std::wstring inside = L"<meta-data>";
        for (std::size_t i = 0; i < count; ++i) {
            inside += L"<attribute name='n" + std::to_wstring(i) + L"'>v</attribute>";
        }
        return inside + L"</meta-data>";
    };
    // The names are numbered because XML forbids the same attribute twice on one element. Such a
    // reply would fail as malformed before the bound was tried.
    const auto xml_attributes = [](std::size_t count) {
        std::wstring text;
        for (std::size_t i = 0; i < count; ++i) {
            text += L" x" + std::to_wstring(i) + L"='v'";
        }
        return text;
    };
    const auto description = [&](std::size_t count) {
        return L"<get-description-response><media guid='g1' status='ok'><description>" +
               chars(count) + L"</description></media></get-description-response>";
    };
    // Gives the id under test `count` characters and the other two a single one, so just one field
    // can be at fault. `listing` cannot serve here, since it already sets `guid` and `uid` and a
    // repeated attribute is malformed.
    const auto ids = [&](const std::wstring& id, std::size_t count) {
        std::wstring listed = L"<r><media mime-type='photo' ";
        for (const wchar_t* name : {L"guid", L"uid", L"lid"}) {
            listed += std::wstring(name) + L"='" + (name == id ? chars(count) : L"i") + L"' ";
        }
        return listed + L"/></r>";
    };
    const struct {
        const char* field;
        const Interop::MediaReplyShape& shape;
        std::wstring at_bound;
        std::wstring past_bound;
        // The part of the message that differs between the cases. The common beginning and the
        // final full stop are added at the comparison below.
        std::string refusal;
    } cases[] = {
        {"glid", Interop::MediaReplies::UserMedia, listing(L"glid='" + chars(512) + L"'", L""),
         listing(L"glid='" + chars(513) + L"'", L""),
         "the attribute 'glid' of its element 'media' is longer than 512 characters"},
        {"guid", Interop::MediaReplies::UserMedia, ids(L"guid", 512), ids(L"guid", 513),
         "the attribute 'guid' of its element 'media' is longer than 512 characters"},
        {"uid", Interop::MediaReplies::UserMedia, ids(L"uid", 512), ids(L"uid", 513),
         "the attribute 'uid' of its element 'media' is longer than 512 characters"},
        {"lid", Interop::MediaReplies::UserMedia, ids(L"lid", 512), ids(L"lid", 513),
         "the attribute 'lid' of its element 'media' is longer than 512 characters"},
        {"attribute name", Interop::MediaReplies::UserMedia,
         listing(L"", L"<attribute name='" + chars(256) + L"'>v</attribute>"),
         listing(L"", L"<attribute name='" + chars(257) + L"'>v</attribute>"),
         "the attribute 'name' of its element 'attribute' is longer than 256 characters"},
        {"attribute text", Interop::MediaReplies::UserMedia,
         listing(L"", L"<attribute name='original.name'>" + chars(4096) + L"</attribute>"),
         listing(L"", L"<attribute name='original.name'>" + chars(4097) + L"</attribute>"),
         "the text of its element 'attribute' is longer than 4096 characters"},
        {"other attribute", Interop::MediaReplies::UserMedia,
         listing(L"path='" + chars(4096) + L"'", L""), listing(L"path='" + chars(4097) + L"'", L""),
         "the attribute 'path' of its element 'media' is longer than 4096 characters"},
        {"attributes of an element", Interop::MediaReplies::UserMedia,
         listing(xml_attributes(29), L""), listing(xml_attributes(30), L""),
         "its element 'media' has more than 32 attributes"},
        {"children of an item", Interop::MediaReplies::UserMedia, listing(L"", attributes(63)),
         listing(L"", attributes(64)), "its element 'media' holds more than 64 elements"},
        {"description", Interop::MediaReplies::Description, description(4096), description(4097),
         "the text of its element 'description' is longer than 4096 characters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        // A fresh photo is made for each read, so nothing stored by the reply at the bound reaches
        // the one past it. Its guid `g1` is the one the description reply names.
        EXPECT_NO_THROW(read(c.shape, {photo(L"g1")}, c.at_bound));
        EXPECT_EQ(failure_of<Interop::ReplyRefusedException>(
                      [&] { read(c.shape, {photo(L"g1")}, c.past_bound); }),
                  "The reply is refused: " + c.refusal + ".");
    }
}

// Two kinds of failure are told apart: well-formed replies that lack an attribute or misplace an
// element give an `xml_exception` with a text naming the element, while input that is not complete
// XML gives an `expat_exception`.
TEST(ReplyEngine, BadRepliesAreCoreFailuresWithClearTexts) {
    const struct {
        const Interop::MediaReplyShape& shape;
        std::wstring reply;
        std::string text;
    } cases[] = {
        {Interop::MediaReplies::UserMedia, L"<r><media mime-type='photo' uid='u'/></r>",
         "The reply element 'media' lacks the attribute 'guid'."},
        {Interop::MediaReplies::Description,
         L"<get-description-response><description>x</description></get-description-response>",
         "The reply element 'description' stands outside a 'media' element."},
        {Interop::MediaReplies::PutMedia,
         L"<put-media-response><ticket type='thumb'>u</ticket></put-media-response>",
         "The reply element 'ticket' stands outside a 'media' element."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failure_of<core::xml_exception>([&] { read(c.shape, {photo(L"g")}, c.reply); }),
                  c.text);
    }
    // Nothing at all, a document cut off before its closing tags, and plain text. The cut-off one
    // holds a complete opening tag for a photo, yet it must fail rather than pass as a list of
    // one.
    for (const std::wstring reply :
         {L"", L"<r><media mime-type='photo' uid='u' guid='g'>", L"not xml"}) {
        EXPECT_THROW(read(Interop::MediaReplies::UserMedia, {}, reply), core::expat_exception);
    }
}

// Gives each test a folder path of its own under the temporary directory. The folder is not
// created here: tests that need it either make it or rely on the code under test to do so.
class CachedReply : public ::testing::Test {
protected:
    void SetUp() override {
        root_ =
            std::filesystem::temp_directory_path() /
            ("lumivale-cache-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run may have left if it ended before its `TearDown`, so that
        // counts of files start from nothing.
        std::filesystem::remove_all(root_);
    }
    void TearDown() override { std::filesystem::remove_all(root_); }
    std::filesystem::path root_;
};

TEST_F(CachedReply, SafeNamesStayInTheirFolder) {
    // Slashes, backslashes and colons become `_`, and so does the second of two dots, while single
    // dots stay. `../` thus turns into `.__`, and the name can no longer lead out of its folder.
    // An empty name becomes `_`, so there is still a file name to use.
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"photos-a@b.com.xml", L"photos-a@b.com.xml"},
        {L"photos-../../x.xml", L"photos-.__.__x.xml"},
        {L"photos-a\\b:c.xml", L"photos-a_b_c.xml"},
        {L"..", L"._"},
        {L"", L"_"},
    };
    for (const auto& [name, safe] : cases) {
        EXPECT_EQ(Interop::SafeFileName(name), safe) << core::wide_to_utf8(name);
    }
}

TEST_F(CachedReply, WritesUnderTheFolderAndReplaces) {
    // Neither of these two levels exists yet, so the first save has to make both.
    const std::wstring folder = core::from_path(root_ / "a" / "metadata");
    Interop::SaveCachedReply(folder, L"photos-../u.xml", "<r>\xc3\xa9</r>", L"p", L"s");
    Interop::SaveCachedReply(folder, L"photos-../u.xml", "<r>2</r>", L"p", L"s");
    std::ifstream in(root_ / "a" / "metadata" / "photos-.__u.xml", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "<r>2</r>");
    EXPECT_FALSE(std::filesystem::exists(root_ / "a" / "u.xml"));

    // A folder that cannot be made is logged and ignored.
    std::filesystem::create_directories(root_);
    // A regular file stands where a parent folder is needed, so making `sub` fails whatever rights
    // the test runs with.
    std::ofstream(root_ / "file") << "x";
    EXPECT_NO_THROW(Interop::SaveCachedReply(core::from_path(root_ / "file" / "sub"), L"n.xml",
                                             "<r/>", L"p", L"s"));
}

// A program killed while it wrote a list's new copy leaves its ".part" file; the next start
// removes it, but never the one another program is writing now, which still takes the kept
// copy's place once its reply is whole.
TEST_F(CachedReply, AStartRemovesTheNewCopiesNoWriterHolds) {
    const std::filesystem::path folder = root_ / "metadata";
    const std::wstring wide = core::from_path(folder);
    // This writer stays open across the clean-up below, which has to recognise its new copy as
    // being in use and leave it alone.
    Interop::KeptReplyFile writing(wide, L"photos-a.xml", L"p", L"s");
    writing.Write("<r>", 3);
    // Things the clean-up must leave although their names fit: a directory and, further down, a
    // symbolic link. Between them come a part file that nobody holds, which is the one to go, and
    // a finished list.
    std::filesystem::create_directories(folder / ".photos-d.xml.5.part");
    std::ofstream(folder / ".photos-b.xml.1234.part") << "<r";
    std::ofstream(folder / "photos-c.xml") << "<r/>";
    std::ofstream(root_ / "elsewhere.part") << "x";
    std::filesystem::create_symlink(root_ / "elsewhere.part", folder / ".photos-e.xml.6.part");
    // Sorted, because a directory is listed in no particular order and a check below relies on a
    // position.
    const auto parts = [&] {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            found.push_back(entry.path().filename().string());
        }
        std::sort(found.begin(), found.end());
        return found;
    };
    // The open writer's copy, the directory, the abandoned part, the finished list and the link.
    // `elsewhere.part` lies one level up and is not counted.
    ASSERT_EQ(parts().size(), 5U);

    Interop::RemoveAbandonedParts(wide);
    const auto left = parts();
    ASSERT_EQ(left.size(), 4U);
    EXPECT_EQ(std::count(left.begin(), left.end(), ".photos-b.xml.1234.part"), 0)
        << "nobody writes it";
    // A dot sorts before `p`, so the finished list comes last, behind the names that start with a
    // dot.
    EXPECT_EQ(left[3], "photos-c.xml");
    EXPECT_TRUE(std::filesystem::exists(root_ / "elsewhere.part")) << "a link is not followed";
    // The clean-up ran between the two writes, so this shows that the writer's file is still
    // usable and its first three bytes are kept.
    writing.Write("</r>", 4);
    writing.Commit();
    // The count stays the same because committing turns the part into `photos-a.xml`: one name
    // goes and another takes its place.
    EXPECT_EQ(parts().size(), 4U);
    std::string bytes;
    // The bound of 100 bytes is well above the 7 that were written, so the whole reply comes back.
    EXPECT_TRUE(Interop::ReadCachedReply(wide, L"photos-a.xml", 100, bytes));
    EXPECT_EQ(bytes, "<r></r>");
    // A first start has no folder yet, and that must not count as a failure.
    EXPECT_NO_THROW(Interop::RemoveAbandonedParts(core::from_path(root_ / "missing")));
}

}  // namespace
