// Galleries against the local service: the lists, subscribing and leaving, a gallery's media and
// their descriptions; the exact documents, the per-gallery status and errors, and the replies
// that fail.
#include <gtest/gtest.h>

#include "core/exceptions.h"
#include "interop/ops/galleries.h"
#include "interop/ops/gallery_media.h"
#include "tests/interop/ops_support.h"

namespace lumivale::test {
namespace {

using Interop::GalleryCollection;

// Extends ProtocolTest with two contrasting galleries: g1 has a title, a description and an icon,
// while g2 has no description or icon and a title full of XML markup characters. The tests here
// check documents and stored state; the GalleryReplies tests below feed fixed replies to the same
// requests.
class Galleries : public ProtocolTest {
protected:
    void SetUp() override {
        ProtocolTest::SetUp();
        service.store().add_gallery("g1", "Sea", "Waves", Service::jpeg(8, 8, 1));
        // The "&" and the angle brackets have to be escaped in the reply and decoded again by the
        // client, or the title would not survive the trip.
        service.store().add_gallery("g2", "Hills & <Dales>", "");
    }
};

TEST_F(Galleries, AllGalleriesWithTitleIconAndDescription) {
    const GalleryCollection all = Interop::GetAllGalleriesRequest(token).Invoke();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]->GetGlid(), L"g1");
    EXPECT_EQ(all[0]->GetTitle(), L"Sea");
    EXPECT_EQ(all[0]->GetDescription(), L"Waves");
    EXPECT_FALSE(all[0]->GetIconGuid().empty());
    // This listing carries no status for a gallery, so Failure with a null error is merely the
    // value a gallery starts with.
    EXPECT_EQ(all[0]->GetStatus(), Interop::Status::Failure());
    EXPECT_EQ(all[0]->GetError(), nullptr);
    EXPECT_EQ(all[1]->GetTitle(), L"Hills & <Dales>");
    // A missing description and a missing icon both read as empty strings, so callers need no
    // separate case for them.
    EXPECT_EQ(all[1]->GetDescription(), L"");
    EXPECT_EQ(all[1]->GetIconGuid(), L"");

    const auto sent = only_request("/xml/1.0/getallgalleries");
    EXPECT_EQ(sent.method, "GET");
    // The listing is a GET and must not carry a document.
    EXPECT_EQ(sent.body, "");
    EXPECT_EQ(sent.header("Authorization"), alice.authorization());
}

TEST_F(Galleries, SubscribeLeaveAndListTheSubscriptions) {
    // The unknown gallery is put first, so that its error would show on g1 if it were carried
    // over.
    const GalleryCollection sent_galleries = {gallery_of("nope"), gallery_of("g1"),
                                              gallery_of("g2")};
    // One unknown gallery does not fail the call; the result has one entry for each gallery sent,
    // in the same order.
    const GalleryCollection joined =
        Interop::SubscribeGalleriesRequest(token, sent_galleries).Invoke();
    ASSERT_EQ(joined.size(), 3u);
    EXPECT_NE(joined[1], sent_galleries[1]);  // new galleries, not the caller's
    EXPECT_EQ(joined[0]->GetStatus(), Interop::Status::Failure());
    // The error is dereferenced next, so the test has to stop here if it is null.
    ASSERT_NE(joined[0]->GetError(), nullptr);
    EXPECT_EQ(joined[0]->GetError()->GetCode(), Interop::MessageErrorCode::UnknownGallery());
    EXPECT_EQ(joined[0]->GetError()->GetMessage(), L"The gallery is unknown.");
    EXPECT_EQ(joined[1]->GetStatus(), Interop::Status::Success());
    EXPECT_EQ(joined[1]->GetError(), nullptr);  // the error before it is not carried over

    const auto subscribe = only_request("/xml/1.0/subscribegalleries");
    EXPECT_EQ(subscribe.header("Authorization"), alice.authorization());
    // The unknown gallery is sent like the others: the client does not filter, and the service
    // decides.
    EXPECT_EQ(subscribe.body,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><lv:subscribe-galleries-request " + ns() +
                  ">  <lv:gallery glid=\"nope\"/>  <lv:gallery glid=\"g1\"/>"
                  "  <lv:gallery glid=\"g2\"/></lv:subscribe-galleries-request>");

    const GalleryCollection subscribed = Interop::GetSubscribedGalleriesRequest(token).Invoke();
    // Only the two accepted galleries are listed; the refused "nope" left no trace.
    ASSERT_EQ(subscribed.size(), 2u);
    EXPECT_EQ(subscribed[0]->GetGlid(), L"g1");
    EXPECT_EQ(subscribed[1]->GetGlid(), L"g2");
    // The subscription listing does not deliver the title, although g2 has one, so it cannot stand
    // in for the full listing.
    EXPECT_EQ(subscribed[1]->GetTitle(), L"");
    EXPECT_EQ(only_request("/xml/1.0/getsubscribedgalleries").method, "GET");

    const GalleryCollection left =
        Interop::UnsubscribeGalleriesRequest(token, {gallery_of("g1")}).Invoke();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]->GetStatus(), Interop::Status::Success());
    EXPECT_EQ(only_request("/xml/1.0/unsubscribegalleries").body,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><lv:unsubscribe-galleries-request " +
                  ns() + ">  <lv:gallery glid=\"g1\"/></lv:unsubscribe-galleries-request>");
    const std::vector<std::string> remaining = {"g2"};
    // Read from the service's store, to show that leaving g1 took effect there and left g2 alone.
    EXPECT_EQ(service.store().subscriptions(alice.uid), remaining);
}

TEST_F(Galleries, SubscribingToNothingSendsTheRootAlone) {
    // As with contacts, an empty collection is still sent, and the result is an empty collection
    // too.
    EXPECT_TRUE(Interop::SubscribeGalleriesRequest(token, {}).Invoke().empty());
    EXPECT_EQ(only_request("/xml/1.0/subscribegalleries").body,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><lv:subscribe-galleries-request " + ns() +
                  "></lv:subscribe-galleries-request>");
}

TEST_F(Galleries, GalleryMediaThenTheirDescriptionsInPlace) {
    // The first photo has a description and an attribute, the second has neither, so the calls
    // below meet both cases.
    const std::string m1 =
        service.store().add_gallery_media("g1", Service::jpeg(8, 8, 2), Service::jpeg(4, 4, 2),
                                          "At dusk", {{"original.name", "a.jpg"}});
    const std::string m2 =
        service.store().add_gallery_media("g1", Service::jpeg(8, 8, 3), Service::jpeg(4, 4, 3));

    // The folder has an acceptable form but does not exist; that it still does not afterwards
    // shows that this listing makes no cache folder.
    const auto listing =
        Interop::GetGalleryMediaRequest(gallery_of("g1"), token, L"/nowhere/metadata").Invoke();
    ASSERT_EQ(listing->GetCount(), 2u);
    const auto first = listing->GetMediaAt(0);
    EXPECT_EQ(first->GetMimeType(), Interop::MediaMimeType::Photo());
    EXPECT_EQ(first->GetGlid(), L"g1");
    EXPECT_EQ(first->GetGuid(), core::utf8_to_wide(m1));
    EXPECT_EQ(first->GetAttributes().at(L"original.name"), L"a.jpg");
    EXPECT_EQ(first->GetOwnerUid(), L"");
    EXPECT_EQ(listing->GetError(), nullptr);
    EXPECT_FALSE(std::filesystem::exists("/nowhere"));

    const auto sent = only_request("/xml/1.0/getgallerymedia");
    EXPECT_EQ(sent.header("Authorization"), alice.authorization());
    // This document differs from the other gallery requests: a "\r\n" after the prolog and a blank
    // before ">".
    EXPECT_EQ(sent.body, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<lv:get-media-request " +
                             ns() + " glid=\"g1\" ></lv:get-media-request>");

    // The listed photos are passed on as they are, and the description call fills them in place.
    // Listing and result then share the same objects, which is why the checks below may read
    // either.
    const auto described =
        Interop::GetGalleryMediaDescriptionRequest(token, listing->GetAllMedia()).Invoke();
    EXPECT_EQ(described->GetMediaAt(0), first);
    EXPECT_EQ(first->GetDescription(), L"At dusk");
    // For a photo the status is the plain word from the reply, not an Interop::Status.
    EXPECT_EQ(first->GetStatus(), L"success");
    // A photo without a description is still answered with success.
    EXPECT_EQ(listing->GetMediaAt(1)->GetStatus(), L"success");
    EXPECT_EQ(only_request("/xml/1.0/gallery/media/getdescription").body,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><lv:get-description-request " + ns() +
                  ">  <lv:media guid=\"" + m1 + "\" />  <lv:media guid=\"" + m2 +
                  "\" /></lv:get-description-request>");
}

TEST_F(Galleries, AnUnknownGalleryFailsItsMediaListing) {
    // The service's error fails the whole call as an exception made from its code and message,
    // unlike subscribing, where the error stays with the one gallery.
    EXPECT_EQ(failure_of(
                  [&] { Interop::GetGalleryMediaRequest(gallery_of("zzz"), token, L"").Invoke(); }),
              service_error("UnknownGallery", "The gallery is unknown."));
    // A null gallery is caught with its own message before its glid would be needed.
    EXPECT_EQ(failure_of([&] { Interop::GetGalleryMediaRequest(nullptr, token, L"").Invoke(); }),
              "GetGalleryMediaRequest: no gallery was given.");
}

TEST(GalleryReplies, AllGalleriesTakeOnlyTheDescriptionsOwnText) {
    // The same gallery twice, once compact and once with line breaks, indentation and an unknown
    // element after the description. Neither the blanks nor the "x" may end up in the description.
    const std::wstring replies[] = {
        L"<get-all-galleries-response><gallery glid='g1' title='Sea'><description>Waves"
        L"</description></gallery></get-all-galleries-response>",
        L"<get-all-galleries-response>\n  <gallery glid='g1' title='Sea'>\n    <description>"
        L"Waves</description>\n    <extra>x</extra>\n  </gallery>\n</get-all-galleries-response>",
    };
    for (const auto& reply : replies) {
        CannedReply canned(reply);
        const auto all = Interop::GetAllGalleriesRequest(L"t").Invoke();
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0]->GetDescription(), L"Waves");
        EXPECT_EQ(all[0]->GetIconGuid(), L"");
        EXPECT_EQ(all[0]->GetStatus(), Interop::Status::Failure());
    }
}

TEST(GalleryReplies, FailingListings) {
    // Both 'glid' and 'title' are required here. In the third row a valid gallery comes before the
    // error, and the call still throws, so no partial list is returned.
    const CannedFailure all[] = {
        {L"<r><gallery glid='g1'/></r>",
         "The reply element 'gallery' lacks the attribute 'title'."},
        {L"<r><gallery title='t'/></r>", "The reply element 'gallery' lacks the attribute 'glid'."},
        {L"<r><gallery glid='g' title='t'/><error><code>InternalServerError</code>"
         L"<message>m</message></error></r>",
         service_error("InternalServerError", "m")},
    };
    expect_failures(all, [] { Interop::GetAllGalleriesRequest(L"t").Invoke(); });
    {
        // No element is refused: a description outside every gallery is passed over.
        CannedReply canned(L"<r><description>d</description><gallery glid='g' title='t'/></r>");
        const auto galleries = Interop::GetAllGalleriesRequest(L"t").Invoke();
        ASSERT_EQ(galleries.size(), 1u);
        // The stray description came before the gallery, and it must not be attached to the one
        // that follows.
        EXPECT_EQ(galleries[0]->GetDescription(), L"");
    }
    // Only 'glid' is asked for in this listing; its galleries may come without a title.
    const CannedFailure subscribed[] = {
        {L"<r><gallery/></r>", "The reply element 'gallery' lacks the attribute 'glid'."},
    };
    expect_failures(subscribed, [] { Interop::GetSubscribedGalleriesRequest(L"t").Invoke(); });
}

TEST(GalleryReplies, FailingSubscriptionReplies) {
    // Only galleries directly below the root are accepted, so a nested one or another element is
    // refused. An answer for a gallery nobody asked about is not itself reported; the failure
    // named is that 'g1' went unanswered.
    const CannedFailure failures[] = {
        {L"<r><gallery glid='g1' status='done'/></r>", "Status: done is not supported."},
        {L"<r><gallery glid='g1'/></r>",
         "The reply element 'gallery' lacks the attribute 'status'."},
        {L"<r><gallery glid='g1' status='success'><gallery glid='g2' status='success'/></gallery>"
         L"</r>",
         "Cannot parse the start element: gallery"},
        {L"<r><note/></r>", "Cannot parse the start element: note"},
        {L"<r><gallery glid='other' status='success'/></r>",
         "The service did not answer for the gallery 'g1'."},
        {L"<get-all-galleries-response><gallery glid='g1' status='success'/>"
         L"</get-all-galleries-response>",
         "Cannot parse the start element: get-all-galleries-response"},
    };
    // Joining and leaving share one table, each with the name of its own reply root.
    expect_failures(
        failures, [] { Interop::SubscribeGalleriesRequest(L"t", {gallery_of("g1")}).Invoke(); },
        L"subscribe-galleries-response");
    expect_failures(
        failures, [] { Interop::UnsubscribeGalleriesRequest(L"t", {gallery_of("g1")}).Invoke(); },
        L"unsubscribe-galleries-response");
}

TEST(GalleryReplies, GalleryMediaReadLikeTheAccountListing) {
    {
        CannedReply canned(L"<get-media-response/>");
        // An empty listing is a normal result, and the empty folder argument does no harm.
        EXPECT_EQ(Interop::GetGalleryMediaRequest(gallery_of("g1"), L"t", L"").Invoke()->GetCount(),
                  0u);
    }
    // The mime type is a fixed word, so 'image' is refused where 'photo' is expected, and a
    // metadata attribute without a name fails the whole listing.
    const CannedFailure failures[] = {
        {L"<r><media mime-type='image' glid='g1' guid='m1'/></r>", "MediaMimeType not supported."},
        {L"<r><media mime-type='photo' guid='m1'/></r>",
         "The reply element 'media' lacks the attribute 'glid'."},
        {L"<r><media mime-type='photo' glid='g1' guid='m1'><meta-data><attribute>x</attribute>"
         L"</meta-data></media></r>",
         "The reply element 'attribute' lacks the attribute 'name'."},
    };
    expect_failures(failures,
                    [] { Interop::GetGalleryMediaRequest(gallery_of("g1"), L"t", L"").Invoke(); });
    // A description outside a photo is an error here, whereas the gallery listing passes over one
    // outside a gallery.
    const CannedFailure descriptions[] = {
        {L"<r><description>d</description></r>",
         "The reply element 'description' stands outside a 'media' element."},
        {L"<r><media guid='m1'/></r>", "The reply element 'media' lacks the attribute 'status'."},
        {L"<get-media-response><media guid='m1' status='success'/></get-media-response>",
         "Cannot parse the start element: get-media-response"},
    };
    expect_failures(
        descriptions,
        [] { Interop::GetGalleryMediaDescriptionRequest(L"t", {media_of("m1")}).Invoke(); },
        L"get-description-response");
    // A photo nobody asked about is left out of the descriptions; the one asked about is read.
    CannedReply canned(
        L"<get-description-response><media guid='m9' status='success'/><media "
        L"guid='m1' status='success'><description>d</description></media>"
        L"</get-description-response>");
    // Kept in a variable because the outcome is written into this object.
    const auto asked = media_of("m1");
    // The foreign photo m9 comes first in the reply, so skipping it must not stop the reading
    // before m1 is reached.
    Interop::GetGalleryMediaDescriptionRequest(L"t", {asked}).Invoke();
    EXPECT_EQ(asked->GetDescription(), L"d");
}

}  // namespace
}  // namespace lumivale::test
