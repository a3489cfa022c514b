#pragma once
// Starts the data-validation wizard for the open project and keeps, saves and queues
// the validation scenario it built, or, when the wizard ends without Finish, takes that
// scenario and the destinations made for it out of the project again.

#include "data/ProjectData.h"
#include "oldb/Types.h"

#include <QWidget>

class ScenarioAssist : public QWidget {
    Q_OBJECT
public:
    /// `parent` (the main window) becomes the wizard's parent too.
    ScenarioAssist(QWidget* parent, SharedProject project);

    SharedProject project() const { return project_; }

public slots:
    void startWizards();
    void forwardCallQueue();

signals:
    void sendToQueue();
    /// The accepted validation scenario is the project's only one.
    void validationAccepted(oldb::Id treeId, oldb::Id scnId);
    void reloadTable();

private:
    SharedProject project_;
};
