/*
 * Exercises the in-memory caches of friends, galleries and notifications through their public
 * calls, and the text given for a friend's status. Each test builds its own caches, so no state
 * passes from one test to the next. Adding a key that is already present returns false in all
 * three caches, but for a friend that same call still changes the stored status. Entries are
 * checked through Find or a CopyTo snapshot. A friend lookup that misses yields a default entry
 * with an empty name, a gallery lookup a null pointer.
 */
#include <gtest/gtest.h>

#include <thread>

#include "logic/store/friend_cache.h"
#include "logic/store/gallery_cache.h"
#include "logic/store/notify_event_cache.h"

namespace {

// Events made here differ only in eid and type; the uid and the count attribute are fixed, and the
// last test reads them back through GetOwner and GetAttribute.
Logic::NotifyEvent Notification(const std::wstring& eid, const std::wstring& type) {
    Interop::Event event;
    event.SetEid(eid);
    event.SetUid(L"friend@example.com");
    event.SetType(type);
    event.SetAttribute(L"count", L"3");
    return Logic::NotifyEvent(event);
}

// False from Add means "already present", not "nothing done": the status goes from 3 to 1, while
// the hidden flag and the 5 photos survive the defaults of the second value.
TEST(FriendCache, AddingAPresentFriendChangesOnlyItsStatus) {
    Logic::FriendCache cache;
    Logic::Friend first(L"a@example.com", 3);
    first.IsShown = false;
    first.PhotoCount = 5;
    EXPECT_TRUE(cache.Add(first));
    EXPECT_FALSE(cache.Add(Logic::Friend(L"a@example.com", 1)));
    const Logic::Friend stored = cache.Find(L"a@example.com");
    EXPECT_EQ(stored.Status, 1);
    EXPECT_EQ(stored.PhotoCount, 5);
    EXPECT_FALSE(stored.IsShown);
    EXPECT_EQ(cache.GetCount(), 1U);
}

TEST(FriendCache, StrangersAndTheAccountItselfGetTheShownDefault) {
    Logic::FriendCache cache;
    cache.Add(Logic::Friend(L"a@example.com", 1));
    // The second login differs from the stored one only in case and still misses, so names are
    // matched exactly. The empty name is what tells a miss from a real entry.
    for (const wchar_t* login : {L"me@example.com", L"A@example.com", L"Sea gallery"}) {
        const Logic::Friend entry = cache.Find(login);
        EXPECT_EQ(entry.Name, L"");
        EXPECT_EQ(entry.Status, 0);
        EXPECT_TRUE(entry.IsShown);
        EXPECT_TRUE(cache.IsShown(login));
    }
}

TEST(FriendCache, UpdateRemoveAndCopy) {
    Logic::FriendCache cache;
    cache.Add(Logic::Friend(L"a@example.com", 1));
    cache.Add(Logic::Friend(L"b@example.com", 2));
    Logic::Friend changed(L"b@example.com", 4);
    changed.IsShown = false;
    changed.PhotoCount = 9;
    EXPECT_TRUE(cache.Update(changed));
    // Update never inserts: the copy below holds "kept", a and b, and no c.
    EXPECT_FALSE(cache.Update(Logic::Friend(L"c@example.com", 1)));
    EXPECT_FALSE(cache.IsShown(L"b@example.com"));
    // The result is no sign of failure: it is false for this hidden entry, yet the count still
    // goes from 9 to 10.
    EXPECT_FALSE(cache.AddPhotoCount(L"b@example.com", 1));
    EXPECT_EQ(cache.Find(L"b@example.com").PhotoCount, 10);

    std::vector<Logic::Friend> copy{Logic::Friend(L"kept", 0)};
    cache.CopyTo(copy);
    ASSERT_EQ(copy.size(), 3U);  // appended, not replaced
    EXPECT_EQ(copy[1].Name, L"a@example.com");

    EXPECT_TRUE(cache.Remove(changed));
    EXPECT_FALSE(cache.Remove(changed));
    cache.Clear();
    EXPECT_EQ(cache.GetCount(), 0U);
}

TEST(FriendCache, FindsEveryEntryByNameAfterTheGivenValuesAreGone) {
    Logic::FriendCache cache;
    // Names this long do not fit a string's inline buffer, so a cache that kept a reference into
    // the caller's value would be left with freed characters.
    const auto name = [](int i) {
        return L"friend-with-a-long-address-" + std::to_wstring(i) + L"@example.com";
    };
    for (int i = 0; i < 100; ++i) {
        cache.Add(Logic::Friend(name(i), 3));      // each value is a temporary
        cache.Add(Logic::Friend(name(i / 2), 1));  // present already: only its status changes
    }
    for (int i = 0; i < 100; i += 3) {
        Logic::Friend changed(name(i), 2);
        changed.PhotoCount = i;
        cache.Update(changed);
    }
    // The match is by name alone, since the stored status is 1 and the one given is 0. Taking an
    // entry from the middle must leave the later ones findable.
    cache.Remove(Logic::Friend(name(7), 0));
    cache.Add(Logic::Friend(name(7), 4));
    EXPECT_EQ(cache.GetCount(), 100U);
    for (int i = 0; i < 100; ++i) {
        const Logic::Friend found = cache.Find(name(i));
        ASSERT_EQ(found.Name, name(i));
        // The latest change wins: 7 was added again after the updates, multiples of 3 were updated
        // after the adds, and i / 2 only reached 0 to 49. So 6 gives 2, 8 gives 1 and 50 gives 3.
        const int status = i == 7 ? 4 : i % 3 == 0 ? 2 : i < 50 ? 1 : 3;
        EXPECT_EQ(found.Status, status) << i;
        EXPECT_EQ(found.PhotoCount, i % 3 == 0 && i != 7 ? i : 0) << i;
    }
    // The authorised ones in the list's order, and the one named as well whatever its status.
    const auto names = cache.NamesOf(1, name(99));
    ASSERT_EQ(names.size(), 33U);  // 1 to 49 less those Update changed and 7, then 99
    EXPECT_EQ(names.front(), name(1));
    EXPECT_EQ(names[1], name(2));
    EXPECT_EQ(names.back(), name(99));
}

// A list made apart is taken whole: the cache lists and finds its entries, and no longer its own,
// which the other now holds; photo counts go to the named entries only.
TEST(FriendCache, TakesAWholeListMadeApart) {
    Logic::FriendCache cache;
    cache.Add(Logic::Friend(L"old@example.org", 1));
    Logic::FriendCache made;
    for (int i = 0; i < 50; ++i) {
        made.Add(Logic::Friend(L"new" + std::to_wstring(i) + L"@example.org", i % 2 + 1));
    }
    // The two lists change places, so the 50 new entries come here and the old one moves to the
    // other cache.
    cache.Take(made);
    EXPECT_EQ(cache.GetCount(), 50U);
    EXPECT_EQ(made.GetCount(), 1U);
    EXPECT_EQ(cache.Find(L"new49@example.org").Status, 2);
    EXPECT_TRUE(cache.Find(L"old@example.org").Name.empty());
    EXPECT_EQ(made.Find(L"old@example.org").Status, 1);
    EXPECT_EQ(cache.NamesOf(1, std::wstring()).front(), L"new0@example.org");
    cache.Add(Logic::Friend(L"new0@example.org", 3));  // still found by its name: only a status
    EXPECT_EQ(cache.GetCount(), 50U);

    cache.SetPhotoCounts({{L"new3@example.org", 7}, {L"stranger@example.org", 9}});
    EXPECT_EQ(cache.Find(L"new3@example.org").PhotoCount, 7);
    EXPECT_EQ(cache.Find(L"new4@example.org").PhotoCount, 0);
    EXPECT_EQ(cache.Find(L"stranger@example.org").PhotoCount, 0) << "nobody's entry";
    // Taking from itself must leave the list as it was.
    cache.Take(cache);
    EXPECT_EQ(cache.GetCount(), 50U);
}

TEST(FriendCache, LookupsWhileAnotherThreadWrites) {
    Logic::FriendCache cache;
    std::thread writer([&] {
        for (int i = 0; i < 500; ++i) {
            cache.Add(Logic::Friend(L"f" + std::to_wstring(i % 20), i % 5));
            if (i % 3 == 0) {
                cache.Remove(Logic::Friend(L"f" + std::to_wstring(i % 7), 0));
            }
        }
    });
    // The writer may have removed a name at the moment it is used here, so the results are not
    // checked.
    for (int i = 0; i < 500; ++i) {
        cache.AddPhotoCount(L"f" + std::to_wstring(i % 20), 1);
        static_cast<void>(cache.IsShown(L"f1"));
    }
    // Joined before the copy, so the list is final. Only f0 to f19 are ever added, so more than 20
    // entries would mean a duplicate; fewer is normal, as f1 is last added at i = 481 and removed
    // at 498.
    writer.join();
    std::vector<Logic::Friend> all;
    cache.CopyTo(all);
    EXPECT_LE(all.size(), 20U);
}

TEST(FriendStatus, TextOfEachStatus) {
    // 5 and -1 lie just outside the known range and give an empty text.
    const std::pair<int, const wchar_t*> cases[] = {
        {0, L"Undefined"}, {1, L"Authorized"}, {2, L"NonAuthorized"},
        {3, L"Invited"},   {4, L"NotInList"},  {5, L""},
        {-1, L""},
    };
    for (const auto& [status, text] : cases) {
        EXPECT_EQ(Logic::Friend(L"x", status).GetStatusText(), text) << status;
    }
}

TEST(GalleryCache, KeepsTheFirstObjectPerIdInIdOrder) {
    Logic::GalleryCache cache;
    auto sea = std::make_shared<Logic::Gallery>(L"g2");
    auto hills = std::make_shared<Logic::Gallery>(L"g1");
    EXPECT_TRUE(cache.Add(sea));
    EXPECT_TRUE(cache.Add(hills));
    EXPECT_FALSE(cache.Add(std::make_shared<Logic::Gallery>(L"g2")));
    EXPECT_EQ(cache.Find(L"g2"), sea);
    EXPECT_EQ(cache.Find(L"g3"), nullptr);

    std::vector<std::shared_ptr<Logic::Gallery>> copy;
    cache.CopyTo(copy);
    ASSERT_EQ(copy.size(), 2U);
    // Added second but listed first, because g1 sorts before g2.
    EXPECT_EQ(copy[0], hills);
    // A different object with the same id takes out the stored one, so removal goes by id, not by
    // pointer.
    EXPECT_TRUE(cache.Remove(std::make_shared<Logic::Gallery>(L"g1")));
    EXPECT_FALSE(cache.Remove(hills));
    EXPECT_EQ(cache.GetCount(), 1U);
}

TEST(NotifyEventCache, OnePerEid) {
    Logic::NotifyEventCache cache;
    const auto first = Notification(L"e1", L"YouWereAuthorized");
    EXPECT_TRUE(cache.Add(first));
    EXPECT_FALSE(cache.Add(Notification(L"e1", L"Other")));
    EXPECT_TRUE(cache.Add(Notification(L"e2", L"NewPhoto")));
    std::vector<Logic::NotifyEvent> copy;
    cache.CopyTo(copy);
    ASSERT_EQ(copy.size(), 2U);
    // The refused second e1 has not replaced the type of the first.
    EXPECT_EQ(copy[0].GetType(), L"YouWereAuthorized");
    EXPECT_EQ(copy[0].GetOwner(), L"friend@example.com");
    EXPECT_EQ(copy[0].GetAttribute(L"count"), L"3");
    EXPECT_EQ(copy[0].GetAttribute(L"absent"), L"");
    EXPECT_TRUE(cache.Remove(first));
    EXPECT_FALSE(cache.Remove(first));
    EXPECT_EQ(cache.GetCount(), 1U);
}

}  // namespace
