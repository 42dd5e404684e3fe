// Media listings against the local service: user media with the reply cache file, unshown media,
// and the replies the listing refuses.
#include <gtest/gtest.h>
#include <unistd.h>

#include "core/exceptions.h"
#include "interop/ops/media_listing.h"
#include "interop/protocol.h"
#include "tests/interop/protocol_service.h"

namespace lumivale::test {
namespace {

using Interop::Contact;
using Interop::ContactStatus;

// Lists a user's media and checks three places after each call: the returned result, the request
// the service recorded, and the cache folder on disk. GetUserMediaRequest takes a folder and saves
// an accepted reply there under a name built from the owner's uid, while
// GetUnshownUserMediaRequest takes no folder. A refused, broken or unreadable reply has to throw
// and leave no file for that owner. The uid given to owner therefore decides both whose list is
// asked for and which file is written.
std::shared_ptr<Contact> owner(const std::string& uid) {
    return std::make_shared<Contact>(core::utf8_to_wide(uid), ContactStatus::Authorized());
}

class MediaListing : public ProtocolTest {
protected:
    // Nothing here creates this folder, so a listing that saves its reply has to make the missing
    // directories itself.
    std::filesystem::path cache() const { return temp("alice") / "metadata"; }
};

TEST_F(MediaListing, ListsTheOwnersMediaAndSavesTheReply) {
    const std::string first = service.add_photo(alice.uid, "", {{"title", "Beach"}, {"x", ""}});
    const std::string second = service.add_photo(alice.uid);

    Interop::GetUserMediaRequest request(owner(alice.uid), token, core::from_path(cache()));
    const auto result = request.Invoke();
    // The media come back in the order they were added, which the indexed checks below rely on.
    ASSERT_EQ(result->GetCount(), 2u);
    EXPECT_EQ(result->GetError(), nullptr);
    const auto a = result->GetMediaAt(0);
    EXPECT_EQ(core::wide_to_utf8(a->GetGuid()), first);
    EXPECT_EQ(a->GetOwnerUid(), L"alice@example.org");
    EXPECT_EQ(a->GetMimeType(), Interop::MediaMimeType::Photo());
    // An attribute without text is not set.
    EXPECT_EQ(a->GetAttributes(), (Interop::Media::Attributes{{L"title", L"Beach"}}));
    EXPECT_EQ(core::wide_to_utf8(result->GetMediaAt(1)->GetGuid()), second);

    const auto sent = only_request("/getusermedia");
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.header("Authorization"), alice.authorization());
    EXPECT_EQ(sent.body,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<lv:get-user-media-request " + ns() +
                  " uid=\"alice@example.org\" >\r\n"
                  "</lv:get-user-media-request>\r\n");

    const std::string saved = read_file(cache() / "photos-alice@example.org.xml");
    // Finding the root element's name and a guid shows that the saved file holds the XML of the
    // reply.
    EXPECT_NE(saved.find("get-user-media-response"), std::string::npos);
    EXPECT_NE(saved.find(first), std::string::npos);

    // The next listing replaces the file.
    service.store().with([&](service::State& s) { s.erase_media(first); });
    Interop::GetUserMediaRequest(owner(alice.uid), token, core::from_path(cache())).Invoke();
    // The erased guid would still be found if the second reply were appended or the existing file
    // left alone.
    EXPECT_EQ(read_file(cache() / "photos-alice@example.org.xml").find(first), std::string::npos);
}

TEST_F(MediaListing, AFriendsListIsAllowedAStrangersFails) {
    service.add_account("bob@example.org", "pw");
    service.add_account("carol@example.org", "pw");
    // Bob and Carol each get one photo and differ only in this connection, so the refusal further
    // down cannot come from an empty list.
    service.store().connect(alice.uid, "bob@example.org");
    service.add_photo("bob@example.org");
    service.add_photo("carol@example.org");

    EXPECT_EQ(
        Interop::GetUserMediaRequest(owner("bob@example.org"), token, core::from_path(cache()))
            .Invoke()
            ->GetCount(),
        1u);
    // The service answers with an error element in place of the list: the call fails and
    // nothing is saved.
    try {
        Interop::GetUserMediaRequest(owner("carol@example.org"), token, core::from_path(cache()))
            .Invoke();
        ADD_FAILURE();
    } catch (const Interop::ServiceErrorException& e) {
        // The service's error travels on the exception, so a caller reads the code from there and
        // gets no result object.
        EXPECT_EQ(e.GetError()->GetCode(), Interop::MessageErrorCode::Undefined());
    }
    EXPECT_FALSE(std::filesystem::exists(cache() / "photos-carol@example.org.xml"));
}

TEST_F(MediaListing, UnshownMediaAreListedOnce) {
    service.add_photo(alice.uid);
    Interop::GetUnshownUserMediaRequest request(token, L"alice@example.org");
    EXPECT_EQ(request.Invoke()->GetCount(), 1u);
    // A new request object for the same account gets 0 where the first got 1, so what has been
    // shown is remembered by the service and not by the request.
    EXPECT_EQ(Interop::GetUnshownUserMediaRequest(token, L"alice@example.org").Invoke()->GetCount(),
              0u);
    const auto sent = service.requests_to("/getunshownusermedia");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].header("Authorization"), alice.authorization());
    EXPECT_EQ(sent[0].body,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<lv:get-unshown-user-media-request " +
                  ns() + " uid=\"alice@example.org\" />\r\n");
    EXPECT_FALSE(std::filesystem::exists(cache()));  // unshown listings are not saved
}

TEST_F(MediaListing, FailedListingsSaveNothing) {
    service.add_photo(alice.uid);
    const struct {
        FaultKind kind;
        int status;
    } faults[] = {
        {FaultKind::status, 500}, {FaultKind::malformed_xml, 0}, {FaultKind::empty_body, 0}};
    for (const auto& f : faults) {
        Fault fault;
        fault.kind = f.kind;
        fault.status = f.status;
        fault.path = Service::path("/getusermedia");
        fault.times = 1;
        // Each fault is set for one use and added right before the call it is meant for, so the
        // three kinds are met in turn. An empty body counts as a failure, not as an empty list.
        service.add_fault(fault);
        // The common base type is expected because a bad status and an unreadable body fail at
        // different stages.
        EXPECT_THROW(Interop::GetUserMediaRequest(owner(alice.uid), token, core::from_path(cache()))
                         .Invoke(),
                     core::core_exception);
    }
    EXPECT_FALSE(std::filesystem::exists(cache() / "photos-alice@example.org.xml"));
}

TEST(MediaListingReplies, CacheNameIsSafeAndBadMediaFail) {
    // The process id keeps test runs going on at the same time out of each other's folder; the
    // removal below clears what an earlier run with the same id may have left.
    const auto folder =
        std::filesystem::temp_directory_path() / ("lumivale-listing-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    const std::wstring cache = core::from_path(folder / "metadata");
    {
        // When an attribute name repeats, the later value wins, so 't' ends as 2. The error
        // element inside the media does not fail the listing, and neither does the root name 'r'.
        CannedReply canned(
            L"<r><media mime-type='video' uid='u' guid='g'><meta-data>"
            L"<attribute name='t'>1</attribute><attribute name='t'>2</attribute></meta-data>"
            L"<error><code>x</code></error></media></r>");
        const auto result = Interop::GetUserMediaRequest(owner("../../evil"), L"t", cache).Invoke();
        ASSERT_EQ(result->GetCount(), 1u);
        EXPECT_EQ(result->GetMediaAt(0)->GetAttributes().at(L"t"), L"2");
        EXPECT_EQ(result->GetMediaAt(0)->GetMimeType(), Interop::MediaMimeType::Video());
    }
    EXPECT_TRUE(std::filesystem::exists(folder / "metadata" / "photos-.__.__evil.xml"));
    // The one entry is the metadata folder itself, so nothing was written beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()),
              1);

    // The first reply has an unsupported mime type, the second lacks the guid; everything else in
    // them is acceptable.
    for (const std::wstring reply : {L"<r><media mime-type='jpeg' uid='u' guid='g'/></r>",
                                     L"<r><media mime-type='photo' uid='u'/></r>"}) {
        CannedReply canned(reply);
        EXPECT_THROW(Interop::GetUserMediaRequest(owner("other"), L"t", cache).Invoke(),
                     core::core_exception);
    }
    // A reply that arrives but cannot be read must not reach the cache either.
    EXPECT_FALSE(std::filesystem::exists(folder / "metadata" / "photos-other.xml"));
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace lumivale::test
