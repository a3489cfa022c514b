// Drives the new-project wizard offscreen over a generated block model (10 million blocks
// and 20 columns by default) and reports the time of each page, the peak memory, the
// longest stall of the GUI thread (a 50 ms heartbeat), the scrolling of the column type
// table and how fast Cancel is felt while pages 1, 3 and 4 work. The CSV and the projects
// live in a temporary folder under /tmp that is removed at the end.
//
//   wizards_import_bench [--blocks N] [--no-cancel]

#include "project/VariableModel.h"
#include "wizards/DataCsv.h"
#include "wizards/WizardCsvInfo.h"
#include "wizards/WizardHeadersPicker.h"
#include "wizards/WizardImportCsv.h"
#include "wizards/WizardImportingData.h"
#include "wizards/WizardModel.h"
#include "wizards/WizardModelInfo.h"
#include "wizards/WizardNewProject.h"
#include "common/FreezeTableView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

/// The longest gap between two ticks of a 50 ms timer on the GUI thread, less 50 ms.
class Heartbeat {
public:
    // The ticks arrive when the GUI thread's event loop runs, so a late tick shows how long that
    // thread was busy. The clock starts before the timer, so that the first tick has a valid time
    // to compare.
    Heartbeat()
    {
        timer_.setInterval(50);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.elapsed();
            // Ticks at 100 ms and 400 ms are 300 apart, a stall of 250. A tick that comes early
            // gives a negative value, which the maximum drops.
            worst_ = std::max(worst_, now - last_ - 50);
            last_ = now;
        });
        clock_.start();
        timer_.start();
    }
    /// Starts a new phase: the worst stall of the phase so far is 0.
    void reset()
    {
        // The open gap restarts at the present moment, so a stall from before the phase is not
        // charged to it.
        last_ = clock_.elapsed();
        worst_ = 0;
    }
    // The gap since the last tick counts as well. If the thread was blocked from 1000 ms to 1800
    // ms and no tick has been handled yet, the result is already 750.
    qint64 worst() const { return std::max<qint64>(worst_, clock_.elapsed() - last_ - 50); }

private:
    QElapsedTimer clock_;
    QTimer timer_;
    qint64 last_ = 0;
    qint64 worst_ = 0;
};

long peakMegabytes()
{
    // On Linux ru_maxrss is in kilobytes and is the highest value since the process began. It
    // never falls, so the figure of a later phase includes the peaks of the earlier ones.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// Runs the event loop by hand until the condition holds. The condition is tested first, so one
// that is already true returns without handling an event. The time limit is looked at between
// rounds of events, so a single long handler can overrun it. The loop does not sleep when no event
// is pending.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

/// A regular grid of 10 x 10 x 5 m blocks, 400 wide and 250 long, with 17 smooth
/// values; `blocks` rows.
bool writeCsv(const QString& path, size_t blocks)
{
    FILE* out = std::fopen(path.toLocal8Bit().constData(), "w");
    if (!out)
        return false;
    std::string line = "X,Y,Z";
    for (int c = 1; c <= 17; ++c)
        line += ",V" + std::to_string(c);
    line += '\n';
    std::fputs(line.c_str(), out);
    // Cells gather in a 1 MiB buffer, so that millions of small values do not each cost a call
    // into stdio.
    std::vector<char> buffer(1 << 20);
    size_t used = 0;
    char cell[64];
    // Writes one number with three decimals and its separator, 5005 as "5005.000,". The separator
    // goes over the position where to_chars stopped, so the cell needs room for one character more
    // than the number. The buffer is emptied before a cell that would not fit, so no cell is
    // split.
    const auto put = [&](double value, char end) {
        auto r = std::to_chars(cell, cell + sizeof(cell), value, std::chars_format::fixed, 3);
        *r.ptr++ = end;
        const size_t n = size_t(r.ptr - cell);
        if (used + n > buffer.size()) {
            std::fwrite(buffer.data(), 1, used, out);
            used = 0;
        }
        std::memcpy(buffer.data() + used, cell, n);
        used += n;
    };
    // x runs fastest, then y, then z, with 400 x 250 = 100000 blocks to a layer. Block 100401 is
    // the second in x, y and z, with its centre at 5015, 8015 and 107.5.
    for (size_t i = 0; i < blocks; ++i) {
        const double x = 5000.0 + 10.0 * double(i % 400) + 5.0;
        const double y = 8000.0 + 10.0 * double((i / 400) % 250) + 5.0;
        const double z = 100.0 + 5.0 * double(i / 100000) + 2.5;
        put(x, ',');
        put(y, ',');
        put(z, ',');
        // The values run from 0 to 4.999 in steps of 0.001 and wrap there. For V1 the first block
        // gets 0.131 and the next 0.139. The last column ends the row with a newline in place of
        // the comma.
        for (int c = 1; c <= 17; ++c)
            put(0.001 * double((i * (c + 7) + c * 131) % 5000), c == 17 ? '\n' : ',');
    }
    // What put() has not yet written goes out here. With 0 blocks nothing is left and the file is
    // just the header row.
    std::fwrite(buffer.data(), 1, used, out);
    return std::fclose(out) == 0;
}

// One measured step of the wizard. The stall belongs to this phase alone, the peak memory to the
// whole process up to its end.
struct Phase {
    std::string name;
    double seconds = 0;
    qint64 stallMs = 0;
    long peakMb = 0;
};

class Bench {
public:
    Bench(QString csv, QString folder) : csv_(std::move(csv)), folder_(std::move(folder)) {}

    std::vector<Phase> phases;
    std::vector<std::pair<std::string, double>> notes;

    // Starts both clocks of a phase. There is one of each in the bench, so phases can follow each
    // other but not nest. The name in the record is the one given to end().
    void begin(const char*)
    {
        heartbeat_.reset();
        clock_.start();
    }
    void end(const char* name)
    {
        // The readings are taken before anything is printed, so the output costs the phase
        // nothing.
        phases.push_back({name, clock_.elapsed() / 1000.0, heartbeat_.worst(), peakMegabytes()});
        std::printf("  %-38s %8.2f s   stall %5lld ms   peak %6ld MB\n", name, phases.back().seconds,
                    static_cast<long long>(phases.back().stallMs), phases.back().peakMb);
        std::fflush(stdout);
    }

    // QWizard shows Commit in place of Next on a commit page, so the visible one of the two is
    // clicked. The wizard must therefore be on screen already.
    static void next(WizardImportCsv& wizard)
    {
        QAbstractButton* forward = wizard.button(QWizard::NextButton);
        if (!forward->isVisible())
            forward = wizard.button(QWizard::CommitButton);
        forward->click();
    }

    /// Page 0 filled; returns the wizard on page 1.
    bool start(WizardImportCsv& wizard, const QString& projectName)
    {
        // Showing the wizard makes page 0 current and its buttons visible, which next() depends
        // on. The result is false when the click did not lead to page 1.
        wizard.show();
        QApplication::processEvents();
        wizard.filePage()->findChild<QLineEdit*>("csvFileEdit")->setText(csv_);
        wizard.filePage()->findChild<QLineEdit*>("projectName")->setText(projectName);
        // The proposed folder is beside the CSV, in the bench's own folder.
        next(wizard);
        return wizard.currentId() == WizardImportCsv::StatisticsPage;
    }

    // Walks the wizard from the file to the finished project and times the steps. It stops with
    // false at the first page that is not reached or not complete in time, and the phases recorded
    // until then stay in `phases`.
    bool fullRun()
    {
        WizardImportCsv wizard;
        // -1 means still open. QDialog::finished brings 0 for a rejected dialog and 1 for an
        // accepted one, so the three cases stay apart.
        int result = -1;
        QObject::connect(&wizard, &QDialog::finished, [&](int r) { result = r; });
        begin("page 0");
        if (!start(wizard, "Bench full"))
            return false;
        end("page 0 -> 1 (folder prepared)");

        begin("page 1");
        if (!waitUntil([&] { return wizard.statisticsPage()->isComplete(); }, 3600000))
            return false;
        end("page 1: parse and statistics");

        begin("page 2");
        next(wizard);
        if (wizard.currentId() != WizardImportCsv::TypesPage)
            return false;
        QApplication::processEvents();
        end("page 1 -> 2: column table built");

        scroll(wizard);

        // The 17 values become averages, so that page 5 asks for and saves 17 units.
        begin("page 2 types");
        // The first three columns are X, Y and Z, so with 20 columns this covers 3 to 19. The
        // selection comes before the click because the radio button acts on the selected column.
        for (int c = 3; c < wizard.typesPage()->model()->columnCount(); ++c) {
            wizard.typesPage()->table()->selectColumn(c);
            wizard.typesPage()->findChild<QRadioButton*>("rb_average")->click();
        }
        end("page 2: 17 columns made averages");

        begin("page 2 -> 3");
        next(wizard);
        // The page number does not have to change within the click, so the loop waits for the new
        // page instead of testing it at once.
        if (!waitUntil([&] { return wizard.currentId() == WizardImportCsv::GridPage; }, 3600000))
            return false;
        end("page 2 -> 3: types converted");
        begin("page 3");
        // The end of the check alone is not enough: a grid that was checked and refused leaves the
        // page incomplete and fails the run.
        if (!waitUntil([&] { return !wizard.gridPage()->isChecking(); }, 3600000) || !wizard.gridPage()->isComplete())
            return false;
        end("page 3: grid inferred and checked");

        // An edit and its check, as a user's correction of a dimension.
        begin("page 3 edit");
        // The generated blocks are 5 m high, so this edit states the true height and the page must
        // come out complete again.
        wizard.gridPage()->findChild<QLineEdit*>("leDz")->setText("5.0");
        if (!waitUntil([&] { return !wizard.gridPage()->isChecking(); }, 3600000) || !wizard.gridPage()->isComplete())
            return false;
        end("page 3: check after an edit");

        begin("page 4");
        next(wizard);
        // There is one click for two pages: page 4 goes on to page 5 by itself when its work is
        // done.
        if (!waitUntil([&] { return wizard.currentId() == WizardImportCsv::UnitsPage; }, 3600000))
            return false;
        end("page 4: project created (-> page 5)");

        begin("page 5");
        VariableModel* units = wizard.unitsPage()->variableModel();
        // Without a model there are 0 rows and the loop below is skipped.
        const int rows = units ? units->rowCount() : 0;
        for (int r = 0; r < rows; ++r)
            units->setData(units->index(r, 1), VariableModel::Ppm);
        std::printf("  page 5: %d average fields given a unit\n", rows);
        wizard.button(QWizard::FinishButton)->click();
        // The wizard counts as finished when its signal has set `result`, which may be later than
        // the click.
        if (!waitUntil([&] { return result != -1; }, 600000))
            return false;
        end("page 5: units saved, Setup");
        return result == 1;
    }

    // Times 40 jumps from the top to the bottom of the table and then 40 small steps back up, so
    // that both far and near rows have to be fetched and drawn.
    void scroll(WizardImportCsv& wizard)
    {
        FreezeTableView* table = wizard.typesPage()->table();
        QScrollBar* bar = table->verticalScrollBar();
        const int steps = 40;
        double worst = 0, total = 0;
        heartbeat_.reset();
        for (int s = 1; s <= steps; ++s) {
            QElapsedTimer step;
            step.start();
            // The product is taken in 64 bits, since a maximum above about 53.6 million times 40
            // would overflow an int. Step 10 of 40 lands at a quarter of the range.
            bar->setValue(int(qint64(bar->maximum()) * s / steps));
            // repaint() draws at once, where update() would only schedule it, so the drawing falls
            // inside the measured step.
            table->viewport()->repaint();
            QApplication::processEvents();
            const double ms = step.nsecsElapsed() / 1e6;
            worst = std::max(worst, ms);
            total += ms;
        }
        // Wheel-sized steps near the end of the table.
        for (int s = 0; s < steps; ++s) {
            QElapsedTimer step;
            step.start();
            // The bar stands at its maximum after the first loop, so these steps go upwards.
            bar->setValue(bar->value() - 3 * bar->singleStep());
            table->viewport()->repaint();
            QApplication::processEvents();
            const double ms = step.nsecsElapsed() / 1e6;
            worst = std::max(worst, ms);
            total += ms;
        }
        notes.push_back({"page 2 scroll: rows in the table", double(table->model()->rowCount())});
        notes.push_back({"page 2 scroll: mean ms per step (80 steps)", total / (2 * steps)});
        notes.push_back({"page 2 scroll: worst ms per step", worst});
        std::printf("  page 2 scrolling: %d rows, mean %.1f ms, worst %.1f ms per step\n", table->model()->rowCount(),
                    total / (2 * steps), worst);
        std::fflush(stdout);
    }

    /// Cancel while `page` works; the time from the click to the closed dialog.
    double cancelOn(int page)
    {
        // A name for each page keeps the projects apart. For page 3 the file looked for is "Bench
        // cancel 3/Bench cancel 3.h5" in the bench's folder.
        const QString name = QStringLiteral("Bench cancel %1").arg(page);
        const QString project = QDir(folder_).filePath(name + "/" + name + ".h5");
        WizardImportCsv wizard;
        int result = -1;
        QObject::connect(&wizard, &QDialog::finished, [&](int r) { result = r; });
        if (!start(wizard, name))
            return -1;
        if (page == 1) {
            QElapsedTimer settle;
            settle.start();
            // Half a second of handled events lets the work get going, so that Cancel meets it in
            // the middle. With few blocks it may be over by then, which the next check reports.
            waitUntil([&] { return settle.elapsed() > 500; }, 5000);
            if (!wizard.statisticsPage()->isParsing())
                std::printf("  (page 1 was no longer parsing when cancelled)\n");
        } else {
            if (!waitUntil([&] { return wizard.statisticsPage()->isComplete(); }, 3600000))
                return -1;
            // The first click goes from page 1 to the column types, the second starts the step to
            // the grid page, which is then waited for.
            next(wizard);
            next(wizard);
            if (!waitUntil([&] { return wizard.currentId() == WizardImportCsv::GridPage; }, 3600000))
                return -1;
            // Page 4 is reached only after the grid check has ended. For page 3 the cancel follows
            // as soon as the page is current, while its check should still be running.
            if (page == 4) {
                if (!waitUntil([&] { return !wizard.gridPage()->isChecking(); }, 3600000))
                    return -1;
                next(wizard);
                QElapsedTimer settle;
                settle.start();
                waitUntil([&] { return settle.elapsed() > 500; }, 5000);
                if (!wizard.importPage()->isImporting())
                    std::printf("  (page 4 was no longer importing when cancelled)\n");
            } else if (!wizard.gridPage()->isChecking()) {
                std::printf("  (page 3 was no longer checking when cancelled)\n");
            }
        }
        // The clock starts right before the click, so the time needed to reach the page is not
        // counted. If the dialog does not close in ten minutes, `result` is still -1 in the
        // printed line.
        QElapsedTimer clock;
        clock.start();
        wizard.button(QWizard::CancelButton)->click();
        waitUntil([&] { return result != -1; }, 600000);
        const double seconds = clock.nsecsElapsed() / 1e9;
        // The file is looked for after the dialog has closed, when the cancelled work has had its
        // chance to clean up.
        const bool leftNothing = !QFileInfo::exists(project);
        std::printf("  cancel on page %d: closed after %.3f s, result %d, %s\n", page, seconds, result,
                    leftNothing ? "no project file left" : "A PROJECT FILE WAS LEFT");
        std::fflush(stdout);
        return seconds;
    }

private:
    QString csv_;
    QString folder_;
    Heartbeat heartbeat_;
    QElapsedTimer clock_;
};

}  // namespace

int main(int argc, char** argv)
{
    // Qt reads the platform when the application object is made, so this must come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A fixed locale gives the decimal point on every machine, so "5.0" does not depend on the
    // user's settings.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    size_t blocks = 10'000'000;
    bool cancels = true;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        // The number is taken as the next argument and skipped by the loop. A --blocks at the very
        // end has no number and is passed over, and so are unknown arguments.
        if (args[i] == "--blocks" && i + 1 < args.size())
            blocks = args[++i].toULongLong();
        else if (args[i] == "--no-cancel")
            cancels = false;
    }

    // Declared before the bench and its wizards, so it is destroyed after them and also when main
    // returns early.
    QTemporaryDir dir(QStringLiteral("/tmp/wizard-bench-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const QString csv = dir.filePath("bench.csv");
    QElapsedTimer clock;
    clock.start();
    if (!writeCsv(csv, blocks)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(csv));
        return 1;
    }
    std::printf("New-project wizard over %zu blocks x 20 columns (%.0f MB CSV, written in %.1f s)\n", blocks,
                QFileInfo(csv).size() / 1048576.0, clock.elapsed() / 1000.0);
    std::fflush(stdout);

    Bench bench(csv, dir.path());
    const bool ok = bench.fullRun();
    std::printf("  whole wizard: %s\n", ok ? "project made" : "FAILED");
    if (cancels) {
        // The cancel runs are reported but do not change the exit code, which comes from the full
        // run.
        for (int page : {1, 3, 4})
            bench.cancelOn(page);
    }
    std::printf("  peak memory: %ld MB\n", peakMegabytes());
    // The temporary folder with the CSV and the projects goes with `dir`.
    return ok ? 0 : 1;
}
