// View tickets and download against the local service: account, gallery and gallery-icon views,
// file transfers in order, and the reply repairs of the view handlers.
#include <gtest/gtest.h>

#include "core/exceptions.h"
#include "interop/ops/view_media.h"
#include "tests/interop/protocol_service.h"

namespace lumivale::test {
namespace {

using Interop::Media;
using Interop::MediaMimeType;
using Interop::Ticket;

// Drives the view-ticket requests and the download that follows them, first against the local
// service and then against canned XML replies. A test builds media with wanted, lets a view
// request write the granted addresses into those same objects, gives the tickets local paths and
// hands the media to a download request. The media objects are the state the two steps share, so
// the view has to run first: a ticket without a remote address makes the download throw. The
// canned tests check which odd entries are merged or skipped and which end the request.
std::shared_ptr<Media> wanted(const std::string& guid,
                              std::initializer_list<const wchar_t*> kinds) {
    auto media = std::make_shared<Media>(MediaMimeType::Photo());
    media->SetGuid(core::utf8_to_wide(guid));
    for (const wchar_t* kind : kinds) {
        media->AddTicket(std::make_shared<Ticket>(kind));
    }
    return media;
}

class ViewMedia : public ProtocolTest {};

TEST_F(ViewMedia, GrantsTicketsIntoTheCallersMediaAndDownloads) {
    const std::string guid = service.add_photo(alice.uid, "Beach");
    auto media = wanted(guid, {L"original", L"thumb"});
    // Starts from a value no grant would give, so the 10 checked below must have come from the
    // reply.
    media->SetGrantedTicketTime(-1);
    Interop::ViewMediaRequest request(token, {media});
    const auto result = request.Invoke();
    ASSERT_EQ(result->GetCount(), 1u);
    // Compares pointers: the result holds the caller's own object, which is why the addresses can
    // be read from media's tickets afterwards.
    EXPECT_EQ(result->GetMediaAt(0), media);
    EXPECT_EQ(media->GetGrantedTicketTime(), 10);
    for (const auto& ticket : media->GetTickets()) {
        // rfind with position 0 can match at the start alone, so a result of 0 means the address
        // begins with the service's https origin.
        EXPECT_EQ(ticket->GetRemoteURL().rfind(core::utf8_to_wide(service.https_origin()), 0), 0u);
    }

    const auto sent = only_request("/viewmedia");
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.header("Authorization"), alice.authorization());
    // The document is compared byte for byte, so attribute order, indentation and the CRLF line
    // ends all count. The kinds are joined by a comma in the order wanted added them: original,
    // then thumb.
    EXPECT_EQ(sent.body, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<lv:view-media-request " +
                             ns() + ">\r\n  <lv:media mime-type=\"photo\" guid=\"" + guid +
                             "\" requested-ticket-time=\"10\" type=\"original,thumb\" />\r\n"
                             "</lv:view-media-request>\r\n");

    media->GetTicketAt(0)->SetLocalURL(core::from_path(temp("o.jpg")));
    media->GetTicketAt(1)->SetLocalURL(core::from_path(temp("t.jpg")));
    Interop::DownloadMediaRequest download({media});
    EXPECT_EQ(download.Invoke()->GetMediaAt(0), media);
    const auto stored = service.store().media(guid);
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(read_file(temp("o.jpg")) == stored->files.at("original"));
    EXPECT_TRUE(read_file(temp("t.jpg")) == stored->files.at("thumb"));
    // The size is asserted before the last entry is read, since size() - 1 would wrap around on an
    // empty list. The last request is a file transfer, which must not carry the account's
    // credentials.
    const auto gets = service.requests_to("");
    ASSERT_GE(gets.size(), 2u);
    EXPECT_FALSE(gets[gets.size() - 1].has_header("Authorization"));
}

TEST_F(ViewMedia, GalleryAndIconViewsDifferInPathAndAuthorization) {
    service.store().add_gallery("g1", "Sea", "Waves", Service::jpeg(50, 50, 7));
    const std::string photo =
        service.store().add_gallery_media("g1", Service::jpeg(80, 60, 1), Service::jpeg(40, 30, 1));
    std::string icon;
    // The icon's guid is read back from the gallery's state and copied to a local, since
    // add_gallery is not given one.
    service.store().with([&](service::State& s) { icon = s.galleries.at("g1").icon_guid; });

    auto media = wanted(photo, {L"thumb"});
    Interop::ViewGalleryMediaRequest(token, {media}).Invoke();
    EXPECT_FALSE(media->GetTicketAt(0)->GetRemoteURL().empty());
    const auto gallery = only_request("/xml/1.0/viewgallerymedia");
    EXPECT_EQ(gallery.header("Authorization"), alice.authorization());
    EXPECT_NE(gallery.body.find("type=\"thumb\" />"), std::string::npos);

    auto icon_media = wanted(icon, {L"original"});
    Interop::ViewGalleryIconRequest({icon_media}).Invoke();
    EXPECT_FALSE(icon_media->GetTicketAt(0)->GetRemoteURL().empty());
    EXPECT_FALSE(only_request("/xml/1.0/viewgalleryicon").has_header("Authorization"));
}

TEST_F(ViewMedia, MediaTheViewerMayNotSeeGetNoUrl) {
    service.add_account("carol@example.org", "pw");
    const std::string foreign = service.add_photo("carol@example.org");
    auto media = wanted(foreign, {L"thumb"});
    // A refused medium does not make Invoke throw; the sign of the refusal is the ticket's
    // address, still empty.
    Interop::ViewMediaRequest(token, {media}).Invoke();
    EXPECT_TRUE(media->GetTicketAt(0)->GetRemoteURL().empty());

    media->GetTicketAt(0)->SetLocalURL(core::from_path(temp("x.jpg")));
    try {
        Interop::DownloadMediaRequest({media}).Invoke();
        ADD_FAILURE();
    } catch (const core::invalid_operation_exception& e) {
        // The two spaces after RemoteURL: stand around the empty address. The local path was set
        // above, so the text shows which half of the ticket is lacking.
        EXPECT_EQ(core::utf8_to_wide(e.what()), L"Ticket: {Ticket: [thumb ]Owner MediaGuid:" +
                                                    media->GetGuid() + L" RemoteURL:  LocalURL: " +
                                                    core::from_path(temp("x.jpg")) +
                                                    L"} is invalid.");
    }
    EXPECT_FALSE(std::filesystem::exists(temp("x.jpg")));
}

TEST_F(ViewMedia, DownloadRunsInMediaThenTicketOrderAndStopsAtABadTicket) {
    auto a = wanted(service.add_photo(alice.uid), {L"original", L"thumb"});
    auto b = wanted(service.add_photo(alice.uid), {L"original", L"thumb"});
    Interop::ViewMediaRequest(token, {a, b}).Invoke();
    a->GetTicketAt(0)->SetLocalURL(core::from_path(temp("1")));
    a->GetTicketAt(1)->SetLocalURL(core::from_path(temp("2")));
    // b's first ticket is left without a local path on purpose. Its second one is complete, so a
    // missing file "4" proves the download stopped at the bad ticket rather than passing over it.
    b->GetTicketAt(1)->SetLocalURL(core::from_path(temp("4")));
    // Drops the view request from the record, so that the two requests counted below are the
    // transfers of a's tickets.
    service.clear_requests();
    EXPECT_THROW(Interop::DownloadMediaRequest({a, b}).Invoke(), core::invalid_operation_exception);
    const auto sent = service.requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(core::utf8_to_wide(service.https_origin() + sent[0].path),
              a->GetTicketAt(0)->GetRemoteURL());
    EXPECT_EQ(core::utf8_to_wide(service.https_origin() + sent[1].path),
              a->GetTicketAt(1)->GetRemoteURL());
    EXPECT_TRUE(std::filesystem::exists(temp("1")));
    EXPECT_TRUE(std::filesystem::exists(temp("2")));
    EXPECT_FALSE(std::filesystem::exists(temp("4")));

    // A storage refusal keeps an existing local file.
    std::ofstream(temp("keep")) << "old";
    b->GetTicketAt(0)->SetLocalURL(core::from_path(temp("keep")));
    Fault refusal;
    refusal.kind = FaultKind::status;
    refusal.status = 404;
    refusal.path = "/storage";
    // One refusal is enough: b's first ticket is fetched first, and its 404 ends the download.
    refusal.times = 1;
    service.add_fault(refusal);
    EXPECT_THROW(Interop::DownloadMediaRequest({b}).Invoke(), core::http_exception);
    EXPECT_TRUE(read_file(temp("keep")) == "old");
}

// Traces one reply through the merge. The first g1 entry keeps the caller's photo type despite
// 'video', reads '12abc' as 12 and appends the unrequested original ticket after thumb. The 'jpeg'
// entry is skipped, the unknown guid joins the result as a new medium, and the error inside a
// medium does not end the request.
TEST(ViewReplies, RepairsAndSkips) {
    auto known = wanted("g1", {L"thumb"});
    known->SetGrantedTicketTime(5);
    CannedReply canned(
        L"<view-media-response>"
        L"<media mime-type='video' guid='g1' granted-ticket-time='12abc'>"
        L"<ticket type='original'>https://o</ticket><ticket type='thumb'/></media>"
        L"<media mime-type='jpeg' guid='g1'><ticket type='thumb'>skipped</ticket></media>"
        L"<media mime-type='photo' guid='new'><ticket type='thumb'>https://n</ticket></media>"
        L"<media mime-type='photo' guid='g1'><error><code>x</code></error></media>"
        L"</view-media-response>");
    Interop::ViewMediaRequest request(L"t", {known});
    const auto result = request.Invoke();
    EXPECT_EQ(known->GetMimeType(), MediaMimeType::Photo());
    EXPECT_EQ(known->GetGrantedTicketTime(), 12);
    ASSERT_EQ(known->GetTickets().size(), 2u);
    EXPECT_EQ(known->GetTicketAt(0)->GetRemoteURL(), L"");
    EXPECT_EQ(known->GetTicketAt(1)->GetType(), L"original");
    EXPECT_EQ(known->GetTicketAt(1)->GetRemoteURL(), L"https://o");
    ASSERT_EQ(result->GetCount(), 2u);
    EXPECT_EQ(result->GetMediaAt(1)->GetGuid(), L"new");
    EXPECT_EQ(result->GetMediaAt(1)->FindTicketByType(L"thumb")->GetRemoteURL(), L"https://n");
    // The medium the reply introduced goes into the result, not into the request's own list.
    EXPECT_EQ(request.GetCount(), 1u);
    EXPECT_EQ(canned.server().paths, std::vector<std::wstring>{L"/viewmedia"});
}

// In order: a ticket kind of 'big', a medium with no mime-type, a ticket outside a medium, an
// error at the top level and an empty reply. Compare the test above, where an unknown mime-type or
// an error within one medium is survived.
TEST(ViewReplies, FailuresThatEndTheRequest) {
    const std::wstring replies[] = {
        L"<r><media mime-type='photo' guid='g1'><ticket type='big'>u</ticket></media></r>",
        L"<r><media guid='g1'/></r>",
        L"<r><ticket type='thumb'>u</ticket></r>",
        L"<r><error><code>InternalServerError</code><message>m</message></error></r>",
        L"",
    };
    for (const auto& reply : replies) {
        CannedReply canned(reply);
        EXPECT_THROW(Interop::ViewMediaRequest(L"t", {wanted("g1", {L"thumb"})}).Invoke(),
                     core::core_exception)
            << core::wide_to_utf8(reply);
    }
}

}  // namespace
}  // namespace lumivale::test
