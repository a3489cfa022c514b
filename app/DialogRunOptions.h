#pragma once
// A scenario's export options and run time limit, and the reset of the completion
// dialog's "do not ask again" choices.

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class DialogRunOptions;
}

/// The options travel as the scenario object's texts: "true"/"false", the blocks as
/// "all"/"mined", the time limit as the edit shows it. The widgets keep their values
/// between uses until the setters refill them. GUI thread only.
class DialogRunOptions : public QDialog {
    Q_OBJECT
public:
    explicit DialogRunOptions(QWidget* parent = nullptr);
    ~DialogRunOptions() override;

    /// "true" when the Model group is checked, else "false".
    QString exportModel() const;
    /// Checks the Model group unless the text is "false".
    void setExportModel(const QString& text);
    /// "true" when the Surfaces group is checked, else "false".
    QString exportSurface() const;
    /// Checks the Surfaces group unless the text is "false".
    void setExportSurface(const QString& text);
    /// "true" when "Indices" is checked, else "false".
    QString exportModelIndexes() const;
    /// "true" or an empty text checks "Indices", "false" clears it, anything else
    /// leaves it as it is.
    void setExportModelIndexes(const QString& text);
    /// "mined" when "Only mined blocks" is checked, else "all".
    QString exportModelBlocks() const;
    /// "all" checks "All blocks in model ", anything else "Only mined blocks".
    void setExportModelBlocks(const QString& text);
    /// The edit's text as it stands, "<unlimited>" included.
    QString timeLimit() const;
    /// "-1", an empty text and the largest unsigned 64-bit number show "<unlimited>".
    void setTimeLimit(const QString& text);

    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void on_pb_ok_clicked();
    /// Lets the completion dialog show again and reports open again.
    void restoreWarnings();

private:
    std::unique_ptr<Ui::DialogRunOptions> ui_;
};
