#pragma once
// The view of the photo tiles: rows in 122 x 122 cells, left to right and wrapping, scrolled by
// the pixel. Every layout is made whole at once, a plain position per row (a few milliseconds at
// 200,000 rows), so a resize never shows a list laid out only in part. A layout keeps the place:
// the current row when any of it is in view, else the first row in view, stays at the same
// height in the viewport; layouts one after the other with no scroll and no new current row
// between them keep the same row. Interface thread; it throws nothing of its own.
#include <QListView>
#include <QPersistentModelIndex>

namespace Client::photo_tiles {

class TileView : public QListView {
    Q_OBJECT
public:
    explicit TileView(QWidget* parent = nullptr);

    void doItemsLayout() override;
    // The row the last layout kept in view; -1 when it kept none.
    int AnchorRow() const { return anchor_.row.isValid() ? anchor_.row.row() : -1; }

private:
    // A row and the height of its cell's top in the viewport, with what the view showed when
    // it was kept (a scroll or a new current row since makes a new place).
    struct Place {
        QPersistentModelIndex row;
        int top = 0;
        int scrolled = 0;
        QPersistentModelIndex current;
    };
    // The place as the layout now shown has it.
    Place PlaceNow() const;
    void Keep(Place place);

    Place anchor_;
    bool laying_ = false;
};

}  // namespace Client::photo_tiles
