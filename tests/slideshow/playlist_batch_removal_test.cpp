// Removing several records at once from the playlist: the items kept in order, and both views
// left exactly as removing the records one at a time leaves them, over a table of removals and
// with the view on a removed photo or on a kept one.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "core/text.h"
#include "logic/slideshow/playlist_model.h"
#include "logic/slideshow/playlist_random_view.h"
#include "logic/slideshow/playlist_view.h"
#include "tests/slideshow/playlist_fixture.h"
#include "tests/support/log_capture.h"

namespace {

using namespace testsupport;
using namespace lumivale_test;
using Logic::Playlist;
using Logic::PlaylistRandomView;
using Records = std::vector<std::shared_ptr<Logic::Record>>;

constexpr int kPhotos = kRemovalRecords;  // own photos 0-3, a friend's 4-8

// A playlist of kPhotos records, played a few slides on.
struct Played {
    Played(int order, bool onRemoved, const RemovalCase& removal)
        : playlist(&holder, order, 1, 11u), records(MakePhotos(kMe, 4)) {
        const auto theirs = MakePhotos(kFriend, kPhotos - 4);
        records.insert(records.end(), theirs.begin(), theirs.end());
        playlist.GetModel()->SetFilter(std::make_shared<ListFilter>(L"", records));
        for (int at = 0; at < kPhotos; ++at) {
            (removal.removes(at) ? removed : kept).push_back(records[static_cast<std::size_t>(at)]);
        }
        // On the wanted kind of photo (when the case has one), after at least three moves.
        const auto wanted = [&] {
            const auto parent = playlist.Current()->GetParent();
            const bool isRemoved =
                std::find(removed.begin(), removed.end(), parent) != removed.end();
            return (onRemoved ? removed : kept).empty() || isRemoved == onRemoved;
        };
        for (int moves = 0; moves < 3 || (!wanted() && moves < 500); ++moves) {
            playlist.MoveNext();
        }
        positioned = wanted();
    }

    std::vector<std::string> Items() const {
        std::vector<std::string> guids;
        const auto& model = *playlist.GetModel();
        for (int at = 0; at < model.GetItemCount(); ++at) {
            guids.push_back(core::wide_to_utf8(model.GetItem(at)->GetParent()->GetGuid()));
        }
        return guids;
    }

    Holder holder;
    Playlist playlist;
    Records records, removed, kept;
    bool positioned = false;
};

TEST(PlaylistBatchRemoval, EndsAsOneRemovalAtATimeWithTheKeptItemsInOrder) {
    for (const auto& run : RemovalRuns()) {
        SCOPED_TRACE(run.name);
        const int order = run.order;
        const bool onRemoved = run.onRemoved;
        const auto& removal = run.removal;
        Played batch(order, onRemoved, removal);
        Played single(order, onRemoved, removal);
        ASSERT_TRUE(batch.positioned);
        const auto before = batch.playlist.Current()->GetParent();
        const int position = batch.playlist.GetView()->Position();

        // Given in another order than the items', and one twice: the same result.
        Records given(batch.removed.rbegin(), batch.removed.rend());
        if (!given.empty()) {
            given.push_back(given.front());
        }
        batch.playlist.GetModel()->RemoveRecords(given);
        for (const auto& record : single.removed) {
            single.playlist.GetModel()->RemoveRecord(record);
        }

        EXPECT_EQ(batch.Items(), GuidsOf(batch.kept));
        EXPECT_EQ(batch.Items(), single.Items());
        EXPECT_EQ(batch.playlist.GetModel()->WasEmptied(),
                  batch.kept.empty() && !batch.removed.empty());
        EXPECT_EQ(batch.playlist.GetView()->Position(), single.playlist.GetView()->Position());
        if (order == 1) {
            const auto& view = dynamic_cast<PlaylistRandomView&>(*batch.playlist.GetView());
            const auto& other = dynamic_cast<PlaylistRandomView&>(*single.playlist.GetView());
            const auto state = view.GetState();
            const auto expected = other.GetState();
            EXPECT_EQ(state.History, expected.History);
            EXPECT_EQ(state.Mine, expected.Mine);
            EXPECT_EQ(state.Others, expected.Others);
            EXPECT_EQ(state.CurrentEntry, expected.CurrentEntry);
            EXPECT_EQ(state.AnchorEntry, expected.AnchorEntry);
            for (const auto& list : {state.History, state.Mine, state.Others}) {
                for (const int index : list) {
                    EXPECT_TRUE(index >= 0 && index < static_cast<int>(batch.kept.size()));
                }
            }
        }

        // The current photo: none when nothing is kept, else a kept one; a kept photo on
        // screen stays current in the random view, the ordered one keeps its place.
        const auto current = batch.playlist.Current();
        const auto alone = single.playlist.Current();
        EXPECT_EQ(current->IsEmpty(), alone->IsEmpty());
        if (!current->IsEmpty() && !alone->IsEmpty()) {
            EXPECT_EQ(current->GetParent()->GetGuid(), alone->GetParent()->GetGuid());
        }
        if (batch.kept.empty()) {
            EXPECT_TRUE(current->IsEmpty());
            continue;
        }
        const auto parent = current->GetParent();
        EXPECT_NE(std::find(batch.kept.begin(), batch.kept.end(), parent), batch.kept.end());
        if (order == 1 && !onRemoved) {
            EXPECT_EQ(parent, before);
        }
        if (order == 0) {
            const int last = static_cast<int>(batch.kept.size()) - 1;
            EXPECT_EQ(parent, batch.kept[static_cast<std::size_t>(std::min(position, last))]);
        }
    }
}

// Records that the playlist does not hold change nothing and tell no observer.
TEST(PlaylistBatchRemoval, RecordsNotHeldChangeNothing) {
    Holder holder;
    Playlist playlist(&holder, 1, 1, 5u);
    const auto records = MakePhotos(kMe, 3);
    playlist.GetModel()->SetFilter(std::make_shared<ListFilter>(L"", records));
    playlist.MoveNext();
    const auto& view = dynamic_cast<PlaylistRandomView&>(*playlist.GetView());
    const auto before = view.GetState();
    playlist.GetModel()->RemoveRecords({MakePhoto(kMe, L"/me/0"), nullptr});
    playlist.GetModel()->RemoveRecords({});
    EXPECT_EQ(playlist.GetModel()->GetItemCount(), 3);
    EXPECT_EQ(view.GetState().History, before.History);
    EXPECT_EQ(view.GetState().CurrentEntry, before.CurrentEntry);
    EXPECT_FALSE(playlist.GetModel()->WasEmptied());
}

}  // namespace
