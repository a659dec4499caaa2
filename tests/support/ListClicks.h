// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Helpers for tests that fill folders and click through the picture choosers' lists.

#include <QFile>
#include <QListWidget>
#include <QtTest>

inline void touch(const QString& path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

inline QStringList texts(const QListWidget* list)
{
    QStringList result;
    for (int row = 0; row < list->count(); ++row)
        result << list->item(row)->text();
    return result;
}

inline QStringList selectedTexts(const QListWidget* list)
{
    QStringList result;
    for (const QListWidgetItem* item : list->selectedItems())
        result << item->text();
    return result;
}

inline QListWidgetItem* entry(QListWidget* list, const QString& text)
{
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.constLast();
}

inline QPoint centreOf(QListWidget* list, const QString& text)
{
    QListWidgetItem* item = entry(list, text);
    if (!item)
        return {-1, -1};
    list->scrollToItem(item);
    return list->visualItemRect(item).center();
}

inline void clickEntry(QListWidget* list, const QString& text)
{
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centreOf(list, text));
}

// Through the window, so that the press, release, press, double-click and release come as from
// the window system.
inline void doubleClickEntry(QListWidget* list, const QString& text)
{
    const QPoint where = list->viewport()->mapTo(list->window(), centreOf(list, text));
    QTest::mouseDClick(list->window()->windowHandle(), Qt::LeftButton, {}, where);
}
