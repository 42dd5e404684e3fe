// Media attribute and description updates against the local service: the exact documents, the
// description's own escaping, per-media status and errors, and the replies that fail.
#include <gtest/gtest.h>

#include <functional>

#include "core/exceptions.h"
#include "interop/ops/media_changes.h"
#include "tests/interop/ops_support.h"

namespace lumivale::test {
namespace {

using Interop::MediaRequest;

// Suite for the tests against the local service, covering both update requests; their reply
// handling is tested on canned texts under MediaUpdateReplies.
class MediaUpdates : public ProtocolTest {};

TEST_F(MediaUpdates, AttributesDocumentReplacesAllAttributesInKeyOrder) {
    // Both photos start with an attribute that the update does not mention, so that replacing can
    // be told from merging.
    const std::string first = service.add_photo(alice.uid, "", {{"old", "gone"}});
    const std::string second = service.add_photo(alice.uid, "", {{"k", "v"}});
    auto a = media_of(first);
    // Set as b then a, but the document below lists a before b: the order comes from the keys, not
    // from the calls.
    a->SetAttribute(L"b", L"2");
    a->SetAttribute(L"a", L"x & y");
    auto b = media_of(second);

    const auto result = Interop::UpdateMediaAttributesRequest(token, {a, b}).Invoke();
    EXPECT_EQ(result->GetMediaAt(0), a);
    EXPECT_EQ(a->GetStatus(), L"success");
    EXPECT_EQ(a->GetError(), nullptr);
    EXPECT_EQ(b->GetStatus(), L"success");

    const auto sent = only_request("/updatemediaattributes");
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.header("Authorization"), alice.authorization());
    // The only line break is the CR LF after each meta-data start tag; everything else is set
    // apart by spaces. A media without attributes still sends an empty meta-data element, and that
    // is what clears the stored "k" below.
    EXPECT_EQ(sent.body, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><lv:update-attrs-request " +
                             ns() + ">  <lv:media guid=\"" + first +
                             "\">    <lv:meta-data>\r\n"
                             "      <lv:attribute name=\"a\">x &amp; y</lv:attribute>"
                             "      <lv:attribute name=\"b\">2</lv:attribute>"
                             "    </lv:meta-data>  </lv:media>  <lv:media guid=\"" +
                             second +
                             "\">    <lv:meta-data>\r\n    </lv:meta-data>  </lv:media>"
                             "</lv:update-attrs-request>");
    // The store holds "x & y" again, since the service's parser undoes the escaping. "old" is
    // gone, as the sent set replaces the stored one.
    const service::Attributes stored_a = {{"a", "x & y"}, {"b", "2"}};
    EXPECT_EQ(service.store().media(first)->attributes, stored_a);
    EXPECT_TRUE(service.store().media(second)->attributes.empty());
}

TEST_F(MediaUpdates, DescriptionIsEscapedByItsOwnTableAndStoredAsTyped) {
    const std::string guid = service.add_photo(alice.uid, "before");
    // The typed text already contains "&lt;", which must survive as those four characters and not
    // turn into "<" on the way.
    const std::wstring typed = L"&'<> &lt; \"q\"\nline \u00e9";
    auto media = media_of(guid);
    media->SetDescription(typed);

    Interop::UpdateDescriptionRequest(token, {media}).Invoke();
    EXPECT_EQ(media->GetStatus(), L"success");
    // Escaping happens on the way into the document only; the caller's object keeps the text as
    // typed.
    EXPECT_EQ(media->GetDescription(), typed);

    const auto sent = only_request("/xml/1.0/updatedescription");
    EXPECT_EQ(sent.header("Authorization"), alice.authorization());
    EXPECT_EQ(sent.body,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><lv:update-description-request " + ns() +
                  ">  <lv:media guid=\"" + guid +
                  "\">    <lv:description>&amp;&apos;&lt;&gt; &amp;lt; \"q\"\nline \xc3\xa9"
                  "</lv:description>  </lv:media></lv:update-description-request>");
    EXPECT_EQ(service.store().media(guid)->description, "&'<> &lt; \"q\"\nline \xc3\xa9");
}

TEST(DescriptionEscape, EachCharacterOnceInTableOrder) {
    // Replacement must not run over its own output: "<" gives "&lt;", and a later pass for "&"
    // would turn that into "&amp;lt;". Quotes, line breaks, tabs and even the control character
    // \x01 pass through untouched.
    const struct {
        std::wstring text;
        std::wstring sent;
    } rows[] = {
        {L"&'<>", L"&amp;&apos;&lt;&gt;"},
        {L"&lt;", L"&amp;lt;"},
        {L"&&", L"&amp;&amp;"},
        {L"a \"b\"\r\n\t\x01", L"a \"b\"\r\n\t\x01"},
        {L"", L""},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Interop::EscapeDescription(row.text), row.sent);
    }
}

TEST_F(MediaUpdates, UnknownMediaFailsAloneAndTheNextMediaHasNoError) {
    const std::string mine = service.add_photo(alice.uid, "mine");
    // The unknown media comes first, so that an error left over from it would be seen on the known
    // one.
    auto unknown = media_of("no-such-guid");
    auto known = media_of(mine);
    known->SetDescription(L"new");

    Interop::UpdateDescriptionRequest(token, {unknown, known}).Invoke();
    EXPECT_EQ(unknown->GetStatus(), L"failure");
    ASSERT_NE(unknown->GetError(), nullptr);
    EXPECT_EQ(unknown->GetError()->GetCode(), Interop::MessageErrorCode::UnknownMediaGuid());
    EXPECT_EQ(unknown->GetError()->GetMessage(), L"The media is unknown.");
    EXPECT_EQ(known->GetStatus(), L"success");
    EXPECT_EQ(known->GetError(), nullptr);
    EXPECT_EQ(service.store().media(mine)->description, "new");
}

// Both updates read their replies alike, each under its own root.
const struct {
    // std::function gives the two request types one shape, so a single table of replies can be run
    // against both. Each call builds its own media 'g' and starts without a status.
    std::wstring root;
    std::function<void()> call;
} kUpdates[] = {
    {L"update-attrs-response",
     [] { Interop::UpdateMediaAttributesRequest(L"t", {media_of("g")}).Invoke(); }},
    {L"update-description-response",
     [] { Interop::UpdateDescriptionRequest(L"t", {media_of("g")}).Invoke(); }},
};

TEST(MediaUpdateReplies, FailingReplies) {
    // Rows rooted at <r> get the tested operation's root. An error directly under the root fails
    // the whole call, and its code 'Forbidden' comes out as "undefined". The last row has no
    // placeholder, so it keeps its foreign root, which is refused even though its content would
    // fit.
    const CannedFailure failures[] = {
        {L"<r><media guid='other' status='success'/></r>",
         "There's no media with the provided Guid: 'other'."},
        {L"<r><media guid='g' status='success'><title/></media></r>",
         "Cannot parse the start element: title"},
        {L"<r><media status='success'/></r>",
         "The reply element 'media' lacks the attribute 'guid'."},
        {L"<r><media guid='g'/></r>", "The reply element 'media' lacks the attribute 'status'."},
        {L"<r/>", "The service did not answer for the media 'g'."},
        {L"<r><error><code>Forbidden</code><message>no</message></error></r>",
         service_error("undefined", "no")},
        {L"<delete-media-response><media guid='g' status='success'/></delete-media-response>",
         "Cannot parse the start element: delete-media-response"},
    };
    for (const auto& update : kUpdates) {
        expect_failures(failures, update.call, update.root);
        // A reply cut off inside a tag. Only the opening <r> is there to be renamed; the root is
        // then accepted and the failure comes from the XML parser. The exception's type is checked
        // here, not its text.
        CannedReply canned(with_root(L"<r><media guid='g'", update.root));
        EXPECT_THROW(update.call(), core::expat_exception);
    }
}

TEST(MediaUpdateReplies, StatusTextAsSentWithTheMediasOwnError) {
    // The same reply is played to both operations, with the root and the request chosen by the
    // flag.
    for (const bool attributes : {true, false}) {
        const wchar_t* root =
            attributes ? L"update-attrs-response" : L"update-description-response";
        auto g = media_of("g");
        auto h = media_of("h");
        // The error belongs to g although its status is 'pending', and h fails without an error.
        // This shows that status and error are read independently and that g's error does not move
        // on to h.
        CannedReply canned(std::wstring(L"<") + root +
                           L"><media guid='g' status='pending'><error><code>InvalidDataFormat"
                           L"</code><message>bad</message></error></media>"
                           L"<media guid='h' status='failure'/></" +
                           root + L">");
        if (attributes) {
            Interop::UpdateMediaAttributesRequest(L"t", {g, h}).Invoke();
        } else {
            Interop::UpdateDescriptionRequest(L"t", {g, h}).Invoke();
        }
        EXPECT_EQ(g->GetStatus(), L"pending");
        ASSERT_NE(g->GetError(), nullptr);
        EXPECT_EQ(g->GetError()->GetCode(), Interop::MessageErrorCode::InvalidDataFormat());
        EXPECT_EQ(g->GetError()->GetMessage(), L"bad");
        // A failure status is the caller's to judge; its error is its own (none here).
        EXPECT_EQ(h->GetStatus(), L"failure");
        EXPECT_EQ(h->GetError(), nullptr);
    }
}

TEST_F(MediaUpdates, TransportFailuresReachTheCaller) {
    // The fault is bound to the attributes path, so the description call at the end of this test
    // fails for its token, not for this status.
    service.fail_with_status(500, "/updatemediaattributes", 1);
    try {
        Interop::UpdateMediaAttributesRequest(token, {media_of("g")}).Invoke();
        ADD_FAILURE() << "no failure";
    } catch (const core::http_exception& e) {
        EXPECT_EQ(e.status(), 500);
    }
    EXPECT_THROW(Interop::UpdateDescriptionRequest(L"YmFk", {media_of("g")}).Invoke(),
                 core::http_exception);
}

}  // namespace
}  // namespace lumivale::test
