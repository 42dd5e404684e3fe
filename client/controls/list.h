#pragma once
// The owner-drawn list over its owner T, which derives from GdiUIListImpl<T>, holds the rows and
// supplies the hooks it needs as its own member functions, found at compile time: InitList and
// GetItemCount and GetItemText always; SetItemText, GetItemImage, GetCellType, GetCellStyle,
// GetCellTextColor, DrawCell and DrawItem when it wants more than the defaults (nothing stored,
// no image, the column's kind and style, the hot-link or text colour, nothing drawn, the standard
// cell painter). User-interface thread only.
#include <QPainter>

#include "client/controls/list_core.h"

namespace Client {

template <class T>
class GdiUIListImpl : public GdiUIListCore {
protected:
    bool HookInitList() override { return Owner().InitList(); }
    int HookItemCount() override { return Owner().GetItemCount(); }
    QString HookItemText(int row, int column) override { return Owner().GetItemText(row, column); }

    void HookSetItemText(int row, int column, const QString& text) override {
        if constexpr (requires(T & t) { t.SetItemText(row, column, text); }) {
            Owner().SetItemText(row, column, text);
        }
    }
    int HookItemImage(int row, int column) override {
        if constexpr (requires(T & t) { t.GetItemImage(row, column); }) {
            return Owner().GetItemImage(row, column);
        } else {
            return -1;
        }
    }
    int HookCellType(int row, int column) override {
        if constexpr (requires(T & t) { t.GetCellType(row, column); }) {
            return Owner().GetCellType(row, column);
        } else {
            return GetColumnData(FindColumn(column));
        }
    }
    int HookCellStyle(int row, int column) override {
        if constexpr (requires(T & t) { t.GetCellStyle(row, column); }) {
            return Owner().GetCellStyle(row, column);
        } else {
            return GetColumnFlags(FindColumn(column));
        }
    }
    QColor HookCellTextColor(bool hot, int row, int column, int kind) override {
        if constexpr (requires(T & t) { t.GetCellTextColor(hot, row, column, kind); }) {
            return Owner().GetCellTextColor(hot, row, column, kind);
        } else {
            return DefaultCellTextColor(hot, kind);
        }
    }
    void HookDrawCell(const Rect& rect, QPainter& painter, int row, int column) override {
        if constexpr (requires(T & t) { t.DrawCell(rect, painter, row, column); }) {
            Owner().DrawCell(rect, painter, row, column);
        }
    }
    void HookDrawItem(int row, int column, const Rect& rect, QPainter& painter) override {
        if constexpr (requires(T & t) { t.DrawItem(row, column, rect, painter); }) {
            Owner().DrawItem(row, column, rect, painter);
        } else {
            DrawStandardCell(row, column, rect, painter);
        }
    }

private:
    T& Owner() { return static_cast<T&>(*this); }
};

}  // namespace Client
