/*
 * Paints and measures a header of several levels from a tree model that the table model hands out
 * under a role at its root index. The leaves of that tree, taken in order, stand for the logical
 * sections; the ancestors of a leaf are the group cells drawn before it. Sizing adds up the levels
 * and widens leaves whose group text needs more room, while painting walks the chain from the
 * outermost group to the leaf. Where a section has no leaf, the plain QHeaderView behaviour takes
 * over. What a group needs is cached and dropped when models, font or style change.
 */
#include "common/HierarchicalHeaderView.h"

#include "common/TableRoles.h"

#include <QFontMetrics>
#include <QHash>
#include <QItemSelectionModel>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionHeader>

#include <vector>

namespace {

bool isHorizontal(Qt::Orientation orientation)
{
    return orientation == Qt::Horizontal;
}

// Children lie along the header: columns in row 0 for a horizontal one, rows in column 0 for a
// vertical one.
int subCellCount(const QModelIndex& cell, Qt::Orientation orientation)
{
    return isHorizontal(orientation) ? cell.model()->columnCount(cell) : cell.model()->rowCount(cell);
}

QModelIndex subCell(const QModelIndex& cell, int i, Qt::Orientation orientation)
{
    return isHorizontal(orientation) ? cell.model()->index(0, i, cell) : cell.model()->index(i, 0, cell);
}

// Goes depth first in child order, which is what lets a leaf's place in the list serve as its
// section number. A cell without children is its own leaf.
void collectLeaves(const QModelIndex& cell, Qt::Orientation orientation, QModelIndexList& leaves)
{
    const int count = subCellCount(cell, orientation);
    if (count == 0) {
        leaves << cell;
        return;
    }
    for (int i = 0; i < count; ++i)
        collectLeaves(subCell(cell, i, orientation), orientation, leaves);
}

QModelIndexList leavesOf(const QModelIndex& cell, Qt::Orientation orientation)
{
    QModelIndexList leaves;
    collectLeaves(cell, orientation, leaves);
    return leaves;
}

/// The cell's own size: its text in the bold header font (turned when rotated) with
/// the style's section margins, at least its size hint.
QSize cellSize(const QModelIndex& cell, const QHeaderView* view, const QStyleOptionHeader& option)
{
    // Starts as an invalid size of -1 by -1, so without a size hint expandedTo below simply yields
    // the text's size.
    QSize result;
    const QVariant hint = cell.data(Qt::SizeHintRole);
    if (hint.isValid())
        result = hint.toSize();
    QFont font = view->font();
    const QVariant cellFont = cell.data(Qt::FontRole);
    if (cellFont.isValid() && cellFont.canConvert<QFont>())
        font = qvariant_cast<QFont>(cellFont);
    // Measured in bold whatever the cell's font says, so the text still fits if the style draws it
    // bold.
    font.setBold(true);
    const QFontMetrics metrics(font);
    QSize text = metrics.size(0, cell.data(Qt::DisplayRole).toString());
    // Only the presence of a value counts here, not what it is: a role answered with false still
    // turns the text.
    if (cell.data(TableRoles::RotatedText).isValid())
        text.transpose();
    // The option carries no text, so the style's size less that of an empty text leaves the
    // margins. With a text of 60 by 16, a section of 8 by 22 and an empty text of 0 by 16, the
    // cell is 68 by 22.
    const QSize section = view->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), view);
    const QSize empty = metrics.size(0, QString());
    return result.expandedTo(text + section - empty);
}

// A role without a brush leaves the palette's own colour. The background goes into two palette
// roles because styles differ in which one they fill a section with.
void applyBrushes(QStyleOptionHeader& option, const QModelIndex& cell)
{
    const QVariant foreground = cell.data(Qt::ForegroundRole);
    if (foreground.canConvert<QBrush>())
        option.palette.setBrush(QPalette::ButtonText, qvariant_cast<QBrush>(foreground));
    const QVariant background = cell.data(Qt::BackgroundRole);
    if (background.canConvert<QBrush>()) {
        const QBrush brush = qvariant_cast<QBrush>(background);
        option.palette.setBrush(QPalette::Button, brush);
        option.palette.setBrush(QPalette::Window, brush);
    }
}

}  // namespace

// The link to the header tree and the cached measurements, which const sizing code has to fill,
// hence the mutable members.
struct HierarchicalHeaderView::Private {
    // Owned by the table model; a deleted one drops the view back to plain painting.
    QPointer<QAbstractItemModel> headerModel;

    // Flattens the whole tree again at each call, so the list follows changes to the header model
    // without any bookkeeping. Without a header model it is empty.
    QModelIndexList leaves(Qt::Orientation orientation) const
    {
        QModelIndexList all;
        if (!headerModel)
            return all;
        const int count = isHorizontal(orientation) ? headerModel->columnCount() : headerModel->rowCount();
        for (int i = 0; i < count; ++i)
            collectLeaves(isHorizontal(orientation) ? headerModel->index(0, i) : headerModel->index(i, 0), orientation,
                          all);
        return all;
    }

    // A section past the last leaf gives an invalid index as well, which callers take as the sign
    // to fall back to the plain header.
    QModelIndex leaf(int section, Qt::Orientation orientation) const
    {
        return section < 0 ? QModelIndex() : leaves(orientation).value(section);
    }

    /// What each group cell's text needs beyond its leaves, per leaf, worked out once per
    /// layout: dropped when the header's cells or texts change, or its font or style.
    mutable QHash<QModelIndex, int> groupShares;
    // The font and style the shares were measured with; sectionSizeFromContents compares them with
    // the current ones and starts over on a difference.
    mutable QFont sharesFont;
    mutable const QStyle* sharesStyle = nullptr;
    // Connections to the table model and the header model, kept so that the next setModel can cut
    // them.
    std::vector<QMetaObject::Connection> watched;

    void forgetShares() const { groupShares.clear(); }
};

HierarchicalHeaderView::HierarchicalHeaderView(Qt::Orientation orientation, QWidget* parent)
    : QHeaderView(orientation, parent), d_(new Private)
{
    connect(this, &QHeaderView::sectionResized, this, &HierarchicalHeaderView::on_sectionResized);
}

HierarchicalHeaderView::~HierarchicalHeaderView() = default;

// Looks up the header tree, watches both models for changes that make the cached shares stale, and
// only then passes the model on.
void HierarchicalHeaderView::setModel(QAbstractItemModel* model)
{
    d_->headerModel.clear();
    for (const QMetaObject::Connection& connection : d_->watched)
        disconnect(connection);
    d_->watched.clear();
    d_->forgetShares();
    if (model) {
        const int role = isHorizontal(orientation()) ? TableRoles::HorizontalHeaderModel
                                                     : TableRoles::VerticalHeaderModel;
        // The table model answers for the invalid root index. With no answer, or one that is not
        // an item model, headerModel stays null.
        const QVariant value = model->data(QModelIndex(), role);
        if (value.canConvert<QObject*>())
            d_->headerModel = qobject_cast<QAbstractItemModel*>(value.value<QObject*>());
        const auto forget = [this] { d_->forgetShares(); };
        d_->watched.push_back(connect(model, &QAbstractItemModel::headerDataChanged, this, forget));
        d_->watched.push_back(connect(model, &QAbstractItemModel::modelReset, this, forget));
    }
    // The shares are keyed by indexes of this model, which a change of its structure can make
    // stale, so structural changes empty the cache just as new texts do.
    if (QAbstractItemModel* cells = d_->headerModel.data()) {
        const auto forget = [this] { d_->forgetShares(); };
        d_->watched.push_back(connect(cells, &QAbstractItemModel::dataChanged, this, forget));
        d_->watched.push_back(connect(cells, &QAbstractItemModel::modelReset, this, forget));
        d_->watched.push_back(connect(cells, &QAbstractItemModel::layoutChanged, this, forget));
        d_->watched.push_back(connect(cells, &QAbstractItemModel::rowsInserted, this, forget));
        d_->watched.push_back(connect(cells, &QAbstractItemModel::rowsRemoved, this, forget));
        d_->watched.push_back(connect(cells, &QAbstractItemModel::rowsMoved, this, forget));
        d_->watched.push_back(connect(cells, &QAbstractItemModel::columnsInserted, this, forget));
        d_->watched.push_back(connect(cells, &QAbstractItemModel::columnsRemoved, this, forget));
        d_->watched.push_back(connect(cells, &QAbstractItemModel::columnsMoved, this, forget));
    }
    // The header tree is already in place here, so any section the base class measures from now on
    // finds its leaf.
    QHeaderView::setModel(model);
    const int count = !model ? 0 : isHorizontal(orientation()) ? model->columnCount() : model->rowCount();
    if (count > 0)
        initializeSections(0, count - 1);
}

QAbstractItemModel* HierarchicalHeaderView::headerModel() const
{
    return d_->headerModel.data();
}

// Builds the style option shared by measuring and painting. It holds no text and no rectangle;
// those belong to a single cell and are set in paintCell.
QStyleOptionHeader HierarchicalHeaderView::sectionOption(int section) const
{
    QStyleOptionHeader option;
    initStyleOption(&option);
    if (window()->isActiveWindow())
        option.state |= QStyle::State_Active;
    option.textAlignment = Qt::AlignCenter;
    option.iconAlignment = Qt::AlignVCenter;
    option.section = section;

    // Hidden sections at either end are passed over, so the style draws its end borders on visible
    // ones: with visual section 0 hidden, section 1 counts as the beginning.
    int first = 0;
    while (first < count() && isSectionHidden(logicalIndex(first)))
        ++first;
    int last = count() - 1;
    while (last > first && isSectionHidden(logicalIndex(last)))
        --last;
    const int visual = visualIndex(section);
    if (first == last)
        option.position = QStyleOptionHeader::OnlyOneSection;
    else if (visual == first)
        option.position = QStyleOptionHeader::Beginning;
    else if (visual == last)
        option.position = QStyleOptionHeader::End;
    else
        option.position = QStyleOptionHeader::Middle;

    const QItemSelectionModel* selection = selectionModel();
    const bool horizontal = isHorizontal(orientation());
    // Dereferences `selection`, so it may be called only where that pointer has been checked, as
    // both uses below do.
    auto isSelected = [&](int logical) {
        return horizontal ? selection->isColumnSelected(logical, rootIndex())
                          : selection->isRowSelected(logical, rootIndex());
    };
    if (sectionsClickable() && highlightSections() && selection) {
        const bool intersects = horizontal ? selection->columnIntersectsSelection(section, rootIndex())
                                           : selection->rowIntersectsSelection(section, rootIndex());
        // Sunken means that some cell of the section is selected, On that the whole section is.
        if (intersects)
            option.state |= QStyle::State_Sunken;
        if (isSelected(section))
            option.state |= QStyle::State_On;
    }
    // Neighbours are looked up by visual place and turned back into logical numbers, because
    // sections may have been moved.
    const bool previous = selection && visual > 0 && isSelected(logicalIndex(visual - 1));
    const bool next = selection && visual + 1 < count() && isSelected(logicalIndex(visual + 1));
    if (previous && next)
        option.selectedPosition = QStyleOptionHeader::NextAndPreviousAreSelected;
    else if (previous)
        option.selectedPosition = QStyleOptionHeader::PreviousIsSelected;
    else if (next)
        option.selectedPosition = QStyleOptionHeader::NextIsSelected;
    else
        option.selectedPosition = QStyleOptionHeader::NotAdjacent;
    return option;
}

// Across the levels the sizes add up: a leaf and a group of 24 each make a header 48 high. Along
// the header the leaf keeps its own extent plus a share of what each group above it lacks.
QSize HierarchicalHeaderView::sectionSizeFromContents(int section) const
{
    const QModelIndex leaf = d_->leaf(section, orientation());
    if (!leaf.isValid())
        return QHeaderView::sectionSizeFromContents(section);
    const QStyleOptionHeader option = sectionOption(section);
    const bool horizontal = isHorizontal(orientation());
    // A new font or style changes text sizes without any model signal, so it is checked for before
    // the cache is used.
    if (d_->sharesFont != font() || d_->sharesStyle != style()) {
        d_->forgetShares();
        d_->sharesFont = font();
        d_->sharesStyle = style();
    }
    QSize size = cellSize(leaf, this, option);
    int extent = horizontal ? size.width() : size.height();
    for (QModelIndex cell = leaf.parent(); cell.isValid(); cell = cell.parent()) {
        const QSize own = cellSize(cell, this, option);
        if (horizontal)
            size.rheight() += own.height();
        else
            size.rwidth() += own.width();
        // A group spans its leaves: what its text needs beyond theirs is shared among them,
        // so that no group text is cut however narrow its leaves are.
        auto share = d_->groupShares.constFind(cell);
        // Measures all leaves of the group once; the other leaves then read the stored share. A
        // group of 200 over leaves of 50, 50 and 40 lacks 60, so each leaf gets 20 and this one
        // grows from 50 to 70.
        if (share == d_->groupShares.constEnd()) {
            const QModelIndexList leaves = leavesOf(cell, orientation());
            int spanned = 0;
            for (const QModelIndex& member : leaves) {
                const QSize memberSize = cellSize(member, this, option);
                spanned += horizontal ? memberSize.width() : memberSize.height();
            }
            const int missing = (horizontal ? own.width() : own.height()) - spanned;
            // Rounded up, so the shares never fall short: 61 missing over 3 leaves gives 21 each,
            // 63 in all. A group that already fits stores 0, which still spares the next
            // measurement.
            const int perLeaf = missing > 0 && !leaves.isEmpty() ? (missing + leaves.size() - 1) / leaves.size() : 0;
            share = d_->groupShares.insert(cell, perLeaf);
        }
        extent += *share;
    }
    if (horizontal)
        size.setWidth(extent);
    else
        size.setHeight(extent);
    return size;
}

// Paints one level of the chain and returns where the next level starts. A group cell is drawn for
// each of its sections with the full rectangle, so the parts seen in neighbouring sections join
// into one cell.
int HierarchicalHeaderView::paintCell(QPainter* painter, const QModelIndex& cell, const QModelIndex& leaf,
                                      int section, QStyleOptionHeader option, const QRect& sectionRect,
                                      int start) const
{
    const bool horizontal = isHorizontal(orientation());
    applyBrushes(option, cell);

    // A cell spans all its leaves, whichever of their sections is being painted.
    const QModelIndexList cellLeaves = leavesOf(cell, orientation());
    // The leaf's place within the cell; `section - position` is then the section of the cell's
    // first leaf. This relies on a cell's leaves having consecutive section numbers.
    const int position = cellLeaves.indexOf(leaf);
    int before = 0;
    int span = 0;
    // For section 4 at position 1 with sections 3, 4 and 5 sized 50, 60 and 70, `before` is 50 and
    // `span` 180, so the cell starts 50 ahead of the painted section.
    for (int i = 0; i < cellLeaves.size(); ++i) {
        const int size = sectionSize(section - position + i);
        span += size;
        if (i < position)
            before += size;
    }
    const QSize own = cellSize(cell, this, option);
    int depth = horizontal ? own.height() : own.width();
    // The leaf takes all the depth that is left, so branches with fewer levels still reach the
    // header's edge. The 1 is added because QRect's bottom and right lie one pixel inside the
    // size.
    if (cell == leaf)
        depth = (horizontal ? sectionRect.bottom() : sectionRect.right()) + 1 - start;
    const QRect rect = horizontal ? QRect(sectionRect.left() - before, start, span, depth)
                                  : QRect(start, sectionRect.top() - before, depth, span);

    option.text = cell.data(Qt::DisplayRole).toString();
    option.rect = rect;
    painter->save();
    // The section's background is drawn upright first and only the label is turned, so borders and
    // shading keep their direction.
    if (cell.data(TableRoles::RotatedText).isValid()) {
        style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);
        // Turned by -90 degrees the text reads upwards; the label's rectangle is the
        // cell's, turned the same way about the painter's origin.
        painter->rotate(-90);
        QRect turned(0, 0, rect.height(), rect.width());
        // A cell centred at (40, 100) needs its label centred at (-100, 40), which the turned
        // painter maps back to (40, 100).
        turned.moveCenter(QPoint(-rect.center().y(), rect.center().x()));
        option.rect = turned;
        style()->drawControl(QStyle::CE_HeaderLabel, &option, painter, this);
    } else {
        style()->drawControl(QStyle::CE_Header, &option, painter, this);
    }
    // Undoes the rotation, which would otherwise carry over to the next cell of the chain.
    painter->restore();
    return start + depth;
}

// Draws the cells from the outermost group down to the leaf, handing the end of one as the start
// of the next.
void HierarchicalHeaderView::paintSection(QPainter* painter, const QRect& rect, int section) const
{
    // An empty rectangle skips the walk through the tree and goes to the base class.
    const QModelIndex leaf = rect.isValid() ? d_->leaf(section, orientation()) : QModelIndex();
    if (!leaf.isValid()) {
        QHeaderView::paintSection(painter, rect, section);
        return;
    }
    const QStyleOptionHeader option = sectionOption(section);
    const QPointF brushOrigin = painter->brushOrigin();
    // Parents are reached from the leaf upwards, so prepending puts the outermost group first.
    QModelIndexList chain;
    for (QModelIndex cell = leaf; cell.isValid(); cell = cell.parent())
        chain.prepend(cell);
    int start = isHorizontal(orientation()) ? rect.top() : rect.left();
    for (const QModelIndex& cell : qAsConst(chain)) {
        QStyleOptionHeader cellOption(option);
        // Only the leaf row shows the selection.
        if (cell != leaf)
            cellOption.state &= ~(QStyle::State_On | QStyle::State_Sunken);
        start = paintCell(painter, cell, leaf, section, cellOption, rect, start);
    }
    // Drawing with a style may move the brush origin, so the caller gets it back as it was.
    painter->setBrushOrigin(brushOrigin);
}

// A resize changes the span of the groups above the section, and their texts are centred on that
// span. The earlier sections showing parts of those groups must therefore be repainted as well.
void HierarchicalHeaderView::on_sectionResized(int section)
{
    if (isSectionHidden(section))
        return;
    const QModelIndex leaf = d_->leaf(section, orientation());
    if (!leaf.isValid())
        return;
    QModelIndex top = leaf;
    // The outermost group reaches furthest, so its leaves include those of any group in between.
    while (top.parent().isValid())
        top = top.parent();
    const QModelIndexList leaves = leavesOf(top, orientation());
    const int position = leaves.indexOf(leaf);
    QWidget* port = viewport();
    // Walks back from the resized section to the group's first one; for the first leaf there is
    // nothing to do.
    for (int i = position - 1; i >= 0; --i) {
        const int earlier = section - position + i;
        const int start = sectionViewportPosition(earlier);
        QRect dirty;
        // The dirty area runs from the earlier section to the end of the header. From right to
        // left the later sections lie to its left, so the area runs from 0 to the section's right
        // edge: start 200 and size 50 give a width of 250.
        if (!isHorizontal(orientation()))
            dirty = QRect(0, start, port->width(), port->height() - start);
        else if (isRightToLeft())
            dirty = QRect(0, 0, start + sectionSize(earlier), port->height());
        else
            dirty = QRect(start, 0, port->width() - start, port->height());
        port->update(dirty);
    }
}
