#pragma once
// Writes spreadsheet reports by running the Python side's report script in a child
// interpreter, one child per report of a list, and shows the progress the child prints
// ("PROGRESS: <percent>", "INFO: <text>" lines on its standard output or error).

#include <QDialog>
#include <QProcess>
#include <QString>
#include <QStringList>

class QLabel;
class QProgressBar;
class QPushButton;

/// The child gets its values as arguments, never inside program text: the script
/// "reports.py" of the Python folder with the project path, the two integers and the
/// report's output file, or, without that script, an inline program ("-c") with the
/// Python folder before those. Its module search path is the Python folder and then the
/// folder of the project module. Reports run one after the other; a failure stops the
/// list. Diagnostics go to Qt's debug output. GUI thread only.
class ReportGenerator : public QDialog {
    Q_OBJECT
public:
    /// `reports`: the names shown while each report is written; each gets an output file
    /// of its own in the project's folder (`outputPaths`). `first` and `second` are handed
    /// to the report function (the tree id and the scenario id).
    ReportGenerator(QWidget* parent, const QStringList& reports, const QString& projectPath,
                    const QString& pythonFolder, int first, int second);
    ~ReportGenerator() override;

    /// bin/python3 of a usable "Python3" folder beside the program (or one above), else
    /// Debian's /usr/bin/python3.
    static QString defaultInterpreter();
    /// The folder of the project module and the Python side beside the program
    /// ("share/orelane/python"); empty when there is none.
    static QString defaultModuleFolder();
    /// The Python side's package there, which holds "reports.py".
    static QString defaultPythonFolder();
    /// The program run with "-c" when the Python folder holds no "reports.py"; it reads
    /// the Python folder, the project path, the two integers and the output file from its
    /// arguments.
    static QString inlineProgram();

    void setInterpreter(const QString& path) { interpreter_ = path; }
    QString interpreter() const { return interpreter_; }
    /// Put on the child's module search path after the Python folder; empty for none.
    void setModuleFolder(const QString& folder) { moduleFolder_ = folder; }

    /// One file per report: "<name made safe>.xlsx" in the project's folder ("report" for a
    /// blank name), " (2)", " (3)" ... before the suffix when names meet.
    QStringList outputPaths() const { return outputPaths_; }
    /// The file of the report in progress, or of the last one started; empty before.
    QString outputPath() const { return outputPath_; }
    int currentIndex() const { return index_; }
    bool hasFailed() const { return failed_; }
    bool isFinished() const { return finished_; }

    /// Starts the first report; later calls do nothing.
    void start();

signals:
    /// Every text the status line shows, as it is set: lines read together show only
    /// the last one.
    void statusChanged(const QString& text);

public slots:
    /// Starts the reports once the dialog shows, then runs it modally.
    int exec() override;
    void onProcessFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void onProcessError(QProcess::ProcessError error);
    void onProcessOutput();
    /// The bar shows the share of all reports: (index + percent / 100) / count.
    void onProgressUpdate(double percent);
    void onInfoUpdate(const QString& text);
    /// Opens the last report written, when it exists, and accepts the dialog.
    void onOpenReport();
    /// Kills a running child and rejects the dialog.
    void onCancel();
    /// Escape and the window's close: as Cancel.
    void reject() override;

private:
    void processNextReport();
    QStringList buildArguments() const;
    void showError(const QString& text);
    void setStatus(const QString& text);
    void finishReports();
    /// Handles the complete lines of a channel's buffer; with `all`, the rest too.
    void handleLines(QByteArray& pending, bool all);
    void stopChild();

    QStringList reports_;
    QStringList outputPaths_;
    int index_ = 0;
    QString projectPath_;
    QString interpreter_;
    QString pythonFolder_;
    QString moduleFolder_;
    int first_ = 0;
    int second_ = 0;
    QString outputPath_;
    bool started_ = false;
    bool failed_ = false;
    bool finished_ = false;

    QProcess* process_ = nullptr;
    /// What the current child wrote, for the error texts.
    QByteArray standardOutput_;
    QByteArray standardError_;
    /// Lines not yet ended by a line feed.
    QByteArray pendingOutput_;
    QByteArray pendingError_;

    QProgressBar* progressBar_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QLabel* errorLabel_ = nullptr;
    QPushButton* openButton_ = nullptr;
    QPushButton* closeButton_ = nullptr;
};
