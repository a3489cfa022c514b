// The field and unit table of the model import, driven through its editors on a view.

#include "project/VariableModel.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/Screenshot.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTableView>

#include <gtest/gtest.h>

namespace {

/// The view as the import page shows it, with the delegate.
struct UnitTable {
    VariableModel model;
    VariableDelegate delegate;
    QTableView view;
    UnitTable(const QStringList& names, const QStringList& units)
        : model(nullptr, names, units), delegate(&model, nullptr)
    {
        view.setModel(&model);
        view.setItemDelegate(&delegate);
        view.resize(300, 200);
        view.show();
    }
    /// Opens the unit editor of a row, picks an entry and commits it as the view would.
    void choose(int row, const QString& unit)
    {
        const QModelIndex index = model.index(row, 1);
        view.edit(index);
        auto* box = view.findChild<QComboBox*>();
        ASSERT_TRUE(box) << "no unit editor";
        box->setCurrentIndex(box->findText(unit));
        delegate.setModelData(box, &model, index);
        view.closePersistentEditor(index);
        view.setCurrentIndex(model.index(row, 0));
        QApplication::processEvents();
    }
    /// Whether the delegate outlines the cell: red pixels along its top edge.
    bool outlined(int row, int column)
    {
        const QModelIndex index = model.index(row, column);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 80, 24);
        option.state = QStyle::State_Enabled;
        QImage image(80, 24, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        delegate.paint(&painter, option, index);
        painter.end();
        const QColor top = image.pixelColor(40, 0);
        return top.red() > 200 && top.green() < 60 && top.blue() < 60;
    }
};

}  // namespace

TEST(VariableModelTest, UnitsMustBeChosenForEveryField)
{
    UnitTable t({"Au", "Cu", "Ag"}, {"SELECT UNIT", "SELECT UNIT", "SELECT UNIT"});
    QAbstractItemModelTester tester(&t.model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy status(&t.model, &VariableModel::changeStatus);
    EXPECT_FALSE(t.model.isAllValid());
    for (int row = 0; row < 3; ++row) {
        EXPECT_TRUE(t.outlined(row, 1)) << row;
        EXPECT_FALSE(t.outlined(row, 0)) << row;
    }
    oltest::saveScreenshot(&t.view, oltest::currentTestName(), "unchosen");

    t.choose(0, "PPM");
    ASSERT_EQ(status.count(), 1);
    EXPECT_TRUE(status.last()[0].toBool());
    EXPECT_FALSE(t.outlined(0, 1));
    EXPECT_FALSE(t.model.isAllValid());
    t.choose(1, "%");
    t.choose(2, "PPM");
    EXPECT_TRUE(t.model.isAllValid());
    EXPECT_EQ(t.model.index(1, 1).data().toString(), "%");

    // Back to the placeholder: invalid again.
    t.choose(1, "SELECT UNIT");
    EXPECT_FALSE(status.last()[0].toBool());
    EXPECT_TRUE(t.outlined(1, 1));
    EXPECT_FALSE(t.model.isAllValid());
    oltest::saveScreenshot(&t.view, oltest::currentTestName(), "one-missing");
}

TEST(VariableModelTest, EdgeCasesOfTheTable)
{
    // A unit outside the three texts is valid; its editor opens on the placeholder.
    UnitTable t({"Au", "Cu"}, {"ppm", ""});
    EXPECT_FALSE(t.outlined(0, 1));
    EXPECT_TRUE(t.outlined(1, 1)) << "an empty unit is none";
    t.view.edit(t.model.index(0, 1));
    auto* box = t.view.findChild<QComboBox*>();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->currentText(), "SELECT UNIT");
    EXPECT_EQ(box->objectName(), "comboBoxppm");
    EXPECT_EQ(box->styleSheet(), "border: 1px solid red;");
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    EXPECT_EQ(items, QStringList({"SELECT UNIT", "PPM", "%"}));
    t.view.closePersistentEditor(t.model.index(0, 1));

    // Names are neither editable nor ever invalid.
    EXPECT_EQ(int(t.model.flags(t.model.index(0, 0))), 33);
    EXPECT_EQ(int(t.model.flags(t.model.index(0, 1))), 35);
    EXPECT_FALSE(t.model.setData(t.model.index(0, 0), "X", Qt::EditRole));
    EXPECT_FALSE(t.model.setData(t.model.index(0, 1), "PPM", Qt::DisplayRole));
    EXPECT_EQ(t.model.headerData(0, Qt::Horizontal).toString(), "Variable");
    EXPECT_EQ(t.model.headerData(1, Qt::Vertical).toString(), "2");
    EXPECT_EQ(t.model.data(t.model.index(0, 0), Qt::TextAlignmentRole).toInt(), 132);

    VariableModel empty(nullptr, {}, {});
    EXPECT_TRUE(empty.isAllValid());
}
