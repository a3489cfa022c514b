/*
 * Gives a table cell an editor that picks a CSV file and carries the editor's text to the model. A
 * pick runs from chooseFile through choosedFile and textChanged to commit; a delete key goes
 * straight to commit. There the view's delegate stores the text in the current cell, and
 * changeValue then makes the delegate close the editor. The chooser keeps no pointer to its
 * delegate: it finds view, model and cell through its parent widgets.
 */
#include "scenario/SurfaceLimitsDelegate.h"

#include "common/StaticValues.h"
#include "data/ScenarioEditLock.h"
#include "scenario/PeriodTableKit.h"
#include "scenario/SurfaceLimitsModel.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>

SurfaceLimitsDelegate::SurfaceLimitsDelegate(SurfaceLimitsModel* model, QObject* parent)
    : PeriodTableDelegate(parent), model_(model)
{
}

SurfaceLimitsDelegate::~SurfaceLimitsDelegate() = default;

QWidget* SurfaceLimitsDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    // The edit lock is asked before the widget is built; a null editor leaves the cell as it is.
    if (!ensureWidgetScenarioEditable(parent))
        return nullptr;
    auto* editor = new GetSurfaceFile(parent, QString());
    connect(editor, &GetSurfaceFile::changeValue, this, &SurfaceLimitsDelegate::closeEditor);
    return editor;
}

void SurfaceLimitsDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    // Another kind of widget casts to null and is left alone.
    auto* chooser = qobject_cast<GetSurfaceFile*>(editor);
    if (chooser && index.isValid())
        chooser->lineEdit()->setText(index.data(Qt::DisplayRole).toString());
}

void SurfaceLimitsDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    // commit calls this directly with the view's current index, which is invalid when no cell is
    // current, hence the test.
    auto* chooser = qobject_cast<GetSurfaceFile*>(editor);
    if (chooser && model && index.isValid())
        model->setData(index, chooser->lineEdit()->text(), Qt::EditRole);
}

void SurfaceLimitsDelegate::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // The slot hides the base class's signal of the same name. Without the qualifier this line
    // would call the slot itself without end.
    emit QStyledItemDelegate::closeEditor(editor, hint);
    emit QStyledItemDelegate::closeEditor(nullptr, hint);
}

// ---------------------------------------------------------------- the file chooser

GetSurfaceFile::GetSurfaceFile(QWidget* parent, const QString& text)
    : QWidget(parent), nameFile_(new QLineEdit(this)), openFile_(new QPushButton(QStringLiteral("..."), this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    nameFile_->setObjectName(QStringLiteral("nameFile"));
    nameFile_->setReadOnly(true);
    nameFile_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    openFile_->setObjectName(QStringLiteral("openFile"));
    openFile_->setMaximumWidth(26);
    openFile_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(nameFile_);
    layout->addWidget(openFile_);
    setTabOrder(openFile_, nameFile_);
    if (parent)
        setTabOrder(nameFile_, parent);
    if (!text.isEmpty())
        nameFile_->setText(text);
    connect(openFile_, &QPushButton::clicked, this, &GetSurfaceFile::chooseFile);
    // chooseFile only announces its result; this connection is what commits it.
    connect(this, &GetSurfaceFile::choosedFile, this, &GetSurfaceFile::textChanged);
    // The line edit is read-only, so its keys and clicks take effect only through eventFilter.
    nameFile_->installEventFilter(this);
}

GetSurfaceFile::~GetSurfaceFile() = default;

void GetSurfaceFile::chooseFile()
{
    const QString start = StaticValues::settings->value(StaticValues::DEFAULT_DIR, QDir::currentPath()).toString();
    const QString path = QFileDialog::getOpenFileName(this, tr("Open file"), start, tr("Csv (*.csv)"), nullptr,
                                                      QFileDialog::DontUseNativeDialog);
    // A cancelled dialog returns an empty path, so cancelling commits NONE too.
    const QString shown = path.isEmpty() ? StaticValues::NONE : path;
    nameFile_->setText(shown);
    emit choosedFile(shown);
}

void GetSurfaceFile::textChanged(const QString& text)
{
    nameFile_->setText(text);
    commit();
}

void GetSurfaceFile::commit()
{
    // The editor sits in the view's viewport; the view holds delegate, model and cell.
    auto* view = parentWidget() ? qobject_cast<QAbstractItemView*>(parentWidget()->parentWidget()) : nullptr;
    // The store comes before changeValue, which ends the editor. Without a view above, only the
    // signal goes out.
    if (view && view->model()) {
        if (QAbstractItemDelegate* delegate = view->itemDelegate())
            delegate->setModelData(this, view->model(), view->currentIndex());
    }
    emit changeValue(this, QAbstractItemDelegate::SubmitModelCache);
}

bool GetSurfaceFile::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == nameFile_) {
        if (event->type() == QEvent::KeyRelease) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
                nameFile_->setText(StaticValues::NONE);
                commit();
            } else if (key == Qt::Key_Return || key == Qt::Key_Space) {
                chooseFile();
            }
        } else if (event->type() == QEvent::MouseButtonRelease) {
            chooseFile();
        }
    }
    // The base class answers false, so the line edit still receives the event.
    return QWidget::eventFilter(watched, event);
}
