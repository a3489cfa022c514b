#pragma once
// The signals of a cell editor, in the order they came.

#include <QModelIndex>
#include <QObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <utility>

/// changeStatus as "status:<0|1>" and sendTextActived as "text:<text>"; each signal must
/// carry the edited cell. Editors with more signals add their own entries.
template <class Editor>
struct EditorSignalLog {
    EditorSignalLog(Editor* editor, const QModelIndex& cell) : cell(cell)
    {
        QObject::connect(editor, &Editor::changeStatus, [this](QModelIndex index, bool status) {
            EXPECT_EQ(index, this->cell);
            entries << QStringLiteral("status:%1").arg(int(status));
        });
        QObject::connect(editor, &Editor::sendTextActived, [this](QString text, QModelIndex index) {
            EXPECT_EQ(index, this->cell);
            entries << QStringLiteral("text:") + text;
        });
    }
    QStringList take() { return std::exchange(entries, QStringList()); }

    const QModelIndex cell;
    QStringList entries;
};
