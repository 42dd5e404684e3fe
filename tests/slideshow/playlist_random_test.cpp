// The random view: the share of own photos, replay through the history, seeking, removal and the
// invariants after random additions and removals.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "logic/slideshow/playlist_model.h"
#include "logic/slideshow/playlist_random_view.h"
#include "tests/support/log_capture.h"
#include "tests/slideshow/playlist_fixture.h"

namespace {

using namespace testsupport;
using namespace lumivale_test;
using Logic::Playlist;
using Logic::PlaylistRandomView;

// Drives a real Playlist in random order and checks which photos it shows and what its view
// remembers. RandomPlaylist joins a holder, a seeded playlist and a list of own and friend photos.
// The tests step it with Current, PeekNext and the moves, then compare streams or the snapshot
// from GetState. History, Mine and Others in that snapshot are model indices, so each change to
// the model has to keep all three in step. Tests read Current before taking a snapshot, so that
// the slide on screen is settled first.
struct RandomPlaylist {
    RandomPlaylist(int mine, int others, int frequency = 1, std::uint32_t seed = 7)
        : playlist(&holder, 1, frequency, seed) {
        // Own photos go in first, so with 3 and 3 the records 0 to 2 are own and 3 to 5 are the
        // friend's. Tests that turn a history index back into a record rely on the model keeping
        // this order.
        records = MakePhotos(kMe, mine);
        const auto more = MakePhotos(kFriend, others);
        records.insert(records.end(), more.begin(), more.end());
        playlist.GetModel()->SetFilter(std::make_shared<ListFilter>(L"", records));
    }
    // The reference cast throws std::bad_cast when the playlist is not in random order, so a wrong
    // setup fails at once.
    PlaylistRandomView& View() { return dynamic_cast<PlaylistRandomView&>(*playlist.GetView()); }
    bool IsOwn(const std::shared_ptr<Logic::RecordStream>& stream) {
        return stream->GetParent()->IsOwnedBy(kMe);
    }
    // Plays n slides forward and returns whether each was an own photo.
    std::vector<bool> Play(int n) {
        std::vector<bool> own;
        for (int i = 0; i < n; ++i) {
            // Read before the move: the result starts with the slide on screen, and the playlist
            // ends one slide past the last one recorded.
            own.push_back(IsOwn(playlist.Current()));
            playlist.MoveNext();
        }
        return own;
    }

    // Must stay declared before playlist, whose constructor takes its address; members are built
    // in this order and destroyed in reverse.
    Holder holder;
    Playlist playlist;
    std::vector<std::shared_ptr<Logic::Record>> records;
};

TEST(PlaylistRandom, OneSlideInEveryPeriodIsOwn) {
    // The period is the frequency plus two. Only the first pair is spelled out, since the element
    // type is deduced from it.
    for (const auto& [frequency, period] : {std::pair{0, 2}, {1, 3}, {2, 4}}) {
        RandomPlaylist list(4, 6, frequency);
        EXPECT_EQ(list.View().GetPeriod(), period);
        const auto own = list.Play(13);
        // With period 3 the own slides are 0, 3, 6, 9 and 12, five slides from four own photos, so
        // the share has to hold across repeats too.
        for (int slide = 0; slide < 13; ++slide) {
            EXPECT_EQ(own[slide], slide % period == 0)
                << "frequency " << frequency << " slide " << slide;
        }
    }
}

TEST(PlaylistRandom, OneSidedListsFillEverySlide) {
    // With one side empty there is nothing to alternate with, so the other side has to fill the
    // slides that the period would give away.
    for (const auto& [mine, others] : {std::pair{0, 5}, {5, 0}}) {
        RandomPlaylist list(mine, others);
        for (const bool own : list.Play(10)) {
            EXPECT_EQ(own, mine > 0);
        }
    }
}

TEST(PlaylistRandom, PeekNextIsWhatComesNextAndBackReplays) {
    RandomPlaylist list(3, 7);
    std::vector<std::shared_ptr<Logic::RecordStream>> shown;
    for (int i = 0; i < 6; ++i) {
        shown.push_back(list.playlist.Current());
        const auto peeked = list.playlist.PeekNext();
        list.playlist.MoveNext();
        EXPECT_EQ(list.playlist.Current(), peeked);
    }
    // Six moves forward left the playlist on the seventh slide, so the first step back must show
    // shown[5] and the last shown[0].
    for (int i = 5; i >= 0; --i) {
        list.playlist.MovePrevious();
        EXPECT_EQ(list.playlist.Current(), shown[static_cast<std::size_t>(i)]);
    }
    // Before the first slide lies a new one, which stays in the history.
    list.playlist.MovePrevious();
    const auto before = list.playlist.Current();
    list.playlist.MoveNext();
    list.playlist.MovePrevious();
    EXPECT_EQ(list.playlist.Current(), before);
}

TEST(PlaylistRandom, TheSameSeedPlaysTheSameSlides) {
    RandomPlaylist a(3, 9, 2, 42), b(3, 9, 2, 42);
    // Both lists get the same calls in the same order, because a draw made by only one of them
    // could put their sequences out of step.
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(a.View().Position(), b.View().Position());
        a.playlist.Current();
        b.playlist.Current();
        a.playlist.MoveNext();
        b.playlist.MoveNext();
    }
}

TEST(PlaylistRandom, SeekShowsAKnownSlideOrPlacesAnOwnOneOnItsPeriod) {
    RandomPlaylist list(1, 8, 2);
    // Slides 0 to 2 are played and the Current below settles slide 3. With period 4 only slide 0
    // is own, so entry 1 is a friend's photo.
    list.Play(3);
    list.playlist.Current();
    const auto state = list.View().GetState();
    // A slide already in the history becomes current.
    list.View().Seek(list.records[static_cast<std::size_t>(state.History[1])]);
    EXPECT_EQ(list.View().GetState().CurrentEntry, 1U);
    // An own photo not yet shown lands on the next slide that the period keeps for own photos.
    auto own = MakePhoto(kMe, L"/me/new");
    list.playlist.GetModel()->AddRecord(own);
    list.View().Seek(own);
    const auto after = list.View().GetState();
    EXPECT_EQ(after.CurrentEntry, after.History.size() - 1);
    // Frequency 2 gives period 4, counted from the anchor and not from the start of the history:
    // with an anchor of 0, entries 4 and 8 would fit, 5 would not.
    EXPECT_EQ((after.CurrentEntry - after.AnchorEntry) % 4, 0U);
    EXPECT_EQ(list.playlist.Current(), own->GetStream(Logic::RecordStreamType::Original));
    // A friend's photo that was never shown changes nothing.
    auto theirs = MakePhoto(kFriend, L"/friend/new");
    list.playlist.GetModel()->AddRecord(theirs);
    list.View().Seek(theirs);
    EXPECT_EQ(list.View().GetState().History, after.History);
}

TEST(PlaylistRandom, RemovalDropsThatIndexAndRenumbersTheOnesAbove) {
    RandomPlaylist list(3, 3, 0);
    list.Play(12);
    list.playlist.Current();
    const auto before = list.View().GetState();
    // The last own photo, so the removal touches Mine and also shifts all of the friend's indices,
    // 3 to 5, down by one.
    const int removed = 2;
    const auto shown = list.playlist.Current();
    list.playlist.GetModel()->RemoveRecord(list.records[removed]);
    const auto after = list.View().GetState();
    // Works out the expected list from the old one, keeping its order: 0, 4, 2, 5 becomes 0, 3, 4.
    auto expect = [&](const std::vector<int>& old) {
        std::vector<int> kept;
        for (const int index : old) {
            if (index != removed) {
                kept.push_back(index > removed ? index - 1 : index);
            }
        }
        return kept;
    };
    EXPECT_EQ(after.History, expect(before.History));
    EXPECT_EQ(after.Mine, expect(before.Mine));
    EXPECT_EQ(after.Others, expect(before.Others));
    // If the removed photo was itself on screen, another has to take its place, and which one is
    // left open here.
    if (shown != list.records[removed]->GetStream(Logic::RecordStreamType::Original)) {
        EXPECT_EQ(list.playlist.Current(), shown) << "the slide on screen stays current";
    }
    // Removing everything empties the lists.
    for (const auto& record : list.records) {
        // This includes the record removed above, so removing one that is already gone must do no
        // harm.
        list.playlist.GetModel()->RemoveRecord(record);
    }
    const auto empty = list.View().GetState();
    EXPECT_TRUE(empty.History.empty() && empty.Mine.empty() && empty.Others.empty());
    EXPECT_TRUE(list.playlist.Current()->IsEmpty());
}

TEST(PlaylistRandom, HistoryStaysBounded) {
    RandomPlaylist list(2, 5);
    list.Play(400);
    // Without a bound, 400 moves would leave about 400 entries.
    EXPECT_LE(list.View().GetState().History.size(), 102U);
    EXPECT_FALSE(list.playlist.Current()->IsEmpty());
}

TEST(PlaylistRandom, FrequencyOutsideItsRangeIsClamped) {
    // Created ahead of the playlists so that it is already listening when the frequency is
    // clamped.
    LogCapture log;
    for (const auto& [frequency, period] : {std::pair{7, 4}, {-3, 2}}) {
        RandomPlaylist list(2, 2, frequency);
        EXPECT_EQ(list.View().GetPeriod(), period);
        list.Play(5);
    }
    EXPECT_TRUE(log.HasLine(2, L"PhotoFrequency 7 is out of range; 2 is used."));
}

// After random additions and removals every index is below the item count, Mine and Others split
// the items by owner exactly, and the slides keep the share of own photos.
TEST(PlaylistRandom, PropertyInvariantsAfterRandomChanges) {
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        std::mt19937 random(seed);
        Holder holder;
        // The seed also picks the frequency, so 0, 1 and 2 all take turns over the 40 runs.
        Playlist playlist(&holder, 1, static_cast<int>(seed % 3), seed);
        auto& model = *playlist.GetModel();
        // These two photos never enter present and so are never removed: the model is never empty,
        // and Others always has something to draw from.
        model.SetFilter(std::make_shared<ListFilter>(L"", MakePhotos(kFriend, 2)));
        std::vector<std::shared_ptr<Logic::Record>> present;
        int made = 0;
        for (int step = 0; step < 60; ++step) {
            // 0 adds, 1 removes, 2 goes forward and 3 goes back; while present is empty, each step
            // adds.
            const auto action = random() % 4;
            if (action == 0 || present.empty()) {
                auto record = MakePhoto(random() % 2 ? kMe : kFriend, std::to_wstring(++made));
                model.AddRecord(record);
                present.push_back(record);
            } else if (action == 1) {
                const auto at = random() % present.size();
                model.RemoveRecord(present[at]);
                present.erase(present.begin() + static_cast<std::ptrdiff_t>(at));
            } else if (action == 2) {
                playlist.Current();
                playlist.PeekNext();
                playlist.MoveNext();
            } else {
                playlist.MovePrevious();
            }
            auto& view = dynamic_cast<PlaylistRandomView&>(*playlist.GetView());
            const auto state = view.GetState();
            const int count = model.GetItemCount();
            std::set<int> split;
            for (const auto* list : {&state.History, &state.Mine, &state.Others}) {
                for (const int index : *list) {
                    // Asserted, not just expected, because the loops below pass these indices to
                    // GetItem.
                    ASSERT_GE(index, 0);
                    ASSERT_LT(index, count) << "seed " << seed << " step " << step;
                }
            }
            for (const int index : state.Mine) {
                EXPECT_TRUE(model.GetItem(index)->GetParent()->IsOwnedBy(kMe));
                split.insert(index);
            }
            for (const int index : state.Others) {
                EXPECT_FALSE(model.GetItem(index)->GetParent()->IsOwnedBy(kMe));
                split.insert(index);
            }
            // The set drops duplicates, so equal sizes mean no index is listed twice, in one list
            // or across both. With the range check above, a size equal to count then means no item
            // is left out.
            ASSERT_EQ(split.size(), state.Mine.size() + state.Others.size()) << "listed twice";
            ASSERT_EQ(static_cast<int>(split.size()), count) << "seed " << seed;
        }
        // The share holds for slides drawn from here on.
        auto& view = dynamic_cast<PlaylistRandomView&>(*playlist.GetView());
        // Starts the slides afresh, so that slide 0 below is an own one; after random moves and
        // removals the place within the period is unknown.
        view.Rebuild();
        const auto k = view.GetPeriod();
        const auto state = view.GetState();
        for (int slide = 0; slide < 12 && model.GetItemCount() > 0; ++slide) {
            const bool own = playlist.Current()->GetParent()->IsOwnedBy(kMe);
            if (!state.Mine.empty() && !state.Others.empty()) {
                EXPECT_EQ(own, slide % k == 0) << "seed " << seed << " slide " << slide;
            }
            playlist.MoveNext();
        }
    }
}

}  // namespace
