/*
 * Presents the fields as rows_, a snapshot rebuilt by emitLayoutChanged, with a possible extra
 * last row for a field being defined. keys_ maps column positions to column keys, and fieldText
 * makes a cell from the key, asking the wrapper again for units, expressions and simulation
 * counts. Block values go through blockValue, which finds the block from the stored position and
 * keeps the columns it read in columnCache_. A rebuild, set off by the wrapper's updatedColumn
 * signal among others, drops that cache and sorts the new rows by the remembered column. A unit
 * change goes the other way, from setData to the wrapper.
 */
#include "project/EditModelTable.h"

#include "common/StaticValues.h"

#include <QDebug>
#include <QLocale>
#include <QSettings>
#include <QStringList>
#include <QVariantMap>

#include <algorithm>
#include <stdexcept>

namespace {

// Indexed by ColumnKey, so the order has to follow the enum's values: BlockValues is 3 and picks
// the fourth text.
const char* const kHeaders[] = {"Field", "Type", "Unit", "Block Values", "Expression", "Simulations"};

QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), int(text.size()));
}

/// The shortest text that reads back to the same double: a block position keeps
/// every digit of a seven-digit mine coordinate.
QString exactNumber(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

}  // namespace

EditModelTable::EditModelTable(QObject* parent, QSharedPointer<ModelFileWrapper> model)
    : QAbstractTableModel(parent), model_(std::move(model))
{
    for (oldb::VariableType type : ModelFileWrapper::getVariableTypes())
        if (type != oldb::VariableType::SKIP)
            typeNames_.insert(type, getVariableTypeName(type));
    if (model_)
        connect(model_.data(), &ModelFileWrapper::updatedColumn, this, &EditModelTable::emitLayoutChanged);
    emitLayoutChanged();
}

EditModelTable::~EditModelTable()
{
    // Without the Block Values column the position was not on show, and the stored one is left
    // alone.
    if (!model_ || !keys_.contains(BlockValues))
        return;
    QSettings* settings = StaticValues::settings;
    settings->sync();
    // The setting is one map keyed by project path, so it is read, changed in one entry and
    // written back whole to keep the entries of other projects.
    QVariantMap viewed = settings->value(StaticValues::VIEWED_BLOCKS).toMap();
    viewed.insert(model_->getProjectPath(),
                  QStringList{exactNumber(blockX_), exactNumber(blockY_), exactNumber(blockZ_)});
    settings->setValue(StaticValues::VIEWED_BLOCKS, viewed);
    settings->sync();
}

// ---------------------------------------------------------------- rows

std::vector<oldb::VariableInfo> EditModelTable::listedFields(bool showResults)
{
    std::vector<oldb::VariableInfo> fields;
    for (oldb::Id id : model_->getVariableIds()) {
        const std::shared_ptr<oldb::IVariable> variable = model_->getVariable(id);
        if (!variable)
            continue;
        oldb::VariableInfo info;
        // One unreadable field is logged and passed over; the others are still listed.
        try {
            info = variable->getInfo();
        } catch (const std::exception& e) {
            qWarning().noquote() << "Error read field" << id << ": " << e.what();
            continue;
        } catch (...) {
            qWarning().noquote() << "Error read field" << id << ": unknown error.";
            continue;
        }
        if (!showResults && info.source == oldb::VariableSource::RESULT)
            continue;
        if (info.name == "isValid")
            continue;
        fields.push_back(std::move(info));
    }
    return fields;
}

void EditModelTable::emitLayoutChanged()
{
    // A full reset in spite of the name, so views drop their selection and indexes.
    beginResetModel();
    columnCache_.clear();
    rows_.clear();
    const bool showResults = StaticValues::settings->value(StaticValues::SHOW_RESULTS, false).toBool();
    // Taken out and put back at the end only if some field has more than one column, so a rebuild
    // overrides what setColumnVisible chose for this key.
    keys_.removeAll(Simulations);
    if (model_) {
        const std::vector<oldb::VariableInfo> fields = listedFields(showResults);
        for (const oldb::VariableInfo& info : fields) {
            Row row;
            row.name = fromUtf8(info.name);
            // Result fields carry their id in the name, as in "Au ID[12]", and variableIdByName
            // finds them only by this longer text.
            if (info.source == oldb::VariableSource::RESULT)
                row.name += QStringLiteral(" ID[%1]").arg(info.id);
            row.id = info.id;
            row.type = info.type;
            row.source = info.source;
            rows_.push_back(row);
        }
        if (std::any_of(fields.begin(), fields.end(), [](const auto& info) { return info.nColumns > 1; }))
            keys_.append(Simulations);
    }
    // sortRows and not sort, which would start a second reset inside this one.
    sortRows(sortColumn_, sortOrder_);
    endResetModel();
}

bool EditModelTable::hasNewFieldRow() const
{
    return !newName_.isEmpty() || !newExpression_.isEmpty() || !newValue_.isEmpty();
}

void EditModelTable::setNewField(const QString& name, const QString& valueText, const QString& expression)
{
    newName_ = name;
    newValue_ = valueText;
    newExpression_ = expression;
}

void EditModelTable::setColumnVisible(bool visible, int key)
{
    // A key shown again goes to the end: hiding and showing Unit in the default order gives Field,
    // Type, Block Values, Expression, Unit.
    const bool shown = keys_.contains(key);
    if (shown && !visible)
        keys_.removeAll(key);
    else if (!shown && visible)
        keys_.append(key);
}

unsigned EditModelTable::variableIdAt(int row) const
{
    // 0 stands for no field, and the new-field row gets it too, as its index equals rows_.size().
    return row >= 0 && size_t(row) < rows_.size() ? rows_[size_t(row)].id : 0;
}

unsigned EditModelTable::variableIdByName(const QString& name) const
{
    for (const Row& row : rows_)
        if (row.name == name)
            return row.id;
    return 0;
}

QString EditModelTable::typeName(oldb::VariableType type) const
{
    return typeNames_.value(type, getVariableTypeName(type));
}

// ---------------------------------------------------------------- Qt model

int EditModelTable::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return int(rows_.size()) + (hasNewFieldRow() ? 1 : 0);
}

int EditModelTable::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : keys_.size();
}

QVariant EditModelTable::data(const QModelIndex& index, int role) const
{
    if (!model_ || !index.isValid() || index.column() >= keys_.size())
        return QVariant();
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    const int row = index.row();
    const bool newField = row == newFieldRow();
    // With 5 fields, row 5 is the new field and counts only while one of its three texts is set.
    if (row < 0 || row > newFieldRow() || (newField && !hasNewFieldRow()))
        return QVariant();
    const int key = keys_.at(index.column());

    if (role == Qt::DisplayRole || (role == Qt::ToolTipRole && key == Expression)) {
        if (!newField)
            return fieldText(rows_[size_t(row)], key);
        if (role != Qt::DisplayRole)
            return QVariant();
        if (key == Field)
            return newName_.isEmpty() ? QStringLiteral("Insert new field name")
                                      : QStringLiteral("New field: ") + newName_;
        if (key == BlockValues)
            return newExpression_.isEmpty() ? QStringLiteral("Insert expression to validate new field")
                                            : QStringLiteral("= ") + newValue_;
        return QString();
    }
    if (role == OutlineRole) {
        if (newField || key != BlockValues)
            return false;
        // The brackets keep ids apart: "[1]" is not found in "[12]*2".
        const QString reference = QStringLiteral("[%1]").arg(rows_[size_t(row)].id);
        return newExpression_.contains(reference);
    }
    return QVariant();
}

QVariant EditModelTable::fieldText(const Row& row, int key) const
{
    switch (key) {
    case Field:
        return row.name;
    case Type:
        return typeName(row.type);
    case Unit: {
        const QString unit = getVariableUnitName(model_->getVariableUnit(row.id));
        // Shortened to the text that the delegate's list offers and setData compares with.
        return unit.contains(QLatin1String("Percentage")) ? QStringLiteral("%") : unit;
    }
    case BlockValues:
        // Result fields show an empty text, so their columns are not read for this cell.
        return row.source == oldb::VariableSource::RESULT ? QVariant(QString()) : blockValue(row);
    case Expression:
        return model_->getExpression(row.id);
    case Simulations:
        return qulonglong(model_->getColumnCount(row.id));
    }
    return QVariant();
}

QVariant EditModelTable::blockValue(const Row& row) const
{
    // Whatever fails below, from a missing field to a thrown read error, ends as the text "invalid
    // cell", since an exception must not pass through Qt's calls to data.
    try {
        auto cached = columnCache_.find(row.id);
        if (cached == columnCache_.end()) {
            const std::shared_ptr<oldb::IVariable> variable = model_->getVariable(row.id);
            if (!variable)
                throw std::runtime_error("no such field");
            // Column 0 only: for a field with several simulations the cell shows the first column.
            std::shared_ptr<oldb::IColumn> column = variable->readColumn(0);
            if (!column)
                throw std::runtime_error("no column");
            // Stored only after a successful read, so a failed one is tried again at the next
            // call.
            cached = columnCache_.emplace(row.id, std::move(column)).first;
        }
        const std::shared_ptr<oldb::IModel> model = model_->model();
        const std::shared_ptr<oldb::IGrid> grid = model ? model->getGrid() : nullptr;
        if (!grid)
            throw std::runtime_error("no grid");
        const size_t block = grid->getIndex(oldb::Vector3d{blockX_, blockY_, blockZ_});
        return columnDataToVariant(cached->second, block);
    } catch (...) {
        return QStringLiteral("invalid cell");
    }
}

QVariant EditModelTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Horizontal) {
        const int key = keyOfColumn(section);
        return key >= 0 ? QVariant(QString::fromLatin1(kHeaders[key])) : QVariant();
    }
    if (section >= 0 && size_t(section) < rows_.size())
        return QString::number(rows_[size_t(section)].id);
    return QVariant();
}

bool EditModelTable::setHeaderData(int, Qt::Orientation, const QVariant&, int)
{
    return false;
}

Qt::ItemFlags EditModelTable::flags(const QModelIndex& index) const
{
    // The new-field row lies past rows_ and gets no flags, so it can be neither selected nor
    // edited.
    if (!index.isValid() || index.row() < 0 || size_t(index.row()) >= rows_.size())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (keyOfColumn(index.column()) == Unit && rows_[size_t(index.row())].type == oldb::VariableType::AVERAGE)
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool EditModelTable::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!model_ || role != Qt::EditRole || !index.isValid() || keyOfColumn(index.column()) != Unit ||
        index.row() < 0 || size_t(index.row()) >= rows_.size())
        return false;
    // The type as the row shows it: without the Type column nothing can be set.
    const int typeColumn = columnOfKey(Type);
    if (typeColumn < 0 || data(this->index(index.row(), typeColumn)).toString() != typeName(oldb::VariableType::AVERAGE))
        return false;
    // Any text other than "%" sets ppm.
    model_->setVariableUnit(rows_[size_t(index.row())].id, value.toString() == QLatin1String("%")
                                                                ? oldb::VariableUnit::PERCENT
                                                                : oldb::VariableUnit::PPM);
    return true;
}

// ---------------------------------------------------------------- sorting

void EditModelTable::sort(int column, Qt::SortOrder order)
{
    // A column outside the range, such as -1, leaves both the current order and the remembered
    // column as they are.
    if (column < 0 || column >= keys_.size())
        return;
    beginResetModel();
    sortRows(column, order);
    endResetModel();
}

// Runs inside the caller's model reset, as it replaces rows_ without telling the views.
void EditModelTable::sortRows(int column, Qt::SortOrder order)
{
    sortColumn_ = column;
    sortOrder_ = order;
    if (column < 0 || column >= keys_.size())
        return;
    // The shown texts are fetched once per row, because for Block Values fetching can mean reading
    // a whole column. They compare as strings, so "10" sorts before "9".
    std::vector<std::pair<QString, size_t>> keyed;
    keyed.reserve(rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i)
        keyed.emplace_back(fieldText(rows_[i], keys_.at(column)).toString(), i);
    const bool ascending = order == Qt::AscendingOrder;
    std::stable_sort(keyed.begin(), keyed.end(), [ascending](const auto& a, const auto& b) {
        // Descending swaps the operands instead of negating the result, which keeps the ordering
        // strict; fields with equal texts stay in their earlier order both ways.
        return ascending ? a.first < b.first : b.first < a.first;
    });
    std::vector<Row> sorted;
    sorted.reserve(rows_.size());
    for (const auto& entry : keyed)
        sorted.push_back(rows_[entry.second]);
    rows_ = std::move(sorted);
}
