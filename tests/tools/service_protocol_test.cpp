// The test service's protocol state: each operation as the client sends it, checked through the
// replies and the service's state.
#include <gtest/gtest.h>

#include "tests/support/service_fixture.h"
#include "tests/tools/http_probe.h"
#include "tools/service/demo.h"
#include "tools/service/xml_tree.h"

namespace lumivale::test {
namespace {

using service::XmlElement;

// Sends the client's request documents to a running test service and checks both the parsed reply
// and the service's own state, since a reply alone would not show what was stored. Most steps go
// through send(), which expects HTTP 200 even where an operation fails, because such failures are
// told inside the reply as an lv:error element. File contents travel apart from that, through
// transfer() and the ticket URLs found in replies. alice and bob are made anew for each case and
// are not connected until a case does so.
class ServiceProtocol : public ServiceTest {
protected:
    // The reply root of an operation; fails the test on a transport or HTTP failure.
    XmlElement send(const TestAccount& account, const std::string& path,
                    const std::string& body = {}) {
        // An empty body is passed on as it is instead of being wrapped by document(), so
        // operations such as /getcontacts are sent without a request document.
        const ProbeReply reply =
            call(service.service_url(), service.ca_file(), path, account.authorization(),
                 body.empty() ? std::string() : document(body));
        EXPECT_EQ(reply.code, CURLE_OK);
        EXPECT_EQ(reply.status, 200) << path << ": " << reply.body;
        // These are EXPECT checks because a function that returns a value cannot use ASSERT. On
        // another status the caller gets an empty element, on which attr() reports "<absent>".
        return reply.status == 200 ? service::parse_xml(reply.body) : XmlElement{};
    }

    // Accepts a null element, so the result of first() can be passed on unchecked: a missing
    // element fails the comparison instead of crashing the test. The marker also keeps a missing
    // attribute apart from one that is present but empty.
    static std::string attr(const XmlElement* element, const std::string& name) {
        if (element == nullptr || element->attr(name) == nullptr) {
            return "<absent>";
        }
        return *element->attr(name);
    }

    static std::string attr(const XmlElement& element, const std::string& name) {
        return attr(&element, name);
    }

    static std::string error_code(const XmlElement& item) { return error_code(&item); }

    // Follows lv:error and then lv:code among the children of the given element, and gives an
    // empty string if either is missing. It takes a single item as well as the reply root, because
    // some errors concern one item and others the whole request.
    static std::string error_code(const XmlElement* item) {
        const XmlElement* error = item != nullptr ? item->first("lv:error") : nullptr;
        const XmlElement* code = error != nullptr ? error->first("lv:code") : nullptr;
        return code != nullptr ? code->text : std::string();
    }

    // Takes a full URL and sets no account on the request: the ticket in the URL is what grants
    // the transfer, so a 403 here speaks of the ticket.
    ProbeReply transfer(const std::string& url, const std::string& method,
                        const std::string& body = {}) {
        ProbeRequest request(url, service.ca_file());
        request.method = method;
        request.body = body;
        return probe(request);
    }

    // Member initializers run after the base class is constructed, so the service can already take
    // accounts here.
    TestAccount alice = service.add_account("alice@example.org", "secret");
    TestAccount bob = service.add_account("bob@example.org", "hunter2");
};

// Follows one photo through its steps: reserve a guid and tickets, send the files, commit, then
// list and fetch it as a friend. Each step uses values from the reply before it, so the steps
// cannot be reordered.
TEST_F(ServiceProtocol, UploadFlowStoresTheFilesAndTellsFriends) {
    // Bob's notice, his listing and his ticket below all rest on this connection. It leaves no
    // event of its own for him, as the count of one further down shows.
    service.store().connect(alice.uid, bob.uid);
    const XmlElement put = send(alice, "/putmedia",
                                "<lv:put-media-request NS>\r\n  <lv:media mime-type=\"photo\" "
                                "lid=\"IMG_1.jpg\" type=\"original,thumb\" />\r\n"
                                "</lv:put-media-request>\r\n");
    const XmlElement* media = put.first("lv:media");
    ASSERT_NE(media, nullptr);
    EXPECT_EQ(attr(media, "lid"), "IMG_1.jpg");
    const std::string guid = attr(media, "guid");
    const auto tickets = media->all("lv:ticket");
    ASSERT_EQ(tickets.size(), 2u);
    // Tickets follow the order of the request's type list: "original,thumb" makes the first the
    // original's, and the second is used for the thumbnail.
    EXPECT_EQ(attr(tickets[0], "type"), "original");
    const std::string original = Service::jpeg(64, 48, 1);
    EXPECT_EQ(transfer(tickets[0]->text, "PUT", original).status, 200);
    EXPECT_EQ(transfer(tickets[1]->text, "PUT", Service::jpeg(16, 12, 1)).status, 200);
    EXPECT_EQ(transfer(tickets[0]->text, "GET").status, 403);  // upload tickets do not read

    const XmlElement commit =
        send(alice, "/commitmedia",
             "<lv:commit-media-request NS>  <lv:media mime-type=\"photo\" guid=\"" + guid +
                 "\">    <lv:meta-data>\r\n      <lv:attribute name=\"original.name\">IMG_1.jpg"
                 "</lv:attribute>    </lv:meta-data>  </lv:media></lv:commit-media-request>");
    EXPECT_EQ(attr(commit.first("lv:media"), "status"), "success");
    EXPECT_EQ(service.store().media(guid)->attributes.at("original.name"), "IMG_1.jpg");
    EXPECT_EQ(attr(send(alice, "/getaccountprofile").first("lv:accountprofile"), "totalMedia"),
              "1");

    // Two files were sent but the photo was committed once, so there is one notice.
    const auto events = service.store().events_of(bob.uid);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, "MediaAdded");
    EXPECT_EQ(events[0].uid, alice.uid);

    const XmlElement listing = send(bob, "/getusermedia",
                                    "<lv:get-user-media-request NS uid=\"" + alice.uid +
                                        "\" >\r\n</lv:get-user-media-request>\r\n");
    ASSERT_EQ(listing.all("lv:media").size(), 1u);
    EXPECT_EQ(attr(listing.first("lv:media"), "guid"), guid);

    const XmlElement view = send(bob, "/viewmedia",
                                 "<lv:view-media-request NS>\r\n  <lv:media mime-type=\"photo\" "
                                 "guid=\"" +
                                     guid +
                                     "\" requested-ticket-time=\"10\" "
                                     "type=\"original\" />\r\n</lv:view-media-request>\r\n");
    const XmlElement* granted = view.first("lv:media");
    EXPECT_EQ(attr(granted, "granted-ticket-time"), "10");
    ASSERT_NE(granted->first("lv:ticket"), nullptr);
    // Equal bytes show that the original was stored unchanged and that the thumbnail, sent after
    // it, did not take its place.
    EXPECT_EQ(transfer(granted->first("lv:ticket")->text, "GET").body, original);
}

TEST_F(ServiceProtocol, StrangersSeeNoMediaAndCommitsNeedTheFiles) {
    const std::string guid = service.add_photo(alice.uid, "Beach");
    const XmlElement view =
        send(bob, "/viewmedia",
             "<lv:view-media-request NS><lv:media mime-type=\"photo\" guid=\"" + guid +
                 "\" requested-ticket-time=\"10\" type=\"thumb\" />"
                 "</lv:view-media-request>");
    // Alice and Bob are not connected here. The photo exists, yet Bob is told that its guid is
    // unknown rather than that he may not see it.
    EXPECT_EQ(view.first("lv:media")->first("lv:ticket"), nullptr);
    EXPECT_EQ(error_code(view.first("lv:media")), "UnknownMediaGuid");

    const XmlElement put = send(alice, "/putmedia",
                                "<lv:put-media-request NS><lv:media mime-type=\"photo\" "
                                "lid=\"a.jpg\" type=\"original,thumb\" /></lv:put-media-request>");
    const std::string pending = attr(put.first("lv:media"), "guid");
    // The guid was reserved, but neither of its two files has been sent. The commit is refused for
    // this item, inside a reply that is still HTTP 200.
    const XmlElement commit = send(alice, "/commitmedia",
                                   "<lv:commit-media-request NS><lv:media mime-type=\"photo\" "
                                   "guid=\"" +
                                       pending +
                                       "\"><lv:meta-data></lv:meta-data>"
                                       "</lv:media></lv:commit-media-request>");
    EXPECT_EQ(attr(commit.first("lv:media"), "status"), "failure");
    EXPECT_EQ(error_code(commit.first("lv:media")), "TicketReservationProblem");
}

TEST_F(ServiceProtocol, MediaLimitIsReportedForTheWholeReply) {
    // Carol's account is limited to one photo, and the next line uses that up, so a request for a
    // single further photo is already too much.
    const TestAccount carol = service.add_account("carol@example.org", "pw", "free", 1);
    service.add_photo(carol.uid);
    const XmlElement put = send(carol, "/putmedia",
                                "<lv:put-media-request NS><lv:media mime-type=\"photo\" "
                                "lid=\"b.jpg\" type=\"original\" /></lv:put-media-request>");
    // The error stands directly under the reply root and no item is returned, unlike the failures
    // that are reported per photo.
    EXPECT_EQ(put.first("lv:media"), nullptr);
    EXPECT_EQ(error_code(put), "MediaLimitExceeded");
}

// Three ways to be invalid: a bare "&" that breaks the XML, a root element of another name, and
// the right name with the lv prefix bound to another namespace. The last shows that matching the
// prefixed name is not enough.
TEST_F(ServiceProtocol, MalformedDocumentsGetAnErrorElement) {
    for (const std::string& body :
         {std::string("<lv:get-description-request NS><lv:media guid=\"a&b\" />"
                      "</lv:get-description-request>"),
          std::string("<lv:wrong-request NS></lv:wrong-request>"),
          std::string("<lv:get-description-request xmlns:lv=\"http://x/other.xsd\">"
                      "</lv:get-description-request>")}) {
        const XmlElement reply = send(alice, "/xml/1.0/getdescription", body);
        // The reply is named after the operation in the path, even when the request's root element
        // was a different one.
        EXPECT_EQ(reply.name, "lv:get-description-response");
        EXPECT_EQ(error_code(reply), "InvalidDataFormat") << body;
    }
}

TEST_F(ServiceProtocol, ContactsFollowInvitationsAndAuthorization) {
    auto add = [&](const TestAccount& who, const std::string& uid) {
        return send(who, "/addcontacts",
                    "<lv:add-contacts-request NS>  <lv:contact uid=\"" + uid +
                        "\"/></lv:add-contacts-request>");
    };
    const XmlElement invite = add(alice, "new@example.org");
    // The item is reported as a failure because no such account exists, but the request still has
    // an effect: the address is kept as invited.
    EXPECT_EQ(attr(invite.first("lv:contact"), "status"), "failure");
    EXPECT_EQ(error_code(invite.first("lv:contact")), "ContactToUnknownUid");
    EXPECT_EQ(service.store().contact_status(alice.uid, "new@example.org"), "invited");

    // A one-sided request leaves the two views different: Bob is "nonauthorized" for Alice, while
    // Alice is "notinlist" for Bob. The first argument of contact_status is the one whose view is
    // asked for.
    const XmlElement request = add(alice, bob.uid);
    EXPECT_EQ(attr(request.first("lv:contact"), "contact-status"), "nonauthorized");
    EXPECT_EQ(service.store().contact_status(bob.uid, alice.uid), "notinlist");
    EXPECT_EQ(error_code(add(alice, bob.uid).first("lv:contact")), "ContactAlreadyExists");

    // Bob's adding Alice in return is the acceptance. It also turns Alice's own entry for him to
    // authorized, without another request from her.
    const XmlElement accept = add(bob, alice.uid);
    EXPECT_EQ(attr(accept.first("lv:contact"), "contact-status"), "authorized");
    const XmlElement contacts = send(alice, "/getcontacts");
    ASSERT_EQ(contacts.all("lv:contact").size(), 2u);
    // The authorized contact comes first although the invitation was made before it, so the order
    // of the list is not the order of the requests.
    EXPECT_EQ(attr(contacts.all("lv:contact")[0], "contact-status"), "authorized");
    EXPECT_EQ(attr(contacts.all("lv:contact")[1], "contact-status"), "invited");

    std::vector<std::string> types;
    for (const auto& event : service.store().events_of(alice.uid)) {
        types.push_back(event.type);
    }
    // Comparing the whole list also shows that Alice's own requests and her invitation left no
    // event for her.
    EXPECT_EQ(types, std::vector<std::string>{"YouWereAuthorized"});

    const std::string remove = "<lv:remove-contacts-request NS>  <lv:contact uid=\"" + bob.uid +
                               "\"/></lv:remove-contacts-request>";
    EXPECT_EQ(attr(send(alice, "/removecontacts", remove).first("lv:contact"), "status"),
              "success");
    // The same document is sent a second time: removing a contact that is already gone is an
    // error, not a silent success.
    EXPECT_EQ(error_code(send(alice, "/removecontacts", remove).first("lv:contact")),
              "NoSuchContact");
}

TEST_F(ServiceProtocol, RegistrationAndPasswords) {
    // An account with empty fields stands for a client that has not signed in. Registration, the
    // existence check and the password reset must work for it.
    const TestAccount none{};
    const std::string hash = alice.hash;  // any well-formed hash
    auto reg = [&](const std::string& uid, const std::string& h) {
        return send(none, "/registeraccount",
                    "<lv:register-account-request NS uid=\"" + uid + "\" hash=\"" + h + "\" />");
    };
    EXPECT_EQ(attr(reg("dave@example.org", hash), "status"), "success");
    const XmlElement again = reg("dave@example.org", hash);
    EXPECT_EQ(attr(again, "status"), "failure");
    EXPECT_EQ(error_code(again), "AccountAlreadyExists");
    // The address is free and well formed here, so the refusal comes from the hash.
    EXPECT_EQ(error_code(reg("erin@example.org", "short")), "InvalidDataFormat");
    const XmlElement exists = send(none, "/isaccountexists",
                                   "<lv:is-account-exists-request NS uid=\"dave@example.org\" />");
    EXPECT_EQ(attr(exists, "exists"), "true");
    EXPECT_EQ(attr(exists, "uid"), "dave@example.org");
    // A malformed address is not available and cannot be registered; a free one is available.
    const std::pair<std::string, const char*> checks[] = {
        {"notanemail", "true"},
        {"a@", "true"},
        {"@example.org", "true"},
        {"a@b@example.org", "true"},
        {std::string(250, 'v') + "@example.org", "true"},
        {"free@example.org", "false"}};
    // The fifth address has the same form as the free one but is 250 + 12 = 262 characters long,
    // so its length is what sets it apart.
    for (const auto& [uid, available] : checks) {
        SCOPED_TRACE(uid);
        // "true" is also the answer for malformed addresses that no account can have, so the
        // attribute tells whether an address is taken or unusable, not strictly whether an account
        // exists.
        EXPECT_EQ(attr(send(none, "/isaccountexists",
                            "<lv:is-account-exists-request NS uid=\"" + uid + "\" />"),
                       "exists"),
                  available);
        if (std::string(available) == "true") {
            EXPECT_EQ(error_code(reg(uid, hash)), "InvalidDataFormat");
        }
    }

    // An account of its own is used because the change makes its old credentials stale. Bob's hash
    // merely serves as a well-formed value that differs from the current one.
    const TestAccount renewed = service.add_account("frank@example.org", "old");
    const std::string new_hash = bob.hash;
    EXPECT_EQ(attr(send(renewed, "/renewpassword",
                        "<lv:renew-password-request NS new-password=\"" + new_hash + "\" />"),
                   "status"),
              "success");
    // The new-password attribute carries a hash, and it is stored as sent, without being hashed
    // again.
    EXPECT_EQ(service.store().account(renewed.uid)->hash, new_hash);
    EXPECT_EQ(attr(send(none, "/resetpassword",
                        "<lv:reset-password-request NS uid=\"nobody@example.org\" />"),
                   "status"),
              "failure");
}

TEST_F(ServiceProtocol, GalleriesSubscriptionsAndIcons) {
    service.store().add_gallery("sea", "Sea", "Waves", Service::jpeg(32, 32, 7));
    // The gallery's icon and this photo are made from different jpeg() arguments, so the bytes
    // fetched at the end can only match the icon.
    const std::string photo = service.store().add_gallery_media("sea", Service::jpeg(64, 48, 8),
                                                                Service::jpeg(16, 12, 8), "Dusk");
    const XmlElement all = send(alice, "/xml/1.0/getallgalleries");
    const XmlElement* gallery = all.first("lv:gallery");
    ASSERT_NE(gallery, nullptr);
    EXPECT_EQ(attr(gallery, "title"), "Sea");
    EXPECT_EQ(gallery->first("lv:description")->text, "Waves");

    const XmlElement sub = send(alice, "/xml/1.0/subscribegalleries",
                                "<lv:subscribe-galleries-request NS>  <lv:gallery glid=\"sea\"/>"
                                "  <lv:gallery glid=\"nope\"/></lv:subscribe-galleries-request>");
    // Each gallery is answered on its own and in request order. The unknown one does not undo the
    // subscription to the one before it.
    const auto items = sub.all("lv:gallery");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(attr(items[0], "status"), "success");
    EXPECT_EQ(error_code(items[1]), "UnknownGallery");
    EXPECT_EQ(service.store().subscriptions(alice.uid), std::vector<std::string>{"sea"});

    const XmlElement media = send(alice, "/xml/1.0/getgallerymedia",
                                  "<lv:get-media-request NS glid=\"sea\" ></lv:get-media-request>");
    EXPECT_EQ(attr(media.first("lv:media"), "guid"), photo);
    const XmlElement description = send(alice, "/xml/1.0/gallery/media/getdescription",
                                        "<lv:get-description-request NS>  <lv:media guid=\"" +
                                            photo + "\" /></lv:get-description-request>");
    EXPECT_EQ(description.first("lv:media")->first("lv:description")->text, "Dusk");

    const std::string icon = attr(gallery, "icon-guid");
    // The icon is requested without an account. It has a guid of its own, taken from the gallery's
    // icon-guid attribute, and is asked for as a thumbnail through the same request element as a
    // photo.
    const XmlElement view =
        send(TestAccount{}, "/xml/1.0/viewgalleryicon",
             "<lv:view-media-request NS><lv:media mime-type=\"photo\" guid=\"" + icon +
                 "\" requested-ticket-time=\"10\" type=\"thumb\" />"
                 "</lv:view-media-request>");
    ASSERT_NE(view.first("lv:media")->first("lv:ticket"), nullptr);
    // jpeg() gives the same bytes for the same arguments, so the expected icon can be built again
    // here instead of being kept.
    EXPECT_EQ(transfer(view.first("lv:media")->first("lv:ticket")->text, "GET").body,
              Service::jpeg(32, 32, 7));
}

TEST_F(ServiceProtocol, EventsAreNewOnceAndCanBeDeleted) {
    const std::string eid = service.store().add_event(alice.uid, bob.uid, "YouWereAdded");
    // Fetching new events marks them as delivered, which is why the same request finds none the
    // second time. The event itself stays, and /getallevents still lists it until it is deleted.
    EXPECT_EQ(send(alice, "/getnewevents").all("lv:event").size(), 1u);
    EXPECT_TRUE(send(alice, "/getnewevents").all("lv:event").empty());
    EXPECT_EQ(attr(send(alice, "/getallevents").first("lv:event"), "eid"), eid);
    const XmlElement deleted =
        send(alice, "/deleteevents",
             "<lv:delete-events-request NS>  <lv:event eid=\"" + eid +
                 "\" />  <lv:event eid=\"e999\" /></lv:delete-events-request>");
    const auto events = deleted.all("lv:event");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(attr(events[0], "status"), "success");
    // An eid that does not exist fails alone, and the deletion listed before it still takes
    // effect.
    EXPECT_EQ(attr(events[1], "status"), "failure");
    EXPECT_TRUE(service.store().events_of(alice.uid).empty());
}

TEST_F(ServiceProtocol, DescriptionsAttributesAndDeletion) {
    const std::string guid = service.add_photo(alice.uid, "Old");
    const XmlElement described =
        send(alice, "/xml/1.0/updatedescription",
             "<lv:update-description-request NS>  <lv:media guid=\"" + guid +
                 "\">    <lv:description>Fish &amp; chips &lt;3</lv:description>  </lv:media>"
                 "</lv:update-description-request>");
    EXPECT_EQ(attr(described.first("lv:media"), "status"), "success");
    // The entities of the request are decoded once before storing: "&amp;" becomes "&" and "&lt;"
    // becomes "<".
    EXPECT_EQ(service.store().media(guid)->description, "Fish & chips <3");
    send(alice, "/updatemediaattributes",
         "<lv:update-attrs-request NS>  <lv:media guid=\"" + guid +
             "\">    <lv:meta-data>\r\n      <lv:attribute name=\"rotation\">90</lv:attribute>"
             "    </lv:meta-data>  </lv:media></lv:update-attrs-request>");
    // The reply was only checked for its status, so the store has to show the effect. Comparing
    // the whole map proves that nothing besides the rotation was stored.
    EXPECT_EQ(service.store().media(guid)->attributes, (service::Attributes{{"rotation", "90"}}));

    const std::string remove = "<lv:delete-media-request NS>  <lv:media guid=\"" + guid +
                               "\" /></lv:delete-media-request>";
    // Bob tries first, on a photo that still exists. Alice's success with the same document
    // afterwards shows that his attempt left it in place.
    EXPECT_EQ(error_code(send(bob, "/deletemedia", remove).first("lv:media")), "UnknownMediaGuid");
    EXPECT_EQ(attr(send(alice, "/deletemedia", remove).first("lv:media"), "status"), "success");
    EXPECT_FALSE(service.store().media(guid).has_value());
}

// The shared guest account's photos are the same for every first-time user: the guest itself may
// not change their title or attributes or delete them, and is told so per photo.
TEST_F(ServiceProtocol, TheGuestAccountsPhotosAreReadOnly) {
    // The read-only rule is tied to this particular account: the case before this one makes the
    // same three changes to Alice's photo, and they succeed.
    const TestAccount guest = service.add_account(service::kDemoGuest, service::kDemoGuest);
    const std::string guid = service.add_photo(guest.uid, "Welcome", {{"rotation", "0"}});
    // The element is left open on purpose: the first two requests add ">" and child elements, and
    // the deletion closes it at once with " />".
    const std::string item = "  <lv:media guid=\"" + guid + "\"";
    const std::pair<const char*, std::string> changes[] = {
        {"/xml/1.0/updatedescription",
         "<lv:update-description-request NS>" + item +
             "><lv:description>Mine</lv:description></lv:media></lv:update-description-request>"},
        {"/updatemediaattributes",
         "<lv:update-attrs-request NS>" + item +
             "><lv:meta-data><lv:attribute name=\"rotation\">90</lv:attribute></lv:meta-data>"
             "</lv:media></lv:update-attrs-request>"},
        {"/deletemedia", "<lv:delete-media-request NS>" + item + " /></lv:delete-media-request>"},
    };
    for (const auto& [path, body] : changes) {
        SCOPED_TRACE(path);
        const XmlElement reply = send(guest, path, body);
        const XmlElement* media = reply.first("lv:media");
        EXPECT_EQ(attr(media, "status"), "failure");
        EXPECT_EQ(error_code(media), "Forbidden");
        // Each level is checked for null, so a reply without an error or message shows up as an
        // empty string in the comparison.
        const XmlElement* error = media != nullptr ? media->first("lv:error") : nullptr;
        const XmlElement* message = error != nullptr ? error->first("lv:message") : nullptr;
        EXPECT_EQ(message != nullptr ? message->text : std::string(),
                  "The guest account's photos cannot be changed.");
    }
    // One look after all three attempts is enough: the photo must still exist with the title and
    // rotation it was created with.
    const auto kept = service.store().media(guid);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->description, "Welcome");
    EXPECT_EQ(kept->attributes, (service::Attributes{{"rotation", "0"}}));
}

// A download ticket serves one download (the programs fetch each file with a ticket of its own);
// an upload ticket every send until it expires (a retried upload sends to the same ticket).
TEST_F(ServiceProtocol, GrantedStorageUrlsServeTheirOwnFileAndKind) {
    const std::string guid = service.add_photo(alice.uid);
    const std::string thumb = service.store().media(guid)->files.at("thumb");
    // The last argument of grant() sets the direction: false gives a download ticket, true an
    // upload ticket.
    const std::string download = service.grant(guid, "thumb", false);
    EXPECT_EQ(transfer(download, "GET").body, thumb);
    EXPECT_EQ(transfer(download, "GET").status, 403);
    // A fresh ticket is needed here. The one above is used up, and its 403 would not show that the
    // direction is what is refused.
    EXPECT_EQ(transfer(service.grant(guid, "thumb", false), "PUT", "x").status, 403);
    EXPECT_EQ(transfer(service.https_origin() + "/storage/0123", "GET").status, 403);
    const std::string upload = service.grant(guid, "original", true);
    EXPECT_EQ(transfer(upload, "PUT", "first").status, 200);
    EXPECT_EQ(transfer(upload, "PUT", "new").status, 200);
    // Both sends were accepted on one ticket, and the later content replaced the earlier.
    EXPECT_EQ(service.store().media(guid)->files.at("original"), "new");
    EXPECT_EQ(service.last_request().method, "PUT");
    EXPECT_EQ(service.last_request().body, "new");
    // For a path that was not requested, last_request() gives a record with an empty method, which
    // is how a caller can tell that there was none.
    EXPECT_TRUE(service.last_request("/nothing").method.empty());
}

TEST_F(ServiceProtocol, DownloadEndpointServesManifestAndPackage) {
    service.store().set_manifest("1.2.0.5", true, "package bytes");
    const ProbeReply manifest =
        probe(ProbeRequest(service.download_url() + "/manifest.xml", service.ca_file()));
    const XmlElement root = service::parse_xml(manifest.body);
    EXPECT_EQ(attr(root.first("application"), "version"), "1.2.0.5");
    EXPECT_EQ(attr(root.first("application"), "mandatory"), "true");
    // The package names its version in its last line, under the signature.
    EXPECT_EQ(probe(ProbeRequest(service.download_url() + "/Lumivale.exe", service.ca_file())).body,
              "package bytes\n# lumivale-update-version: 1.2.0.5\n");
    // The fourth argument gives the package a version of its own, here different from the
    // manifest's. This content already ends in a line break and gets no second one, whereas
    // "package bytes" above had one added before the version line.
    service.store().set_manifest("1.2.0.5", true, "#!/bin/sh\n", "1.0.0.9");
    EXPECT_EQ(probe(ProbeRequest(service.download_url() + "/Lumivale.exe", service.ca_file())).body,
              "#!/bin/sh\n# lumivale-update-version: 1.0.0.9\n");
    // The manifest is fetched over plain HTTP, although the probe was given a CA file.
    EXPECT_EQ(service.requests_to("/manifest.xml").at(0).scheme, "http");
}

}  // namespace
}  // namespace lumivale::test
