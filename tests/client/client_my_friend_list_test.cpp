// The friend list's rows without a window: sequences of additions, removals and updates give the
// group order (4, 0, 1, 2, 3), the UTF-16 name order inside a group, and a selection that stays
// on its friend (or leaves with it).
#include <gtest/gtest.h>

#include <variant>

#include "client/views/my/friend_list_model.h"

namespace {

using Client::FriendListModel;
using Logic::Friend;

struct Remove {
    std::wstring name;
};
struct Update {
    Friend value;
};
// Add, Remove or Update, each with what it should answer (Add always succeeds).
using Step = std::variant<Friend, Remove, Update>;

Friend F(const std::wstring& name, int status, bool shown = true) {
    Friend value(name, status);
    value.IsShown = shown;
    return value;
}

struct Case {
    const char* what;
    std::vector<Friend> start;
    std::wstring selected;  // empty: nothing selected
    std::vector<Step> steps;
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
    const std::vector<Case> cases = {
        {"names by code unit, upper case first",
         {F(L"bob", 1), F(L"Alice", 1), F(L"alice", 1)},
         L"",
         {},
         {},
         {L"Alice", L"alice", L"bob"},
         L""},
        {"a prefix first; a surrogate pair before U+FFFD",
         {F(L"alice", 1), F(replacement, 1), F(L"al", 1), F(emoji, 1)},
         L"",
         {},
         {},
         {L"al", L"alice", emoji, replacement},
         L""},
        {"groups 4, 0, 1, 2, 3; an unknown status goes with 0",
         {F(L"c", 3), F(L"b", 2), F(L"a", 1), F(L"z", 0), F(L"y", 4), F(L"x", 7)},
         L"",
         {},
         {},
         {L"y", L"x", L"z", L"a", L"b", L"c"},
         L""},
        {"adding a listed name moves it to its new group",
         {F(L"ann", 1), F(L"bob", 2)},
         L"bob",
         {F(L"bob", 1)},
         {},
         {L"ann", L"bob"},
         L"bob"},
        {"an update with a new status moves the friend and its selection",
         {F(L"amy", 1), F(L"carl", 2), F(L"dan", 1)},
         L"carl",
         {Update{F(L"carl", 1)}},
         {true},
         {L"amy", L"carl", L"dan"},
         L"carl"},
        {"an accepted invitation leaves the pending group",
         {F(L"aaron", 3), F(L"amy", 1), F(L"bob", 1)},
         L"amy",
         {Update{F(L"aaron", 1)}},
         {true},
         {L"aaron", L"amy", L"bob"},
         L"amy"},
        {"removing a row above the selection keeps the selected friend",
         {F(L"a", 1), F(L"b", 1), F(L"c", 1)},
         L"c",
         {Remove{L"a"}},
         {true},
         {L"b", L"c"},
         L"c"},
        {"removing the selected friend empties the selection",
         {F(L"a", 1), F(L"b", 1), F(L"c", 1)},
         L"b",
         {Remove{L"b"}},
         {true},
         {L"a", L"c"},
         L""},
        {"a new row above the selection keeps the selected friend",
         {F(L"m", 1), F(L"n", 1)},
         L"n",
         {F(L"x", 4)},
         {},
         {L"x", L"m", L"n"},
         L"n"},
        {"unknown names change nothing",
         {F(L"a", 1), F(L"b", 2)},
         L"b",
         {Remove{L"q"}, Update{F(L"q", 1)}},
         {false, false},
         {L"a", L"b"},
         L"b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FriendListModel model;
        for (const Friend& value : c.start) {
            model.Add(value);
        }
        std::set<int> selection;
        if (!c.selected.empty()) {
            selection.insert(model.RowOf(c.selected));
        }
        std::vector<bool> answers;
        for (const Step& step : c.steps) {
            selection = model.ChangeKeepingSelection(selection, [&](FriendListModel& m) {
                if (const auto* add = std::get_if<Friend>(&step)) {
                    m.Add(*add);
                } else if (const auto* remove = std::get_if<Remove>(&step)) {
                    answers.push_back(m.Remove(remove->name));
                } else {
                    answers.push_back(m.Update(std::get<Update>(step).value));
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
    model.Add(F(L"amy", 1));
    Friend changed = F(L"amy", 1, false);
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

}  // namespace
