/*
 * Lays a second table over row 0 and keeps the two in step through signals running both ways:
 * column widths, horizontal scrolling and the chosen column. The set-up gives the view its model,
 * creates and fills the overlay, then connects the two. Widths and scroll positions settle because
 * setting an unchanged value signals nothing; the selection needs the `choosing_` flag instead.
 */
#include "common/FreezeTableView.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>

FreezeTableView::FreezeTableView(QWidget* parent) : QTableView(parent) {}

FreezeTableView::~FreezeTableView() = default;

QTableView* FreezeTableView::frozenView() const
{
    return frozen_.data();
}

void FreezeTableView::setupFrozenView(QAbstractItemModel* model)
{
    if (!model)
        return;
    // The model goes in first: the overlay is filled from model(), and the selection model
    // connected below comes with it.
    setModel(model);
    // A second set-up replaces the overlay (and the texts model it owns).
    delete frozen_.data();
    frozen_ = new QTableView(this);
    initFrozenView();

    // The overlay has a selection model only once initFrozenView has given it a model, so this
    // cannot move above that call.
    connect(frozen_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &FreezeTableView::setSelectionChanged);
    // This view's selection model and headers can outlive an overlay, so a repeated set-up must
    // not connect them twice. The overlay's own signals need no such flag, because the overlay is
    // new at each set-up.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &FreezeTableView::selectionChangedSubmit,
            Qt::UniqueConnection);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, &FreezeTableView::updateSectionWidth,
            Qt::UniqueConnection);
    connect(verticalHeader(), &QHeaderView::sectionResized, this, &FreezeTableView::updateSectionHeight,
            Qt::UniqueConnection);
    connect(frozen_->horizontalHeader(), &QHeaderView::sectionResized, this,
            &FreezeTableView::updateThisSectionWidth);
    // The two scroll bars drive each other; the echo ends when setValue meets the value already
    // set.
    connect(frozen_->horizontalScrollBar(), &QAbstractSlider::valueChanged, horizontalScrollBar(),
            &QAbstractSlider::setValue);
    connect(horizontalScrollBar(), &QAbstractSlider::valueChanged, frozen_->horizontalScrollBar(),
            &QAbstractSlider::setValue);
}

void FreezeTableView::initFrozenView()
{
    QAbstractItemModel* source = model();
    auto* texts = new QStandardItemModel(frozen_);
    QStringList labels;
    QList<QStandardItem*> row;
    for (int column = 0; column < source->columnCount(); ++column) {
        const QString text = source->index(0, column).data(Qt::DisplayRole).toString();
        labels << text;
        row << new QStandardItem(text);
    }
    // The labels are what is seen. The row beneath them holds the same texts and gives a column
    // selection items to select.
    if (!row.isEmpty())
        texts->appendRow(row);
    texts->setHorizontalHeaderLabels(labels);

    frozen_->setModel(texts);
    frozen_->setFocusPolicy(Qt::NoFocus);
    frozen_->verticalHeader()->hide();
    frozen_->setStyleSheet(QStringLiteral("QTableView { border: none;}"));
    // A fixed header height equal to row 0 fills the overlay's whole height, so its own item row
    // stays out of sight.
    frozen_->horizontalHeader()->setMinimumHeight(rowHeight(0));
    frozen_->horizontalHeader()->setMaximumHeight(rowHeight(0));
    frozen_->setSelectionMode(QAbstractItemView::SingleSelection);
    frozen_->setSelectionBehavior(QAbstractItemView::SelectColumns);
    frozen_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    frozen_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    frozen_->show();

    // The overlay and the viewport are siblings, so without this order the scrolled rows could be
    // drawn over the strip.
    viewport()->stackUnder(frozen_);
    horizontalHeader()->setDefaultSectionSize(150);
    verticalHeader()->hide();
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectColumns);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    frozen_->horizontalHeader()->setDefaultSectionSize(horizontalHeader()->defaultSectionSize());
    frozen_->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
    // Columns sized before the set-up keep their widths in both tables.
    for (int column = 0; column < source->columnCount(); ++column)
        frozen_->setColumnWidth(column, columnWidth(column));
    updateFrozenGeometry();
}

void FreezeTableView::updateFrozenGeometry()
{
    if (!frozen_)
        return;
    // The strip starts at the viewport's top left corner, inside the frame and past the headers:
    // with a header 24 high and a frame of 1 it starts at y = 25.
    frozen_->setGeometry(verticalHeader()->width() + frameWidth(), horizontalHeader()->height() + frameWidth(),
                         verticalHeader()->width() + viewport()->width(), rowHeight(0));
}

void FreezeTableView::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    updateFrozenGeometry();
}

void FreezeTableView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (index.row() > 0)
        QTableView::scrollTo(index, hint);
}

void FreezeTableView::updateSectionWidth(int logicalIndex, int, int newSize)
{
    if (!frozen_)
        return;
    // This resize comes back through updateThisSectionWidth, where the width already matches and
    // the exchange stops.
    frozen_->setColumnWidth(logicalIndex, newSize);
    updateFrozenGeometry();
}

void FreezeTableView::updateSectionHeight(int logicalIndex, int, int newSize)
{
    // The other rows scroll beneath the strip and have no part in its height.
    if (!frozen_ || logicalIndex != 0)
        return;
    frozen_->horizontalHeader()->setMinimumHeight(newSize);
    frozen_->horizontalHeader()->setMaximumHeight(newSize);
    // The overlay covers row 0 exactly, so it follows its height too.
    updateFrozenGeometry();
}

void FreezeTableView::updateThisSectionWidth(int logicalIndex, int, int newSize)
{
    setColumnWidth(logicalIndex, newSize);
    if (frozen_)
        frozen_->setColumnWidth(logicalIndex, newSize);
}

void FreezeTableView::selectionChangedSubmit(const QItemSelection& selected, const QItemSelection&)
{
    // A pure deselection arrives with an empty `selected` and chooses nothing, so the last chosen
    // column is not reported again.
    if (!selected.isEmpty())
        chooseColumn(selected.first().left());
}

void FreezeTableView::setSelectionChanged(const QItemSelection& selected, const QItemSelection&)
{
    if (!selected.isEmpty())
        chooseColumn(selected.indexes().first().column());
}

void FreezeTableView::chooseColumn(int column)
{
    if (choosing_ || !frozen_ || !model())
        return;
    // Set before either selectColumn: both calls can signal a selection change, which leads
    // straight back here.
    choosing_ = true;
    frozen_->selectColumn(column);
    selectColumn(column);
    choosing_ = false;
    // Sent after the flag is cleared and both tables agree, so a receiver may choose another
    // column from its handler.
    emit clicked(model()->index(0, column));
}
