#pragma once
// The field and unit table of the block-model import: field names and the unit the user
// gives each of them, with the delegate that chooses a unit and outlines what is missing.

#include <QAbstractTableModel>
#include <QStringList>
#include <QStyledItemDelegate>

#include <vector>

/// Column 0 names the fields (read-only), column 1 holds their unit texts. A unit cell is
/// invalid while it holds no unit. GUI thread only.
class VariableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    /// The unit texts the import understands; the first is the "nothing chosen" entry.
    static const QString SelectUnit;
    static const QString Ppm;
    static const QString Percent;
    static constexpr int ValidRole = Qt::UserRole;

    /// Both lists are one entry per row.
    VariableModel(QObject* parent, const QStringList& variables, const QStringList& units);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    bool isAllValid() const;

signals:
    /// The validity of the cell just edited, not of the whole table.
    void changeStatus(bool isValid);

private:
    bool inRange(const QModelIndex& index) const;

    QStringList variables_;
    QStringList units_;
    std::vector<bool> validNames_;
    std::vector<bool> validUnits_;
};

/// Chooses a unit from the three texts and draws a red outline round invalid cells.
class VariableDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    /// The model is not owned.
    VariableDelegate(VariableModel* model, QObject* parent);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    VariableModel* model_;
};
