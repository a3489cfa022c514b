/*
 * Shows period ranges and their mining surfaces as one five-column table without storing any cell.
 * Two column maps, filled together with the header, lead each read to one of the two back-ends,
 * and the same row number addresses both. Writes go only to the operational constraints, after the
 * edit lock agreed, and are announced once stored. A change signalled by the ranges refreshes the
 * whole table. Exceptions from the back-ends end in the model's methods, which report them through
 * one shared filter and answer with a neutral value.
 */
#include "scenario/SurfaceLimitsModel.h"

#include "common/CustomStandardItem.h"
#include "common/MessageBar.h"
#include "common/TableRoles.h"
#include "data/ConstraintsOperational.h"
#include "data/ConstraintsRanges.h"
#include "data/ScenarioEditLock.h"
#include "scenario/PeriodTableKit.h"

#include <QDebug>

namespace {

const QString kCatalogKey = QStringLiteral("tableOperational");
// toolTipText compares the To text with this, so it must match the text the ranges give for an
// open end.
const QString kEnd = QStringLiteral("<end>");
const QString kRangesGroup = QStringLiteral("Period ranges");
const QString kSurfacesGroup = QStringLiteral("Surface mining limits");
const QString kReadFailure = QStringLiteral("Error read surface limits");
// Without the selectable flag a range cell cannot join a selection; only surface cells can.
constexpr Qt::ItemFlags kRangeFlags = Qt::ItemIsEnabled;                          // 32
constexpr Qt::ItemFlags kSurfaceFlags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;  // 33

}  // namespace

SurfaceLimitsModel::SurfaceLimitsModel(QObject* parent, QSharedPointer<ConstraintsOperational> operational,
                                       QSharedPointer<ConstraintsRanges> ranges)
    : QAbstractTableModel(parent),
      header_(new CustomStandardItem(this)),
      operational_(std::move(operational)),
      ranges_(std::move(ranges))
{
    // Either back-end may be null. Without ranges the table has no rows; without the operational
    // constraints the rows are counted but their cells stay empty.
    buildHeader();
    if (ranges_)
        connect(ranges_.data(), &ConstraintsRanges::dataChanged, this, &SurfaceLimitsModel::rangeChanged);
}

SurfaceLimitsModel::~SurfaceLimitsModel() = default;

void SurfaceLimitsModel::buildHeader()
{
    // Header and maps are emptied together, so that a second run would not append the columns
    // twice.
    header_->clearItems();
    rangeColumns_.clear();
    operationalColumns_.clear();
    const QString leaves[ColumnCount] = {QStringLiteral("From"), QStringLiteral("To"), QStringLiteral("Timeframe"),
                                         QStringLiteral("Force mining"), QStringLiteral("Restrict mining")};
    // The header's leaves are added in column order, so the order of the enum, the texts and the
    // header must stay the same.
    for (int column = From; column < ColumnCount; ++column) {
        if (isSurfaceColumn(column)) {
            operationalColumns_.insert(column, column == ForceMining ? ConstraintsOperational::ForceMining
                                                                     : ConstraintsOperational::RestrictMining);
            header_->addItem(kSurfacesGroup, leaves[column]);
        } else {
            // The first three columns carry the same numbers in the ranges, so Timeframe, 2, maps
            // to 2.
            rangeColumns_.insert(column, column);
            header_->addItem(kRangesGroup, leaves[column]);
        }
    }
    header_->buildModel();
}

int SurfaceLimitsModel::backEndColumn(int column) const
{
    if (operationalColumns_.contains(column))
        return operationalColumns_.value(column);
    // The fallback 0 is also From's own number, so the result alone does not tell an unknown
    // column from From.
    return rangeColumns_.value(column, 0);
}

int SurfaceLimitsModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !ranges_)
        return 0;
    try {
        return ranges_->rowCount();
    } catch (...) {
        periodtable::reportReadFailure(nullptr, readFailures_, kReadFailure);
        // A failed count looks like an empty table, and rangeChanged then does nothing.
        return 0;
    }
}

int SurfaceLimitsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(ColumnCount);
}

// ---------------------------------------------------------------- reading

QVariant SurfaceLimitsModel::data(const QModelIndex& index, int role) const
{
    // Answered before the index check, so an invalid index or a missing back-end still gets the
    // header.
    if (role == TableRoles::HorizontalHeaderModel)
        return QVariant::fromValue<QObject*>(header_);
    if (!index.isValid() || !ranges_ || !operational_)
        return QVariant();
    // Views call this while painting, and Qt does not support exceptions passing through its event
    // handling.
    try {
        return cellData(index.row(), index.column(), role);
    } catch (...) {
        periodtable::reportReadFailure(nullptr, readFailures_, kReadFailure);
        return QVariant();
    }
}

QVariant SurfaceLimitsModel::cellData(int row, int column, int role) const
{
    // Relies on data for a valid index and two non-null back-ends; a back-end's exception passes
    // through to its catch.
    const bool surface = isSurfaceColumn(column);
    const int backEnd = backEndColumn(column);
    switch (role) {
    case Qt::DisplayRole:
        if (surface)
            return operational_->getSurfaceName(backEnd, row);
        if (column == Timeframe)
            return periodtable::timeframeText(ranges_->getText(backEnd, row));
        return ranges_->getText(backEnd, row);
    case Qt::EditRole:
        // The edit role gives the id where the display role gives the name. setData reads the same
        // number, so a value read here can be written to another surface cell.
        if (surface)
            return QVariant::fromValue<uint>(operational_->getSurfaceId(backEnd, row));
        return ranges_->getText(backEnd, row);
    case Qt::ToolTipRole: return toolTipText(row, column);
    case Qt::TextAlignmentRole: return int(Qt::AlignCenter);
    case TableRoles::Valid: return surface ? operational_->isValid(backEnd, row) : ranges_->isValid(backEnd, row);
    default: return QVariant();
    }
}

QString SurfaceLimitsModel::toolTipText(int row, int column) const
{
    QString tip;
    if (!isSurfaceColumn(column)) {
        tip = ranges_->getToolTip(backEndColumn(column), row);
    } else {
        const QString surfaceText = operational_->getToolTip(backEndColumn(column), row);
        const QString from = ranges_->getText(From, row);
        const QString to = ranges_->getText(To, row);
        const MessageBar* bar = MessageBar::instance();
        // Equal ends are tested first. From 3 and To 3 give the single-period phrase with 3; From
        // 4 and an open end give the second phrase with 4; From 1 and To 2 give the third with
        // both numbers.
        if (to == from)
            tip = bar->textFor(kCatalogKey, QStringLiteral("periodFrom")).arg(surfaceText).arg(from);
        else if (to == kEnd)
            tip = bar->textFor(kCatalogKey, QStringLiteral("periodFrom2End")).arg(surfaceText).arg(from);
        else
            tip = bar->textFor(kCatalogKey, QStringLiteral("periodFrom2To")).arg(surfaceText).arg(from).arg(to);
    }
    return periodtable::richToolTip(kCatalogKey, tip);
}

Qt::ItemFlags SurfaceLimitsModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return isSurfaceColumn(index.column()) ? kSurfaceFlags : kRangeFlags;
}

// ---------------------------------------------------------------- writing

bool SurfaceLimitsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole) {
        periodtable::announceCellChange(this, index);
        return false;
    }
    // The lock looks for its guard from the parent widget; a parent that is no widget is passed on
    // as null.
    if (!index.isValid() || !operational_ || !ensureWidgetScenarioEditable(qobject_cast<QWidget*>(parent())))
        return false;
    // Range cells belong to the ranges' own pages.
    if (!isSurfaceColumn(index.column()))
        return false;
    bool ok = false;
    const qulonglong number = value.toULongLong(&ok);
    // An id wider than 32 bits names no surface; the back-end stores 0 for it.
    const oldb::Id surfaceId = ok && number <= 0xFFFFFFFFull ? oldb::Id(number) : 0;
    try {
        operational_->setSurface(backEndColumn(index.column()), index.row(), surfaceId);
    } catch (...) {
        periodtable::reportReadFailure(nullptr, readFailures_, kReadFailure);
        return false;
    }
    // Sent only after the back-end took the value, so a view that reads the cell again finds the
    // new surface.
    periodtable::announceCellChange(this, index);
    return true;
}

void SurfaceLimitsModel::rangeChanged()
{
    const int rows = rowCount();
    // Without rows there is no last cell for the dataChanged below; with 3 rows it spans (0, 0) to
    // (2, 4).
    if (rows <= 0)
        return;
    emit layoutAboutToBeChanged();
    emit layoutChanged();
    emit dataChanged(index(0, 0), index(rows - 1, ColumnCount - 1));
}
