#pragma once
// The table view of the scenario parameter tables, with copy and paste of cells as
// spreadsheet text.

#include <QTableView>

/// Copy puts the selected cells on the clipboard, cells of a row separated by tabs and
/// rows by line feeds. Paste writes a single value into every selected editable cell,
/// or a block of values from the current cell on, as far as the model reaches; cells
/// the model does not flag editable are passed over and refusals of setData are only
/// logged. The model converts and checks the texts itself.
class CopyPasteTableView : public QTableView {
    Q_OBJECT
public:
    explicit CopyPasteTableView(QWidget* parent = nullptr);
    ~CopyPasteTableView() override;

    void copySelection();
    void pasteClipboard();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
