// Media descriptions against the local service: texts, per-media status and errors.
#include <gtest/gtest.h>

#include "core/exceptions.h"
#include "interop/ops/media_description.h"
#include "tests/interop/protocol_service.h"

namespace lumivale::test {
namespace {

using Interop::Media;

// Checks that GetDescriptionRequest writes each answer into the very Media objects the caller
// passed in. The first tests run against the live service with the fixture's token and also
// inspect the request body; the last one feeds fixed replies through CannedReply to reach shapes
// the service does not send. A photo from by_guid carries just a mime type and a guid, which is
// enough for a reply entry to find it.
std::shared_ptr<Media> by_guid(const std::string& guid) {
    auto media = std::make_shared<Media>(Interop::MediaMimeType::Photo());
    media->SetGuid(core::utf8_to_wide(guid));
    return media;
}

class MediaDescription : public ProtocolTest {};

TEST_F(MediaDescription, EachMediaGetsItsTextStatusAndOwnError) {
    // The text mixes a non-ASCII letter with XML markup characters, so reading it back unchanged
    // covers both the UTF-8 conversion and the unescaping of the reply.
    const std::string beach = service.add_photo(alice.uid, "Beach \u00e9 & <sea>");
    const std::string plain = service.add_photo(alice.uid, "");
    auto a = by_guid(beach);
    auto unknown = by_guid("no-such-guid");
    auto b = by_guid(plain);
    b->SetDescription(L"kept");

    Interop::GetDescriptionRequest request(token, {a, unknown, b});
    const auto result = request.Invoke();
    // ASSERT, because the indexed read below needs the items to exist.
    ASSERT_EQ(result->GetCount(), 3u);
    EXPECT_EQ(result->GetMediaAt(0), a);
    // One of the three media failed, yet the result's own error stays null: callers have to look
    // at each media to notice such a failure.
    EXPECT_EQ(result->GetError(), nullptr);

    EXPECT_EQ(a->GetDescription(), L"Beach \u00e9 & <sea>");
    EXPECT_EQ(a->GetStatus(), L"success");
    EXPECT_EQ(a->GetError(), nullptr);
    EXPECT_EQ(unknown->GetStatus(), L"failure");
    ASSERT_NE(unknown->GetError(), nullptr);
    EXPECT_EQ(unknown->GetError()->GetCode(), Interop::MessageErrorCode::UnknownMediaGuid());
    // The media after a failed one carries no error of its own; an empty text keeps the old one.
    EXPECT_EQ(b->GetError(), nullptr);
    EXPECT_EQ(b->GetStatus(), L"success");
    EXPECT_EQ(b->GetDescription(), L"kept");

    const auto sent = only_request("/xml/1.0/getdescription");
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.header("Authorization"), alice.authorization());
    // The body is compared byte for byte, so it pins the spacing, the order of the media as passed
    // in, and that the guid unknown to the service is still sent.
    EXPECT_EQ(sent.body, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><lv:get-description-request " +
                             ns() + ">  <lv:media guid=\"" + beach +
                             "\" />  <lv:media guid=\"no-such-guid\" />  <lv:media guid=\"" +
                             plain + "\" /></lv:get-description-request>");
}

TEST_F(MediaDescription, FailuresOfTheExchange) {
    service.fail_with_status(500, "/xml/1.0/getdescription", 1);
    EXPECT_THROW(Interop::GetDescriptionRequest(token, {by_guid("g")}).Invoke(),
                 core::http_exception);
    // This token is not the signed-up account's. Like the HTTP 500 above, it has to surface as an
    // exception and not as an error on the media.
    EXPECT_THROW(Interop::GetDescriptionRequest(L"YmFk", {by_guid("g")}).Invoke(),
                 core::http_exception);
}

TEST(MediaDescriptionReplies, StrictReading) {
    const struct {
        std::wstring reply;
        const char* text;
    } failures[] = {
        {L"<get-description-response><media guid='g' "
         L"status='success'><title/></media></get-description-response>",
         "Cannot parse the start element: title"},
        {L"<get-description-response><media guid='g'/></get-description-response>",
         "The reply element 'media' lacks the attribute 'status'."},
        {L"<get-description-response><error><code>UnknownMediaGuid</code><message>m</message></"
         L"error>"
         L"<media guid='g' status='success'/></get-description-response>",
         "The service reported an error (UnknownMediaGuid): m"},
        {L"<update-description-response><media guid='g' status='success'/>"
         L"</update-description-response>",
         "Cannot parse the start element: update-description-response"},
    };
    for (const auto& f : failures) {
        // Declared inside the loop body so that its destructor resets the endpoint before the next
        // reply is installed. Were two alive in the other order, the older one's destructor would
        // remove the newer one's server.
        CannedReply canned(f.reply);
        try {
            Interop::GetDescriptionRequest(L"t", {by_guid("g")}).Invoke();
            ADD_FAILURE() << f.text;
        } catch (const core::core_exception& e) {
            EXPECT_STREQ(e.what(), f.text);
        }
    }
    // A photo nobody asked about, before or after the one asked about and whatever it holds,
    // is left out; the asked one is read.
    auto media = by_guid("g");
    // The title element and the missing status are both fatal for the asked media in the table
    // above; here they sit in entries for other guids and do no harm. The status 'pending' is
    // stored as it comes.
    CannedReply canned(
        L"<get-description-response><media guid='other' status='success'><title/></media>"
        L"<media guid='g' status='pending'><description>d</description></media>"
        L"<media guid='more'/></get-description-response>");
    const auto result = Interop::GetDescriptionRequest(L"t", {media}).Invoke();
    ASSERT_EQ(result->GetCount(), 1u);
    EXPECT_EQ(media->GetStatus(), L"pending");
    EXPECT_EQ(media->GetDescription(), L"d");
    EXPECT_EQ(media->GetError(), nullptr);
}

}  // namespace
}  // namespace lumivale::test
