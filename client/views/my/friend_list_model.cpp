/*
 * Turns row numbers into places in the status groups and back, and keeps those groups sorted
 * through every change. PlaceOfRow and RowOf both walk the groups in the shown order and count
 * sizes, so a row number holds only until the next change. Add, Remove and Update start from a
 * name and go through Find, whose binary search needs each group sorted by the same comparison
 * that inserts use. ChangeKeepingSelection carries rows across a change by remembering names.
 */
#include "client/views/my/friend_list_model.h"

#include <algorithm>

#include "core/utf16_order.h"

namespace Client {
namespace {

// The groups in the order they are shown: friends not in the user's own list first.
constexpr std::array<int, FriendListModel::kGroups> kShownOrder = {4, 0, 1, 2, 3};

}  // namespace

int FriendListModel::GroupOf(int status) {
    // A status such as 7 or -1 gives group 0, so the result can index groups_ without a further
    // check.
    return status >= 0 && status < kGroups ? status : 0;
}

int FriendListModel::Count() const {
    std::size_t count = 0;
    for (const auto& group : groups_) {
        count += group.size();
    }
    return static_cast<int>(count);
}

std::optional<FriendListModel::Place> FriendListModel::PlaceOfRow(int row) const {
    if (row < 0) {
        return std::nullopt;
    }
    // With 2 friends in group 4 and 3 in group 0, row 3 passes group 4 with 1 left over and is
    // index 1 of group 0.
    auto left = static_cast<std::size_t>(row);
    for (int group : kShownOrder) {
        const auto size = groups_[static_cast<std::size_t>(group)].size();
        if (left < size) {
            return Place{group, left};
        }
        left -= size;
    }
    return std::nullopt;
}

// The pointer leads into a group's vector, so it must not be kept across a change of the rows.
const Logic::Friend* FriendListModel::At(int row) const {
    const auto place = PlaceOfRow(row);
    return place ? &groups_[static_cast<std::size_t>(place->group)][place->index] : nullptr;
}

std::optional<FriendListModel::Place> FriendListModel::Find(const std::wstring& name) const {
    // Each group is sorted by name, so a binary search per group finds it.
    for (int group = 0; group < kGroups; ++group) {
        const auto& friends = groups_[static_cast<std::size_t>(group)];
        const auto found = std::lower_bound(friends.begin(), friends.end(), name,
                                            [](const Logic::Friend& f, const std::wstring& n) {
                                                return core::utf16_less()(f.Name, n);
                                            });
        // The search stops at the first name not less than the wanted one, which may be a later
        // name or the end, so equality is still checked.
        if (found != friends.end() && found->Name == name) {
            return Place{group, static_cast<std::size_t>(found - friends.begin())};
        }
    }
    return std::nullopt;
}

int FriendListModel::RowOf(const std::wstring& name) const {
    const auto place = Find(name);
    if (!place) {
        return -1;
    }
    std::size_t row = 0;
    for (int group : kShownOrder) {
        if (group == place->group) {
            return static_cast<int>(row + place->index);
        }
        row += groups_[static_cast<std::size_t>(group)].size();
    }
    // Every group is in kShownOrder, so a place that was found returns inside the loop.
    return -1;
}

void FriendListModel::Add(const Logic::Friend& value) {
    // The search covers all groups, so a friend whose status changed leaves the old group and the
    // name stays unique. The value must not be a reference to a friend stored here, because it is
    // read again after this removal.
    Remove(value.Name);
    auto& group = groups_[static_cast<std::size_t>(GroupOf(value.Status))];
    const auto at = std::upper_bound(group.begin(), group.end(), value,
                                     [](const Logic::Friend& a, const Logic::Friend& b) {
                                         return core::utf16_less()(a.Name, b.Name);
                                     });
    group.insert(at, value);
}

void FriendListModel::Assign(std::vector<Logic::Friend> friends) {
    Clear();
    // Sorted by name, the last of each run of one name is the one kept, as adding them one by
    // one would keep it; spread in that order, every group is sorted as it fills.
    std::stable_sort(friends.begin(), friends.end(),
                     [](const Logic::Friend& a, const Logic::Friend& b) {
                         return core::utf16_less()(a.Name, b.Name);
                     });
    for (std::size_t i = 0; i < friends.size(); ++i) {
        // For A1, B, A2 the stable sort gives A1, A2, B; A1 is skipped and A2 kept. The comparison
        // looks only forward, so it never reads a friend that was already moved out.
        if (i + 1 < friends.size() && friends[i + 1].Name == friends[i].Name) {
            continue;
        }
        groups_[static_cast<std::size_t>(GroupOf(friends[i].Status))].push_back(
            std::move(friends[i]));
    }
}

bool FriendListModel::Remove(const std::wstring& name) {
    const auto place = Find(name);
    if (!place) {
        return false;
    }
    auto& group = groups_[static_cast<std::size_t>(place->group)];
    group.erase(group.begin() + static_cast<std::ptrdiff_t>(place->index));
    return true;
}

bool FriendListModel::Update(const Logic::Friend& value) {
    const auto place = Find(value.Name);
    if (!place) {
        return false;
    }
    // Groups are compared rather than statuses: a change from 0 to 9 stays in group 0 and is
    // overwritten in place.
    if (place->group == GroupOf(value.Status)) {
        // Same name, same group: the order stays.
        groups_[static_cast<std::size_t>(place->group)][place->index] = value;
    } else {
        Add(value);
    }
    return true;
}

bool FriendListModel::SetShown(int row, bool shown) {
    const auto place = PlaceOfRow(row);
    if (!place) {
        return false;
    }
    // The flag plays no part in group or order, so the friend keeps its row.
    groups_[static_cast<std::size_t>(place->group)][place->index].IsShown = shown;
    return true;
}

void FriendListModel::Clear() {
    for (auto& group : groups_) {
        group.clear();
    }
}

std::set<int> FriendListModel::ChangeKeepingSelection(
    const std::set<int>& selected, const std::function<void(FriendListModel&)>& change) {
    // Names are copied out because the change may shift or destroy the friends that At points to.
    std::vector<std::wstring> names;
    for (int row : selected) {
        if (const Logic::Friend* f = At(row)) {
            names.push_back(f->Name);
        }
    }
    change(*this);
    std::set<int> rows;
    for (const auto& name : names) {
        if (const int row = RowOf(name); row >= 0) {
            rows.insert(row);
        }
    }
    return rows;
}

}  // namespace Client
