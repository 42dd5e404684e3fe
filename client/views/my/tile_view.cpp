/*
 * Keeps one row at a steady height while the photo tiles are laid out again. A layout takes the
 * row and its height from PlaceNow, lets QListView work out the new positions, then hands the
 * place to Keep, which corrects the scroll bar and stores the place in anchor_ for the next
 * layout.
 */
#include "client/views/my/tile_view.h"

#include <QScrollBar>
#include <utility>

#include "client/views/my/photo_tiles.h"

namespace Client::photo_tiles {

TileView::TileView(QWidget* parent) : QListView(parent) {
    // A list of plain rows: a layout is a position per row, at once, with no tree of cells.
    setViewMode(QListView::ListMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setLayoutMode(QListView::SinglePass);
    setUniformItemSizes(true);
    setSpacing(0);
    setGridSize(QSize(TileSpacing, TileSpacing));
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionRectVisible(true);
}

TileView::Place TileView::PlaceNow() const {
    const int scrolled = verticalScrollBar()->value();
    const QModelIndex current = currentIndex();
    if (anchor_.row.isValid() && anchor_.scrolled == scrolled && anchor_.current == current) {
        return anchor_;  // nothing moved since the last layout: the same row again
    }
    const QRect shown = viewport()->rect();
    if (current.isValid() && visualRect(current).intersects(shown)) {
        return {current, visualRect(current).top(), scrolled, current};
    }
    const QModelIndex first = indexAt(shown.topLeft());
    if (!first.isValid()) {
        return {};
    }
    return {first, visualRect(first).top(), scrolled, current};
}

void TileView::doItemsLayout() {
    // A call made while a layout is under way goes straight to the base, so only the outer call
    // measures and restores the place.
    if (laying_) {
        QListView::doItemsLayout();
        return;
    }
    laying_ = true;
    Place place = model() != nullptr ? PlaceNow() : Place{};
    QListView::doItemsLayout();
    Keep(std::move(place));
    laying_ = false;
}

void TileView::Keep(Place place) {
    if (!place.row.isValid()) {
        anchor_ = {};
        return;
    }
    const QRect cell = visualRect(place.row);
    if (cell.isEmpty()) {
        anchor_ = {};
        return;
    }
    QScrollBar* bar = verticalScrollBar();
    // With the bar at 400, a cell that stood at 50 and now stands at 172 gives 400 + 172 - 50 =
    // 522, which brings it back to 50.
    bar->setValue(bar->value() + cell.top() - place.top);
    // The bar limits the value to its range, so the value reached is read back; top keeps the
    // height asked for, which a later layout may reach.
    place.scrolled = bar->value();
    place.current = currentIndex();
    anchor_ = std::move(place);
}

}  // namespace Client::photo_tiles
