#pragma once
// A paste into a box as a user makes it: the text on the clipboard, the box's text selected,
// Ctrl+V. The box must take the whole paste (a limited box that cut it would fail here).
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>

namespace lumivale::test {

inline void Paste(QLineEdit* box, const QString& text) {
    QApplication::clipboard()->setText(text);
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box->text(), text) << "the box holds the whole paste";
}

}  // namespace lumivale::test
