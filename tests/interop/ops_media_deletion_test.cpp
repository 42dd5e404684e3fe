// Media deletion against the local service: the exact document, per-media status and errors in
// the caller's own media, and the replies that fail.
#include <gtest/gtest.h>

#include "core/exceptions.h"
#include "interop/ops/media_changes.h"
#include "tests/interop/ops_support.h"

namespace lumivale::test {
namespace {

// Suite for the tests that need the local service with its signed-in account; the
// MediaDeletionReplies tests work on canned replies alone.
class MediaDeletion : public ProtocolTest {};

TEST_F(MediaDeletion, DeletesOwnMediaAndReportsEachInTheCallersObjects) {
    const std::string m1 = service.add_photo(alice.uid, "one");
    const std::string m2 = service.add_photo(alice.uid, "two");
    service.add_account("bob@example.org", "pw");
    const std::string bobs = service.add_photo("bob@example.org", "not yours");
    // The test keeps these pointers because the outcome is written into the very objects passed
    // in. The foreign media sits between two own ones, so that an error carried over to the next
    // media would show up in b.
    auto a = media_of(m1);
    auto foreign = media_of(bobs);
    auto b = media_of(m2);

    const auto result = Interop::DeleteMediaRequest(token, {a, foreign, b}).Invoke();
    ASSERT_EQ(result->GetCount(), 3u);
    // Compares pointers: the result holds the caller's object at the position it was given, not a
    // copy.
    EXPECT_EQ(result->GetMediaAt(1), foreign);
    EXPECT_EQ(a->GetStatus(), L"success");
    EXPECT_EQ(a->GetError(), nullptr);
    EXPECT_EQ(foreign->GetStatus(), L"failure");
    ASSERT_NE(foreign->GetError(), nullptr);
    // Another account's photo is answered with the same code as a guid that does not exist.
    EXPECT_EQ(foreign->GetError()->GetCode(), Interop::MessageErrorCode::UnknownMediaGuid());
    // The error of one media never passes to the next.
    EXPECT_EQ(b->GetStatus(), L"success");
    EXPECT_EQ(b->GetError(), nullptr);

    // A refusal for one media does not undo the others: both own photos are gone, Bob's remains.
    EXPECT_FALSE(service.store().media(m1).has_value());
    EXPECT_FALSE(service.store().media(m2).has_value());
    EXPECT_TRUE(service.store().media(bobs).has_value());

    const auto sent = only_request("/deletemedia");
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.header("Authorization"), alice.authorization());
    // The media follow in the caller's order, each led by two spaces, with a space before "/>" and
    // no line breaks. The comparison is exact, so any change of whitespace in the writer fails
    // here.
    EXPECT_EQ(sent.body, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><lv:delete-media-request " +
                             ns() + ">  <lv:media guid=\"" + m1 + "\" />  <lv:media guid=\"" +
                             bobs + "\" />  <lv:media guid=\"" + m2 +
                             "\" /></lv:delete-media-request>");
}

// An empty list is not short-circuited: the request is still sent, its root written as a start and
// an end tag rather than a self-closing one.
TEST_F(MediaDeletion, NoMediaSendsTheRootAlone) {
    const auto result = Interop::DeleteMediaRequest(token, {}).Invoke();
    EXPECT_EQ(result->GetCount(), 0u);
    EXPECT_EQ(only_request("/deletemedia").body,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><lv:delete-media-request " + ns() +
                  "></lv:delete-media-request>");
}

TEST(MediaDeletionReplies, FailingReplies) {
    // Every row answers a request for the single media 'g'. A guid that was not asked for, a
    // missing status, an unexpected child element and an empty body each end the whole call,
    // unlike a failure status, which stays with its media.
    const CannedFailure failures[] = {
        {L"<delete-media-response><media guid='x' status='success'/></delete-media-response>",
         "There's no media with the provided Guid: 'x'."},
        {L"<delete-media-response><media guid='g'/></delete-media-response>",
         "The reply element 'media' lacks the attribute 'status'."},
        {L"<delete-media-response><media guid='g' status='success'><gone/></media>"
         L"</delete-media-response>",
         "Cannot parse the start element: gone"},
        // A media the service does not answer for was not deleted.
        {L"<delete-media-response/>", "The service did not answer for the media 'g'."},
        {L"", "ExpatParser XML Parsing error: no element found at line: 1, column: 0"},
    };
    // The media is built inside the lambda, so each row starts with a fresh object and no status
    // from the row before.
    expect_failures(failures, [] { Interop::DeleteMediaRequest(L"t", {media_of("g")}).Invoke(); });
}

// The status is free text to the client: 'deleted' is neither success nor failure, yet the call
// returns normally and keeps it. The error is stored as well, so reading it does not depend on the
// status being "failure".
TEST(MediaDeletionReplies, AnyStatusTextIsKeptAsSent) {
    auto g = media_of("g");
    CannedReply canned(
        L"<delete-media-response><media guid='g' status='deleted'>"
        L"<error><code>UnknownMediaGuid</code><message>m</message></error>"
        L"</media></delete-media-response>");
    Interop::DeleteMediaRequest(L"t", {g}).Invoke();
    EXPECT_EQ(g->GetStatus(), L"deleted");
    ASSERT_NE(g->GetError(), nullptr);
    EXPECT_EQ(g->GetError()->GetCode(), Interop::MessageErrorCode::UnknownMediaGuid());
    EXPECT_EQ(g->GetError()->GetMessage(), L"m");
}

TEST_F(MediaDeletion, RefusedCredentialsFailTheRequest) {
    const std::string m1 = service.add_photo(alice.uid, "one");
    // Refused credentials surface as an exception for the whole call instead of a status per
    // media, and the photo stays in the store.
    EXPECT_THROW(Interop::DeleteMediaRequest(L"YmFk", {media_of(m1)}).Invoke(),
                 core::http_exception);
    EXPECT_TRUE(service.store().media(m1).has_value());
}

}  // namespace
}  // namespace lumivale::test
