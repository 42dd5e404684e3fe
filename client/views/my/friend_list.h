#pragma once
// The friend list of the Friends section (control 189): one row per friend of the account,
// grouped and ordered by FriendListModel, with the columns "Friends", "Sharing", "Actions",
// "View" and "Viewing On/Off"; the actions are links ("remove", "start sharing", "slideshow")
// and viewing is a check box of accepted friends. A toggled check box is stored in the row
// at once; the panel writes it to the account and sets it back with SetShown when that fails.
// The selection follows its friend through every change. A long fill sizes its columns in
// pieces on the event loop (FillFriends). In a narrow list the names give way (cut short, down to
// a least width) so the other columns stay in view; narrower still, it scrolls sideways. Owned by
// its parent widget; interface thread only; rows out of range give empty cells and nothing happens.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "client/controls/list.h"
#include "client/views/my/friend_list_model.h"

class QTimer;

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
    // As SetFriends, but the columns are sized a piece of rows per turn of the event loop and
    // set once after the last piece, so a long list never holds the interface thread for its
    // whole length. The rows are all listed at once; a change meanwhile counts in the sizing.
    void FillFriends(std::vector<Logic::Friend> friends);
    // A fill's columns are still being sized.
    bool IsFilling() const { return fill_ != nullptr; }
    // The rows a fill sizes its columns over in one turn.
    static constexpr int kRowsPerPiece = 1000;
    // Sizes the fill's next piece of rows now (the event loop runs one piece per turn), and
    // sets the columns after the last; nothing when no fill runs.
    void SizeNextPiece();
    // Adds the friend, or moves the listed one of that name to its new status group; a column
    // its cells do not fit is widened.
    void AddFriend(const Logic::Friend& value);
    bool RemoveFriend(const Logic::Friend& value);
    // Copies the friend over the listed one of that name, moving it when its status changed; a
    // column its new cells do not fit is widened. False when none is listed.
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

    // The column sizing of a fill in pieces: the next row to size, and each column's fit.
    struct Fill {
        int next = 0;
        std::vector<std::unique_ptr<ColumnFit>> fits;
    };
    void SizeColumnsNow();
    // A row changed during a fill: its cells count in the sizing.
    void SizeRowInFill(int row);
    // A friend left row `before` and took row `after` (-1: none) during a fill.
    void MovedInFill(int before, int after);

    FriendListModel model_;
    std::unique_ptr<Fill> fill_;
    QTimer* pieces_ = nullptr;
};

}  // namespace Client
