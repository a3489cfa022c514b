#pragma once
// The block-model editor: the fields' values block by block, and new fields defined by
// expressions over the other fields, previewed while typed and added in the background.

#include "data/ModelFileWrapper.h"
#include "data/ProgressHelper.h"
#include "data/ProjectData.h"

#include <QDoubleSpinBox>
#include <QFutureWatcher>
#include <QMetaObject>
#include <QMutex>
#include <QRegExp>
#include <QStringList>
#include <QWaitCondition>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>

class DialogExpression;
class EditModelDelegate;
class EditModelTable;
class QComboBox;
class QCompleter;
class QFrame;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QProgressDialog;
class QPushButton;
class QStringListModel;
class QTabWidget;
class QTableView;
class RegExpValidation;

/// A coordinate box that steps from valid block to valid block once given a step function.
class ValidBlockSpinBox : public QDoubleSpinBox {
    Q_OBJECT
public:
    using StepFunction = std::function<double(double value, int steps)>;
    explicit ValidBlockSpinBox(QWidget* parent = nullptr);
    void stepBy(int steps) override;
    void setStepFunction(StepFunction step) { step_ = std::move(step); }
    bool hasStepFunction() const { return bool(step_); }

private:
    StepFunction step_;
};

/// Mode 0 is the project page's editor, mode 1 the scenarios' field calculator. Reaches
/// the model only through ProjectData and ModelFileWrapper; the new field is computed on
/// the global thread pool. Everything else runs on the GUI thread.
class FormEditModel : public QWidget, public ProgressHelper<std::shared_ptr<oldb::IVariable>> {
    Q_OBJECT
public:
    FormEditModel(QWidget* parent, SharedProject project, int mode);
    /// Waits for a running insert.
    ~FormEditModel() override;

    SharedProject project() const { return project_; }
    int mode() const { return mode_; }
    SharedModel modelFile() const { return model_; }
    EditModelTable* fieldsModel() const { return table_; }
    QStringList fieldReferences() const { return references_; }
    QStringList operators() const { return operators_; }
    QRegExp expressionPattern() const { return pattern_; }
    QStringList suggestions() const;
    bool isInserting() const;

    bool eventFilter(QObject* watched, QEvent* event) override;
    bool validateFieldNames();
    void updateSuggestions(const QString& text);
    void updatePreview();
    void updateExpressionBar(const ErrorCalculator& preview);
    int mapErrorPosition(int position, const QString& text) const;

public slots:
    void setModelFile(SharedModel model);
    void insert();
    void completeInsert(const ErrorCalculator& result, const QString& expression);
    void reloadModelFile();
    void reloadVariables();
    QString convertColumnToId(const QString& text) const;
    void clearFields();
    void updateQueue();
    void updateVariableResults(bool checked);
    void onDestinationClicked(int position);
    void progressSlot(double fraction);
    void progressInfoSlot(const QString& text);
    void questionSlot(const QString& text);
    /// Asks whether a field of a whole-number type may round what its expression
    /// computes; Cancel stores nothing.
    void wholeNumbersSlot(const QString& text);
    void refreshSlot();

    void on_doubleSpinBoxX_valueChanged(double value);
    void on_doubleSpinBoxY_valueChanged(double value);
    void on_doubleSpinBoxZ_valueChanged(double value);
    void on_newFieldName_textChanged(const QString& text);
    void on_expression_textChanged(const QString& text);
    void on_expression_textEdited(const QString& text);
    void on_fieldType_currentIndexChanged(const QString& text);
    void on_variables_doubleClicked(const QModelIndex& index);
    void on_variables_customContextMenuRequested(const QPoint& position);

signals:
    void progressSignal(double fraction);
    void progressInfoSignal(QString text);
    void refreshSignal();
    void questionSignal(QString text);
    void wholeNumbersSignal(QString text);
    void abortedSignal();

private:
    void buildForm();
    void fillFieldTypes();
    void setUpBlocks();
    void buildDestinationLabels();
    void hideDestinationLabels();
    void blockChanged(int axis, double value);
    void finishInsert();
    int askQuestion(const QString& text);
    /// From the insert job's thread: whether the field may store whole numbers where
    /// its expression computes `change`. False when the form goes meanwhile.
    bool askWholeNumbers(const WholeNumberChange& change, const QString& typeName);
    /// Emits through `ask` and waits for the answer the GUI thread stores; the reply
    /// stays 0 when the form goes meanwhile.
    int relayQuestion(const std::function<void()>& ask);
    std::function<unsigned(const QString&)> idLookup() const;

    SharedProject project_;
    int mode_;
    SharedModel model_;
    EditModelTable* table_ = nullptr;
    EditModelDelegate* delegate_ = nullptr;
    QStringList references_;
    QStringList operators_;
    QRegExp pattern_;
    QStringListModel* suggestionModel_ = nullptr;
    QCompleter* completer_ = nullptr;
    QLineEdit* expressionTarget_ = nullptr;
    QProgressDialog* progress_ = nullptr;
    QFutureWatcher<ErrorCalculator>* insertWatcher_ = nullptr;
    QMetaObject::Connection progressConnection_;
    QMetaObject::Connection infoConnection_;
    QString insertedExpression_;
    double lastProgress_ = -1.0;
    QString lastInfo_;
    std::shared_ptr<std::atomic_bool> cancelled_ = std::make_shared<std::atomic_bool>(false);
    std::atomic_bool closing_{false};
    QWaitCondition questionCondition_;
    QMutex questionMutex_;
    int questionReply_ = 0;
    bool questionAnswered_ = false;
    RegExpValidation* validation_ = nullptr;

    QTabWidget* tabWidget_ = nullptr;
    ValidBlockSpinBox* boxX_ = nullptr;
    ValidBlockSpinBox* boxY_ = nullptr;
    ValidBlockSpinBox* boxZ_ = nullptr;
    QTableView* variables_ = nullptr;
    QGroupBox* gbVariables_ = nullptr;
    QLineEdit* newFieldName_ = nullptr;
    QComboBox* fieldType_ = nullptr;
    QWidget* destinationsContainer_ = nullptr;
    QHBoxLayout* destinationsLayout_ = nullptr;
    QLineEdit* expression_ = nullptr;
    QFrame* lineLeft_ = nullptr;
    QFrame* lineRight_ = nullptr;
    QPushButton* insert_ = nullptr;
    QLabel* help_ = nullptr;
};
