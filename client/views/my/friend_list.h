#pragma once
// The friend list of the Friends section (control 189): one row per friend of the account,
// grouped and ordered by FriendListModel, with the columns "Friends", "Sharing", "Actions",
// "View" and "Viewing On/Off"; the actions are links ("remove", "start sharing", "slideshow")
// and viewing is a check box of accepted friends. A toggled check box is stored in the row
// at once; the panel writes it to the account and sets it back with SetShown when that fails.
// The selection follows its friend through every change. Owned by its parent widget;
// interface thread only; rows out of range give empty cells and nothing happens.
#include <functional>
#include <optional>
#include <vector>

#include "client/controls/list.h"
#include "client/views/my/friend_list_model.h"

namespace Client {

class MyLumivaleFriendList : public GdiUIListImpl<MyLumivaleFriendList> {
public:
    static constexpr int ControlId = 189;
    enum Column : int { Friends = 0, Sharing = 1, Actions = 2, View = 3, Viewing = 4 };

    // The hooks of the list.
    bool InitList();
    int GetItemCount() const { return model_.Count(); }
    QString GetItemText(int row, int column) const;
    void SetItemText(int row, int column, const QString& text);
    int GetItemImage(int row, int column) const;
    int GetCellType(int row, int column) const;
    int GetCellStyle(int row, int column) const;
    QColor GetCellTextColor(bool hot, int row, int column, int kind) const;
    void DrawCell(const Rect& rect, QPainter& painter, int row, int column);

    // A copy of the row's friend; nothing for a row out of range.
    std::optional<Logic::Friend> GetFriend(int row) const;
    // The rows become the friends (of a name listed twice, the later one), the columns sized
    // to them once; nothing stays selected.
    void SetFriends(std::vector<Logic::Friend> friends);
    // Adds the friend, or moves the listed one of that name to its new status group; a column
    // its cells do not fit is widened.
    void AddFriend(const Logic::Friend& value);
    bool RemoveFriend(const Logic::Friend& value);
    // Copies the friend over the listed one of that name, moving it when its status changed;
    // false when none is listed.
    bool UpdateFriend(const Logic::Friend& value);
    // Sets the shown flag of a row and repaints it.
    void SetShown(int row, bool shown);
    void Clear();
    const FriendListModel& Model() const { return model_; }

private:
    // Runs a change of the rows, keeps the selection on its friends and updates the bars.
    void Change(const std::function<void(FriendListModel&)>& change);
    int DefaultType(int column) const { return GetColumnData(FindColumn(column)); }
    int DefaultStyle(int column) const { return GetColumnFlags(FindColumn(column)); }

    FriendListModel model_;
};

}  // namespace Client
