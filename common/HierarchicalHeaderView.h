#pragma once
// A table header whose cells span the sections below them: a group cell is drawn
// across all its members, a leaf cell over its own section.

#include <QHeaderView>

#include <memory>

class QStyleOptionHeader;

/// Takes its header model from the table model: asked at the root index under
/// TableRoles::HorizontalHeaderModel (or VerticalHeaderModel for a vertical header).
/// The header model's top-level cells are its items in row 0 (column 0 for a vertical
/// header); a cell's sub-cells are its children in row 0, columns 0 to its column
/// count minus one. The leaves, depth first and left to right, are the sections.
/// Without a header model, once it was deleted, or for a section without a leaf, the
/// view paints and sizes like a plain QHeaderView.
class HierarchicalHeaderView : public QHeaderView {
    Q_OBJECT
public:
    explicit HierarchicalHeaderView(Qt::Orientation orientation, QWidget* parent = nullptr);
    ~HierarchicalHeaderView() override;

    void setModel(QAbstractItemModel* model) override;
    /// The header model in use; null when the table model gave none or it was deleted.
    QAbstractItemModel* headerModel() const;

public slots:
    /// Repaints the cells that span the resized section, so a group cell is drawn
    /// again over its whole new width.
    void on_sectionResized(int logicalIndex);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    QSize sectionSizeFromContents(int logicalIndex) const override;

private:
    /// The style option of a section: its position among the visible sections and
    /// its selection state.
    QStyleOptionHeader sectionOption(int section) const;
    /// Paints one cell of the section's chain from `start` (top, or left for a
    /// vertical header) and returns where the next cell starts.
    int paintCell(QPainter* painter, const QModelIndex& cell, const QModelIndex& leaf, int section,
                  QStyleOptionHeader option, const QRect& sectionRect, int start) const;

    struct Private;
    std::unique_ptr<Private> d_;
};
