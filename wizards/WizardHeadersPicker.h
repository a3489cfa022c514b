#pragma once
// Page 2 of the new-project wizard: the field type of every CSV column.

#include "oldb/IVariable.h"
#include "oldb/Types.h"

#include <QFutureWatcher>
#include <QMap>
#include <QModelIndex>
#include <QPointer>
#include <QVector>
#include <QWizardPage>

#include <atomic>
#include <memory>
#include <vector>

class DataCsv;
class FreezeTableView;
class QGridLayout;
class QGroupBox;
class QLabel;
class QProgressBar;
class QRadioButton;

/// One field converted to its type on a pool thread: the converted field, or the
/// library's message.
struct FieldConversion {
    std::shared_ptr<oldb::IVariable> field;
    QString error;
    bool cancelled = false;
};

/// Shows the fields as a table (names in row 0, then the blocks) and lets the user give
/// each field group its type. Columns that belong to one field group (a field and its
/// "<name> {k}" continuations) take a type together, a coordinate belongs to one column
/// at most. Next converts every field to its type off the GUI thread and waits for it.
class WizardHeadersPicker : public QWizardPage {
    Q_OBJECT
public:
    explicit WizardHeadersPicker(QWidget* parent = nullptr);
    ~WizardHeadersPicker() override;

    void initializePage() override;
    bool isComplete() const override;
    bool validatePage() override;

    DataCsv* model() const { return model_; }
    FreezeTableView* table() const { return table_; }
    /// One entry per table column: the index of the field heading its group.
    const QVector<int>& groups() const { return groups_; }
    const std::vector<std::shared_ptr<oldb::IVariable>>& fields() const { return fields_; }
    QRadioButton* buttonOf(oldb::VariableType type) const { return buttons_.value(type); }

    /// The group of every column by its field names: a name, once stripped of one
    /// leading prefix character, that names a field or is "<field> {k}" joins that
    /// field's group; any other column heads its own group. `failed` tells whether a
    /// column matched nothing.
    static QVector<int> groupColumns(const QStringList& names, bool* failed = nullptr);

public slots:
    void setParserCsv(std::vector<std::shared_ptr<oldb::IVariable>> fields);
    void clickedIndex(const QModelIndex& index);
    void headerViewClicked(int section);
    void on_rb_x_clicked();
    void on_rb_y_clicked();
    void on_rb_z_clicked();
    void on_rb_average_clicked();
    void on_rb_density_clicked();
    void on_rb_destination_clicked();
    void on_rb_recovery_clicked();
    void on_rb_slope_clicked();
    void on_rb_sum_clicked();
    void on_rb_preDestination_clicked();
    void on_rb_other_clicked();
    void on_rb_skip_clicked();

signals:
    void sendParserCsv(std::vector<std::shared_ptr<oldb::IVariable>> fields);
    void sendHeaderPerColumn(int column, oldb::VariableType type);

private:
    void buildForm();
    void showNameMarks();
    void chooseType(oldb::VariableType type);
    void checkHeaders();
    void reportCheck(bool ok, const QString& text);
    void selectNextOtherColumn(int offset);
    void focusNext();
    int currentColumn() const;
    bool columnHolds(oldb::VariableType type) const;

    std::vector<std::shared_ptr<oldb::IVariable>> fields_;
    std::vector<oldb::VariableInfo> infos_;  ///< read once per initialisation
    QVector<int> groups_;
    QMap<oldb::VariableType, QRadioButton*> buttons_;
    QPointer<DataCsv> model_;
    FreezeTableView* table_ = nullptr;
    QGroupBox* typeBox_ = nullptr;
    QGridLayout* tableGrid_ = nullptr;
    QLabel* warningLabel_ = nullptr;
    QProgressBar* conversionBar_ = nullptr;
    bool complete_ = false;
    bool converting_ = false;
    QFutureWatcher<FieldConversion> conversion_;
    std::shared_ptr<const std::atomic<bool>> cancelToken_;
};
