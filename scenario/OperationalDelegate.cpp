/*
 * Moves lengths between the geometric constraints table and a line edit. setEditorData fills the
 * editor with editorText, and setModelData applies editorText to the cell again to tell a changed
 * text from an untouched one, so both must keep using the same conversion. A changed text is
 * turned into a number and passed to the model.
 */
#include "scenario/OperationalDelegate.h"

#include "common/NumberTexts.h"
#include "common/StaticValues.h"
#include "data/ScenarioEditLock.h"
#include "scenario/OperationalModel.h"
#include "scenario/PeriodTableKit.h"

#include <QLineEdit>
#include <QLocale>

#include <limits>

OperationalDelegate::OperationalDelegate(OperationalModel* model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model)
{
}

OperationalDelegate::~OperationalDelegate() = default;

QString OperationalDelegate::editorText(const QVariant& shown)
{
    // Uses the fewest digits that read back as the same double, so the editor shows the exact
    // value: 12.5 opens as "12.5".
    if (shown.userType() == QMetaType::Double)
        return QString::number(shown.toDouble(), 'g', QLocale::FloatingPointShortest);
    const QString text = shown.toString();
    if (text == StaticValues::NONE || text == StaticValues::UNLIMITED)
        return QString();
    return periodtable::plainNumberText(text);
}

QWidget* OperationalDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const
{
    if (!ensureWidgetScenarioEditable(parent))
        return nullptr;
    return QStyledItemDelegate::createEditor(parent, option, index);
}

void OperationalDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* edit = qobject_cast<QLineEdit*>(editor);
    if (!edit || index.column() < OperationalModel::MiningWidth) {
        QStyledItemDelegate::setEditorData(editor, index);
        return;
    }
    edit->setText(editorText(index.data(Qt::DisplayRole)));
}

void OperationalDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* edit = qobject_cast<QLineEdit*>(editor);
    if (!index.isValid() || !model || !edit)
        return;
    const QString text = edit->text().trimmed();
    // Closed as it opened: an unset value stays unset.
    if (index.column() >= OperationalModel::MiningWidth && text == editorText(index.data(Qt::DisplayRole)))
        return;
    // For a length this means a shown number was cleared: an MW of 20 becomes 0, a VR of 20
    // becomes unlimited.
    if (text.isEmpty()) {
        const bool advance = index.column() == OperationalModel::VerticalAdvance;
        model->setData(index, advance ? std::numeric_limits<double>::infinity() : 0.0, Qt::EditRole);
        return;
    }
    model->setData(index, readPlainNumber(text).value_or(0.0), Qt::EditRole);
}

void OperationalDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    // Drawn last, so that the cell's background cannot cover the frame.
    periodtable::paintInvalidFrame(painter, option, index);
}
