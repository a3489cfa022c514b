#pragma once
// Small helpers of the wizard tests: the CSV fixtures beside the tests, the real parse,
// and a waiting wizard that hosts the pages under test.

#include "data/oldbWrapper.h"
#include "testsupport/fixtures/Waiting.h"
#include "wizards/WaitingWizard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QString>
#include <QTextStream>
#include <QWizardPage>

#include <memory>
#include <vector>

namespace wiztest {

inline QString dataFile(const QString& name)
{
    return QStringLiteral(WIZARDS_TEST_DATA) + QLatin1Char('/') + name;
}

/// The fields of a fixture as the real library parses them.
inline std::vector<std::shared_ptr<oldb::IVariable>> parsed(const QString& name)
{
    return oldbWrapper::parseCsv(dataFile(name), nullptr);
}

/// A CSV of `rows` blocks with X, Y, Z and one grade, large enough for a parse that
/// reports progress several times.
inline void writeLargeCsv(const QString& path, int rows)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Text);
    QTextStream out(&file);
    out << "X,Y,Z,grade\n";
    for (int i = 0; i < rows; ++i)
        out << (i % 100) * 10 + 5 << ',' << (i / 100 % 100) * 10 + 5 << ',' << (i / 10000) * 10 + 5 << ','
            << (i % 7) * 0.125 << '\n';
}

/// A waiting wizard with the page under test and a last page, so that Next exists.
struct HostWizard {
    WaitingWizard wizard;
    QWizardPage* last = new QWizardPage;

    explicit HostWizard(QWizardPage* page)
    {
        wizard.addPage(page);
        wizard.addPage(last);
        wizard.button(QWizard::NextButton)->setObjectName(QStringLiteral("wizardNext"));
        wizard.button(QWizard::CancelButton)->setObjectName(QStringLiteral("wizardCancel"));
        wizard.resize(1000, 640);
    }
    void settle() { QApplication::processEvents(); }
};

}  // namespace wiztest
