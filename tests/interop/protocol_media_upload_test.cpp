// Media upload against the local service: put-media, the PUT of each file, commit, and the
// checks that keep a failed upload from passing as done.
#include <gtest/gtest.h>

#include <fstream>

#include "core/exceptions.h"
#include "interop/ops/media_upload.h"
#include "interop/protocol.h"
#include "tests/interop/protocol_service.h"

namespace lumivale::test {
namespace {

using Interop::Media;
using Interop::Ticket;

// Takes photos through the three steps of an upload: put-media obtains a guid and a remote URL per
// ticket, UploadMediaRequest sends each local file to its URL, and the commit makes the media
// final. The same Media objects pass through all the steps, each reading what the one before wrote
// into them, so the order is fixed. CommitMediaRequest takes its media from the put request. The
// other tests break one step at a time, or use canned replies, to see where the failure shows up:
// in the result, on the media or as an exception.
class MediaUpload : public ProtocolTest {
protected:
    // A photo to upload with an "original" and a "thumb" file on disk.
    std::shared_ptr<Media> photo(const std::wstring& lid, unsigned seed) {
        auto media = std::make_shared<Media>(Interop::MediaMimeType::Photo());
        media->SetLid(lid);
        // This order makes the original ticket 0 and the thumb ticket 1, which the tests below use
        // as indexes and which the type list of put-media repeats.
        for (const auto& [kind, w, h] : {std::tuple{L"original", 160, 120}, {L"thumb", 40, 30}}) {
            const auto path = temp(core::wide_to_utf8(lid) + "-" + core::wide_to_utf8(kind));
            // The stream is a temporary, so the file is flushed and closed by the end of this
            // statement. The same size and seed give the same bytes again, which lets a test
            // rebuild the picture to compare it with the stored one.
            std::ofstream(path, std::ios::binary) << Service::jpeg(w, h, seed);
            auto ticket = std::make_shared<Ticket>(kind);
            ticket->SetLocalURL(core::from_path(path));
            media->AddTicket(ticket);
        }
        return media;
    }
};

TEST_F(MediaUpload, PutUploadCommitStoresTheFiles) {
    auto media = photo(L"IMG_0001.jpg", 3);
    // A value the commit has to override: the document sent and the stored attribute both carry
    // the lid under this name.
    media->SetAttribute(L"original.name", L"something else");
    Interop::PutMediaRequest put(token);
    put.AddMedia(media);
    const auto granted = put.Invoke();
    EXPECT_EQ(granted->GetError(), nullptr);
    EXPECT_EQ(granted->GetMediaAt(0), media);
    EXPECT_EQ(media->GetError(), nullptr);
    EXPECT_FALSE(media->GetGuid().empty());
    EXPECT_EQ(media->GetGrantedTicketTime(), 10);
    EXPECT_FALSE(media->FindTicketByType(L"thumb")->GetRemoteURL().empty());

    const auto sent_put = only_request("/putmedia");
    EXPECT_EQ(sent_put.header("Authorization"), alice.authorization());
    // The media is named by its lid here because it has no guid yet; the commit further down names
    // it by guid.
    EXPECT_EQ(sent_put.body,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<lv:put-media-request " + ns() +
                  ">\r\n  <lv:media mime-type=\"photo\" lid=\"IMG_0001.jpg\" "
                  "type=\"original,thumb\" />\r\n</lv:put-media-request>\r\n");

    Interop::UploadMediaRequest({media}).Invoke();
    const auto puts = service.requests_to("");
    std::vector<RecordedRequest> storage;
    for (const auto& r : puts) {
        // The file uploads go to storage paths and not to a named operation, so they are picked
        // out by their method.
        if (r.method == "PUT") {
            storage.push_back(r);
        }
    }
    ASSERT_EQ(storage.size(), 2u);
    // Joining the service's origin and the recorded path gives back the granted URL, and index 0
    // on both sides shows that files go out in ticket order.
    EXPECT_EQ(core::utf8_to_wide(service.https_origin() + storage[0].path),
              media->GetTicketAt(0)->GetRemoteURL());
    // UploadMediaRequest is never given the token: the granted URL alone has to be enough for
    // storage.
    EXPECT_FALSE(storage[0].has_header("Authorization"));

    Interop::CommitMediaRequest commit(put, token);
    const auto committed = commit.Invoke();
    EXPECT_EQ(committed->GetMediaAt(0), media);
    EXPECT_EQ(media->GetStatus(), L"success");
    EXPECT_EQ(media->GetError(), nullptr);

    const std::string guid = core::wide_to_utf8(media->GetGuid());
    EXPECT_EQ(only_request("/commitmedia").body,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><lv:commit-media-request " + ns() +
                  ">  <lv:media mime-type=\"photo\" guid=\"" + guid +
                  "\">    <lv:meta-data>\r\n      <lv:attribute "
                  "name=\"original.name\">IMG_0001.jpg</lv:attribute>      <lv:attribute "
                  "name=\"hash.code\">9999999</lv:attribute>      <lv:attribute "
                  "name=\"hash.type\">MD5</lv:attribute>    </lv:meta-data>  </lv:media>"
                  "</lv:commit-media-request>");

    const auto stored = service.store().media(guid);
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(stored->committed);
    EXPECT_EQ(stored->lid, "IMG_0001.jpg");
    EXPECT_EQ(stored->attributes.at("original.name"), "IMG_0001.jpg");
    // Compared inside EXPECT_TRUE so that a mismatch does not print the raw picture bytes, as
    // EXPECT_EQ would.
    EXPECT_TRUE(stored->files.at("original") == Service::jpeg(160, 120, 3));
    EXPECT_TRUE(stored->files.at("thumb") == Service::jpeg(40, 30, 3));
}

TEST_F(MediaUpload, ValuesAreEscapedInBothDocuments) {
    // The lid ends up in an attribute of the put-media document and in element text of the commit
    // document, so it has to be escaped in both places.
    auto media = photo(L"a&b<\"c\".jpg", 4);
    Interop::PutMediaRequest put(token);
    put.AddMedia(media);
    put.Invoke();
    Interop::UploadMediaRequest({media}).Invoke();
    Interop::CommitMediaRequest(put, token).Invoke();
    EXPECT_NE(only_request("/putmedia").body.find("lid=\"a&amp;b&lt;&quot;c&quot;.jpg\""),
              std::string::npos);
    const auto stored = service.store().media(core::wide_to_utf8(media->GetGuid()));
    ASSERT_TRUE(stored.has_value());
    // The stored values equal the plain lid, which shows that the text was escaped once and not
    // twice.
    EXPECT_EQ(stored->lid, "a&b<\"c\".jpg");
    EXPECT_EQ(stored->attributes.at("original.name"), "a&b<\"c\".jpg");
}

TEST_F(MediaUpload, MediaLimitIsTheErrorOfTheReply) {
    const auto full = service.add_account("full@example.org", "pw", "free", 0);
    auto media = photo(L"x.jpg", 5);
    Interop::PutMediaRequest put(core::utf8_to_wide(full.token));
    put.AddMedia(media);
    const auto result = put.Invoke();
    // This refusal does not throw. Invoke returns normally with the error on the result, so a
    // caller has to check it before uploading; the media keeps its empty guid and URLs.
    ASSERT_NE(result->GetError(), nullptr);
    EXPECT_EQ(result->GetError()->GetCode(), Interop::MessageErrorCode::MediaLimitExceeded());
    EXPECT_TRUE(media->GetGuid().empty());
    EXPECT_TRUE(media->GetTicketAt(0)->GetRemoteURL().empty());
}

TEST_F(MediaUpload, ACommitThatIsNotSuccessFailsTheUpload) {
    auto media = photo(L"y.jpg", 6);
    Interop::PutMediaRequest put(token);
    put.AddMedia(media);
    put.Invoke();
    // The files were never sent: the service refuses the commit for that media.
    try {
        Interop::CommitMediaRequest(put, token).Invoke();
        ADD_FAILURE();
    } catch (const core::invalid_operation_exception& e) {
        // The expected text is built from the media's own guid and error, so these have to be
        // filled in before the exception is thrown.
        EXPECT_EQ(core::utf8_to_wide(e.what()), L"The service did not commit the media '" +
                                                    media->GetGuid() + L"' (status 'failure'): " +
                                                    media->GetError()->GetMessage() + L".");
    }
    EXPECT_EQ(media->GetError()->GetCode(), Interop::MessageErrorCode::TicketReservationProblem());
    // The entry made by put-media is still in the store, but not committed.
    EXPECT_FALSE(service.store().media(core::wide_to_utf8(media->GetGuid()))->committed);
}

TEST_F(MediaUpload, UploadStopsAtTheFirstBadTicket) {
    auto media = photo(L"z.jpg", 7);
    Interop::PutMediaRequest put(token);
    put.AddMedia(media);
    put.Invoke();
    // Only the thumb is spoiled, after a good grant, so the original ahead of it can still be
    // sent.
    media->GetTicketAt(1)->SetRemoteURL(L"");
    // Forgets the put-media call, so that the count below covers the upload alone.
    service.clear_requests();
    try {
        Interop::UploadMediaRequest({media}).Invoke();
        ADD_FAILURE();
    } catch (const core::invalid_operation_exception& e) {
        EXPECT_EQ(core::utf8_to_wide(e.what()),
                  L"Ticket: {" + media->GetTicketAt(1)->ToString() + L"} is invalid.");
    }
    EXPECT_EQ(service.requests().size(), 1u);  // the original went, the thumb did not

    // A missing local file fails before anything is sent.
    media->GetTicketAt(0)->SetLocalURL(core::from_path(temp("missing.jpg")));
    service.clear_requests();
    EXPECT_THROW(Interop::UploadMediaRequest({media}).Invoke(), core::invalid_operation_exception);
    EXPECT_TRUE(service.requests().empty());
}

TEST(MediaUploadReplies, PutMediaReading) {
    // Announces one photo with two tickets and returns it as the reply left it. The ticket time is
    // preset to 7 to tell a value the reply replaced from one it did not touch. The canned server
    // is released when the lambda returns, so each call starts with its own reply.
    const auto announce = [](const std::wstring& reply) {
        auto media = std::make_shared<Media>(Interop::MediaMimeType::Photo());
        media->SetLid(L"l");
        media->AddTicket(std::make_shared<Ticket>(L"original"));
        media->AddTicket(std::make_shared<Ticket>(L"thumb"));
        media->SetGrantedTicketTime(7);
        CannedReply canned(reply);
        Interop::PutMediaRequest put(L"t");
        put.AddMedia(media);
        put.Invoke();
        return media;
    };
    // The time 'x' is not a number and is read as 0, replacing the 7. The thumb ticket without
    // text gives an empty URL and no error at this stage; an upload would then refuse it, as the
    // test above shows.
    auto media = announce(
        L"<put-media-response><media lid='l' mime-type='photo' guid='g' granted-ticket-time='x'>"
        L"<ticket type='original'>https://o</ticket><ticket "
        L"type='thumb'/></media></put-media-response>");
    EXPECT_EQ(media->GetGuid(), L"g");
    EXPECT_EQ(media->GetGrantedTicketTime(), 0);
    EXPECT_EQ(media->GetTicketAt(0)->GetRemoteURL(), L"https://o");
    EXPECT_EQ(media->GetTicketAt(1)->GetRemoteURL(), L"");
    // Without the time attribute the earlier 7 stays, unlike the unreadable value above.
    EXPECT_EQ(
        announce(
            L"<put-media-response><media lid='l' mime-type='photo' guid='g'/></put-media-response>")
            ->GetGrantedTicketTime(),
        7);

    // In order: a mime type other than the announced one, a lid that was not announced, an unknown
    // ticket type, and a ticket with no media around it.
    const struct {
        std::wstring reply;
        const char* text;
    } failures[] = {
        {L"<put-media-response><media lid='l' mime-type='video' guid='g'/></put-media-response>",
         "MediaMimeType is invalid."},
        {L"<put-media-response><media lid='other' mime-type='photo' "
         L"guid='g'/></put-media-response>",
         "There's no media with the provided Lid: 'other'."},
        {L"<put-media-response><media lid='l' mime-type='photo' guid='g'><ticket "
         L"type='big'/></media></put-media-response>",
         "TicketType: big is not supported."},
        {L"<put-media-response><ticket type='thumb'>u</ticket></put-media-response>",
         "The reply element 'ticket' stands outside a 'media' element."},
    };
    for (const auto& f : failures) {
        try {
            announce(f.reply);
            ADD_FAILURE() << f.text;
        } catch (const core::core_exception& e) {
            EXPECT_STREQ(e.what(), f.text);
        }
    }
}

TEST(MediaUploadReplies, CommitNeedsSuccessForEveryMedia) {
    auto done = std::make_shared<Media>(Interop::MediaMimeType::Photo());
    done->SetGuid(L"a");
    auto silent = std::make_shared<Media>(Interop::MediaMimeType::Photo());
    silent->SetGuid(L"b");
    silent->SetStatus(L"success");  // from an earlier reply; this one does not name it
    Interop::PutMediaRequest put(L"t");
    put.AddMedia(done);
    put.AddMedia(silent);
    CannedReply canned(
        L"<commit-media-response><media guid='a' status='success'/></commit-media-response>");
    // The reply says nothing about 'b', and that silence counts as not committed even though no
    // error was reported.
    EXPECT_THROW(Interop::CommitMediaRequest(put, L"t").Invoke(),
                 core::invalid_operation_exception);
    // The media that did succeed keeps its status although the call as a whole throws.
    EXPECT_EQ(done->GetStatus(), L"success");
    // The old 'success' is cleared by this commit. Had it been left in place, the media would pass
    // as committed without the service having confirmed it.
    EXPECT_EQ(silent->GetStatus(), L"");
}

}  // namespace
}  // namespace lumivale::test
