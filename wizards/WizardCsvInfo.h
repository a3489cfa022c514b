#pragma once
// Page 1 of the new-project wizard: parses the CSV in the background and lists, for
// every column, the values the user should check before going on.

#include "data/ProgressHelper.h"
#include "wizards/CsvStatistics.h"

#include <QStringList>
#include <QWizardPage>

#include <atomic>
#include <memory>
#include <vector>

class QLabel;
class QProgressBar;
class QTableWidget;
class QTextEdit;

class WizardCsvInfo : public QWizardPage, public ProgressHelper<CsvParseOutcome> {
    Q_OBJECT
public:
    explicit WizardCsvInfo(QWidget* parent = nullptr);
    /// Waits for a running parse: its callbacks point into this page.
    ~WizardCsvInfo() override;

    void initializePage() override;
    bool isComplete() const override;

    const std::vector<std::shared_ptr<oldb::IVariable>>& variables() const { return variables_; }
    /// The running parse, if any.
    bool isParsing() const { return watcher.isRunning(); }

public slots:
    void setCsvPath(const QString& path);
    void setProgressBar(double value);
    void setInfoLabel(const QString& text);
    void importingComplete();
    void addTableItem(int row, int variable, int column);

signals:
    void setProgress(double value);
    void signalInfo(QString text);
    void sendParserCsv(std::vector<std::shared_ptr<oldb::IVariable>> variables);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildForm();
    void sizeColumns();
    bool wizardCancelled() const;

    QLabel* label_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QTableWidget* tableWidget_ = nullptr;
    QLabel* warningLabel_ = nullptr;
    QTextEdit* warningField_ = nullptr;
    QLabel* tipLabel_ = nullptr;

    bool complete_ = false;
    QString csvPath_;
    std::vector<std::shared_ptr<oldb::IVariable>> variables_;
    CsvParseOutcome outcome_;
    QStringList rowLabels_;
    /// The wizard's flag, held for the running job.
    std::shared_ptr<const std::atomic<bool>> cancelToken_;
};
