// The friend list's rows without a window: sequences of additions, removals and updates give the
// group order (4, 0, 1, 2, 3), the UTF-16 name order inside a group, and a selection that stays
// on its friend (or leaves with it); one fill gives the rows of adding one by one. The list
// itself sizes its columns once per fill, and by one row's cells for a friend added or changed
// after.
#include <gtest/gtest.h>

#include <QWidget>
#include <cwchar>
#include <functional>
#include <variant>

#include "client/views/my/friend_list.h"
#include "client/views/my/friend_list_model.h"
#include "client_fixture.h"
#include "logic/account/jobs/refusal_text.h"

namespace {

using Client::FriendListModel;
using Logic::Friend;

struct RemoveFriend {
    std::wstring name;
};
struct UpdateFriend {
    Friend value;
};
// An add, a removal or an update, each with what it should answer (Add always succeeds).
using FriendStep = std::variant<Friend, RemoveFriend, UpdateFriend>;

Friend FriendNamed(const std::wstring& name, int status, bool shown = true) {
    Friend value(name, status);
    value.IsShown = shown;
    return value;
}

struct FriendCase {
    const char* what;
    std::vector<Friend> start;
    std::wstring selected;  // empty: nothing selected
    std::vector<FriendStep> steps;
    std::vector<bool> answers;  // of the removals and updates, in order
    std::vector<std::wstring> rows;
    std::wstring selectedAfter;  // empty: nothing selected
};

std::vector<std::wstring> Rows(const FriendListModel& model) {
    std::vector<std::wstring> rows;
    for (int row = 0; row < model.Count(); ++row) {
        rows.push_back(model.At(row)->Name);
    }
    return rows;
}

TEST(FriendListModel, SequencesGiveTheRowOrderAndKeepTheSelectionOnItsFriend) {
    const std::wstring emoji = std::wstring(L"a") + static_cast<wchar_t>(0x1F600);
    const std::wstring replacement = std::wstring(L"a") + static_cast<wchar_t>(0xFFFD);
    const std::vector<FriendCase> cases = {
        {"names by code unit, upper case first",
         {FriendNamed(L"bob", 1), FriendNamed(L"Alice", 1), FriendNamed(L"alice", 1)},
         L"",
         {},
         {},
         {L"Alice", L"alice", L"bob"},
         L""},
        {"a prefix first; a surrogate pair before U+FFFD",
         {FriendNamed(L"alice", 1), FriendNamed(replacement, 1), FriendNamed(L"al", 1),
          FriendNamed(emoji, 1)},
         L"",
         {},
         {},
         {L"al", L"alice", emoji, replacement},
         L""},
        {"groups 4, 0, 1, 2, 3; an unknown status goes with 0",
         {FriendNamed(L"c", 3), FriendNamed(L"b", 2), FriendNamed(L"a", 1), FriendNamed(L"z", 0),
          FriendNamed(L"y", 4), FriendNamed(L"x", 7)},
         L"",
         {},
         {},
         {L"y", L"x", L"z", L"a", L"b", L"c"},
         L""},
        {"adding a listed name moves it to its new group",
         {FriendNamed(L"ann", 1), FriendNamed(L"bob", 2)},
         L"bob",
         {FriendNamed(L"bob", 1)},
         {},
         {L"ann", L"bob"},
         L"bob"},
        {"an update with a new status moves the friend and its selection",
         {FriendNamed(L"amy", 1), FriendNamed(L"carl", 2), FriendNamed(L"dan", 1)},
         L"carl",
         {UpdateFriend{FriendNamed(L"carl", 1)}},
         {true},
         {L"amy", L"carl", L"dan"},
         L"carl"},
        {"an accepted invitation leaves the pending group",
         {FriendNamed(L"aaron", 3), FriendNamed(L"amy", 1), FriendNamed(L"bob", 1)},
         L"amy",
         {UpdateFriend{FriendNamed(L"aaron", 1)}},
         {true},
         {L"aaron", L"amy", L"bob"},
         L"amy"},
        {"removing a row above the selection keeps the selected friend",
         {FriendNamed(L"a", 1), FriendNamed(L"b", 1), FriendNamed(L"c", 1)},
         L"c",
         {RemoveFriend{L"a"}},
         {true},
         {L"b", L"c"},
         L"c"},
        {"removing the selected friend empties the selection",
         {FriendNamed(L"a", 1), FriendNamed(L"b", 1), FriendNamed(L"c", 1)},
         L"b",
         {RemoveFriend{L"b"}},
         {true},
         {L"a", L"c"},
         L""},
        {"a new row above the selection keeps the selected friend",
         {FriendNamed(L"m", 1), FriendNamed(L"n", 1)},
         L"n",
         {FriendNamed(L"x", 4)},
         {},
         {L"x", L"m", L"n"},
         L"n"},
        {"a name listed twice keeps its later status, in one fill as added one by one",
         {FriendNamed(L"a", 1), FriendNamed(L"b", 2), FriendNamed(L"a", 3)},
         L"",
         {},
         {},
         {L"b", L"a"},
         L""},
        {"unknown names change nothing",
         {FriendNamed(L"a", 1), FriendNamed(L"b", 2)},
         L"b",
         {RemoveFriend{L"q"}, UpdateFriend{FriendNamed(L"q", 1)}},
         {false, false},
         {L"a", L"b"},
         L"b"},
    };
    for (const FriendCase& c : cases) {
        SCOPED_TRACE(c.what);
        FriendListModel model;
        for (const Friend& value : c.start) {
            model.Add(value);
        }
        // One fill of the same friends gives the rows of adding them one by one.
        FriendListModel filled;
        filled.Add(FriendNamed(L"gone", 1));
        filled.Assign(c.start);
        EXPECT_EQ(Rows(filled), Rows(model));
        for (int row = 0; row < model.Count(); ++row) {
            EXPECT_EQ(filled.RowOf(model.At(row)->Name), row);
        }
        std::set<int> selection;
        if (!c.selected.empty()) {
            selection.insert(model.RowOf(c.selected));
        }
        std::vector<bool> answers;
        for (const FriendStep& step : c.steps) {
            selection = model.ChangeKeepingSelection(selection, [&](FriendListModel& m) {
                if (const auto* add = std::get_if<Friend>(&step)) {
                    m.Add(*add);
                } else if (const auto* remove = std::get_if<RemoveFriend>(&step)) {
                    answers.push_back(m.Remove(remove->name));
                } else {
                    answers.push_back(m.Update(std::get<UpdateFriend>(step).value));
                }
            });
        }
        EXPECT_EQ(answers, c.answers);
        EXPECT_EQ(Rows(model), c.rows);
        const std::set<int> expected =
            c.selectedAfter.empty() ? std::set<int>{} : std::set<int>{model.RowOf(c.selectedAfter)};
        EXPECT_EQ(selection, expected);
    }
}

TEST(FriendListModel, UpdateCopiesEveryMemberAndRowsOutOfRangeGiveNothing) {
    FriendListModel model;
    model.Add(FriendNamed(L"amy", 1));
    Friend changed = FriendNamed(L"amy", 1, false);
    changed.PhotoCount = 12;
    EXPECT_TRUE(model.Update(changed));
    ASSERT_NE(model.At(0), nullptr);
    EXPECT_EQ(model.At(0)->PhotoCount, 12);
    EXPECT_FALSE(model.At(0)->IsShown);
    EXPECT_TRUE(model.SetShown(0, true));
    EXPECT_TRUE(model.At(0)->IsShown);
    EXPECT_EQ(model.At(-1), nullptr);
    EXPECT_EQ(model.At(1), nullptr);
    EXPECT_FALSE(model.SetShown(1, false));
    model.Clear();
    EXPECT_EQ(model.Count(), 0);
    EXPECT_EQ(model.RowOf(L"amy"), -1);
}

// The friend list counting the texts it is asked for.
class CountingFriendList : public Client::MyLumivaleFriendList {
public:
    int texts = 0;

protected:
    QString HookItemText(int row, int column) override {
        ++texts;
        return MyLumivaleFriendList::HookItemText(row, column);
    }
};

TEST(FriendList, AFillSizesEachColumnOnceAndAnAddedFriendCostsOneRow) {
    lumivale::test::EnsureApplication();
    QWidget parent;
    parent.resize(800, 400);
    CountingFriendList list;
    ASSERT_TRUE(list.Create(&parent, {0, 0, 800, 400}, Client::MyLumivaleFriendList::ControlId));
    constexpr int kColumns = 5;
    constexpr int kFriends = 3000;
    // Invited contacts, as a big contacts reply brings them.
    std::vector<Friend> friends;
    for (int i = 0; i < kFriends; ++i) {
        friends.push_back(FriendNamed(L"contact" + std::to_wstring(i) + L"@example.org", 3));
    }
    list.SetFriends(friends);
    const int plain = list.GetColumnWidth(Client::MyLumivaleFriendList::Friends);

    // The longest name comes last.
    auto withLongest = friends;
    withLongest.push_back(FriendNamed(std::wstring(60, L'w') + L"@example.org", 3));
    list.texts = 0;
    list.SetFriends(withLongest);
    ASSERT_EQ(list.GetItemCount(), kFriends + 1);
    // One pass over the rows for each column: sizing per row would ask for millions of texts.
    EXPECT_LE(list.texts, kColumns * (kFriends + 1));
    const int named = list.GetColumnWidth(Client::MyLumivaleFriendList::Friends);
    EXPECT_GT(named, plain) << "the column fits the longest name, listed last";

    list.texts = 0;
    list.AddFriend(FriendNamed(std::wstring(90, L'w') + L"@example.org", 1));
    EXPECT_EQ(list.GetItemCount(), kFriends + 2);
    EXPECT_LE(list.texts, kColumns);
    EXPECT_GT(list.GetColumnWidth(Client::MyLumivaleFriendList::Friends), named)
        << "a wider friend widens the column";

    // A new fill sizes from the start again and keeps nothing selected.
    list.SelectItem(0, 0, 0);
    ASSERT_FALSE(list.Selection().empty());
    list.SetFriends(friends);
    EXPECT_TRUE(list.Selection().empty());
    EXPECT_EQ(list.GetColumnWidth(Client::MyLumivaleFriendList::Friends), plain);
}

// A list of `count` friends of that status named c00000, c00001, ...; the one at row `wide`
// (when in range) has a name far wider than the others that still sorts in its place.
std::vector<Friend> NumberedFriends(int count, int status, int wide = -1) {
    std::vector<Friend> friends;
    for (int i = 0; i < count; ++i) {
        wchar_t name[16];
        std::swprintf(name, 16, L"c%05d", i);
        friends.push_back(FriendNamed(i == wide ? name + std::wstring(60, L'w') : name, status));
    }
    return friends;
}

std::vector<int> Widths(const Client::MyLumivaleFriendList& list) {
    std::vector<int> widths;
    for (int column = 0; column < list.ColumnCount(); ++column) {
        widths.push_back(list.GetColumnWidth(column));
    }
    return widths;
}

std::vector<Friend> Friends(const FriendListModel& model) {
    std::vector<Friend> friends;
    for (int row = 0; row < model.Count(); ++row) {
        friends.push_back(*model.At(row));
    }
    return friends;
}

// The application, made before any widget of the window.
struct WithApplication {
    WithApplication() { lumivale::test::EnsureApplication(); }
};

// A list in a window of its own, as the Friends section holds it.
struct ListWindow : WithApplication {
    ListWindow() {
        parent.resize(800, 400);
        EXPECT_TRUE(
            list.Create(&parent, {0, 0, 800, 400}, Client::MyLumivaleFriendList::ControlId));
    }
    QWidget parent;
    CountingFriendList list;
};

// A friend added to a sized list widens only the columns its cells do not fit: one of short texts
// (no links, no check box, a short name) narrows no column sized to the longer rows.
TEST(FriendList, AnAddedFriendNarrowsNoColumn) {
    ListWindow window;
    window.list.SetFriends(NumberedFriends(50, 1, 10));
    const auto sized = Widths(window.list);
    window.list.AddFriend(FriendNamed(L"a", 3));
    EXPECT_EQ(window.list.GetItemCount(), 51);
    EXPECT_EQ(Widths(window.list), sized);
}

// A listed friend whose cells change widens the columns the new texts need to the width a fill
// of the changed row gives them (a column it no longer needs keeps its width): an acceptance
// brings the "slideshow" link into a list that started empty, a photo list that could not be read
// adds its note to the name.
TEST(FriendList, AChangedFriendWidensTheColumnsItsNewCellsNeed) {
    using Client::MyLumivaleFriendList;
    const std::wstring name = L"bea@example.org";
    Friend unreadable = FriendNamed(name, 1);
    unreadable.Unreadable = L"The service refused the list.";
    struct Case {
        const char* what;
        Friend before, after;
        int widened;
    };
    const Case cases[] = {
        {"accepted", FriendNamed(name, 2), FriendNamed(name, 1), MyLumivaleFriendList::View},
        {"unreadable", FriendNamed(name, 1), unreadable, MyLumivaleFriendList::Friends},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ListWindow changed;
        changed.list.SetFriends({});
        changed.list.AddFriend(c.before);
        const auto before = Widths(changed.list);
        ASSERT_TRUE(changed.list.UpdateFriend(c.after));
        ListWindow filled;
        filled.list.SetFriends({c.after});
        const auto after = Widths(changed.list);
        const auto needed = Widths(filled.list);
        for (int column = 0; column < changed.list.ColumnCount(); ++column) {
            const auto at = static_cast<std::size_t>(column);
            EXPECT_EQ(after[at], std::max(before[at], needed[at])) << column;
        }
        EXPECT_GT(after[static_cast<std::size_t>(c.widened)],
                  before[static_cast<std::size_t>(c.widened)]);
    }
}

// The name cell says why a friend's photos are missing: a list that could not be read, or one
// left out because with the photos already here there would be too many; a pending friend with
// a readable list says so.
TEST(FriendList, TheNameSaysWhyAFriendsPhotosAreMissing) {
    using Client::MyLumivaleFriendList;
    const std::wstring name = L"bea@example.org";
    const auto withSentence = [&](int status, const std::wstring& reason) {
        Friend value = FriendNamed(name, status);
        value.Unreadable = Logic::LeftOutSentence(name, reason);
        return value;
    };
    const struct {
        const char* what;
        Friend value;
        QString shown;
    } cases[] = {
        {"shared", FriendNamed(name, 1), "bea@example.org"},
        {"pending", FriendNamed(name, 2), "bea@example.org (pending approval)"},
        {"not sent", withSentence(1, Logic::ListNotSentText),
         "bea@example.org (photos could not be read)"},
        {"too large", withSentence(1, Logic::ListTooLargeText),
         "bea@example.org (photos could not be read)"},
        {"too many together", withSentence(1, Logic::ListsTogetherTooLargeText),
         "bea@example.org (too many photos to show)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ListWindow window;
        window.list.SetFriends({c.value});
        EXPECT_EQ(window.list.GetItemText(0, MyLumivaleFriendList::Friends), c.shown);
    }
}

TEST(FriendList, AFillInPiecesListsEveryRowAtOnceAndSizesEachColumnOnceAfterTheLast) {
    constexpr int kFriends = 4 * Client::MyLumivaleFriendList::kRowsPerPiece + 500;
    const auto friends = NumberedFriends(kFriends, 3, kFriends / 2);
    ListWindow sized;
    sized.list.SetFriends(friends);

    ListWindow filled;
    const auto before = Widths(filled.list);
    filled.list.texts = 0;
    filled.list.FillFriends(friends);
    ASSERT_TRUE(filled.list.IsFilling());
    EXPECT_EQ(Rows(filled.list.Model()), Rows(sized.list.Model())) << "every row, in order";
    // Piece by piece: the columns keep their widths until the last piece.
    int pieces = 0;
    while (filled.list.IsFilling()) {
        ASSERT_EQ(Widths(filled.list), before) << "a column sized before the last piece";
        filled.list.SizeNextPiece();
        ++pieces;
    }
    EXPECT_EQ(pieces, (kFriends + Client::MyLumivaleFriendList::kRowsPerPiece - 1) /
                          Client::MyLumivaleFriendList::kRowsPerPiece);
    EXPECT_EQ(Widths(filled.list), Widths(sized.list)) << "the widths of a fill at once";
    EXPECT_GT(filled.list.GetColumnWidth(Client::MyLumivaleFriendList::Friends),
              before[Client::MyLumivaleFriendList::Friends])
        << "the column fits the wide name in the middle";
    // One pass over the rows for each column, however many pieces.
    EXPECT_LE(filled.list.texts, 5 * kFriends);

    // The event loop runs the pieces by itself.
    filled.list.FillFriends(NumberedFriends(kFriends, 1));
    ASSERT_TRUE(filled.list.IsFilling());
    ASSERT_TRUE(lumivale::test::PumpUntil([&] { return !filled.list.IsFilling(); }));
    ListWindow authorized;
    authorized.list.SetFriends(NumberedFriends(kFriends, 1));
    EXPECT_EQ(Widths(filled.list), Widths(authorized.list));

    // A fill of a few rows sizes at once; so does one started over a running fill's rows.
    filled.list.FillFriends(friends);
    ASSERT_TRUE(filled.list.IsFilling());
    filled.list.FillFriends(NumberedFriends(3, 3));
    EXPECT_FALSE(filled.list.IsFilling());
    ListWindow few;
    few.list.SetFriends(NumberedFriends(3, 3));
    EXPECT_EQ(Widths(filled.list), Widths(few.list));
    filled.list.FillFriends(friends);
    filled.list.Clear();
    EXPECT_FALSE(filled.list.IsFilling()) << "a cleared list sizes nothing more";
}

// A change that comes while a fill is sizing its columns (after its first piece) counts in the
// sizing: the rows and widths end as a fill of the changed rows at once gives them. The wide
// friend sits at the first row of the second piece, so a row shift the fill missed skips it.
TEST(FriendList, AChangeDuringAFillIsNotLost) {
    using List = Client::MyLumivaleFriendList;
    constexpr int kPiece = List::kRowsPerPiece;
    Friend counted = FriendNamed(L"c00010", 1);
    counted.PhotoCount = 1234567890;
    struct Case {
        const char* what;
        std::function<void(List&)> change;
    };
    const std::vector<Case> cases = {
        {"a wider friend added before the next row",
         [](List& list) { list.AddFriend(FriendNamed(L"a" + std::wstring(90, L'w'), 1)); }},
        {"a friend removed before the next row",
         [](List& list) { EXPECT_TRUE(list.RemoveFriend(FriendNamed(L"c00000", 1))); }},
        {"a sized friend's count widened in place",
         [&](List& list) { EXPECT_TRUE(list.UpdateFriend(counted)); }},
        {"a sized friend moved after the next row",
         [](List& list) { EXPECT_TRUE(list.UpdateFriend(FriendNamed(L"c00005", 3))); }},
    };
    const auto friends = NumberedFriends(3 * kPiece, 1, kPiece);
    for (const auto& c : cases) {
        ListWindow reference;
        reference.list.SetFriends(friends);
        c.change(reference.list);
        reference.list.SetFriends(Friends(reference.list.Model()));

        ListWindow filled;
        filled.list.FillFriends(friends);
        filled.list.SizeNextPiece();
        ASSERT_TRUE(filled.list.IsFilling()) << c.what;
        c.change(filled.list);
        ASSERT_TRUE(lumivale::test::PumpUntil([&] { return !filled.list.IsFilling(); }));
        EXPECT_EQ(Rows(filled.list.Model()), Rows(reference.list.Model())) << c.what;
        EXPECT_EQ(Widths(filled.list), Widths(reference.list)) << c.what;
    }
}

}  // namespace
