#pragma once
// The rows of the friend list without a window: five groups of friends by status (0 to 4), each
// sorted by name in UTF-16 code-unit order, shown in the group order 4, 0, 1, 2, 3. A name occurs
// once in all groups together. Rows are found on demand as (group, index), so no row refers into
// a group's storage; a name is found by a binary search in each group. ChangeKeepingSelection
// runs a change and tells where the selected friends went, so a selection follows its friends. Not
// thread-safe: one thread (the interface thread) uses it. Nothing here throws except for memory
// exhaustion; rows out of range give nothing.
#include <array>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "logic/model/friend.h"

namespace Client {

class FriendListModel {
public:
    static constexpr int kGroups = 5;

    int Count() const;
    // The friend of a row; nothing for a row out of range.
    const Logic::Friend* At(int row) const;
    // The row of the friend with that name; -1 when none.
    int RowOf(const std::wstring& name) const;

    // Puts the friend into the group of its status (a status outside 0 to 4 goes with 0),
    // replacing any friend of the same name wherever it is.
    void Add(const Logic::Friend& value);
    // Replaces every row with the friends, as adding them in their order would, in
    // O(n log n); the one fill of the list.
    void Assign(std::vector<Logic::Friend> friends);
    // False when no friend has that name.
    bool Remove(const std::wstring& name);
    // Copies the friend over the one of the same name, in whatever group it is, and moves it
    // when its status changed; false when no friend has that name.
    bool Update(const Logic::Friend& value);
    // Sets the shown flag of a row's friend; false for a row out of range.
    bool SetShown(int row, bool shown);
    void Clear();

    // Runs the change and returns the rows of the selected rows' friends afterwards; a friend
    // that is gone leaves the selection.
    std::set<int> ChangeKeepingSelection(const std::set<int>& selected,
                                         const std::function<void(FriendListModel&)>& change);

private:
    struct Place {
        int group = -1;
        std::size_t index = 0;
    };
    static int GroupOf(int status);
    std::optional<Place> Find(const std::wstring& name) const;
    std::optional<Place> PlaceOfRow(int row) const;

    std::array<std::vector<Logic::Friend>, kGroups> groups_;
};

}  // namespace Client
