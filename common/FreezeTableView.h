#pragma once
// A table that keeps the first row of its model in view above the scrolled rows, as a
// header-like strip whose columns move and resize with the table's.

#include <QItemSelection>
#include <QPointer>
#include <QTableView>

/// The strip is an overlay table (a child of this view) whose horizontal header shows
/// the texts of row 0 and covers row 0 of the view. Choosing a column in either table
/// selects it in both and emits `clicked` with the model's index at row 0 of that
/// column, so a page learns the chosen column from one signal.
class FreezeTableView : public QTableView {
    Q_OBJECT
public:
    explicit FreezeTableView(QWidget* parent = nullptr);
    ~FreezeTableView() override;

    /// Sets the model and builds the overlay from its row 0; a null model changes
    /// nothing. The overlay shows the texts row 0 had at this call.
    void setupFrozenView(QAbstractItemModel* model);
    /// The overlay; null before setupFrozenView.
    QTableView* frozenView() const;

    /// Row 0 (and the invalid row) stays where it is: the overlay shows it.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

public slots:
    void updateSectionWidth(int logicalIndex, int oldSize, int newSize);
    void updateSectionHeight(int logicalIndex, int oldSize, int newSize);
    void updateThisSectionWidth(int logicalIndex, int oldSize, int newSize);
    void selectionChangedSubmit(const QItemSelection& selected, const QItemSelection& deselected);
    void setSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void initFrozenView();
    void updateFrozenGeometry();
    /// Selects the column in both tables and reports it once through `clicked`.
    void chooseColumn(int column);

    QPointer<QTableView> frozen_;
    // Selecting in one table changes the other's selection, whose handler must not
    // answer again.
    bool choosing_ = false;
};
