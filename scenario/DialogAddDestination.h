#pragma once
// The dialog that adds one destination to a scenario: a project destination of the
// chosen type that the scenario lacks, or a new one under a new name.

#include "data/ScenarioData.h"
#include "oldb/Types.h"

#include <QDialog>

class DestinationListCombobox;
class QButtonGroup;
class QPushButton;
class QRadioButton;

/// Writes nothing: after exec returns Accepted, the caller reads isNew, destinationType,
/// destinationId or destinationName and attaches the destination. OK is enabled only
/// for an existing entry or a new name of three or more characters (blanks around it
/// not counted) that no listed entry and no destination of the scenario has, in any
/// letter case.
class DialogAddDestination : public QDialog {
    Q_OBJECT
public:
    DialogAddDestination(SharedScenario scenario, QWidget* parent);
    ~DialogAddDestination() override;

    /// Chooses Dump (true) or Process as if clicked, refilling the list.
    void selectType(bool dump);
    bool isNew() const { return isNew_; }
    oldb::Id destinationId() const { return destinationId_; }
    /// 0 process, 1 dump.
    int destinationType() const { return destinationType_; }
    /// The chosen or typed name, as typed: the list's text after its last ": ".
    QString destinationName() const;

    /// Lists the project destinations of that type that the scenario lacks, then the
    /// new-name entry.
    void fillDestinationList(int type);
    bool isNewNameValid() const;

    DestinationListCombobox* destinationList() const { return list_; }
    QPushButton* okButton() const { return ok_; }

public slots:
    void updateDestinationList(int radioButtonIndex);
    void validateDestinationSelection();
    void handleNewDestinationInput();
    void focusOk();
    void changedComboboxStatus(int index, bool status);

private:
    SharedScenario scenario_;
    QRadioButton* process_;
    QRadioButton* dump_;
    QButtonGroup* types_;
    DestinationListCombobox* list_;
    QPushButton* ok_;
    QPushButton* cancel_;
    bool isNew_ = false;
    oldb::Id destinationId_ = 0;
    int destinationType_ = int(oldb::DestinationType::PROCESS);
};
