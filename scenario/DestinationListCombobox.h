#pragma once
// The name list of the add-destination dialog: the project destinations that can be
// added, then "<add new name>", which turns the list into a name editor.

#include <QComboBox>

/// Entries but the last carry a destination's name and, under Qt::UserRole, its id.
/// While the last entry is current the list is editable (expression characters only,
/// so "<add new name>" cannot be typed) and the last entry follows the typed text; a
/// name of fewer than three characters gives the red border.
class DestinationListCombobox : public QComboBox {
    Q_OBJECT
public:
    /// The last entry's text.
    static QString addNewName();

    explicit DestinationListCombobox(QWidget* parent = nullptr);
    ~DestinationListCombobox() override;

    bool eventFilter(QObject* watched, QEvent* event) override;
    /// The row validate() saw last, -1 before the first.
    int lastValidatedRow() const { return lastValidatedRow_; }

public slots:
    /// Validates the row; updates the border and, for the current row, passes its text on.
    void validation(int index);
    /// The edited text becomes the current entry's text.
    void setTextPosition(QString text);
    /// The last entry makes the list editable, any other ends editing.
    void setComboBoxEditable(int index);

signals:
    void changeStatus(int index, bool status);
    void sendTextActived(QString text, int index);
    /// Editing ended because an existing entry was chosen.
    void focusOut();

private:
    int lastValidatedRow_ = -1;
};
