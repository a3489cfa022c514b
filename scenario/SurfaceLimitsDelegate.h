#pragma once
// The delegate of the surface-limits table and its file-chooser editor.

#include "scenario/PeriodTableDelegate.h"

#include <QAbstractItemDelegate>
#include <QWidget>

class QLineEdit;
class QPushButton;
class SurfaceLimitsModel;

/// Paints invalid cells with a red frame. The table opens no editor (no cell is
/// editable); an editor made anyway is a file chooser that commits what it shows.
class SurfaceLimitsDelegate : public PeriodTableDelegate {
    Q_OBJECT
public:
    SurfaceLimitsDelegate(SurfaceLimitsModel* model, QObject* parent);
    ~SurfaceLimitsDelegate() override;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

public slots:
    /// Closes the editor with the hint, then applies the hint once more without one.
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint);

private:
    SurfaceLimitsModel* model_;
};

/// A read-only line edit "nameFile" with a "..." button "openFile" that picks a CSV file.
/// Delete or Backspace in the line edit sets "<none>"; Return, Space or a click picks a
/// file. Each choice is committed to the current cell of the view above the editor.
class GetSurfaceFile : public QWidget {
    Q_OBJECT
public:
    GetSurfaceFile(QWidget* parent, const QString& text);
    ~GetSurfaceFile() override;

    QLineEdit* lineEdit() const { return nameFile_; }
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void choosedFile(QString path);
    void changeValue(QWidget* editor, QAbstractItemDelegate::EndEditHint hint);

public slots:
    void chooseFile();
    void textChanged(const QString& text);

private:
    void commit();

    QLineEdit* nameFile_;
    QPushButton* openFile_;
};
