/*
 * Checks small value types for friends, notifications, stream kinds and user profiles: what they
 * answer once built and which fields decide whether two are equal. The tests build their values on
 * the spot and share no state, so they can run in any order. The notification tests first fill a
 * protocol event through its setters and then wrap it.
 */
#include <gtest/gtest.h>

#include <string>

#include "interop/values/event.h"
#include "logic/model/friend.h"
#include "logic/model/notify_event.h"
#include "logic/model/record_stream_type.h"
#include "logic/model/user_profile.h"

namespace {

TEST(FriendValue, StatusTextCoversEveryStateAndNothingElse) {
    const struct {
        int status;
        const wchar_t* text;
    } cases[] = {{0, L"Undefined"},
                 {1, L"Authorized"},
                 {2, L"NonAuthorized"},
                 {3, L"Invited"},
                 {4, L"NotInList"},
                 {5, L""},
                 {-1, L""},
                 {9, L""}};
    // Numbers on both sides of the known range 0 to 4, such as -1 and 5, must give an empty text.
    for (const auto& c : cases) {
        EXPECT_EQ(Logic::Friend(L"anna", c.status).GetStatusText(), c.text) << c.status;
    }
}

TEST(FriendValue, NewFriendIsShownWithoutPhotosAndComparesByName) {
    Logic::Friend anna(L"anna", 1);
    EXPECT_EQ(anna.PhotoCount, 0);
    EXPECT_TRUE(anna.IsShown);
    Logic::Friend other(L"anna", 3);
    other.IsShown = false;
    // Status and IsShown differ between the two, so equality can rest on neither; the name is
    // compared with its case.
    EXPECT_EQ(anna, other);
    EXPECT_NE(anna, Logic::Friend(L"Anna", 1));
}

TEST(NotifyEventValue, ReadsTheWrappedProtocolEvent) {
    Interop::Event event;
    event.SetEid(L"e1");
    event.SetUid(L"u1");
    event.SetType(L"YouWereAuthorized");
    event.SetAttribute(L"count", L"3");
    const Logic::NotifyEvent notification(event);
    // Changing the source after wrapping shows that the notification does not follow later edits:
    // it still answers e1.
    event.SetEid(L"changed");
    EXPECT_EQ(notification.GetEid(), L"e1");
    EXPECT_EQ(notification.GetOwner(), L"u1");
    EXPECT_EQ(notification.GetType(), L"YouWereAuthorized");
    EXPECT_EQ(notification.GetAttribute(L"count"), L"3");
    EXPECT_EQ(notification.GetAttribute(L"missing"), L"");
}

TEST(NotifyEventValue, EqualByEidOnly) {
    Interop::Event a;
    a.SetEid(L"e1");
    a.SetType(L"x");
    Interop::Event b;
    b.SetEid(L"e1");
    b.SetType(L"y");
    // The types x and y differ while the eid is the same.
    EXPECT_EQ(Logic::NotifyEvent(a), Logic::NotifyEvent(b));
    b.SetEid(L"e2");
    EXPECT_NE(Logic::NotifyEvent(a), Logic::NotifyEvent(b));
}

TEST(RecordStreamTypeValue, FromNameIsExactAndCaseSensitive) {
    EXPECT_EQ(Logic::RecordStreamType::FromName(L"original"), Logic::RecordStreamType::Original);
    EXPECT_EQ(Logic::RecordStreamType::FromName(L"thumb"), Logic::RecordStreamType::Thumb);
    // A capital letter is enough to miss the name, and a miss gives Empty.
    EXPECT_EQ(Logic::RecordStreamType::FromName(L"Original"), Logic::RecordStreamType::Empty);
    EXPECT_EQ(Logic::RecordStreamType::FromName(L""), Logic::RecordStreamType::Empty);
    EXPECT_EQ(Logic::RecordStreamType::Original.ToString(), L"original");
}

TEST(UserProfileValue, UploadedStartsAtZero) {
    const Logic::UserProfile profile(L"a@x", L"free", 500);
    EXPECT_EQ(profile.Uploaded, 0);
    EXPECT_EQ(profile.Limit, 500);
}

}  // namespace
