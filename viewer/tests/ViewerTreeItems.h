#pragma once
// The viewer tree's items found by their texts, as the tests name them.

#include <QAbstractItemModel>
#include <QStringList>

#include <gtest/gtest.h>

namespace fixtures {

/// The `nth` child of `parent` whose column-0 text is `text`; invalid when there is none.
inline QModelIndex childItem(const QAbstractItemModel& model, const QModelIndex& parent, const QString& text,
                             int nth = 0)
{
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        if (index.data().toString() == text && nth-- == 0)
            return index;
    }
    return QModelIndex();
}

/// The item down the path of texts, the `nth` of its text at the last step; a step that
/// is not there fails the test.
inline QModelIndex itemAt(const QAbstractItemModel& model, const QStringList& texts, int nth = 0)
{
    QModelIndex index;
    for (int level = 0; level < texts.size(); ++level) {
        const QModelIndex next = childItem(model, index, texts[level], level + 1 == texts.size() ? nth : 0);
        if (!next.isValid())
            ADD_FAILURE() << "no item " << texts.join('/').toStdString();
        index = next;
    }
    return index;
}

}  // namespace fixtures
