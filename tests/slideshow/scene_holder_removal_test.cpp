// An owner's list that no longer names some of the photos held: the account context removes them
// all at once from its cache, its playlist (ordered or random) and its store, and keeps exactly
// the rest, in order, with a sensible current photo.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "logic/account/context/user_context.h"
#include "logic/model/friend.h"
#include "logic/slideshow/playlist_random_view.h"
#include "logic/slideshow/slideshow_context.h"
#include "tests/slideshow/scene_fixture.h"
#include "tests/support/private_home.h"

namespace {

using namespace testsupport;
using Records = std::vector<std::shared_ptr<Logic::Record>>;

// Runs each removal case on a new account context: two photos of the user and kTheirs of a friend
// go in, the view moves until the current photo is of the wanted kind, and RemoveUnlisted gets the
// friend's photos that are still listed. What it returns is then checked, along with the record
// cache, the playlist model and the store, against lists built from the case's own removes(). The
// fixture gives every context its own media folder, and the playback order selects the extra
// checks on the view.
constexpr int kTheirs = kRemovalRecords;

// Compares pointers, not guids: another object with the same guid does not count as held.
bool Holds(const Records& records, const std::shared_ptr<Logic::Record>& record) {
    return std::find(records.begin(), records.end(), record) != records.end();
}

class HolderRemovalTest : public SceneTest {
protected:
    // A context whose holder plays in the given order, with a fixed seed.
    std::shared_ptr<Logic::UserContext> MakeContext(int order) {
        lumivale_test::PrivateHome();
        // The int handed to the factory is ignored in favour of the captured order, so the test
        // alone decides how the view plays.
        Logic::SetSlideshowFactory([order](Logic::UserContext& owner, int, int frequency) {
            return std::make_unique<Logic::SlideshowContext>(&owner, order, frequency, 3u);
        });
        auto settings =
            std::make_shared<Logic::ConfigSection>(std::make_shared<Logic::User>(kMe, L"hash"));
        // The counter gives the contexts of one test separate folders, media-1, media-2 and so on.
        settings->MediaFolder =
            core::utf8_to_wide((root_ / ("media-" + std::to_string(++made))).string());
        auto context = std::make_shared<Logic::UserContext>(provider, settings);
        // Set back once the context is built, so this order and seed do not reach contexts made
        // later.
        Logic::SetSlideshowFactory(nullptr);
        return context;
    }
    int made = 0;
};

TEST_F(HolderRemovalTest, UnlistedPhotosLeaveTheCacheThePlaylistAndTheStoreAtOnce) {
    for (const auto& run : RemovalRuns()) {
        SCOPED_TRACE(run.name);
        const int order = run.order;
        const bool onRemoved = run.onRemoved;
        const auto& removal = run.removal;
        const auto context = MakeContext(order);
        auto* holder = dynamic_cast<Logic::SlideshowContext*>(context->GetSlideshow());
        ASSERT_NE(holder, nullptr);
        const auto& playlist = *holder->GetPlaylist();
        playlist.GetModel()->SetFilter(std::make_shared<ListFilter>(L"", Records{}));
        ASSERT_TRUE(context->GetCacheDatabase()->SaveUsers(
            {Logic::Friend(kMe, Logic::Friend::AuthorizedStatus),
             Logic::Friend(kFriend, Logic::Friend::AuthorizedStatus)}));

        const Records own = MakePhotos(kMe, 2);
        const Records theirs = MakePhotos(kFriend, kTheirs);
        Records removed, kept, listed;
        for (int at = 0; at < kTheirs; ++at) {
            const auto& record = theirs[static_cast<std::size_t>(at)];
            (removal.removes(at) ? removed : kept).push_back(record);
            if (!removal.removes(at)) {
                // A separate object with the same guid, so the removal has to match by guid;
                // matching by pointer would find none of the kept photos listed.
                listed.push_back(MakePhoto(kFriend, record->GetGuid()));  // read again
            }
        }
        ASSERT_TRUE(context->AddRecords(own, true));
        ASSERT_TRUE(context->AddRecords(Records(theirs.begin(), theirs.end() - 1), true));
        const auto rows = context->ReadStoredPhotos(&kFriend);  // as the list is asked for
        ASSERT_NE(rows, nullptr);
        // The last of theirs is stored after that look (as a list read meanwhile stores it): it
        // leaves the store too once its list no longer names it.
        ASSERT_TRUE(context->AddRecords({theirs.back()}, true));
        // The full count shows that the late photo is stored although rows was read before it.
        ASSERT_EQ(context->GetCacheDatabase()->LoadRecords().size(), own.size() + kTheirs);

        const auto onScreen = [&] { return holder->Current()->GetParent(); };
        const auto wanted = [&] {
            // With no photo of the wanted kind any current one will do. Otherwise it must be among
            // the removed exactly when onRemoved is set, so one of the user's own photos counts as
            // not removed.
            return (onRemoved ? removed : kept).empty() || Holds(removed, onScreen()) == onRemoved;
        };
        // Makes at least 3 moves even if the first photo fits, and gives up after 500; the
        // assertion below then fails.
        for (int moves = 0; moves < 3 || (!wanted() && moves < 500); ++moves) {
            playlist.GetView()->MoveNext();
        }
        ASSERT_TRUE(wanted());
        // The photo and its position must be read before the removal, since the last checks
        // compare the view with them.
        const auto before = onScreen();
        const int position = playlist.GetView()->Position();

        const Records gone = context->RemoveUnlisted(kFriend, listed, rows.get());

        EXPECT_EQ(GuidsOf(gone), GuidsOf(removed));
        EXPECT_EQ(GuidsOf(context->GetRecords()->CopyRecordsOf(kFriend)), GuidsOf(kept));
        EXPECT_EQ(GuidsOf(context->GetRecords()->CopyRecordsOf(kMe)), GuidsOf(own))
            << "another owner's photos stay";
        // The expected playlist order is that of adding: the user's own photos, then the friend's
        // kept ones.
        Records shown = own;
        shown.insert(shown.end(), kept.begin(), kept.end());
        std::vector<std::string> items;
        const auto& model = *playlist.GetModel();
        for (int at = 0; at < model.GetItemCount(); ++at) {
            items.push_back(core::wide_to_utf8(model.GetItem(at)->GetParent()->GetGuid()));
        }
        EXPECT_EQ(items, GuidsOf(shown));
        if (order == 1) {
            const auto state =
                dynamic_cast<Logic::PlaylistRandomView&>(*playlist.GetView()).GetState();
            std::vector<int> all = state.Mine;
            all.insert(all.end(), state.Others.begin(), state.Others.end());
            std::sort(all.begin(), all.end());
            // The two index lists together must cover 0 to n-1 once each. With 2 own and 3 kept
            // photos the sorted list is 0, 1, 2, 3, 4; an index left over from a removed item or
            // drawn twice would differ.
            std::vector<int> expected(shown.size());
            for (std::size_t at = 0; at < expected.size(); ++at) {
                expected[at] = static_cast<int>(at);
            }
            EXPECT_EQ(all, expected) << "each kept item drawn from once";
            EXPECT_EQ(state.Mine.size(), own.size());
        }
        auto stored = GuidsOf(context->GetCacheDatabase()->LoadRecords());
        auto expectedStored = GuidsOf(shown);
        // Both sides are sorted because the order in which the store returns its records is not
        // part of this check.
        std::sort(stored.begin(), stored.end());
        std::sort(expectedStored.begin(), expectedStored.end());
        EXPECT_EQ(stored, expectedStored);

        // Own photos stay, so a photo is always current: a kept one.
        const auto current = onScreen();
        EXPECT_TRUE(Holds(shown, current));
        if (order == 1 && !onRemoved) {
            EXPECT_EQ(current, before) << "the kept photo on screen stays current";
        }
        if (order == 0) {
            const auto last = shown.size() - 1;
            // The place is kept, not the photo: a later one moves up when earlier ones go. Past
            // the end the last is taken: with 2 own and 1 kept photo last is 2, so position 4
            // gives index 2.
            EXPECT_EQ(current, shown[std::min(static_cast<std::size_t>(position), last)])
                << "the ordered view keeps its place";
        }
    }
}

}  // namespace
