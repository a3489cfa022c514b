// Page 1 of the new-project wizard over CSV files parsed by the real library: the table
// of column statistics, its number formats, the progress and status texts, the library's
// message for a malformed file, and Cancel while the parse runs.

#include "wizards/WizardCsvInfo.h"

#include "WizardTestSupport.h"
#include "common/MessageBar.h"
#include "testsupport/Screenshot.h"

#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Hosts the statistics page in a small wizard and compares what its widgets show with what is
// known of the CSV. A test calls parse(), which sets the path, shows the wizard and waits for the
// result, and then reads the table through headers() and cell(). Widgets are looked up by object
// name, so renaming one in the page leaves a null pointer here. A derived fixture further down
// writes its CSV text into a temporary folder and feeds it through the same parse().
class WizardCsvInfoTest : public ::testing::Test {
protected:
    WizardCsvInfo* page = new WizardCsvInfo;
    // Has to stay below `page`: members are initialized in order of declaration, and this one
    // takes the pointer.
    wiztest::HostWizard host{page};

    QTableWidget* table() { return page->findChild<QTableWidget*>(QStringLiteral("tableWidget")); }
    QLabel* status() { return page->findChild<QLabel*>(QStringLiteral("label")); }
    QTextEdit* warningField() { return page->findChild<QTextEdit*>(QStringLiteral("warningField")); }

    /// Shows the wizard on the page with the file and waits for the parse.
    void parse(const QString& path)
    {
        // The path comes before the show, which is what sets off the parse here; nothing later
        // asks for one.
        page->setCsvPath(path);
        host.wizard.show();
        // Two conditions, as the end of the parse and the display of its result are separate
        // steps: a status that still starts with "Loading" means the table may not be filled yet.
        ASSERT_TRUE(fixtures::waitFor([&] { return !page->isParsing() && !status()->text().startsWith("Loading"); },
                                      60000));
        host.settle();
    }

    QStringList headers()
    {
        QStringList out;
        for (int c = 0; c < table()->columnCount(); ++c)
            out << table()->horizontalHeaderItem(c)->text();
        return out;
    }

    QString cell(int row, int column)
    {
        QTableWidgetItem* item = table()->item(row, column);
        // The marker keeps a missing item apart from an item with empty text, which is what a
        // column without values is expected to have.
        return item ? item->text() : QStringLiteral("<no item>");
    }
};

}  // namespace

TEST_F(WizardCsvInfoTest, OneColumnOfSixCellsPerCsvColumn)
{
    // Holds one entry per sendParserCsv signal, the number of fields sent. The expected {4}
    // therefore proves both a single signal and four fields.
    std::vector<size_t> sent;
    QObject::connect(page, &WizardCsvInfo::sendParserCsv, [&](const std::vector<std::shared_ptr<oldb::IVariable>>& fields) { sent.push_back(fields.size()); });
    parse(wiztest::dataFile("basic.csv"));
    EXPECT_EQ(headers(), QStringList({"X", "Y", "Z", "grade"}));
    ASSERT_EQ(table()->rowCount(), 6);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 6; ++r) {
            SCOPED_TRACE(QString("row %1 column %2").arg(r).arg(c).toStdString());
            EXPECT_FALSE(cell(r, c).isEmpty());
            // Exactly this flag: the cells can be neither selected nor edited.
            EXPECT_EQ(table()->item(r, c)->flags(), Qt::ItemIsEnabled);
        }
    EXPECT_EQ(table()->verticalHeaderItem(2)->text(), "Max Length");
    // Rows from the top: 0 minimum, 1 maximum, 2 maximum length, 3 data type, 4 field type, 5
    // unit.
    EXPECT_EQ(cell(0, 3), "0.2500");
    EXPECT_EQ(cell(1, 3), "2.7500");
    EXPECT_EQ(cell(2, 3), "3");
    EXPECT_EQ(cell(3, 0), "double");
    EXPECT_EQ(cell(4, 0), "X");
    EXPECT_EQ(cell(5, 0), "meter");
    EXPECT_TRUE(page->isComplete());
    EXPECT_TRUE(table()->isVisible());
    EXPECT_EQ(status()->text(), "<html><body><strong>Done. Please, check carefully the minimum and maximum values of "
                                "each field.</strong></body></html>");
    EXPECT_FALSE(warningField()->isVisible());
    EXPECT_EQ(sent, std::vector<size_t>{4u});
    EXPECT_FALSE(oltest::saveScreenshot(&host.wizard, oltest::currentTestName(), "done").isEmpty());
}

TEST_F(WizardCsvInfoTest, MultiColumnFieldsCarryTheirColumnIndex)
{
    parse(wiztest::dataFile("multi_column.csv"));
    EXPECT_EQ(headers(), QStringList({"X", "Y", "Z", "grade[0]", "grade[1]", "grade[2]"}));
    // X, Y and Z take columns 0 to 2, so column 5 is grade[2]; the statistics belong to that one
    // CSV column and not to the whole field.
    EXPECT_EQ(cell(0, 5), "1.0000");
    EXPECT_EQ(cell(1, 5), "1.5000");
}

TEST_F(WizardCsvInfoTest, NumberFormatsFollowFieldAndDataType)
{
    parse(wiztest::dataFile("formats.csv"));
    ASSERT_EQ(headers(), QStringList({"X", "Y", "Z", "value", "density", "count", "rock"}));
    struct Case {
        int column;
        const char* minimum;
        const char* maximum;
        const char* dataType;
        const char* fieldType;
    };
    // A money field shows a dollar sign, two decimals and thousands separators, other doubles four
    // decimals, an int none. Text has no range, so both cells hold a message instead.
    const Case cases[] = {
        {3, "$ -20.00", "$ 1,234.50", "double", "Economic value"},
        {4, "2.5000", "2.7500", "double", "Other"},
        {5, "3", "12", "int", "Other"},
        {6, "Unsupported type", "Unsupported type", "string", "Skip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        EXPECT_EQ(cell(0, c.column), c.minimum);
        EXPECT_EQ(cell(1, c.column), c.maximum);
        EXPECT_EQ(cell(3, c.column), c.dataType);
        EXPECT_EQ(cell(4, c.column), c.fieldType);
    }
    EXPECT_FALSE(oltest::saveScreenshot(&host.wizard, oltest::currentTestName(), "formats").isEmpty());
}

TEST_F(WizardCsvInfoTest, ProgressIsAShareAndStatusTextsEndInDots)
{
    page->setProgressBar(0.5);
    // The argument runs from 0 to 1 and the bar shows percent: 0.5 becomes 50.
    EXPECT_EQ(page->findChild<QProgressBar*>(QStringLiteral("progressBar"))->value(), 50);
    page->setInfoLabel(QStringLiteral("Reading the CSV"));
    EXPECT_EQ(status()->text(), "Reading the CSV...");

    // The library's own status texts arrive the same way.
    QStringList texts;
    QObject::connect(page, &WizardCsvInfo::signalInfo, [&](const QString& text) { texts << text; });
    parse(wiztest::dataFile("basic.csv"));
    // The wording belongs to the library, so the test asks just that some text arrived.
    EXPECT_FALSE(texts.isEmpty());
}

TEST_F(WizardCsvInfoTest, AMalformedCsvShowsTheLibrarysMessageInRed)
{
    int sent = 0;
    QObject::connect(page, &WizardCsvInfo::sendParserCsv, [&] { ++sent; });
    parse(wiztest::dataFile("malformed.csv"));
    EXPECT_EQ(status()->text(), "<html><p>Error: please, select a valid CSV file.</p></html>");
    EXPECT_FALSE(page->isComplete());
    EXPECT_FALSE(table()->isVisible());
    EXPECT_TRUE(warningField()->isVisible());
    const QString message = warningField()->toPlainText();
    EXPECT_TRUE(message.contains("line 3")) << message.toStdString();
    EXPECT_EQ(warningField()->textColor(), QColor(Qt::red));
    // A file that cannot be read must not hand fields on to the later pages.
    EXPECT_EQ(sent, 0);
    EXPECT_FALSE(oltest::saveScreenshot(&host.wizard, oltest::currentTestName(), "malformed").isEmpty());
}

TEST_F(WizardCsvInfoTest, CancelAtTheFirstProgressReportEndsTheParseAndTheWizard)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("large.csv");
    // Large enough that the parse is still under way at its first progress report; a short one
    // could end before the cancel reaches it.
    wiztest::writeLargeCsv(path, 400000);
    page->setCsvPath(path);
    bool cancelled = false;
    bool finishedBeforeClose = false;
    // With the wizard as context object the lambda runs in the wizard's thread, where reject()
    // belongs, even when the signal comes from a worker. The flag lets one report cancel; others
    // may arrive while the wizard waits for the parse.
    QObject::connect(page, &WizardCsvInfo::setProgress, &host.wizard, [&] {
        if (cancelled)
            return;
        cancelled = true;
        host.wizard.reject();
    });
    // Taken at the moment of closing, since isParsing() would be false some time later in any
    // case.
    QObject::connect(&host.wizard, &QDialog::finished, [&] { finishedBeforeClose = !page->isParsing(); });
    EXPECT_EQ(host.wizard.exec(), 0);
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(finishedBeforeClose);
    EXPECT_TRUE(page->variables().empty()) << "the parse stopped instead of finishing";
    EXPECT_FALSE(page->isComplete());
}

TEST_F(WizardCsvInfoTest, TipLinksOpenTheDocumentationSearchOfTheirCatalogTopics)
{
    auto* tip = page->findChild<QLabel*>(QStringLiteral("label_2"));
    ASSERT_TRUE(tip);
    EXPECT_TRUE(tip->openExternalLinks());
    QList<QUrl> links;
    // The label holds rich text, so the addresses are cut out of its href attributes, and "&amp;"
    // is turned back into "&" to compare them as URLs.
    QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("href=\"([^\"]*)\"")).globalMatch(tip->text());
    while (it.hasNext())
        links << QUrl(it.next().captured(1).replace(QStringLiteral("&amp;"), QStringLiteral("&")));

    MessageBar* bar = MessageBar::instance();
    // The expected topics come from the same catalog, so rewording one there does not break the
    // test. Their order counts: the formatting link stands first in the tip.
    const QString formatting = bar->textFor(QStringLiteral("WizardCsvInfo"), QStringLiteral("query_formatting"));
    const QString importing = bar->textFor(QStringLiteral("WizardCsvInfo"), QStringLiteral("query"));
    // Without these two checks a lookup that finds nothing could pass on both sides of the
    // comparison.
    EXPECT_FALSE(formatting.isEmpty());
    EXPECT_FALSE(importing.isEmpty());
    EXPECT_EQ(links, (QList<QUrl>{MessageBar::documentationUrl(formatting), MessageBar::documentationUrl(importing)}));
}

namespace {

class WizardCsvInfoRegression : public WizardCsvInfoTest {
protected:
    QTemporaryDir dir;
    // Writes in binary mode, so line ends reach the parser as given. The QFile closes as it goes
    // out of scope, which puts the text on disk before the caller parses the path.
    QString write(const QString& name, const QByteArray& text)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(text);
        return path;
    }
};

}  // namespace

TEST_F(WizardCsvInfoRegression, TheReadersNotesStayOnThePageWithLineAndColumn)
{
    parse(write("notes.csv", "X,Y,Z,CU,AU\n5,5,5,1.5,0.25\n15,5,5,0.5,n/a\n25,5,5,2.5,0.5\n"));
    EXPECT_TRUE(page->isComplete());
    EXPECT_TRUE(status()->text().contains("Done."));
    ASSERT_TRUE(warningField()->isVisible());
    const QString notes = warningField()->toPlainText();
    EXPECT_EQ(notes, "Line 3, column 5 (AU): 'n/a' is not a number, so the column is read as text.");
    EXPECT_NE(warningField()->textColor(), QColor(Qt::red)) << "a note, not an error";
    EXPECT_EQ(cell(3, 4), "string");
    EXPECT_FALSE(oltest::saveScreenshot(&host.wizard, oltest::currentTestName(), "notes").isEmpty());
}

TEST_F(WizardCsvInfoRegression, HugeValuesShowInExponentFormAndColumnsWithoutValuesStayBlank)
{
    // The "$" in the header marks a money field and is not part of its name, hence "money" in the
    // headers. The trailing comma in each row leaves the last column without a single value.
    parse(write("huge.csv", "X,Y,Z,big,$money,none\n5,5,5,1e300,-2.5e301,\n15,5,5,-1.5e308,1e15,\n"
                            "25,5,5,12.5,3,\n"));
    ASSERT_EQ(headers(), QStringList({"X", "Y", "Z", "big", "money", "none"}));
    struct Case {
        int column;
        const char* minimum;
        const char* maximum;
    };
    // The exponent form keeps the decimals of its format: four for a plain double, two for money.
    // So 1e300 reads "1.0000e+300" and 1e15 reads "$ 1.00e+15".
    const Case cases[] = {
        {3, "-1.5000e+308", "1.0000e+300"},
        {4, "$ -2.50e+301", "$ 1.00e+15"},
        {5, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        EXPECT_EQ(cell(0, c.column), c.minimum);
        EXPECT_EQ(cell(1, c.column), c.maximum);
        // This holds for the empty column too: with no value to say otherwise, it counts as a
        // double.
        EXPECT_EQ(cell(3, c.column), "double");
    }
    EXPECT_FALSE(oltest::saveScreenshot(&host.wizard, oltest::currentTestName(), "huge").isEmpty());
}

TEST_F(WizardCsvInfoRegression, AFileCutShortWhileItIsParsedShowsTheReasonInRed)
{
    const QString path = dir.filePath("large.csv");
    wiztest::writeLargeCsv(path, 20000);
    // The parse's first status text comes once the file is open: another program copies
    // a small file over it right then.
    std::atomic<bool> replaced{false};
    QObject::connect(
        page, &WizardCsvInfo::signalInfo, page,
        [&](const QString&) {
            // The signal may fire many times; exchange() lets the first call through and turns the
            // others away, so the file is rewritten once.
            if (replaced.exchange(true))
                return;
            QFile small(path);
            small.open(QIODevice::WriteOnly | QIODevice::Truncate);
            small.write("X,Y,Z,grade\n5,5,5,1\n");
        },
        Qt::DirectConnection);
    // The connection above is direct, so the rewrite happens in the emitting thread, before the
    // parse goes on. A queued call could come after the last row was read. As that thread may be a
    // worker, the flag is atomic.
    parse(path);
    EXPECT_TRUE(replaced);
    EXPECT_FALSE(page->isComplete());
    ASSERT_TRUE(warningField()->isVisible());
    EXPECT_EQ(warningField()->toPlainText(), "The file changed while it was read.");
    EXPECT_EQ(warningField()->textColor(), QColor(Qt::red));
}
