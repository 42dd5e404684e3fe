/*
 * Checks the event classes as values: what their constructors store, what a copy keeps, which null
 * payloads are refused and which handler a copy reaches. Events are built from literals and read
 * back through their getters. Clone hands the copy back on the heap, so a test that needs the
 * payload again goes through dynamic_cast; on a reference that throws for a wrong class and fails
 * the test. The last test stores clones as base pointers and lets Deliver pick the handler.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/exceptions.h"
#include "logic/events/event_observer.h"
#include "logic/events/events.h"
#include "tests/events/fakes.h"

namespace {

using namespace Logic::Event;

TEST(EventValue, ConstructorsFillThePayloadInParameterOrder) {
    const RecordGetUnshownSucceeded unshown(L"u7", true, 3);
    EXPECT_EQ(unshown.GetAccount(), L"u7");
    EXPECT_TRUE(unshown.GetIsInvokedByUser());
    EXPECT_EQ(unshown.GetGeneration(), 3);

    const UpdateCheckSucceeded check(L"Lumivale.exe", false, true);
    EXPECT_EQ(check.GetPackage(), L"Lumivale.exe");
    EXPECT_FALSE(check.GetIsNewAvailable());
    EXPECT_TRUE(check.GetIsMandatory());

    // Both texts have the same type and could be swapped without a compile error, hence the
    // different values.
    const AccountPasswordRenewSucceeded renew(L"a@x", L"secret", true);
    EXPECT_EQ(renew.GetAccount(), L"a@x");
    EXPECT_EQ(renew.GetNewPassword(), L"secret");
    EXPECT_TRUE(renew.GetIsRenew());
    EXPECT_EQ(renew.GetMessage(), L"");
}

TEST(EventValue, TextGoesToMessageOnlyWhereTheClassCarriesOne) {
    const GallerySubscribeFailed failed(L"g1", L"Gallery cannot be added at this time.");
    EXPECT_EQ(failed.GetGalleryId(), L"g1");
    EXPECT_EQ(failed.GetMessage(), L"Gallery cannot be added at this time.");
    const WindowNotifyMessageOpen message(L"No new messages.");
    EXPECT_EQ(message.GetMessage(), L"No new messages.");
}

TEST(EventValue, CopiesOwnTheirListsAndShareThePointedObjects) {
    std::vector<Logic::Friend> friends{Logic::Friend(L"anna", 1)};
    const FriendRefreshSucceeded original(friends);
    // Emptied before the copy is made: an event that merely referred to this vector would now
    // report 0 friends instead of 1.
    friends.clear();
    const FriendRefreshSucceeded copy = original;
    EXPECT_EQ(copy.GetFriends().size(), 1U);

    auto gallery = std::make_shared<Logic::Gallery>(L"g1");
    const GalleryRefreshAllSucceeded galleries(
        std::vector<std::shared_ptr<Logic::Gallery>>{gallery});
    const auto clone = galleries.Clone();
    const auto& cloned = dynamic_cast<const GalleryRefreshAllSucceeded&>(*clone);
    ASSERT_EQ(cloned.GetGalleries().size(), 1U);
    // Compares the pointers, not the galleries: the clone's list is its own, but its element is
    // the same object.
    EXPECT_EQ(cloned.GetGalleries()[0], gallery);
    EXPECT_EQ(clone->GetId(), 82);
    EXPECT_EQ(std::wstring(clone->GetName()), L"GalleryRefreshAllSucceeded");
}

TEST(EventValue, CloneKeepsTheMessage) {
    const WindowNotifyMessageOpen message(L"No new messages.");
    EXPECT_EQ(message.Clone()->GetMessage(), L"No new messages.");
    const WindowNotifyUpdateOpen update(L"Lumivale.exe", true);
    const auto copy = update.Clone();
    const auto& typed = dynamic_cast<const WindowNotifyUpdateOpen&>(*copy);
    EXPECT_EQ(typed.GetPackage(), L"Lumivale.exe");
    EXPECT_TRUE(typed.GetIsMandatory());
}

TEST(EventValue, EmptyPayloadObjectIsRefusedAtConstruction) {
    EXPECT_THROW(AccountGetProfileSucceeded(L"a@x", nullptr), core::argument_exception);
    EXPECT_THROW(PlaylistFilterSet(nullptr), core::argument_exception);
    EXPECT_THROW(RecordStreamGetPending(nullptr), core::argument_exception);
    EXPECT_THROW(RecordDescriptionGetFailed(nullptr), core::argument_exception);
}

// Keeps a text for the last event it handled. The using-declaration is needed because the two
// overrides would otherwise hide the inherited overloads for the remaining events.
class LastHandler : public Logic::IEventObserver {
public:
    using IEventObserver::OnEvent;
    void OnEvent(const WindowOpened& event) override {
        last = L"WindowOpened " + std::to_wstring(event.GetWindowId());
    }
    void OnEvent(const WindowClosed& event) override {
        last = L"WindowClosed " + std::to_wstring(event.GetWindowId());
    }
    std::wstring last;
};

TEST(EventValue, AHeapCopyReachesTheHandlerOfItsOwnClass) {
    LastHandler observer;
    std::vector<std::unique_ptr<EventBase>> posted;
    // The temporary event is gone after this statement, so the clone must hold everything that
    // Deliver later needs.
    posted.push_back(WindowOpened(1021).Clone());
    posted.push_back(WindowClosed(0).Clone());
    posted.push_back(WindowAboutOpened(1001).Clone());  // no handler: the default does nothing
    posted[0]->Deliver(observer);
    EXPECT_EQ(observer.last, L"WindowOpened 1021");
    posted[1]->Deliver(observer);
    EXPECT_EQ(observer.last, L"WindowClosed 0");
    // The unchanged text shows that neither overload above ran for this event.
    posted[2]->Deliver(observer);
    EXPECT_EQ(observer.last, L"WindowClosed 0");
}

}  // namespace
