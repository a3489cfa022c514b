#include "data/ComboBoxTimeframe.h"

#include "common/ComboBoxBorder.h"
#include "common/NumberTexts.h"
#include "common/RegExpValidation.h"
#include "data/CenterDelegate.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QRegExpValidator>
#include <QVariant>
#include <QVector>

namespace {

const QString kObjectName = QStringLiteral("ComboBoxTimeframe");
const QString kCustom = QStringLiteral("Custom");
const QString kCustomTip = QStringLiteral("Valid values: 0.00 to 999.00 where 1 represent one year.");

// The editor itself accepts no custom period shorter than this (years).
constexpr double kMinimumCustom = 0.001;

struct Preset {
    double years;
    QString text;
    QVariant data;
};

const QVector<Preset>& presets()
{
    // "Years" and the custom entry carry their value as text, the others as a number.
    static const QVector<Preset> list{
        {1.0 / 48, QStringLiteral("Weeks (1/48)"), 1.0 / 48},
        {1.0 / 12, QStringLiteral("Months (1/12)"), 1.0 / 12},
        {0.25, QStringLiteral("Quarters (1/4)"), 0.25},
        {1.0, QStringLiteral("Years (1)"), QStringLiteral("1")},
        {3.0, QStringLiteral("Trienniums (3)"), 3.0},
        {10.0, QStringLiteral("Decades (10)"), 10.0},
        {-1.0, kCustom, QStringLiteral("-1")},
    };
    return list;
}

}  // namespace

const QMap<QString, QString>& ComboBoxTimeframe::timeframeTexts()
{
    static const QMap<QString, QString> texts = [] {
        QMap<QString, QString> map;
        for (const Preset& preset : presets())
            map.insert(QString::number(preset.years, 'f', 6), preset.text);
        return map;
    }();
    return texts;
}

ComboBoxTimeframe::ComboBoxTimeframe(QWidget* parent, const QModelIndex& index) : QComboBox(parent), index_(index)
{
    setObjectName(kObjectName);
    setInsertPolicy(QComboBox::InsertAtCurrent);
    setDuplicatesEnabled(false);
    installEventFilter(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Parented to the editor rather than to the view's viewport: an editor is made for
    // every edit, and its delegate should not outlive it.
    setItemDelegate(new CenterDelegate(this));
    for (const Preset& preset : presets())
        addItem(preset.text, preset.data);
    connect(this, QOverload<int>::of(&QComboBox::activated), this, &ComboBoxTimeframe::setComboBoxEditable);
    connect(this, &QComboBox::editTextChanged, this, &ComboBoxTimeframe::setTextPosition);
}

ComboBoxTimeframe::~ComboBoxTimeframe()
{
    // The focus-out of a dying editor must not reach the half-destroyed filter.
    removeEventFilter(this);
}

ComboBoxTimeframe* createComboBoxTimeframe(QWidget* parent, const QModelIndex& index)
{
    return new ComboBoxTimeframe(parent, index);
}

QModelIndex ComboBoxTimeframe::modelIndex() const
{
    return index_;
}

void ComboBoxTimeframe::setCustomText(ComboBoxTimeframe* comboBox, const QString& text)
{
    if (!comboBox)
        return;
    const int custom = comboBox->count() - 1;
    comboBox->setCurrentIndex(custom);
    comboBox->switchMode(custom);
    comboBox->setItemText(custom, text == kCustom ? QString() : text);
}

void ComboBoxTimeframe::switchMode(int index)
{
    const int custom = count() - 1;
    if (index == custom) {
        setEditable(true);
        // A new line edit brings its own completer; typed numbers need none.
        setCompleter(nullptr);
        setToolTip(kCustomTip);
        if (!validators_)
            validators_ = new RegExpValidation(this);
        setValidator(validators_->validator(RegExpValidation::ZeroToThousandFine));
        if (currentText() == kCustom)
            setItemText(custom, QString());
    } else if (isEditable()) {
        setToolTip(QString());
        // Back to the table, so that keyboard navigation goes on from the cell.
        if (QWidget* viewport = parentWidget(); viewport && viewport->parentWidget())
            viewport->parentWidget()->setFocus();
        setEditable(false);
    }
}

void ComboBoxTimeframe::setComboBoxEditable(int index)
{
    switchMode(index);
    validation(index);
    emit sendTextActived(currentText(), index_);
}

void ComboBoxTimeframe::setTextPosition(const QString& text)
{
    setItemText(currentIndex(), text);
    validation(currentIndex());
}

void ComboBoxTimeframe::validation(int index)
{
    const QString text = itemText(index);
    const bool invalid = index == count() - 1 &&
                         (text.isEmpty() || text == kCustom || readNumber(text).value_or(0.0) < kMinimumCustom);
    if (setComboBoxInvalid(this, invalid))
        emit changeStatus(index_, !invalid);
}

bool ComboBoxTimeframe::eventFilter(QObject* watched, QEvent* event)
{
    if (watched->objectName().contains(kObjectName)) {
        const int custom = count() - 1;
        if (event->type() == QEvent::FocusIn) {
            if (currentIndex() == custom && itemText(custom) == kCustom)
                setEditText(QString());
        } else if (event->type() == QEvent::FocusOut) {
            if (currentIndex() == custom)
                setEditText(itemText(custom).isEmpty() ? kCustom : itemText(custom));
            commitToView();
        }
    }
    return QComboBox::eventFilter(watched, event);
}

void ComboBoxTimeframe::commitToView()
{
    QWidget* viewport = parentWidget();
    auto* view = viewport ? qobject_cast<QAbstractItemView*>(viewport->parentWidget()) : nullptr;
    // The edited cell, not the view's current one: when the user leaves for another
    // cell, the view has already made that one current.
    if (!view || !index_.isValid() || index_.model() != view->model())
        return;
    if (QAbstractItemDelegate* delegate = view->itemDelegate(index_))
        delegate->setModelData(this, view->model(), index_);
}
