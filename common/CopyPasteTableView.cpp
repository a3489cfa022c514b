#include "common/CopyPasteTableView.h"

#include "common/NumberTexts.h"

#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QKeyEvent>

#include <algorithm>

namespace {

// White space at both ends goes, tabs stay: a tab at either end parts an empty cell from
// the next, so "\t5" is a row of two cells, not the single value 5.
QString trimmedKeepingTabs(const QString& text)
{
    auto isBlank = [](QChar c) { return c.isSpace() && c != QLatin1Char('\t'); };
    int begin = 0;
    int end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

bool isEditable(const QModelIndex& index)
{
    return index.isValid() && (index.flags() & Qt::ItemIsEditable);
}

}  // namespace

CopyPasteTableView::CopyPasteTableView(QWidget* parent) : QTableView(parent) {}

CopyPasteTableView::~CopyPasteTableView() = default;

void CopyPasteTableView::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        event->accept();
    } else if (event->matches(QKeySequence::Paste)) {
        pasteClipboard();
        event->accept();
    } else {
        QAbstractItemView::keyPressEvent(event);
    }
}

void CopyPasteTableView::copySelection()
{
    if (!selectionModel() || !model())
        return;
    QModelIndexList indexes = selectionModel()->selectedIndexes();
    if (indexes.isEmpty())
        return;
    std::sort(indexes.begin(), indexes.end());  // row by row, left to right

    QString text;
    for (int i = 0; i < indexes.size(); ++i) {
        if (i > 0) {
            if (indexes[i].row() != indexes[i - 1].row())
                text += QLatin1Char('\n');
            else if (indexes[i].column() != indexes[i - 1].column())
                text += QLatin1Char('\t');
        }
        text += indexes[i].data(Qt::DisplayRole).toString();
    }
    QApplication::clipboard()->setText(text, QClipboard::Clipboard);
    qDebug() << "Copied to clipboard:" << text;
}

void CopyPasteTableView::pasteClipboard()
{
    QAbstractItemModel* target = model();
    if (!target || !selectionModel()) {
        qDebug() << "Paste aborted: No model or selection model.";
        return;
    }
    const QString clipboard = QApplication::clipboard()->text(QClipboard::Clipboard);
    if (clipboard.isEmpty()) {
        qDebug() << "Paste aborted: Clipboard is empty.";
        return;
    }
    QModelIndexList selected = selectionModel()->selectedIndexes();
    const QString trimmed = trimmedKeepingTabs(clipboard);

    if (!trimmed.contains(QLatin1Char('\t')) && !trimmed.contains(QLatin1Char('\n'))) {
        QString value = normalizeNumberText(trimmed);
        // Models read a pasted text in the user's form first: a plain text that form reads
        // as another number ("1.500" of a German "1,500") goes in as it was pasted.
        if (readNumber(value) != readNumber(trimmed))
            value = trimmed;
        for (const QModelIndex& index : selected) {
            if (isEditable(index) && !target->setData(index, value, Qt::EditRole))
                qDebug() << "Failed to set (single-value) data at" << index.row() << "," << index.column();
        }
        return;
    }

    QModelIndex start = currentIndex();
    if (!start.isValid()) {
        if (selected.isEmpty())
            return;
        start = *std::min_element(selected.begin(), selected.end());
    }
    QStringList lines = clipboard.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
    if (lines.last().isEmpty())
        lines.removeLast();  // the line feed that ends the last row
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        // Spreadsheets on other systems end rows with CR LF; the CR is no part of a cell.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QStringList cells = line.split(QLatin1Char('\t'), Qt::KeepEmptyParts);
        for (int j = 0; j < cells.size(); ++j) {
            const QModelIndex index = target->index(start.row() + i, start.column() + j, rootIndex());
            if (!index.isValid())
                break;  // past the model's last row or column
            if (isEditable(index) && !target->setData(index, cells[j], Qt::EditRole))
                qDebug() << "Failed to set (multi-cell) data at" << index.row() << "," << index.column();
        }
    }
}
