/*
 * Parses a CSV file on a pool thread when the wizard enters the page and lists the statistics of
 * its columns in a table. initializePage clears the last result and starts the job; progress and
 * messages come back as signals, and importingComplete fills the table, sends the variables on and
 * completes the page. The job reads the page's callbacks and cancel token, so the page waits for
 * it before replacing the token, starting another job or being destroyed.
 */
#include "wizards/WizardCsvInfo.h"

#include "common/MessageBar.h"
#include "wizards/WaitingWizard.h"

#include <QDebug>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace {

template <class Key>
QString nameOf(const std::unordered_map<Key, std::string>& table, Key key)
{
    const auto it = table.find(key);
    return it == table.end() ? QString() : QString::fromStdString(it->second);
}

/// A link to the documentation search for the page's catalog topic, as the status bar's
/// help link opens it.
QString documentationLink(const QString& field, const QString& caption)
{
    const QString query = MessageBar::instance()->textFor(QStringLiteral("WizardCsvInfo"), field);
    // One arg() call fills both places, because the encoded address can hold sequences such as %20
    // that a second call would take for a place marker. The caption is not escaped, so it must
    // already be valid rich text.
    return QStringLiteral("<a href=\"%1\">%2</a>")
        .arg(MessageBar::documentationUrl(query).toString(QUrl::FullyEncoded).toHtmlEscaped(), caption);
}

}  // namespace

// The callbacks capture nothing and get the page as a void pointer. They must cast it to exactly
// the type it was passed as: with two base classes, a cast to another one could give a wrong
// address.
WizardCsvInfo::WizardCsvInfo(QWidget* parent)
    : QWizardPage(parent),
      ProgressHelper<CsvParseOutcome>(
          this, [](void* owner, double value) { emit static_cast<WizardCsvInfo*>(owner)->setProgress(value); },
          [](void* owner, const std::string& text) {
              emit static_cast<WizardCsvInfo*>(owner)->signalInfo(QString::fromUtf8(text.c_str()));
          },
          [](void* owner) { return static_cast<WizardCsvInfo*>(owner)->wizardCancelled(); }, {}, {}),
      rowLabels_({QStringLiteral("Minimum"), QStringLiteral("Maximum"), QStringLiteral("Max Length"),
                  QStringLiteral("Data Type"), QStringLiteral("Field Type"), QStringLiteral("Unit Type")})
{
    buildForm();
    // The first two signals are emitted on the pool thread while the page lives in the GUI thread,
    // so the default connection queues their slots and the job touches no widget.
    connect(this, &WizardCsvInfo::setProgress, this, &WizardCsvInfo::setProgressBar);
    connect(this, &WizardCsvInfo::signalInfo, this, &WizardCsvInfo::setInfoLabel);
    connect(&watcher, &QFutureWatcherBase::finished, this, &WizardCsvInfo::importingComplete);
}

WizardCsvInfo::~WizardCsvInfo()
{
    // Waiting in the body keeps cancelToken_ and the other members alive for the job. A
    // WaitingWizard that destroys its pages has already set the flag, so a polling job ends early.
    watcher.waitForFinished();
}

bool WizardCsvInfo::wizardCancelled() const
{
    // Called on the pool thread: the token is set before the job starts.
    return cancelToken_ && cancelToken_->load();
}

void WizardCsvInfo::buildForm()
{
    setObjectName(QStringLiteral("WizardCsvInfo"));
    resize(827, 605);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));

    label_ = new QLabel(tr("Loading Csv Data..."), this);
    label_->setObjectName(QStringLiteral("label"));
    label_->setTextFormat(Qt::RichText);
    label_->setOpenExternalLinks(true);
    layout->addWidget(label_);

    progressBar_ = new QProgressBar(this);
    progressBar_->setObjectName(QStringLiteral("progressBar"));
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);
    layout->addWidget(progressBar_);

    // addTableItem fills these six rows by number, so the labels here, rowLabels_ and its switch
    // have to keep the same order.
    tableWidget_ = new QTableWidget(6, 0, this);
    tableWidget_->setObjectName(QStringLiteral("tableWidget"));
    tableWidget_->setVerticalHeaderLabels({tr("Minimum"), tr("Maximum"), tr("Max length"), tr("Data type"),
                                           tr("Field type"), tr("Unit type")});
    tableWidget_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    tableWidget_->horizontalHeader()->setMinimumSectionSize(100);
    layout->addWidget(tableWidget_, 1);

    warningLabel_ = new QLabel(tr("Warnings:"), this);
    warningLabel_->setObjectName(QStringLiteral("warningLabel"));
    QFont bold = warningLabel_->font();
    bold.setBold(true);
    warningLabel_->setFont(bold);
    warningLabel_->setWordWrap(true);
    layout->addWidget(warningLabel_);

    warningField_ = new QTextEdit(this);
    warningField_->setObjectName(QStringLiteral("warningField"));
    warningField_->setReadOnly(true);
    warningField_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    warningField_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(warningField_, 1);
    // Takes the room of the table and the warnings while they are hidden.
    layout->addStretch(0);

    tipLabel_ = new QLabel(this);
    tipLabel_->setObjectName(QStringLiteral("label_2"));
    tipLabel_->setTextFormat(Qt::RichText);
    tipLabel_->setOpenExternalLinks(true);
    tipLabel_->setWordWrap(true);
    tipLabel_->setText(tr("<html><body><p><b>Tip:</b> see the guidelines on %1 and on %2.</p></body></html>")
                           .arg(documentationLink(QStringLiteral("query_formatting"), tr("formatting a block model")),
                                documentationLink(QStringLiteral("query"), tr("importing block models"))));
    layout->addWidget(tipLabel_);

    setTabOrder(tableWidget_, warningField_);
}

bool WizardCsvInfo::isComplete() const
{
    return complete_;
}

void WizardCsvInfo::setCsvPath(const QString& path)
{
    csvPath_ = path;
}

// `value` is a share of the whole: with the maximum of 100, 0.25 shows as 25, and fractions of a
// percent are cut off.
void WizardCsvInfo::setProgressBar(double value)
{
    progressBar_->setValue(int(progressBar_->maximum() * value));
}

void WizardCsvInfo::setInfoLabel(const QString& text)
{
    label_->setText(text + QStringLiteral("..."));
}

void WizardCsvInfo::initializePage()
{
    complete_ = false;
    emit completeChanged();

    tableWidget_->setColumnCount(0);
    tableWidget_->clear();
    // clear() removes the header items along with the cells, so the row labels are set again.
    tableWidget_->setVerticalHeaderLabels(rowLabels_);
    tableWidget_->hide();
    warningField_->hide();
    warningLabel_->hide();
    label_->setText(tr("Loading Csv Data..."));
    progressBar_->setValue(0);

    // A page entered again waits for its earlier parse before it starts another.
    watcher.waitForFinished();
    // Reset after the wait, since the earlier job may read the token until it ends. Outside a
    // WaitingWizard it stays null and the parse cannot be cancelled.
    cancelToken_.reset();
    if (auto* waiting = qobject_cast<WaitingWizard*>(wizard())) {
        cancelToken_ = waiting->cancelToken();
        // Cancel sets the flag and then runs this, which returns once finished() was delivered, so
        // importingComplete has run before the dialog closes.
        waiting->setCancelCallback([this] { WaitingWizard::waitForJob(watcher); });
    }

    const QString path = csvPath_;
    oldb::ProgressCallbacks* record = &callbacks;
    watcher.setFuture(QtConcurrent::run([path, record] { return parseCsvWithStatistics(path, record); }));
}

void WizardCsvInfo::importingComplete()
{
    // Receivers get an empty list first, so that they do not keep the variables of the previous
    // file if this parse fails.
    if (!variables_.empty()) {
        variables_.clear();
        emit sendParserCsv({});
    }
    // The job returns its failure as text; nothing is thrown across threads.
    outcome_ = watcher.future().resultCount() > 0 ? watcher.result() : CsvParseOutcome{};
    QString errorText = outcome_.error;
    if (!errorText.isEmpty())
        qDebug() << "Erro capturado:" << errorText;
    else if (!outcome_.cancelled)
        variables_ = outcome_.variables;

    if (!variables_.empty()) {
        tableWidget_->setColumnCount(0);
        for (int i = 0; i < int(variables_.size()); ++i) {
            const oldb::VariableInfo& info = outcome_.infos[size_t(i)];
            const QString name = QString::fromUtf8(info.name.c_str());
            for (int c = 0; c < int(info.nColumns); ++c) {
                const int at = tableWidget_->columnCount();
                // addTableItem writes into the last column, so the new one has to exist before its
                // cells are filled. A variable "grade" with three columns gives grade[0], grade[1]
                // and grade[2].
                tableWidget_->insertColumn(at);
                auto* header = new QTableWidgetItem(info.nColumns > 1 ? name + QStringLiteral("[%1]").arg(c) : name);
                header->setFlags(Qt::ItemIsEnabled);
                tableWidget_->setHorizontalHeaderItem(at, header);
                for (int row = 0; row < 6; ++row)
                    addTableItem(row, i, c);
            }
        }
        label_->setText(QStringLiteral("<html><body><strong>Done. Please, check carefully the minimum and maximum "
                                       "values of each field.</strong></body></html>"));
        progressBar_->setValue(progressBar_->maximum());
        // Set before the signal, because the wizard answers completeChanged by asking
        // isComplete().
        complete_ = true;
        emit completeChanged();
        emit sendParserCsv(variables_);
        qDebug() << "enviou parserCsv_";
        tableWidget_->show();
        sizeColumns();
    } else {
        // A cancelled parse ends here too: it has no error text, but variables_ stayed empty.
        label_->setText(QStringLiteral("<html><p>Error: please, select a valid CSV file.</p></html>"));
        tableWidget_->hide();
        complete_ = false;
        emit completeChanged();
    }

    warningField_->clear();
    warningField_->hide();
    warningLabel_->hide();
    if (!errorText.isEmpty()) {
        // setPlainText uses the current character format, so the colour comes first. The warnings
        // below set theirs as well, or they would keep the red of an earlier error.
        warningField_->setTextColor(Qt::red);
        warningField_->setPlainText(errorText);
        warningField_->show();
        warningLabel_->show();
    } else if (!variables_.empty() && !outcome_.warnings.isEmpty()) {
        // The reader's guesses (a column read as text because of one cell, say): the
        // status line above has moved on, so they stay here with their line and column.
        warningField_->setTextColor(palette().color(QPalette::Text));
        warningField_->setPlainText(outcome_.warnings.join(QLatin1Char('\n')));
        warningField_->show();
        warningLabel_->show();
    }
}

// Fills a cell of the rightmost table column; `column` counts within the variable, not within the
// table. Indexes outside the statistics add no item.
void WizardCsvInfo::addTableItem(int row, int variable, int column)
{
    if (variables_.empty() || variable < 0 || size_t(variable) >= outcome_.statistics.size() || column < 0 ||
        size_t(column) >= outcome_.statistics[size_t(variable)].size() || row < 0 || row > 5)
        return;
    const oldb::VariableInfo& info = outcome_.infos[size_t(variable)];
    const CsvColumnStatistics& stats = outcome_.statistics[size_t(variable)][size_t(column)];
    QString text;
    // A column the library could not read shows empty cells.
    if ((stats.readable && (stats.hasValues || row >= 2)) || row >= 4) {
        // Minimum and maximum need a readable column with values, length and data type just a
        // readable one. Field and unit type belong to the variable and are shown in either case,
        // so a readable column without values has its first two cells blank.
        switch (row) {
        case 0: text = formatStatistic(stats.minimum, info.type, stats.dataType); break;
        case 1: text = formatStatistic(stats.maximum, info.type, stats.dataType); break;
        case 2: text = QString::number(stats.size); break;
        case 3: text = nameOf(oldb::DATA_TYPES_NAMES, stats.dataType); break;
        case 4: text = nameOf(oldb::VARIABLES_TYPES_NAMES, info.type); break;
        case 5: text = nameOf(oldb::VARIABLES_UNITS_NAMES, info.unit); break;
        }
    }
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    item->setFlags(Qt::ItemIsEnabled);
    tableWidget_->setItem(row, tableWidget_->columnCount() - 1, item);
}

void WizardCsvInfo::showEvent(QShowEvent* event)
{
    QWizardPage::showEvent(event);
    // Deferred to the event loop so that the widths are worked out after the show has been
    // handled; with the page as context, the call is dropped if the page is gone.
    if (tableWidget_->columnCount() > 0)
        QTimer::singleShot(0, this, [this] { sizeColumns(); });
}

void WizardCsvInfo::sizeColumns()
{
    if (tableWidget_->columnCount() == 0)
        return;
    QHeaderView* header = tableWidget_->horizontalHeader();
    // Stretched sections cannot be given a width, so the header turns Interactive while the
    // contents are measured.
    header->setSectionResizeMode(QHeaderView::Interactive);
    tableWidget_->resizeColumnsToContents();
    int widest = 100;
    for (int c = 0; c < tableWidget_->columnCount(); ++c)
        widest = std::max(widest, tableWidget_->columnWidth(c));
    // The widest column sets the least width for all: 110, 140 and 100 give 140. A view 900 pixels
    // wide then stretches the three to 300 each, and one of 300 pixels scrolls.
    header->setMinimumSectionSize(widest);
    header->setSectionResizeMode(QHeaderView::Stretch);
}
