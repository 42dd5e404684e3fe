/*
 * Presents the friends held in model_ as a five-column list, answering the grid's questions about
 * each cell's text, image, kind, style and colour from the friend's status. Changes to single
 * friends go through Change, which carries the selection over to the rows' new places. Column
 * widths are measured at once for a short list and in timed pieces for a long one. While such a
 * fill runs, fill_ holds the measurements and the next row to measure, and each method that
 * changes rows must keep it in step or drop it.
 */
#include "client/views/my/friend_list.h"

#include <QFontMetrics>
#include <QTimer>
#include <algorithm>

#include "client/controls/drawing.h"
#include "logic/account/jobs/refusal_text.h"

namespace Client {
namespace {

constexpr int kImageStrip = 184;
// The narrowest the names are shown when the list is too narrow for every column: the names give
// way (cut with an ellipsis) so that the links and the viewing check boxes stay in view.
constexpr int kNarrowestNames = 120;
const QString kPending = QStringLiteral(" (pending approval)");
// A friend whose photo list could not be read (the message said why when it was left out).
const QString kUnreadable = QStringLiteral(" (photos could not be read)");
// A friend whose photos are left out: with the photos already here, they would be too many.
const QString kTooMany = QStringLiteral(" (too many photos to show)");

enum Status : int { Undefined = 0, Authorized = 1, NonAuthorized = 2, Invited = 3, NotInList = 4 };

// Both statuses are treated alike throughout: the same note, image, "remove" link and owner-drawn
// name.
bool IsPending(int status) {
    return status == NonAuthorized || status == Invited;
}

}  // namespace

bool MyLumivaleFriendList::InitList() {
    SetImageStrip(LoadImageResource(kImageStrip));
    SetStyledSelection(true);
    ShowHeader();
    SetSingleSelection(true);
    SetCellSelection(false);
    ListColours& c = Colours();
    c.background = c.headerBackground = c.headerLight = QColor(255, 255, 255);
    c.activeOuter = c.activeInner = c.activeTop = c.activeBottom = QColor(225, 225, 225);
    c.text = c.selectedText = c.headerText = QColor(0, 0, 0);
    c.headerShadow = QColor(154, 154, 154);
    c.inactiveOuter = c.inactiveInner = c.inactiveTop = c.inactiveBottom = QColor(240, 240, 240);
    // The order matters: the column constants are used as indexes into these columns, and the
    // sizing loops run from Friends to Viewing.
    AddColumn(QStringLiteral("Friends"), 250);
    AddColumn(QStringLiteral("Sharing"), 100);
    AddColumn(QStringLiteral("Actions"), 200);
    AddColumn(QStringLiteral("View"), 200);
    AddColumn(QStringLiteral("Viewing On/Off"), 32);
    SetGivingColumn(Friends, kNarrowestNames);
    return Initialize();
}

// Hands out a copy, so the caller holds no pointer into model_ that a later change could leave
// dangling; a row without a friend gives nullopt.
std::optional<Logic::Friend> MyLumivaleFriendList::GetFriend(int row) const {
    const Logic::Friend* found = model_.At(row);
    return found ? std::optional<Logic::Friend>(*found) : std::nullopt;
}

QString MyLumivaleFriendList::GetItemText(int row, int column) const {
    const Logic::Friend* f = model_.At(row);
    if (f == nullptr) {
        return {};
    }
    switch (column) {
        case Friends: {
            const QString name = QString::fromStdWString(f->Name);
            if (!f->Unreadable.empty()) {
                return name + (Logic::IsLeftOutTogether(f->Unreadable) ? kTooMany : kUnreadable);
            }
            return IsPending(f->Status) ? name + kPending : name;
        }
        case Sharing:
            return QString::number(f->PhotoCount);
        case Actions:
            if (f->Status == Authorized || IsPending(f->Status)) {
                return QStringLiteral("remove");
            }
            return f->Status == NotInList ? QStringLiteral("start sharing") : QString();
        case View:
            return f->Status == Authorized ? QStringLiteral("slideshow") : QString();
        case Viewing:
            if (f->Status != Authorized) {
                return {};
            }
            // The check box's state travels as text: SetItemText reads the same "true" back, and
            // any other text means not shown.
            return f->IsShown ? QStringLiteral("true") : QStringLiteral("false");
        default:
            return {};
    }
}

void MyLumivaleFriendList::SetItemText(int row, int /*column*/, const QString& text) {
    SetShown(row, text == QLatin1String("true"));
}

int MyLumivaleFriendList::GetItemImage(int row, int column) const {
    const Logic::Friend* f = model_.At(row);
    if (f == nullptr || column != Friends) {
        return -1;
    }
    switch (f->Status) {
        case Authorized:
            return 2;
        case NotInList:
            return 4;
        case NonAuthorized:
        case Invited:
            return 3;
        default:
            return 5;
    }
}

int MyLumivaleFriendList::GetCellType(int row, int column) const {
    const Logic::Friend* f = model_.At(row);
    if (f != nullptr) {
        // The pending note has a colour of its own, which one cell text colour cannot give, so
        // DrawCell paints these cells.
        if (column == Friends && IsPending(f->Status)) {
            return CellKind::kOwnerDrawn;
        }
        // Both columns are links whatever the status. Where no action applies, GetItemText returns
        // an empty text, and GetCellStyle disables View for friends who are not authorized.
        if (column == Actions || column == View) {
            return CellKind::kLink;
        }
        if (column == Viewing && f->Status == Authorized) {
            return CellKind::kCheckBox;
        }
    }
    return DefaultType(column);
}

int MyLumivaleFriendList::GetCellStyle(int row, int column) const {
    const Logic::Friend* f = model_.At(row);
    if (f != nullptr) {
        if (column == Sharing) {
            return CellStyle::kCentre;
        }
        if (column == View && f->Status != Authorized) {
            return CellStyle::kDisabled;
        }
    }
    return DefaultStyle(column);
}

QColor MyLumivaleFriendList::GetCellTextColor(bool hot, int row, int column, int kind) const {
    const Logic::Friend* f = model_.At(row);
    if (f == nullptr) {
        return QColor(0, 0, 0);
    }
    if (kind != CellKind::kLink) {
        return DefaultCellTextColor(hot, kind);
    }
    if (column == Actions) {
        // The same conditions pick the "remove" text in GetItemText, so the two must change
        // together or the colours will no longer match the words.
        if (f->Status == Authorized || IsPending(f->Status)) {
            return hot ? QColor(220, 63, 90) : QColor(221, 124, 140);
        }
        if (f->Status == NotInList) {
            return hot ? QColor(122, 73, 0) : QColor(0, 148, 255);
        }
        return QColor(0, 0, 0);
    }
    if (column == View) {
        return f->Status == Authorized ? QColor(0, 0, 0) : QColor(50, 50, 50);
    }
    return QColor(0, 0, 0);
}

void MyLumivaleFriendList::DrawCell(const Rect& rect, QPainter& painter, int row, int column) {
    const Logic::Friend* f = model_.At(row);
    if (f == nullptr || !IsPending(f->Status)) {
        return;
    }
    // The name in black, the note after it in grey; the painter holds the list's normal font.
    const QFontMetrics metrics(painter.font());
    const QString name = QString::fromStdWString(f->Name);
    const int nameWidth = metrics.horizontalAdvance(name);
    // Name and note are aligned as one piece. Centred in a cell from 10 to 210, a total of 120
    // starts at 10 + (200 - 120) / 2 = 50; a total wider than the cell starts at its left edge, so
    // the beginning of the name stays visible.
    const int total = nameWidth + metrics.horizontalAdvance(kPending);
    const int style = GetCellStyle(row, column);
    int x = rect.left;
    if (style & CellStyle::kCentre) {
        x = std::max(rect.left, rect.left + (rect.Width() - total) / 2);
    } else if (style & CellStyle::kRight) {
        x = std::max(rect.left, rect.right - total);
    }
    auto draw = [&](int from, int to, const QString& text, QColor colour) {
        if (to <= from) {
            return;
        }
        painter.setPen(colour);
        const bool fits = metrics.horizontalAdvance(text) <= to - from;
        painter.drawText(QRect(from, rect.top, to - from + (fits ? 1 : 0), rect.Height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         fits ? text : metrics.elidedText(text, Qt::ElideRight, to - from));
    };
    // The name has first claim on the room. In a cell from 0 to 150, a name 100 wide leaves 50 for
    // the note, which is elided if longer; a name 160 wide is elided at 150, and the note, left
    // with no room, is not drawn.
    const int nameEnd = std::min(rect.right, x + nameWidth);
    draw(x, nameEnd, name, QColor(0, 0, 0));
    draw(nameEnd, rect.right, kPending, QColor(100, 100, 100));
}

// The selection is kept by row number, and a change can move rows, so the model works out where
// the selected friends ended up. The selection is rebuilt only when those numbers differ.
void MyLumivaleFriendList::Change(const std::function<void(FriendListModel&)>& change) {
    const std::set<int> before = Selection();
    const std::set<int> after = model_.ChangeKeepingSelection(before, change);
    if (after != before) {
        // Read before the reset, so that the rows selected again get the column that had the
        // focus.
        const int column = GetFocusCell().column;
        ResetSelection();
        for (int row : after) {
            SelectItem(row, column, 0);
        }
    }
    UpdateScrollBars();
    viewport()->update();
}

void MyLumivaleFriendList::SetFriends(std::vector<Logic::Friend> friends) {
    // A fill still running counts rows of the old list, so it goes before the new one comes in.
    fill_.reset();
    model_.Assign(std::move(friends));
    ResetSelection();
    SizeColumnsNow();
}

void MyLumivaleFriendList::SizeColumnsNow() {
    for (int column = Friends; column <= Viewing; ++column) {
        AutoSizeColumn(column);
    }
    UpdateScrollBars();
    viewport()->update();
}

void MyLumivaleFriendList::FillFriends(std::vector<Logic::Friend> friends) {
    fill_.reset();
    model_.Assign(std::move(friends));
    ResetSelection();
    // A list that fits in one piece is measured right here and needs no timer.
    if (model_.Count() <= kRowsPerPiece) {
        SizeColumnsNow();
        return;
    }
    // The rows show at once in the columns as they are; the widths come after the last piece.
    UpdateScrollBars();
    viewport()->update();
    fill_ = std::make_unique<Fill>();
    for (int column = Friends; column <= Viewing; ++column) {
        fill_->fits.push_back(std::make_unique<ColumnFit>(*this, column));
    }
    // Created on the first long fill and used again for later ones; as a child of the list it is
    // deleted with it. An interval of 0 lets the event loop handle what is waiting between two
    // pieces, so the window keeps responding.
    if (pieces_ == nullptr) {
        pieces_ = new QTimer(this);
        pieces_->setSingleShot(true);
        pieces_->setInterval(0);
        connect(pieces_, &QTimer::timeout, this, [this] { SizeNextPiece(); });
    }
    pieces_->start();
}

void MyLumivaleFriendList::SizeNextPiece() {
    // The timer is not stopped when Clear or SetFriends drops the fill, so it can still fire with
    // nothing left to measure.
    if (!fill_) {
        return;
    }
    // The end is exclusive. With pieces of 100, a list of 250 rows is measured as 0 to 100, 100 to
    // 200 and 200 to 250. The count is read anew each time because friends may come and go between
    // pieces.
    const int to = std::min(model_.Count(), fill_->next + kRowsPerPiece);
    for (const auto& fit : fill_->fits) {
        fit->AddRows(fill_->next, to);
    }
    fill_->next = to;
    if (to < model_.Count()) {
        pieces_->start();
        return;
    }
    // The widths are applied together at the end, so the columns change once and not after every
    // piece.
    for (const auto& fit : fill_->fits) {
        SetColumnWidth(fit->Column(), fit->Width());
    }
    fill_.reset();
    UpdateScrollBars();
    viewport()->update();
}

void MyLumivaleFriendList::SizeRowInFill(int row) {
    if (fill_ && row >= 0) {
        for (const auto& fit : fill_->fits) {
            fit->AddRows(row, row + 1);
        }
    }
}

void MyLumivaleFriendList::MovedInFill(int before, int after) {
    if (!fill_) {
        return;
    }
    // A friend leaving a row before the fill's next row moves the rows after it up by one, so
    // the next row to size is one earlier; a friend taking a row pushes the rows after it down,
    // and those not yet sized stay at or after the next row. Its own cells count at once.
    if (before >= 0 && before < fill_->next) {
        // With the next row at 100, a friend moving from row 20 to 150 brings the old row 100 to
        // 99. Without the step back that row would never be measured.
        --fill_->next;
    }
    SizeRowInFill(after);
}

void MyLumivaleFriendList::AddFriend(const Logic::Friend& value) {
    // The old row has to be looked up before the change, as the model can no longer tell it
    // afterwards.
    const int before = model_.RowOf(value.Name);
    Change([&](FriendListModel& model) { model.Add(value); });
    const int row = model_.RowOf(value.Name);
    // During a fill the row joins the measurements, since the final widths are set from them and
    // would override a column widened now.
    if (fill_) {
        MovedInFill(before, row);
    } else {
        WidenColumnsToRow(row);
    }
}

bool MyLumivaleFriendList::RemoveFriend(const Logic::Friend& value) {
    const int before = model_.RowOf(value.Name);
    bool removed = false;
    Change([&](FriendListModel& model) { removed = model.Remove(value.Name); });
    if (removed) {
        // The -1 says that no row was taken, so only the fill's position is corrected. Without a
        // fill nothing is measured, and the columns keep their widths.
        MovedInFill(before, -1);
    }
    return removed;
}

bool MyLumivaleFriendList::UpdateFriend(const Logic::Friend& value) {
    const int before = model_.RowOf(value.Name);
    bool found = false;
    Change([&](FriendListModel& model) { found = model.Update(value); });
    if (found) {
        const int after = model_.RowOf(value.Name);
        if (fill_) {
            // A friend updated in place shifts no row.
            MovedInFill(after == before ? -1 : before, after);
        } else {
            // New texts (a link once the friend accepts, a longer name note) widen their columns.
            WidenColumnsToRow(after);
        }
    }
    return found;
}

void MyLumivaleFriendList::SetShown(int row, bool shown) {
    // The model's answer decides: when it reports false, nothing is measured or repainted.
    if (model_.SetShown(row, shown)) {
        SizeRowInFill(row);
        InvalidateCell(-1, row);
    }
}

void MyLumivaleFriendList::Clear() {
    // Dropped first, as its next row would point past the end of the emptied list.
    fill_.reset();
    model_.Clear();
    ResetSelection();
    UpdateScrollBars();
}

}  // namespace Client
