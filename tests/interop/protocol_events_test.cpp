// Notification operations against the local service: new and all events, deleting events.
#include <gtest/gtest.h>

#include "core/exceptions.h"
#include "interop/ops/event_ops.h"
#include "tests/interop/protocol_service.h"

namespace lumivale::test {
namespace {

using Interop::Event;

// Runs the event requests against a local service whose store holds two events for one account,
// and checks both the objects they return and the requests they send. The fixture stores the
// events before each of its tests and keeps their ids, which the tests compare with listed events
// or name for deletion. The tests of odd replies use no fixture: they put a canned reply in place
// and look at what the request makes of it.
class Events : public ProtocolTest {
protected:
    void SetUp() override {
        ProtocolTest::SetUp();
        service.add_account("bob@example.org", "pw");
        // The first address is the account whose list receives the event, the second the one the
        // event reports as its uid. This event carries meta-data and the next has none, so a
        // listing shows both cases.
        e1 = service.store().add_event("alice@example.org", "bob@example.org", "friend-invite",
                                       {{"a", "1"}, {"b", "2"}});
        e2 = service.store().add_event("alice@example.org", "bob@example.org", "new-media");
    }
    std::string e1;
    std::string e2;
};

TEST_F(Events, NewEventsAreListedOnceWithTheirMetaData) {
    Interop::GetNewEventsRequest request(token);
    const auto result = request.Invoke();
    ASSERT_NE(result, nullptr);
    const auto events = result->GetEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(core::wide_to_utf8(events[0]->GetEid()), e1);
    EXPECT_EQ(events[0]->GetUid(), L"bob@example.org");
    EXPECT_EQ(events[0]->GetType(), L"friend-invite");
    EXPECT_EQ(events[0]->GetMetaData(), (Event::MetaData{{L"a", L"1"}, {L"b", L"2"}}));
    EXPECT_TRUE(events[1]->GetMetaData().empty());

    // Looked up before the second request for new events below, while just one has been sent to
    // this path.
    const auto sent = only_request("/getnewevents");
    EXPECT_EQ(sent.method, "GET");
    EXPECT_EQ(sent.path, Service::path("/getnewevents"));
    EXPECT_EQ(sent.header("Authorization"), alice.authorization());
    EXPECT_TRUE(sent.body.empty());

    // Delivered events are not new any more; all events still lists them.
    EXPECT_TRUE(Interop::GetNewEventsRequest(token).Invoke()->GetEvents().empty());
    const auto all = Interop::GetAllEventsRequest(token).Invoke();
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->GetEvents().size(), 2u);
    EXPECT_EQ(only_request("/getallevents").method, "GET");
}

TEST_F(Events, DeleteSendsEidsAndSetsEachEventsStatusAndError) {
    auto first = std::make_shared<Event>();
    first->SetEid(core::utf8_to_wide(e1));
    auto unknown = std::make_shared<Event>();
    // This eid is unknown to the store, and its characters have to be escaped in an XML attribute,
    // which the body check below relies on.
    unknown->SetEid(L"nope&<\"");
    auto untouched = std::make_shared<Event>();
    untouched->SetEid(core::utf8_to_wide(e2));
    untouched->SetStatus(L"before");

    Interop::DeleteEventsRequest request(token, {first, unknown});
    const auto result = request.Invoke();
    ASSERT_EQ(result->GetEvents().size(), 2u);
    // The result holds the caller's own event object, not a copy, so the status can be read
    // through either.
    EXPECT_EQ(result->GetEvents()[0], first);

    EXPECT_EQ(first->GetStatus(), L"success");
    EXPECT_EQ(first->GetError(), nullptr);
    // An event the service cannot delete does not make the call throw: the failure is set on that
    // event, and the other one in the same request still succeeds.
    EXPECT_EQ(unknown->GetStatus(), L"failure");
    ASSERT_NE(unknown->GetError(), nullptr);
    EXPECT_EQ(unknown->GetError()->GetCode(), Interop::MessageErrorCode::InvalidDataFormat());
    EXPECT_EQ(unknown->GetError()->GetMessage(), L"The event is unknown.");
    EXPECT_EQ(untouched->GetStatus(), L"before");
    // Two events were stored and one was deleted; the one left out of the request remains.
    EXPECT_EQ(service.store().events_of("alice@example.org").size(), 1u);

    const auto sent = only_request("/deleteevents");
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.header("Authorization"), alice.authorization());
    // The whole body is compared, so the order of the events, the two spaces before each and the
    // escaped eid are all fixed here.
    EXPECT_EQ(sent.body, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><lv:delete-events-request " +
                             ns() + ">  <lv:event eid=\"" + e1 +
                             "\" />  <lv:event eid=\"nope&amp;&lt;&quot;\" />"
                             "</lv:delete-events-request>");
}

TEST_F(Events, FailuresAreCoreExceptions) {
    // The status counts only for the first row; the others fail through their body and leave it 0.
    const struct {
        FaultKind kind;
        int status;
        const char* name;
    } faults[] = {
        {FaultKind::status, 500, "http 500"},
        {FaultKind::malformed_xml, 0, "malformed"},
        {FaultKind::invalid_utf8, 0, "invalid utf-8"},
        {FaultKind::empty_body, 0, "empty"},
    };
    for (const auto& f : faults) {
        Fault fault;
        fault.kind = f.kind;
        fault.status = f.status;
        fault.path = Service::path("/getnewevents");
        // The fault serves one request, so it is used up by the call below and the next row meets
        // only its own.
        fault.times = 1;
        service.add_fault(fault);
        EXPECT_THROW(Interop::GetNewEventsRequest(token).Invoke(), core::core_exception) << f.name;
    }
    // Caught by hand instead of with EXPECT_THROW, because the exception's status has to be read
    // as well.
    try {
        Interop::GetAllEventsRequest(L"d3Jvbmc=").Invoke();
        ADD_FAILURE();
    } catch (const core::http_exception& e) {
        EXPECT_EQ(e.status(), 403);
    }
}

TEST(EventReplies, ShapesTheServiceDoesNotSend) {
    const auto events = [](const std::wstring& reply, bool all) {
        // The canned reply has to be in place before the request is invoked, and it lasts until
        // the lambda returns.
        CannedReply canned(reply);
        return all ? Interop::GetAllEventsRequest(L"t").Invoke()
                   : Interop::GetNewEventsRequest(L"t").Invoke();
    };
    // Another root still lists new events; all events insists on its root. An attribute counts
    // wherever it stands inside an event, and one outside every event is passed over.
    const auto listed = events(
        L"<x><attribute name='z'>9</attribute><event eid='1' uid='u' type='t'>"
        L"<attribute name='a'>1</attribute><meta-data><attribute name='a'>2</attribute>"
        L"<attribute name='c'/></meta-data><extra><attribute name='b'>3</attribute></extra>"
        L"</event><event eid='1' uid='u' type='t'/></x>",
        false);
    // Both events have eid 1 and both are listed: equal eids are not merged.
    ASSERT_EQ(listed->GetEvents().size(), 2u);
    // For the name a, the later value 2 replaces 1. The c without text is left out, b counts
    // although it stands in another element, and z belongs to no event.
    EXPECT_EQ(listed->GetEvents()[0]->GetMetaData(), (Event::MetaData{{L"a", L"2"}, {L"b", L"3"}}));
    EXPECT_TRUE(listed->GetEvents()[1]->GetMetaData().empty());
    EXPECT_TRUE(events(L"<get-all-events-response/>", true)->GetEvents().empty());
    EXPECT_THROW(events(L"<x/>", true), core::xml_exception);
    // Without a type the event is refused, even though any root is accepted here.
    EXPECT_THROW(events(L"<r><event eid='1' uid='u'/></r>", false), core::xml_exception);

    // The delete reply: an eid the request lacks fails; an item's error is its own.
    auto a = std::make_shared<Event>();
    a->SetEid(L"a");
    auto b = std::make_shared<Event>();
    b->SetEid(L"b");
    {
        CannedReply canned(
            L"<delete-events-response><event eid='a' "
            L"status='failure'><error><code>NoSuchContact</code>"
            L"<message>m</message></error></event><event eid='b' "
            L"status='odd'/></delete-events-response>");
        // The result is dropped, since the reply's statuses and errors are written into a and b
        // themselves.
        Interop::DeleteEventsRequest(L"t", {a, b}).Invoke();
    }
    EXPECT_EQ(a->GetError()->GetCode(), Interop::MessageErrorCode::NoSuchContact());
    EXPECT_EQ(b->GetError(), nullptr);
    // A status outside the usual words is kept as it came and brings no error with it.
    EXPECT_EQ(b->GetStatus(), L"odd");
    CannedReply canned(
        L"<delete-events-response><event eid='c' status='success'/></delete-events-response>");
    // The request names only a, so the reply's c has no event to be set on.
    EXPECT_THROW(Interop::DeleteEventsRequest(L"t", {a}).Invoke(), core::argument_exception);
    // The delete reply insists on its own root.
    CannedReply other(
        L"<get-all-events-response><event eid='a' status='success'/>"
        L"</get-all-events-response>");
    try {
        Interop::DeleteEventsRequest(L"t", {a}).Invoke();
        ADD_FAILURE();
    } catch (const core::argument_exception& e) {
        // An unknown eid and a wrong root throw the same type, so only the text shows that the
        // root was the cause. The event inside has a requested eid and would not fail by itself.
        EXPECT_STREQ(e.what(), "Cannot parse the start element: get-all-events-response");
    }
}

}  // namespace
}  // namespace lumivale::test
