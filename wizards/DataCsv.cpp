/*
 * Presents parsed fields as a read-only table and tracks the type chosen for each of them. The
 * constructor reads every field's info and first column once into lists that share the model
 * column as index, and data() answers from these. Type changes enter through updateHeaderSection()
 * and clicks through setHighlightedColumn(); both announce just the cells or header sections they
 * touch. Library exceptions are caught here and end in reportFailure(), so they do not reach the
 * view.
 */
#include "wizards/DataCsv.h"

#include "common/NumberTexts.h"

#include <QDebug>
#include <QFont>
#include <QIcon>
#include <QRegularExpression>

DataCsv::DataCsv(QObject* parent, QVector<oldb::VariableType> types,
                 std::vector<std::shared_ptr<oldb::IVariable>> fields)
    : QAbstractTableModel(parent), types_(std::move(types)), fields_(std::move(fields))
{
    // Cuts or pads the given types so that there is exactly one per field.
    types_.resize(int(fields_.size()));
    for (const auto& field : fields_) {
        oldb::VariableInfo info;
        std::shared_ptr<oldb::IColumn> column;
        try {
            info = field->getInfo();
            // A field without blocks or columns has no column 0 to read; its pointer stays null
            // and data() tests for that.
            if (info.nBlocks != 0 && info.nColumns != 0)
                column = field->readColumn(0);
        } catch (...) {
            // getInfo() may have succeeded before readColumn() threw, so the info is put back to
            // its defaults. The entry is still added below, which keeps the lists aligned with the
            // fields.
            info = oldb::VariableInfo{};
            reportFailure(QStringLiteral("read field"));
        }
        infos_.push_back(info);
        firstColumns_.push_back(column);
    }
}

// Called from within catch blocks, since the text is that of the current exception. It is const
// because data() is, hence the const_cast for the signal. The filter decides whether a failure is
// shown, as a repaint can hit the same one for many cells.
void DataCsv::reportFailure(const QString& operation) const
{
    const QString text = failure::currentText();
    qDebug().noquote() << "Error " + operation + ": " + text;
    if (repeat_.shouldShow(operation, text))
        emit const_cast<DataCsv*>(this)->warningText(text);
}

int DataCsv::rowCount(const QModelIndex& parent) const
{
    // The first field sets the height for the whole table: 3 blocks give 4 rows, one of them for
    // the names. A valid parent gets 0 because cells have no children.
    if (parent.isValid() || infos_.empty() || infos_.front().nBlocks == 0)
        return 0;
    // A model row count is an int: far beyond any block model the window could show.
    const uint64_t rows = infos_.front().nBlocks + 1;
    // The limit is applied before the cast, as a larger value would not fit an int.
    return rows > uint64_t(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(rows);
}

int DataCsv::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(fields_.size());
}

bool DataCsv::averageNameTooLong(const QString& name)
{
    // Twelve characters still pass, thirteen do not.
    return name.size() > 12;
}

bool DataCsv::averageNameHasInvalidCharacters(const QString& name)
{
    // The pattern is anchored, so the whole name has to match: "Au" passes, "Año" fails because ñ
    // is U+00F1. The plus makes an empty name count as invalid too.
    static const QRegularExpression valid(QRegularExpression::anchoredPattern(QStringLiteral("[\\x{000D}-\\x{007F}@]+")));
    return !valid.match(name).hasMatch();
}

QVariant DataCsv::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() >= int(infos_.size()))
        return QVariant();
    const size_t k = size_t(index.column());
    const oldb::VariableInfo& info = infos_[k];
    const QString name = QString::fromUtf8(info.name.c_str());
    const bool average = typeAt(index.column()) == oldb::VariableType::AVERAGE;
    switch (role) {
    case Qt::DisplayRole:
        // A field without blocks shows nothing at all, not even its name.
        if (info.nBlocks == 0)
            return QVariant();
        if (index.row() == 0)
            return name;
        // Row 1 holds block 0. The row count comes from the first field, so a shorter one runs out
        // early: with 2 blocks, row 3 asks for block 2 and stays empty.
        if (!firstColumns_[k] || uint64_t(index.row() - 1) >= info.nBlocks)
            return QVariant();
        try {
            return variantToQVariant(firstColumns_[k]->getData(size_t(index.row() - 1)));
        } catch (...) {
            reportFailure(QStringLiteral("read value"));
            return QVariant();
        }
    case Qt::DecorationRole:
        if (index.row() == 0 && average && (averageNameTooLong(name) || averageNameHasInvalidCharacters(name)))
            return QIcon(QStringLiteral(":/res/warning.png"));
        return QVariant();
    case Qt::ToolTipRole:
        if (index.row() != 0 || !average)
            return QVariant();
        // Length is tested first, so a name that breaks both rules shows this tip alone.
        if (averageNameTooLong(name))
            return QStringLiteral("The following average variable names have more than 12 characters.");
        if (averageNameHasInvalidCharacters(name))
            return QStringLiteral("The following average variable names has no valid characters and these will be "
                                  "removed to allow graphic reporting in spreadsheet.");
        return QVariant();
    case Qt::FontRole:
        if (index.row() == 0 && index.column() == highlighted_) {
            // Only the weight is set on the new font; the standard delegate takes the rest from
            // the view's font.
            QFont font;
            font.setWeight(75);
            return font;
        }
        return QVariant();
    case Qt::TextAlignmentRole:
        if (index.row() == 0)
            return int(Qt::AlignHCenter | Qt::AlignVCenter);
        return QVariant();
    default:
        return QVariant();
    }
}

// There is no default case, so compilers can warn when a new type lacks a text. A value outside
// the enumeration falls through to "Invalid".
QString DataCsv::headerText(oldb::VariableType type)
{
    switch (type) {
    case oldb::VariableType::X: return QStringLiteral("Coordinate X");
    case oldb::VariableType::Y: return QStringLiteral("Coordinate Y");
    case oldb::VariableType::Z: return QStringLiteral("Coordinate Z");
    case oldb::VariableType::AVERAGE: return QStringLiteral("Average");
    case oldb::VariableType::DENSITY: return QStringLiteral("Density");
    case oldb::VariableType::ECONOMIC: return QStringLiteral("Economic Value");
    case oldb::VariableType::RECOVERY: return QStringLiteral("Recovery");
    case oldb::VariableType::SLOPE: return QStringLiteral("Slope");
    case oldb::VariableType::SUM: return QStringLiteral("Sum");
    case oldb::VariableType::PREDEFINED_DESTINATIONS: return QStringLiteral("Predefined Destinations");
    case oldb::VariableType::SKIP: return QStringLiteral("Skip");
    case oldb::VariableType::OTHER: return QStringLiteral("Other");
    }
    return QStringLiteral("Invalid");
}

QVariant DataCsv::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < types_.size())
        return headerText(types_[section]);
    return QVariant();
}

void DataCsv::updateHeaderSection(int column, oldb::VariableType type)
{
    if (column < 0 || column >= types_.size()) {
        qDebug() << "Please, select one column" << column;
        return;
    }
    if (type == oldb::VariableType::X || type == oldb::VariableType::Y || type == oldb::VariableType::Z) {
        // A coordinate belongs to one column at most.
        for (int k = 0; k < types_.size(); ++k) {
            // Giving X to column 2 while column 0 holds it turns column 0 into OTHER. The target
            // itself may match as well and gets its type back after the loop.
            if (types_[k] == type) {
                types_[k] = oldb::VariableType::OTHER;
                // The header alone is announced: neither a coordinate nor OTHER shows a warning in
                // row 0, so that cell looks the same.
                emit headerDataChanged(Qt::Horizontal, k, k);
            }
        }
    }
    types_[column] = type;
    emit headerDataChanged(Qt::Horizontal, column, column);
    // Row 0's icon and tool tip follow the type.
    emit dataChanged(index(0, column), index(0, column));
}

void DataCsv::setClicked(const QModelIndex& index)
{
    setHighlightedColumn(index.column());
}

void DataCsv::setSectionClicked(int section)
{
    setHighlightedColumn(section);
}

void DataCsv::setHighlightedColumn(int column)
{
    // Only the two name cells change; a layout change would walk millions of rows.
    const int previous = highlighted_;
    // Stored before the signals go out, because views ask data() for the font in response to them.
    highlighted_ = column;
    // Either value may be -1 for no column, which the range test drops.
    for (int k : {previous, column})
        if (k >= 0 && k < columnCount())
            emit dataChanged(index(0, k), index(0, k), {Qt::FontRole});
}
