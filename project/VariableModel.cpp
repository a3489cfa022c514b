/*
 * Keeps a two-column table of names and units, and edits the units through a combo box. A choice
 * travels from the delegate's setModelData to the model's setData, which stores the text, updates
 * the row's validity flag and then signals. The delegate's paint reads that flag back through
 * ValidRole and outlines the cell in red while it is false. Texts and flags are parallel lists
 * sized once in the constructor, so one row number indexes them all.
 */
#include "project/VariableModel.h"

#include <QComboBox>
#include <QPainter>
#include <QPen>

// These texts are both what the combo box shows and what the validity checks compare with, so
// changing one changes both.
const QString VariableModel::SelectUnit = QStringLiteral("SELECT UNIT");
const QString VariableModel::Ppm = QStringLiteral("PPM");
const QString VariableModel::Percent = QStringLiteral("%");

VariableModel::VariableModel(QObject* parent, const QStringList& variables, const QStringList& units)
    : QAbstractTableModel(parent), variables_(variables), units_(units)
{
    // A short unit list would leave rows without a unit: they count as not chosen.
    while (units_.size() < variables_.size())
        units_ << SelectUnit;
    // Sized by the names, so surplus units are ignored. Names A and B with the single unit PPM
    // give the units PPM and SELECT UNIT and the unit flags true and false.
    validNames_.assign(size_t(variables_.size()), true);
    validUnits_.assign(size_t(variables_.size()), true);
    for (int row = 0; row < variables_.size(); ++row)
        if (units_.at(row).isEmpty() || units_.at(row) == SelectUnit)
            validUnits_[size_t(row)] = false;
}

int VariableModel::rowCount(const QModelIndex& parent) const
{
    // Cells have no children, so a valid parent gives no rows; views and proxies rely on this for
    // tables.
    return parent.isValid() ? 0 : variables_.size();
}

int VariableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

// Guards the list and flag accesses of data, flags and setData, which would otherwise index past
// the end.
bool VariableModel::inRange(const QModelIndex& index) const
{
    return index.isValid() && index.row() >= 0 && index.row() < variables_.size() && index.column() >= 0 &&
           index.column() < 2;
}

QVariant VariableModel::data(const QModelIndex& index, int role) const
{
    if (!inRange(index))
        return QVariant();
    const size_t row = size_t(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return index.column() == 0 ? variables_.at(index.row()) : units_.at(index.row());
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    case ValidRole:
        return index.column() == 0 ? bool(validNames_[row]) : bool(validUnits_[row]);
    default:
        // Qt::EditRole ends here too, which is why the delegate fills its editor from DisplayRole.
        return QVariant();
    }
}

QVariant VariableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return QStringLiteral("%1").arg(section + 1);
    if (section == 0)
        return tr("Variable");
    if (section == 1)
        return tr("Unit");
    return QVariant();
}

Qt::ItemFlags VariableModel::flags(const QModelIndex& index) const
{
    if (!inRange(index))
        return Qt::NoItemFlags;
    if (index.column() == 0)
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    return Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled;
}

bool VariableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !inRange(index))
        return false;
    // The base class stores nothing and returns false, so names stay as constructed.
    if (index.column() != 1)
        return QAbstractTableModel::setData(index, value, role);
    const QString unit = value.toString();
    units_[index.row()] = unit;
    const bool valid = unit != SelectUnit;
    // The flag is set before the signals, because a slot may repaint the cell or call isAllValid
    // at once.
    validUnits_[size_t(index.row())] = valid;
    // No roles are named, which tells views that all of them changed, ValidRole included.
    emit dataChanged(index, index);
    emit changeStatus(valid);
    return true;
}

bool VariableModel::isAllValid() const
{
    // An empty table counts as valid.
    for (size_t row = 0; row < validUnits_.size(); ++row)
        if (!validNames_[row] || !validUnits_[row])
            return false;
    return true;
}

// ---------------------------------------------------------------- delegate

VariableDelegate::VariableDelegate(VariableModel* model, QObject* parent) : QStyledItemDelegate(parent), model_(model)
{
}

QWidget* VariableDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const
{
    if (index.column() != 1)
        return QStyledItemDelegate::createEditor(parent, option, index);
    auto* box = new QComboBox(parent);
    // The name carries the unit held when the editor opens, such as comboBoxPPM, and does not
    // follow later choices.
    box->setObjectName(QStringLiteral("comboBox") + index.data(Qt::DisplayRole).toString());
    box->addItems({VariableModel::SelectUnit, VariableModel::Ppm, VariableModel::Percent});
    // A starting value; the view then calls setEditorData, which selects the cell's present unit.
    box->setCurrentIndex(0);
    box->setStyleSheet(QStringLiteral("border: 1px solid red;"));
    return box;
}

void VariableDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* box = qobject_cast<QComboBox*>(editor);
    if (index.column() != 1 || !box) {
        QStyledItemDelegate::setEditorData(editor, index);
        return;
    }
    // Case matters, so "ppm" does not match PPM. A unit outside the three entries falls back to
    // SELECT UNIT in the box, while the model keeps its text until the editor commits.
    const int found = box->findText(index.data(Qt::DisplayRole).toString(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    box->setCurrentIndex(found >= 0 ? found : box->findText(VariableModel::SelectUnit));
}

void VariableDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* box = qobject_cast<QComboBox*>(editor);
    if (index.column() != 1 || !box) {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    const QString text = box->currentText();
    // An empty text is passed on as SELECT UNIT, so the cell ends up invalid and outlined.
    model->setData(index, text.isEmpty() ? VariableModel::SelectUnit : text, Qt::EditRole);
}

void VariableDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                            const QModelIndex&) const
{
    if (editor)
        editor->setGeometry(option.rect);
}

void VariableDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem copy(option);
    QStyledItemDelegate::paint(painter, copy, index);
    // The index's own model answers: the view may sit behind a proxy.
    const QVariant valid = index.data(VariableModel::ValidRole);
    // A model that does not answer ValidRole gives an invalid variant, and its cells get no
    // outline.
    if (!valid.isValid() || valid.toBool())
        return;
    // Drawn after the base class so that the cell's background does not cover it; save and restore
    // keep the red pen from leaking into the cells painted next.
    painter->save();
    painter->setPen(QPen(Qt::red, 2));
    painter->drawRect(option.rect);
    painter->restore();
}
