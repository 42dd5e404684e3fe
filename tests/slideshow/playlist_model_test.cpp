// The playlist model (filters and their history), the ordered view and the playlist itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

#include "core/exceptions.h"
#include "logic/slideshow/playlist_model.h"
#include "logic/slideshow/playlist_random_view.h"
#include "logic/slideshow/playlist_view.h"
#include "tests/slideshow/playlist_fixture.h"
#include "tests/support/log_capture.h"

namespace {

using namespace testsupport;
using namespace lumivale_test;
using Logic::Playlist;

// The empty owner makes the filter one of all owners, which is the kind that RestorePreviousFilter
// looks for.
std::shared_ptr<ListFilter> AllOwners(const std::vector<std::shared_ptr<Logic::Record>>& records) {
    return std::make_shared<ListFilter>(L"", records);
}

// With three items, three moves from position 0 go 1, 2, 0. One step back from 0 then lands on 2,
// where the next item is item 0 again.
TEST(PlaylistOrdered, WrapsAroundAtBothEnds) {
    Holder holder;
    Playlist playlist(&holder, 0, 1);
    const auto records = MakePhotos(kMe, 3);
    playlist.GetModel()->SetFilter(AllOwners(records));
    const auto& model = *playlist.GetModel();
    EXPECT_EQ(playlist.Current(), model.GetItem(0));
    EXPECT_EQ(playlist.PeekNext(), model.GetItem(1));
    for (int i = 0; i < 3; ++i) {
        playlist.MoveNext();
    }
    EXPECT_EQ(playlist.Current(), model.GetItem(0));
    playlist.MovePrevious();
    EXPECT_EQ(playlist.Current(), model.GetItem(2));
    EXPECT_EQ(playlist.PeekNext(), model.GetItem(0));
    EXPECT_EQ(playlist.GetView()->Position(), 2);
}

// The position is an index that survives changes after it. At position 2 of three items, adding a
// fourth and removing it again leaves 2; removing the item at 2 itself leaves two items, so the
// position drops to 1.
TEST(PlaylistOrdered, KeepsItsPlaceWhenItemsComeAndGoAndSeeksByLink) {
    Holder holder;
    Playlist playlist(&holder, 0, 1);
    const auto records = MakePhotos(kFriend, 4);
    auto& model = *playlist.GetModel();
    // Before a filter is set, Current gives an empty item and not a null pointer, so callers can
    // ask IsEmpty directly.
    EXPECT_TRUE(playlist.Current()->IsEmpty());
    model.SetFilter(AllOwners({records[0], records[1], records[2]}));
    playlist.MoveNext();
    playlist.MoveNext();
    model.AddRecord(records[3]);
    EXPECT_EQ(playlist.GetView()->Position(), 2);
    model.RemoveRecord(records[3]);
    model.RemoveRecord(records[2]);
    EXPECT_EQ(playlist.GetView()->Position(), 1) << "clamped to the last item";
    playlist.GetView()->Seek(records[0]);
    EXPECT_EQ(playlist.Current(), model.GetItem(0));
    playlist.GetView()->Seek(records[3]);  // not an item: stays
    EXPECT_EQ(playlist.GetView()->Position(), 0);
    model.ClearItems();
    EXPECT_TRUE(playlist.Current()->IsEmpty());
    EXPECT_EQ(playlist.GetView()->Count(), 0);
}

// Filters are compared by pointer. Setting the same object again, or null, is ignored and adds
// nothing to the history, while another object with the same owner replaces the filter and pushes
// the old one.
TEST(PlaylistModel, SetFilterByIdentityAndItsHistory) {
    Holder holder;
    Playlist playlist(&holder, 0, 1);
    auto& model = *playlist.GetModel();
    const auto records = MakePhotos(kMe, 2);
    const auto first = AllOwners(records);
    model.SetFilter(first);
    model.SetFilter(first);
    model.SetFilter(nullptr);
    EXPECT_TRUE(model.GetFilterHistory().empty());
    EXPECT_EQ(model.GetItemCount(), 2);

    records[0]->SetDescription(L"changed after the first load");
    const auto equal = AllOwners(records);
    // Added before SetFilter, since the items are loaded when the filter is set; the third item
    // shows that they came from this filter.
    equal->Records.push_back(MakePhoto(kMe, L"/me/late"));
    model.SetFilter(equal);
    EXPECT_EQ(model.GetItemCount(), 3) << "items reloaded from the new filter";
    ASSERT_EQ(model.GetFilterHistory().size(), 1U);
    EXPECT_EQ(model.GetFilterHistory()[0], first);
}

// Before the restore the history holds oldest, one and newest, with current set. The restore
// passes over the nearer all-owner filter, newest, and takes oldest. The old history is dropped,
// and current, the filter just replaced, becomes its only entry.
TEST(PlaylistModel, RestorePreviousFilterTakesTheOldestOfAllOwners) {
    Holder holder;
    Playlist playlist(&holder, 0, 1);
    auto& model = *playlist.GetModel();
    const auto records = MakePhotos(kMe, 2);
    const auto oldest = AllOwners(records);
    const auto one = std::make_shared<ListFilter>(kMe, records);
    const auto newest = AllOwners(records);
    const auto current = std::make_shared<ListFilter>(kMe, records);
    for (const auto& filter : {oldest, one, newest, current}) {
        model.SetFilter(filter);
    }
    model.RestorePreviousFilter();
    EXPECT_EQ(model.GetFilter(), oldest);
    ASSERT_EQ(model.GetFilterHistory().size(), 1U);
    EXPECT_EQ(model.GetFilterHistory()[0], current);

    // A history of one-owner filters only: the filter stays and the history goes.
    Playlist other(&holder, 0, 1);
    // The history here holds just the one-owner filter set first, so there is nothing to restore
    // to.
    auto& owners = *other.GetModel();
    owners.SetFilter(one);
    owners.SetFilter(current);
    owners.RestorePreviousFilter();
    EXPECT_EQ(owners.GetFilter(), current);
    EXPECT_TRUE(owners.GetFilterHistory().empty());
}

// A filter read beforehand is set only over the items, filter and history it was read beside:
// a record that came or went meanwhile (which the reading may have missed), or another filter
// set meanwhile, makes it fail with nothing changed; read again, it is set, as SetFilter and
// RestorePreviousFilter set theirs.
TEST(PlaylistModel, APreparedFilterIsSetOnlyOverWhatItWasReadBeside) {
    Holder holder;
    Playlist playlist(&holder, 0, 1);
    auto& model = *playlist.GetModel();
    const auto records = MakePhotos(kMe, 3);
    const auto first = AllOwners({records[0]});
    model.SetFilter(first);
    EXPECT_FALSE(model.PrepareFilter(first)) << "the filter set already";
    EXPECT_FALSE(model.PrepareFilter(nullptr));

    const auto next = AllOwners(records);
    // The changes run in this order on one model, each on what the last one left. From one item,
    // the add gives two, the removal one, the batch removal none, and the new filter one again.
    // The second needs the first, as it removes the record that was added there.
    const std::vector<std::function<void()>> meanwhile = {
        [&] { model.AddRecord(records[1]); },
        [&] { model.RemoveRecord(records[1]); },
        [&] { model.RemoveRecords({records[0]}); },
        [&] { model.SetFilter(AllOwners({records[0]})); },
    };
    for (std::size_t change = 0; change < meanwhile.size(); ++change) {
        SCOPED_TRACE("change " + std::to_string(change));
        // Read before the change and applied after it. The filter prepared is never set within
        // this loop, so PrepareFilter has no reason to refuse it as already set.
        auto stale = model.PrepareFilter(next);
        ASSERT_TRUE(stale);
        meanwhile[change]();
        const int changed = model.GetItemCount();
        EXPECT_FALSE(model.Apply(*stale));
        EXPECT_EQ(model.GetItemCount(), changed) << "nothing changed by the stale reading";
        EXPECT_NE(model.GetFilter(), next);
    }
    // Nothing happens between this reading and its Apply, so it succeeds. The two history entries
    // are the first filter, pushed by the last change in the loop, and that change's own filter,
    // pushed by this Apply.
    auto fresh = model.PrepareFilter(next);
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(model.Apply(*fresh));
    EXPECT_EQ(model.GetFilter(), next);
    EXPECT_EQ(model.GetItemCount(), 3);
    EXPECT_EQ(model.GetFilterHistory().size(), 2U);

    // A restore read beforehand: a filter set meanwhile makes it fail; read again it takes the
    // oldest filter of all owners and empties the history.
    auto restore = model.PrepareRestore();
    // Pushes the filter applied above, so the history the first restore was read beside is out of
    // date. The second restore finds three entries and takes the oldest, then leaves only this
    // one-owner filter in the history.
    model.SetFilter(std::make_shared<ListFilter>(kMe, records));
    EXPECT_FALSE(model.Apply(restore));
    restore = model.PrepareRestore();
    EXPECT_TRUE(model.Apply(restore));
    EXPECT_EQ(model.GetFilter(), first);
    ASSERT_EQ(model.GetFilterHistory().size(), 1U) << "the filter it replaced";
}

// AddRecord takes the stream of the filter's type from the record. Without a filter, or without
// such a stream, the record is skipped and nothing is thrown. Duplicates are kept, so the count
// reaches 2.
TEST(PlaylistModel, RecordsWithoutTheFiltersStreamAndBadIndices) {
    Holder holder;
    Playlist playlist(&holder, 0, 1);
    auto& model = *playlist.GetModel();
    const auto record = MakePhoto(kMe, L"/me/1");
    model.AddRecord(record);  // no filter yet
    EXPECT_EQ(model.GetItemCount(), 0);
    model.SetFilter(AllOwners({}));
    model.AddRecord(std::make_shared<Logic::PhotoRecord>());  // no "original" stream
    model.AddRecord(record);
    model.AddRecord(record);  // the same stream may come twice
    EXPECT_EQ(model.GetItemCount(), 2);
    // Index 2 is one past the last of two items. The try block is used here because the message is
    // checked as well as the type.
    try {
        model.GetItem(2);
        FAIL() << "no exception";
    } catch (const core::argument_exception& error) {
        EXPECT_STREQ(error.what(), "Cannot get the RecordStream using the provided index.");
    }
    EXPECT_THROW(model.GetItem(-1), core::argument_exception);
}

// What an empty selection of one owner says: an owner without photos to show, or, when the
// owner's new photos were chosen (a notification's "View New Photos") and then deleted, that those
// are gone (the owner may still share others).
TEST(Playlist, EmptyNoticeOfAnOwnerAndOfTheOwnersNewPhotos) {
    // Generation 0 gives the text for an owner without photos, and 3 the one for deleted new
    // photos. The notice stays empty while the playlist has items, so both records must go before
    // it appears.
    for (const int generation : {0, 3}) {
        Holder holder;
        Playlist playlist(&holder, 0, 1);
        const auto records = MakePhotos(kFriend, 2);
        auto filter = std::make_shared<ListFilter>(kFriend, records);
        filter->Generation = generation;
        playlist.GetModel()->SetFilter(filter);
        EXPECT_TRUE(playlist.GetEmptyNotice().empty()) << generation;
        for (const auto& record : records) {
            playlist.GetModel()->RemoveRecord(record);
        }
        EXPECT_EQ(playlist.GetEmptyNotice(),
                  generation == 0 ? L"There are no photos from friend@example.com to show."
                                  : L"The new photos from friend@example.com have been deleted.");
    }
}

// An unknown order, 7, falls back to ordered with a log line, and a frequency of 0 is raised to 1.
// Reconfigure(0, 1) therefore matches the view already there, which is kept, while a change of
// order makes a new one.
TEST(Playlist, CreatesViewsByOrderAndReconfigures) {
    LogCapture log;
    Holder holder;
    Playlist playlist(&holder, 7, 0);
    EXPECT_TRUE(log.HasLine(4, L"PlaylistOrder is unknown. Creating the Ordered playlist."));
    const auto ordered = playlist.GetView();
    EXPECT_EQ(ordered->GetPlaylistOrder(), 0);
    EXPECT_EQ(ordered->GetPhotoFrequency(), 1);
    playlist.Reconfigure(0, 1);
    EXPECT_EQ(playlist.GetView(), ordered) << "same order and frequency: rebuilt in place";
    playlist.Reconfigure(1, ordered->GetPhotoFrequency());
    EXPECT_EQ(playlist.GetView()->GetPlaylistOrder(), 1);
    EXPECT_EQ(playlist.GetView()->GetPhotoFrequency(), 1);
    EXPECT_EQ(playlist.GetOwnerUid(), kMe);
    // A playlist without an owner object answers with an empty uid.
    EXPECT_TRUE(Playlist(nullptr, 0, 0).GetOwnerUid().empty());
}

// The scenes ask for the current and next item every frame: each is traced when it changes.
TEST(Playlist, TracesTheCurrentAndNextItemOncePerChange) {
    LogCapture log;
    Holder holder;
    Playlist playlist(&holder, 0, 0);
    // Counts entries whose whole message equals the given text, over everything captured since the
    // start of the test. The expected numbers therefore add up from phase to phase: 1 when empty,
    // 2 after the filter, 3 after the move.
    const auto count = [&log](const std::wstring& message) {
        const auto entries = log.Entries();
        return std::count_if(entries.begin(), entries.end(),
                             [&](const LogEntry& entry) { return entry.message == message; });
    };
    const std::wstring current = L"Gets the current playlist item.";
    const std::wstring next = L"Peek the next playlist item.";
    for (int frame = 0; frame < 50; ++frame) {
        EXPECT_TRUE(playlist.Current()->IsEmpty());
        EXPECT_TRUE(playlist.PeekNext()->IsEmpty());
    }
    EXPECT_EQ(count(current), 1) << "an empty playlist is traced once";
    EXPECT_EQ(count(next), 1);

    playlist.GetModel()->SetFilter(AllOwners(MakePhotos(kFriend, 3)));
    // This call takes the one trace for the new item; the 50 frames after it must add none.
    const auto first = playlist.Current();
    for (int frame = 0; frame < 50; ++frame) {
        EXPECT_EQ(playlist.Current(), first);
        playlist.PeekNext();
    }
    EXPECT_EQ(count(current), 2) << "the first item is traced once";
    EXPECT_EQ(count(next), 2);

    // Moves from item 0 to item 1 of three, so the next item changes too, from 1 to 2, and both
    // counts rise by one.
    playlist.MoveNext();
    for (int frame = 0; frame < 50; ++frame) {
        EXPECT_NE(playlist.Current(), first);
        playlist.PeekNext();
    }
    EXPECT_EQ(count(current), 3) << "a move is traced once\n" << log.Text();
    EXPECT_EQ(count(next), 3);
}

TEST(Playlist, ViewSwapWhileAnotherThreadPlays) {
    Holder holder;
    Playlist playlist(&holder, 1, 0, 5u);
    auto records = MakePhotos(kMe, 5);
    const auto others = MakePhotos(kFriend, 5);
    records.insert(records.end(), others.begin(), others.end());
    // Set before the thread starts, and no item is removed later, so the player can expect a
    // current item at each step, even in the middle of a swap.
    playlist.GetModel()->SetFilter(AllOwners(records));
    std::atomic<bool> stop{false};
    std::thread player([&] {
        while (!stop.load()) {
            EXPECT_FALSE(playlist.Current()->IsEmpty());
            playlist.PeekNext();
            playlist.MoveNext();
        }
    });
    // i % 2 flips the order on each pass, starting with ordered against the random view built
    // above, so each of the 200 calls asks for another kind of view. i % 3 varies the frequency
    // over 0, 1 and 2.
    for (int i = 0; i < 200; ++i) {
        playlist.Reconfigure(i % 2, i % 3);
    }
    // The player uses the playlist and the flag by reference, so it must end before they go out of
    // scope; destroying a std::thread that was not joined would also terminate the program.
    stop = true;
    player.join();
}

}  // namespace
