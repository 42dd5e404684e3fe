/*
 * Checks what each event reports about itself: its id, name and message, and the exact lines it
 * writes to the log when dumped. A table pairs events with their expected values, and one test
 * runs through it, dumping each event and taking the captured entries before moving on to the
 * next. Separate tests cover what the table does not: passwords stay out of the log, dumping a
 * stream does not fetch its file, and percent signs in a payload are printed as they are. Small
 * builders make the payload objects for the rows. The comparisons are exact, so a change to an id
 * or a dump format needs a matching change here.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "interop/values/event.h"
#include "logic/events/events.h"
#include "tests/events/fakes.h"
#include "tests/support/log_capture.h"

namespace {

using namespace Logic::Event;
using lumivale_test::FakeFilter;
using lumivale_test::FakeRecord;
using lumivale_test::FakeStream;
using lumivale_test::LogCapture;

// One row of the table. The message is what GetMessage returns and is separate from the dump: a
// failed gallery unsubscription has a message, but its dump line shows only the gallery id. The
// lines are the whole dump in order, so a dump of several entries lists every one of them.
struct DumpCase {
    // Held through the base class because the rows mix event types, and shared because the rows
    // are copied out of an initializer list, which a unique pointer would not allow.
    std::shared_ptr<EventBase> event;
    int id;
    std::wstring name;
    std::wstring message;
    std::vector<std::wstring> lines;
};

// Stores a clone, since the event passed in is usually a temporary that ends with the row's
// expression. As a result the table test checks clones throughout, so a Clone that lost part of
// the payload would show up as a wrong message or dump line.
template <class E>
std::shared_ptr<EventBase> Make(const E& event) {
    return std::shared_ptr<EventBase>(event.Clone());
}

// Builds an event as the fetch results carry it. Only the eid, uid and type show up in the dumps.
std::shared_ptr<Interop::Event> ServerEvent(const std::wstring& eid, const std::wstring& uid,
                                            const std::wstring& type) {
    auto event = std::make_shared<Interop::Event>();
    event->SetEid(eid);
    event->SetUid(uid);
    event->SetType(type);
    event->SetStatus(L"success");
    // The status and this attribute are set so that a dump which started to print them would no
    // longer match the expected lines.
    event->SetAttribute(L"hidden", L"never dumped");
    return event;
}

// Wraps the same kind of server event for the notification window. The uid appears there under
// another label: u1 is dumped as "Owner: u1", while the fetch results print "Uid: u1".
Logic::NotifyEvent Notification(const std::wstring& eid, const std::wstring& uid,
                                const std::wstring& type) {
    return Logic::NotifyEvent(*ServerEvent(eid, uid, type));
}

// Title and description may be empty. The dump then keeps the labels with nothing after them, as
// the row for g2 expects.
std::shared_ptr<Logic::Gallery> MakeGallery(const std::wstring& id, const std::wstring& title,
                                            const std::wstring& description) {
    auto gallery = std::make_shared<Logic::Gallery>(id);
    gallery->Title = title;
    gallery->Description = description;
    return gallery;
}

// Shared by the payload and the expected values, so a row cannot fail because of a typing
// difference between the two. The text has parentheses and an apostrophe, which must come through
// unchanged.
const std::wstring kJoin = L"Join Lumivale (it's free) to share favorite photos with friends.";
const std::wstring kSignIn =
    L"Unable to sign in. Check your email address and password or create a new account.";

// Builds new payload objects on each call. An event may have several rows when its dump depends on
// the payload, for instance with an empty and a filled list, or with and without an error text.
std::vector<DumpCase> Cases() {
    auto profile = std::make_shared<Logic::UserProfile>(L"a@x", L"premium", 500);
    // The uploaded count is set apart from the constructor's limit, and the profile row expects
    // both: "Limit: 500, Uploaded: 12".
    profile->Uploaded = 12;
    // Status 9 has no name, so ben's line ends in an empty "Status: ". In the other rows 1 prints
    // as Authorized and 0 as Undefined.
    Logic::Friend ben(L"ben", 9);
    ben.PhotoCount = 4;
    // Neither the photo count nor this flag belongs in the friend's line; the values are set to
    // show that they stay out.
    ben.IsShown = false;
    // List events write a header line and then one line per item. With an empty list most rows
    // expect the header alone, but the two server event fetches add a line of their own: "# No New
    // Events Available" for the new ones and "# No Events Available" for all. Booleans are printed
    // in capitals except in RecordGetUnshownSucceeded, which uses lower case, so the difference
    // has to be kept. Empty strings leave their label in place, as in "[Owner: , Link: ]", unless
    // a row shows the whole field being left out.
    return {
        {Make(ApplicationExit()), 2, L"ApplicationExit", L"", {L"DUMP EVENT: ApplicationExit(2)"}},
        {Make(ApplicationRenderStateChanged(true)),
         6,
         L"ApplicationRenderStateChanged",
         L"",
         {L"DUMP EVENT: ApplicationRenderStateChanged(6) [IsPaused: TRUE]"}},
        {Make(ConnectionStateChangedEvent(false)),
         7,
         L"ConnectionStateChangedEvent",
         L"",
         {L"DUMP EVENT: ConnectionStateChangedEvent(7) [IsConnected: FALSE]"}},
        {Make(AccountLogInFailed(L"a@x", kSignIn)),
         13,
         L"AccountLogInFailed",
         kSignIn,
         {L"DUMP EVENT: AccountLogInFailed(13) [Login: a@x, Error: " + kSignIn + L"]"}},
        {Make(AccountRegisterFailed(L"", L"Please enter a valid email address.")),
         17,
         L"AccountRegisterFailed",
         L"Please enter a valid email address.",
         {L"DUMP EVENT: AccountRegisterFailed(17) [Login: , Error: Please enter a valid email "
          L"address.]"}},
        {Make(AccountIsExistsSucceeded(L"b@x", true)),
         18,
         L"AccountIsExistsSucceeded",
         L"",
         {L"DUMP EVENT: AccountIsExistsSucceeded(18) [Account: b@x, IsExists: TRUE]"}},
        {Make(AccountGetProfileSucceeded(L"a@x", profile)),
         20,
         L"AccountGetProfileSucceeded",
         L"",
         {L"DUMP EVENT: AccountGetProfileSucceeded(20) [Account: a@x, Type: premium, Limit: 500, "
          L"Uploaded: 12]"}},
        {Make(AccountPasswordRenewSucceeded(L"a@x", L"n3w-S3cret", false)),
         24,
         L"AccountPasswordRenewSucceeded",
         L"",
         {L"DUMP EVENT: AccountPasswordRenewSucceeded(24) [Account: a@x, IsRenew: FALSE]"}},
        {Make(NavigateNextPending()),
         35,
         L"NavigateNextPending",
         L"",
         {L"DUMP EVENT: NavigateNextPending(35)"}},
        {Make(PlaylistFilterSet(
             std::make_shared<FakeFilter>(L"u42", Logic::RecordStreamType::Original, 3))),
         38,
         L"PlaylistFilterSet",
         L"",
         {L"DUMP EVENT: PlaylistFilterSet(38) [Filter:> Owner: u42, Type: original, Gen#: 3]"}},
        {Make(WindowAboutOpened(1021)),
         40,
         L"WindowAboutOpened",
         L"",
         {L"DUMP EVENT: WindowAboutOpened(40) [WindowId: 1021]"}},
        {Make(WindowClosed(0)),
         43,
         L"WindowClosed",
         L"",
         {L"DUMP EVENT: WindowClosed(43) [WindowId: 0]"}},
        {Make(WindowNotifyUpdateOpen(L"", true)),
         45,
         L"WindowNotifyUpdateOpen",
         L"",
         {L"DUMP EVENT: WindowNotifyUpdateOpen(45) [Package: ]"}},
        {Make(WindowNotifyMessageOpen(L"No new messages.")),
         46,
         L"WindowNotifyMessageOpen",
         L"No new messages.",
         {L"DUMP EVENT: WindowNotifyMessageOpen(46) [Message: No new messages.]"}},
        {Make(WindowNotifyEventsOpen({Notification(L"e1", L"u1", L"YouWereAuthorized"),
                                      Notification(L"e2", L"u2", L"PhotoAdded")})),
         47,
         L"WindowNotifyEventsOpen",
         L"",
         {L"DUMP EVENT: WindowNotifyEventsOpen(47)",
          L"DUMP EVENT: #NotifyEvent: [Eid: e1, Owner: u1, Type: YouWereAuthorized]",
          L"DUMP EVENT: #NotifyEvent: [Eid: e2, Owner: u2, Type: PhotoAdded]"}},
        {Make(WindowNotifyEventsOpen(std::vector<Logic::NotifyEvent>())),
         47,
         L"WindowNotifyEventsOpen",
         L"",
         {L"DUMP EVENT: WindowNotifyEventsOpen(47)"}},
        {Make(WindowShowPanelsEnd()),
         51,
         L"WindowShowPanelsEnd",
         L"",
         {L"DUMP EVENT: WindowShowPanelsEnd(51)"}},
        {Make(RecordPutSucceeded(L"/p/a.jpg", std::make_shared<FakeRecord>(L"g/1", L"t"))),
         53,
         L"RecordPutSucceeded",
         L"",
         {L"DUMP EVENT: RecordPutSucceeded(53) [File: /p/a.jpg]"}},
        {Make(RecordPutFailed(L"/p/a.jpg", L"MediaLimitExceeded")),
         54,
         L"RecordPutFailed",
         L"MediaLimitExceeded",
         {L"DUMP EVENT: RecordPutFailed(54) [File: /p/a.jpg, Error: MediaLimitExceeded]"}},
        {Make(RecordDelFailed(L"g/1",
                              L"We were unable to delete the photo. Please try again later.")),
         57,
         L"RecordDelFailed",
         L"We were unable to delete the photo. Please try again later.",
         {L"DUMP EVENT: RecordDelFailed(57) [Guid: g/1, Error: We were unable to delete the photo. "
          L"Please try again later.]"}},
        {Make(RecordsGone(L"u1", {std::make_shared<FakeRecord>(L"g/1", L"t"),
                                  std::make_shared<FakeRecord>(L"g/2", L"t")})),
         106,
         L"RecordsGone",
         L"",
         {L"DUMP EVENT: RecordsGone(106) [Account: u1, Count: 2]"}},
        {Make(RecordsAdded(L"u1", {std::make_shared<FakeRecord>(L"g/3", L"t")})),
         107,
         L"RecordsAdded",
         L"",
         {L"DUMP EVENT: RecordsAdded(107) [Account: u1, Count: 1]"}},
        {Make(RecordUpdateAttributesSucceeded(std::make_shared<FakeRecord>(L"g/1", L"t"))),
         60,
         L"RecordUpdateAttributesSucceeded",
         L"",
         {L"DUMP EVENT: RecordUpdateAttributesSucceeded(60)"}},
        {Make(RecordGetUnshownSucceeded(L"u7", true, 0)),
         62,
         L"RecordGetUnshownSucceeded",
         L"",
         {L"DUMP EVENT: RecordGetUnshownSucceeded(62) [Account: u7, IsInvokedByUser: true, Gen#: "
          L"0]"}},
        {Make(RecordGetUnshownSucceeded(L"u7", false, 3)),
         62,
         L"RecordGetUnshownSucceeded",
         L"",
         {L"DUMP EVENT: RecordGetUnshownSucceeded(62) [Account: u7, IsInvokedByUser: false, "
          L"Gen#: 3]"}},
        {Make(RecordStreamGetSucceeded(std::make_shared<FakeStream>(L"u1", L"/s/original/a.jpg"))),
         66,
         L"RecordStreamGetSucceeded",
         L"",
         {L"DUMP EVENT: RecordStreamGetSucceeded(66) [Owner: u1, Link: /s/original/a.jpg]"}},
        {Make(RecordStreamGetPending(std::make_shared<FakeStream>(L"", L""))),
         68,
         L"RecordStreamGetPending",
         L"",
         {L"DUMP EVENT: RecordStreamGetPending(68) [Owner: , Link: ]"}},
        {Make(RecordDescriptionGetSucceeded(std::make_shared<FakeRecord>(L"g/1", L"Beach"))),
         69,
         L"RecordDescriptionGetSucceeded",
         L"",
         {L"DUMP EVENT: RecordDescriptionGetSucceeded(69) [Guid: g/1, Description: Beach]"}},
        {Make(RecordDescriptionUpdateFailed(std::make_shared<FakeRecord>(L"", L"Beach"), L"No.")),
         73,
         L"RecordDescriptionUpdateFailed",
         L"No.",
         {L"DUMP EVENT: RecordDescriptionUpdateFailed(73) [Guid: , Error: No.]"}},
        // The service's reason is dumped only when there is one.
        {Make(RecordDescriptionUpdateFailed(std::make_shared<FakeRecord>(L"g/2", L"Dawn"), L"")),
         73,
         L"RecordDescriptionUpdateFailed",
         L"",
         {L"DUMP EVENT: RecordDescriptionUpdateFailed(73) [Guid: g/2]"}},
        {Make(RecordUpdateAttributesFailed(std::make_shared<FakeRecord>(L"g/3", L"Dawn"),
                                           L"Forbidden")),
         61,
         L"RecordUpdateAttributesFailed",
         L"Forbidden",
         {L"DUMP EVENT: RecordUpdateAttributesFailed(61) [Error: Forbidden]"}},
        {Make(RecordUpdateAttributesFailed(std::make_shared<FakeRecord>(L"g/3", L"Dawn"), L"")),
         61,
         L"RecordUpdateAttributesFailed",
         L"",
         {L"DUMP EVENT: RecordUpdateAttributesFailed(61)"}},
        {Make(FriendAddFailed(Logic::Friend(L"carl", 0), kJoin)),
         75,
         L"FriendAddFailed",
         kJoin,
         {L"DUMP EVENT: FriendAddFailed(75) [Name: carl, Status: Undefined, Error: " + kJoin +
          L"]"}},
        {Make(FriendRefreshSucceeded({Logic::Friend(L"anna", 1), ben})),
         80,
         L"FriendRefreshSucceeded",
         L"",
         {L"DUMP EVENT: FriendRefreshSucceeded(80)",
          L"DUMP EVENT: #Friend: [Name: anna, Status: Authorized]",
          L"DUMP EVENT: #Friend: [Name: ben, Status: ]"}},
        {Make(FriendRefreshSucceeded(std::vector<Logic::Friend>())),
         80,
         L"FriendRefreshSucceeded",
         L"",
         {L"DUMP EVENT: FriendRefreshSucceeded(80)"}},
        {Make(GalleryRefreshMySucceeded(
             {MakeGallery(L"g1", L"Birds", L"Wings"), MakeGallery(L"g2", L"", L"")})),
         84,
         L"GalleryRefreshMySucceeded",
         L"",
         {L"DUMP EVENT: GalleryRefreshMySucceeded(84)",
          L"DUMP EVENT: #Gallery: [Id: g1, Title: Birds, Description: Wings]",
          L"DUMP EVENT: #Gallery: [Id: g2, Title: , Description: ]"}},
        {Make(GalleryRefreshAllSucceeded(std::vector<std::shared_ptr<Logic::Gallery>>())),
         82,
         L"GalleryRefreshAllSucceeded",
         L"",
         {L"DUMP EVENT: GalleryRefreshAllSucceeded(82)"}},
        {Make(GalleryRecordRefreshFailed(L"g1")),
         87,
         L"GalleryRecordRefreshFailed",
         L"",
         {L"DUMP EVENT: GalleryRecordRefreshFailed(87) [GalleryId: g1]"}},
        {Make(GalleryUnsubscribeFailed(L"g1", kJoin)),
         91,
         L"GalleryUnsubscribeFailed",
         kJoin,
         {L"DUMP EVENT: GalleryUnsubscribeFailed(91) [GalleryId: g1]"}},
        {Make(EventGetNewSucceeded(std::vector<std::shared_ptr<Interop::Event>>())),
         92,
         L"EventGetNewSucceeded",
         L"",
         {L"DUMP EVENT: EventGetNewSucceeded(92)", L"# No New Events Available"}},
        {Make(EventGetNewSucceeded({ServerEvent(L"e2", L"u2", L"PhotoAdded"),
                                    ServerEvent(L"e1", L"u1", L"YouWereAuthorized")})),
         92,
         L"EventGetNewSucceeded",
         L"",
         {L"DUMP EVENT: EventGetNewSucceeded(92)", L"#Event [Eid: e2, Uid: u2, Type: PhotoAdded]",
          L"#Event [Eid: e1, Uid: u1, Type: YouWereAuthorized]"}},
        {Make(EventGetAllSucceeded(std::vector<std::shared_ptr<Interop::Event>>())),
         94,
         L"EventGetAllSucceeded",
         L"",
         {L"DUMP EVENT: EventGetAllSucceeded(94)", L"# No Events Available"}},
        {Make(EventGetAllSucceeded({ServerEvent(L"e1", L"u1", L"YouWereAuthorized")})),
         94,
         L"EventGetAllSucceeded",
         L"",
         {L"DUMP EVENT: EventGetAllSucceeded(94)",
          L"#Event [Eid: e1, Uid: u1, Type: YouWereAuthorized]"}},
        {Make(EventDeleteFailed(L"e1")),
         97,
         L"EventDeleteFailed",
         L"",
         {L"DUMP EVENT: EventDeleteFailed(97) [Eid: e1]"}},
        {Make(UpdateCheckSucceeded(L"Lumivale.exe", true, false)),
         98,
         L"UpdateCheckSucceeded",
         L"",
         {L"DUMP EVENT: UpdateCheckSucceeded(98) [Package: Lumivale.exe, IsNewAvailable: TRUE, "
          L"IsMandatory: FALSE]"}},
        {Make(UpdateDownloadFailed()),
         102,
         L"UpdateDownloadFailed",
         L"",
         {L"DUMP EVENT: UpdateDownloadFailed(102)"}},
        {Make(UpdateInstallFailed(L"/tmp/Lumivale.exe")),
         104,
         L"UpdateInstallFailed",
         L"",
         {L"DUMP EVENT: UpdateInstallFailed(104) [LocalPath: /tmp/Lumivale.exe]"}},
        {Make(RecordPutKeeping(true)),
         105,
         L"RecordPutKeeping",
         L"",
         {L"DUMP EVENT: RecordPutKeeping(105) [IsKeeping: TRUE]"}},
    };
}

TEST(EventDump, EachEventWritesItsExactEntriesAtDebugSeverity) {
    auto& log = LogCapture::Instance();
    // Drops entries left by earlier tests, which would otherwise be counted with the first row.
    log.Take();
    // The loop keeps the returned vector alive until it ends, so the reference to each row stays
    // valid.
    for (const auto& c : Cases()) {
        // Adds the event's name to failure messages. Several rows share a name, so the printed
        // values are what tells those apart.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.event->GetId(), c.id);
        EXPECT_EQ(c.event->GetName(), c.name);
        EXPECT_EQ(c.event->GetMessage(), c.message);
        // No row asks for a background event, so this checks that the flag is off by default and
        // that cloning does not turn it on.
        EXPECT_FALSE(c.event->GetIsBackground());
        c.event->Dump();
        // Taking the entries also empties the capture, so each row sees only the lines of its own
        // dump.
        const auto entries = log.Take();
        std::vector<std::wstring> lines;
        for (const auto& entry : entries) {
            EXPECT_EQ(entry.severity, L"debug");
            lines.push_back(entry.message);
        }
        // Comparing the whole list means that a missing, extra or reordered line fails as well as
        // a wrong one.
        EXPECT_EQ(lines, c.lines);
    }
}

TEST(EventDump, SecretsNeverReachTheLog) {
    auto& log = LogCapture::Instance();
    log.Take();
    // The two events hide their secret in different ways: this one prints a mask in its place, the
    // renewal below leaves the field out altogether. The mask does not follow the length: the
    // password has nine characters and the mask eight asterisks.
    AccountRegisterSucceeded registered(L"new@x", L"pa55-W0rd");
    registered.Dump();
    AccountPasswordRenewSucceeded renewed(L"new@x", L"n3w-S3cret", true);
    renewed.Dump();
    const auto lines = log.Messages();
    // An assertion rather than an expectation, because the lines are indexed right after it.
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0],
              L"DUMP EVENT: AccountRegisterSucceeded(16) [Login: new@x, Password: ********]");
    EXPECT_EQ(lines[1],
              L"DUMP EVENT: AccountPasswordRenewSucceeded(24) [Account: new@x, IsRenew: TRUE]");
    // Overlaps with the exact comparisons on purpose of coverage: if the expected texts above are
    // changed along with a dump format, this search still fails when either secret turns up in any
    // line.
    for (const auto& line : lines) {
        EXPECT_EQ(line.find(L"pa55-W0rd"), std::wstring::npos);
        EXPECT_EQ(line.find(L"n3w-S3cret"), std::wstring::npos);
    }
    // The payload itself keeps the secret for the observers that need it.
    EXPECT_EQ(registered.GetPassword(), L"pa55-W0rd");
    EXPECT_EQ(renewed.GetNewPassword(), L"n3w-S3cret");
}

// The dump needs only the owner and the link of a stream, and reading those must not load its
// content. Otherwise writing a log line could start a transfer.
TEST(EventDump, StreamDumpNeverFetchesTheFile) {
    auto stream = std::make_shared<FakeStream>(L"u1", L"/s/thumb/a.jpg");
    RecordStreamGetFailed(stream).Dump();
    // Both events share one stream, so its counter covers the two dumps together.
    RecordStreamGetPending(stream).Dump();
    // Discards the lines unread, as this test is about the fetch count and not the text.
    LogCapture::Instance().Take();
    EXPECT_EQ(stream->fetches, 0);
}

TEST(EventDump, PlaceholderLikeTextInPayloadIsPrintedVerbatim) {
    auto& log = LogCapture::Instance();
    log.Take();
    // If the login were used as a format string, %s and %d would ask for arguments that do not
    // exist and %% would shrink to a single percent sign. Expecting all of it back unchanged shows
    // that the payload is treated as data.
    AccountLogInStarted(L"%s%d%%@x").Dump();
    EXPECT_EQ(log.Messages(),
              std::vector<std::wstring>{L"DUMP EVENT: AccountLogInStarted(11) [Login: %s%d%%@x]"});
}

}  // namespace
