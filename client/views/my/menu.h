#pragma once
// The section menu of My Lumivale (list control 188) and the one table that drives it: which
// sections the menu lists, in row order, with their commands, texts and counters, and which
// section each opening view id selects. A section left out of the table is neither listed nor
// reachable; an opening id of a missing section selects the first row. The menu owns only its
// rows (the list paints them). User-interface thread only; rows out of range change nothing.
#include <QString>
#include <span>
#include <string>
#include <vector>

#include "client/controls/list.h"

namespace Client {

// The commands the menu's rows send to the container.
namespace MyLumivaleCommand {
constexpr int MyPhotos = 1009;
constexpr int Settings = 1013;
constexpr int Friends = 1014;
constexpr int Galleries = 1015;
}  // namespace MyLumivaleCommand

// What a row counts after its text.
enum class MyLumivaleCounter { None, Photos, Friends, Galleries };

// One row of the section table: its command, text and counter.
struct MyLumivaleSection {
    int command;                // sent to the container when the row is selected
    const wchar_t* text;        // the plain text; a counter adds " (n)"
    MyLumivaleCounter counter;  // None: the plain text only
};

// The menu's rows in order.
std::span<const MyLumivaleSection> MyLumivaleSections();
// The section command an opening of the view id selects; 0 for ids of no section.
int MyLumivaleSectionOf(int viewId);

// A row the menu lists: the command it sends and the text shown.
struct MyLumivaleMenuRow {
    int Command = 0;
    std::wstring Text;
};

// The section list (control 188); owns its rows only. Interface thread.
class MyLumivaleMenu : public GdiUIListImpl<MyLumivaleMenu> {
public:
    static constexpr int ControlId = 188;

    // The list's configuration; false when the list cannot be initialized.
    bool InitList();
    int GetItemCount() const { return static_cast<int>(rows_.size()); }
    QString GetItemText(int row, int column) const;
    // The selected row shows the second picture of the strip, the others the first.
    int GetItemImage(int row, int column) const;

    // False for an index out of range.
    bool GetRow(int index, MyLumivaleMenuRow& row) const;
    void SetRow(int index, const MyLumivaleMenuRow& row);
    void AppendRow(MyLumivaleMenuRow row);
    // Removes every row and the selection.
    void ClearRows();
    // The row that sends the command, or -1.
    int FindRow(int command) const;

private:
    std::vector<MyLumivaleMenuRow> rows_;
};

}  // namespace Client
