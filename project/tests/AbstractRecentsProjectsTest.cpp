// The list of recent projects over real project files and the settings store.

#include "ProjectFiles.h"
#include "testsupport/fixtures/ProjectFixture.h"
#include "project/AbstractRecentsProjects.h"
#include "project/AbstractRecentsProjectsDelegate.h"
#include "testsupport/Screenshot.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <QTableView>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace projecttest;
using fixtures::MessageLog;

namespace {

/// How many lines of Qt's debug and warning output contain the text.
int count(const MessageLog& log, const QString& text)
{
    // Counts lines and not occurrences: a line holding the text twice adds one. The match is
    // case-sensitive.
    return log.lines.filter(text).size();
}

// GoogleTest builds a new fixture object for each test, so each works in its own temporary folder.
// The stored lists live in a static settings object instead and have to be emptied by SetUp before
// a test builds its model.
class RecentsTest : public ::testing::Test {
protected:
    void SetUp() override { clearRecentLists(); }

    QString folder() const { return QString::fromStdString(dir.path()); }
    // Joins the path without creating anything, so tests also use it for files that must be
    // missing.
    QString file(const QString& name) const { return folder() + '/' + name; }
    /// A small project without result or simulations: quick to write.
    QString project(const QString& name, const std::string& projectName = "Pit")
    {
        ProjectSpec spec;
        spec.projectName = projectName;
        spec.simulations = false;
        spec.result = false;
        // The temporary object ends with this statement; what the tests go on to use is the file
        // left on disk.
        ProjectFile(file(name).toStdString(), spec);
        return file(name);
    }
    static QString nameCell(const AbstractRecentsProjects& model, int row)
    {
        // Asks for the display role of column 1, which is HTML and not plain text.
        return model.data(model.index(row, 1)).toString();
    }
    static int rowOf(const AbstractRecentsProjects& model, const QString& path)
    {
        // Gives -1 for a path that is not listed, so a test should be sure of the entry before
        // building an index from it.
        return model.projectPaths().indexOf(path);
    }

    oldb::testing::TempDir dir;
};

}  // namespace

// ---------------------------------------------------------------- loading

TEST_F(RecentsTest, LoadJoinsBothListsDropsMissingEntriesAndWritesTheRestBack)
{
    // Nine entries go in and four come out: the second a, the second b, the two missing files and
    // the folder are dropped. The b in the legacy list checks that duplicates are found across
    // both lists.
    const QString a = project("a.h5"), b = project("b.h5"), upper = project("A.h5");
    const QString legacy = writeLegacyProject(file("old.kvprj"));
    // A folder with a project's extension exists on disk, so a bare existence check would let it
    // through.
    QDir().mkpath(file("folder.h5"));
    storeRecentLists({a, b, a, file("gone.h5"), file("folder.h5"), upper}, {legacy, b, file("gone.kvprj")});

    AbstractRecentsProjects model;
    QStringList paths = model.projectPaths();
    // Sorted because the model orders its rows by time, and these files are written almost
    // together. Capitals sort first, which puts A.h5 before a.h5.
    paths.sort();
    // Case is kept: a.h5 and A.h5 are two files here.
    EXPECT_EQ(paths, (QStringList{upper, a, b, legacy}));
    EXPECT_EQ(model.rowCount(), 4);
    // Written back in path order, each under its own kind.
    EXPECT_EQ(storedList(StaticValues::RECENT_FILE_LIST_H5), (QStringList{upper, a, b}));
    // The b.h5 stored among the legacy entries does not return here; it is written back under the
    // other key.
    EXPECT_EQ(storedList(StaticValues::RECENT_FILE_LIST), QStringList{legacy});
    // Stops the test on a null project, since the checks below dereference two of them.
    for (const QString& path : paths)
        ASSERT_TRUE(model.project(path)) << path.toStdString();
    EXPECT_EQ(model.project(a)->getName(), "Pit");
    EXPECT_EQ(model.project(legacy)->getName(), "old");
    EXPECT_FALSE(model.project(file("gone.h5")));
}

TEST_F(RecentsTest, NothingStoredGivesAnEmptyTableAndTwoEmptyLists)
{
    AbstractRecentsProjects model;
    EXPECT_EQ(model.rowCount(), 0);
    // An absent key also reads as an empty list, so contains is what proves that the constructor
    // wrote both.
    EXPECT_TRUE(StaticValues::settings->contains(StaticValues::RECENT_FILE_LIST_H5));
    EXPECT_TRUE(StaticValues::settings->contains(StaticValues::RECENT_FILE_LIST));
    EXPECT_TRUE(storedList(StaticValues::RECENT_FILE_LIST_H5).isEmpty());
    EXPECT_TRUE(storedList(StaticValues::RECENT_FILE_LIST).isEmpty());
}

TEST_F(RecentsTest, CellsHeadersRolesAndFlags)
{
    const QString a = project("a.h5");
    storeRecentLists({a}, {writeLegacyProject(file("old.kvprj"))});
    AbstractRecentsProjects model;
    // The log has to exist before the tester, which runs its checks on construction and in this
    // mode reports failures as warnings beginning with FAIL.
    MessageLog log;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    EXPECT_EQ(count(log, "FAIL"), 0) << log.lines.join('\n').toStdString();

    ASSERT_EQ(model.columnCount(), 3);
    for (int row = 0; row < model.rowCount(); ++row)
        for (int column = 0; column < 3; ++column) {
            const QModelIndex index = model.index(row, column);
            // Role 257 gives the path of the row whichever column is asked, so any cell of a
            // selected row leads to its project.
            EXPECT_EQ(model.data(index, 257).toString(), model.projectPaths().at(row));
            // 33 is 1 for selectable plus 32 for enabled: the cells cannot be edited.
            EXPECT_EQ(int(model.flags(index)), 33);
        }
    const QModelIndex first = model.index(0, 0);
    // Column 0 shows an icon without text, and column 1 the reverse.
    EXPECT_FALSE(model.data(first, Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_FALSE(model.data(first, Qt::DisplayRole).isValid());
    EXPECT_FALSE(model.data(model.index(0, 1), Qt::DecorationRole).isValid());
    EXPECT_FALSE(model.data(model.index(0, 1), Qt::ToolTipRole).isValid());
    // The model has two rows, so index(5, 1) is invalid and data must answer it with an empty
    // variant.
    EXPECT_FALSE(model.data(model.index(5, 1), 257).isValid());

    struct Header {
        int section;
        QString text;
        int alignment;
        bool icon;
    };
    // Alignments are Qt's flag values: 132 is centred both ways (4 + 128) and 1 is left. The cells
    // below differ from their headers, with 4, horizontal centring alone, outside the name column.
    const Header headers[] = {{0, "", 132, true}, {1, "Name", 1, false}, {2, "Data modified", 132, false}};
    for (const Header& h : headers) {
        SCOPED_TRACE(h.section);
        EXPECT_EQ(model.headerData(h.section, Qt::Horizontal).toString(), h.text);
        EXPECT_EQ(model.headerData(h.section, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), h.alignment);
        EXPECT_EQ(!model.headerData(h.section, Qt::Horizontal, Qt::DecorationRole).value<QIcon>().isNull(), h.icon);
        EXPECT_EQ(model.data(model.index(0, h.section), Qt::TextAlignmentRole).toInt(), h.section == 1 ? 1 : 4);
    }
    EXPECT_FALSE(model.headerData(0, Qt::Vertical).isValid());

    // The tester watches every change that follows.
    model.sort(1, Qt::AscendingOrder);
    model.addProject(project("c.h5"));
    model.removeProject(a);
    // The log still holds everything since the tester was made, so this covers the sort, the
    // insertion and the removal together.
    EXPECT_EQ(count(log, "FAIL"), 0) << log.lines.join('\n').toStdString();
}

// ---------------------------------------------------------------- texts of a row

TEST_F(RecentsTest, AgeTextFromSecondsToTheLongDate)
{
    const QString a = project("a.h5");
    storeRecentLists({a});
    AbstractRecentsProjects model;
    const QDateTime now(QDate(2024, 3, 15), QTime(12, 0, 0));
    // A fixed clock makes the ages exact; with the real one, a case such as 59 seconds could tip
    // over to a minute during the run.
    model.setClock([now] { return now; });

    struct Case {
        qint64 age;
        QString text;  ///< empty: the date pattern below
        QString pattern;
    };
    // The cases sit on both sides of each change of unit. 3599 seconds are 59 whole minutes and
    // 3600 one hour; 86399 are 23 whole hours, and from 86400 on the weekday and day appear, until
    // 604800 brings the long date. A time in the future keeps the seconds form down to -998 and
    // turns into the long date at -999.
    const Case cases[] = {
        {0, "0s ago", {}},          {42, "42s ago", {}},       {59, "59s ago", {}},
        {60, "1m ago", {}},         {3599, "59m ago", {}},     {3600, "1h ago", {}},
        {86399, "23h ago", {}},     {86400, {}, "ddd d"},      {604799, {}, "ddd d"},
        {604800, {}, "MMMM d yyyy"}, {40000000, {}, "MMMM d yyyy"},
        // File times in the future.
        {-5, "-5s ago", {}},        {-998, "-998s ago", {}},   {-999, {}, "MMMM d yyyy"},
        {-100000, {}, "MMMM d yyyy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.age);
        // A negative age puts the file time after the clock.
        const qint64 when = now.toSecsSinceEpoch() - c.age;
        ASSERT_TRUE(setFileTime(a, when));
        // Formatted from the same instant, so the expected date follows the time zone of the
        // machine. An age of 86400 falls on 14 March, "Thu 14" with English day names.
        const QString expected =
            c.text.isEmpty() ? QDateTime::fromSecsSinceEpoch(when).toString(c.pattern) : c.text;
        // The model is neither reloaded nor told of the change, so the age has to come from the
        // file at each read.
        EXPECT_EQ(model.data(model.index(0, 2)).toString(), expected);
    }
    // A listed file that disappears counts as just modified.
    ASSERT_TRUE(QFile::remove(a));
    EXPECT_EQ(model.data(model.index(0, 2)).toString(), "0s ago");
}

TEST_F(RecentsTest, NameTextEscapesMarkupAndShowsReadOnlyAndLegacyMarks)
{
    // Both the folder and the project name contain characters that HTML treats as markup, so each
    // part of the cell must be escaped separately.
    const QString sub = file("R&D <pits>");
    ASSERT_TRUE(QDir().mkpath(sub));
    const QString marked = sub + "/pit.h5";
    ProjectSpec spec;
    spec.projectName = "Pit <A&B>";
    spec.result = false;
    spec.simulations = false;
    ProjectFile(marked.toStdString(), spec);
    const QString plain = project("plain.h5", "Plain");
    const QString legacy = writeLegacyProject(file("old.kvprj"));
    storeRecentLists({marked, plain}, {legacy});
    AbstractRecentsProjects model;

    EXPECT_EQ(nameCell(model, rowOf(model, plain)),
              "<strong>Plain</strong><br><span style='color:gray'>" + plain + "</span>");
    const QString escapedPath = sub.toHtmlEscaped() + "/pit.h5";
    // The model's own tags stay as markup while the name's characters become entities: <A&B> turns
    // into &lt;A&amp;B&gt;.
    EXPECT_EQ(nameCell(model, rowOf(model, marked)),
              "<strong>Pit &lt;A&amp;B&gt;</strong><br><span style='color:gray'>" + escapedPath + "</span>");
    // The way back: once rendered, the cell must read as the raw name and path, with the br as a
    // line break. Escaping twice would leave visible entities here.
    QTextDocument shown;
    shown.setHtml(nameCell(model, rowOf(model, marked)));
    EXPECT_EQ(shown.toPlainText(), "Pit <A&B>\n" + marked);

    // The project's own probe file makes it read-only; asked again at every read.
    QFile probe(file("~old"));
    ASSERT_TRUE(probe.open(QIODevice::WriteOnly));
    // The probe is empty and closed again, so its presence alone causes the read-only mark.
    probe.close();
    const QString legacyText = nameCell(model, rowOf(model, legacy));
    EXPECT_EQ(legacyText, "<strong><span style='color:red'>(read only) old</span></strong><br>"
                          "<span style='color:gray'>" +
                              legacy +
                              "</span> -> <span style='color:blue; font-size:9px;'>Double-click to convert to new "
                              "format</span>");
    ASSERT_TRUE(QFile::remove(file("~old")));
    // Without the probe the mark goes, but the conversion hint stays, because it depends on the
    // kind of file and not on write access.
    EXPECT_TRUE(nameCell(model, rowOf(model, legacy)).startsWith("<strong>old</strong>"));
    EXPECT_TRUE(nameCell(model, rowOf(model, legacy)).endsWith("Double-click to convert to new format</span>"));
}

TEST_F(RecentsTest, ProjectInAFolderWithoutWritePermissionIsReadOnly)
{
    // Permissions do not stop a superuser from writing, so the folder would never look read-only
    // and the test would fail for no fault of the model.
    if (!WriteProtected::binds())
        GTEST_SKIP() << "folder permissions do not bind the superuser";
    const QString sub = file("locked");
    ASSERT_TRUE(QDir().mkpath(sub));
    ProjectSpec spec;
    spec.result = false;
    spec.simulations = false;
    // Written before the folder is locked, as creating the file needs write access. The spec
    // leaves the name at its default, which the checks below expect to be Pit.
    ProjectFile((sub + "/pit.h5").toStdString(), spec);
    storeRecentLists({sub + "/pit.h5"});
    AbstractRecentsProjects model;
    {
        // The protection lasts for this block. The same model is asked again after it, so the mark
        // must follow the folder's state without a reload.
        WriteProtected locked(sub);
        EXPECT_TRUE(nameCell(model, 0).startsWith("<strong><span style='color:red'>(read only) Pit</span>"));
    }
    EXPECT_TRUE(nameCell(model, 0).startsWith("<strong>Pit</strong>"));
}

// ---------------------------------------------------------------- add, remove, replace

TEST_F(RecentsTest, AddingMovesAnEntryToTheEndOfItsList)
{
    const QString a = project("a.h5"), b = project("b.h5"), c = project("c.h5");
    storeRecentLists({a, b, c});
    AbstractRecentsProjects model;
    // Path order makes the later positions predictable: a, b and c in rows 0, 1 and 2.
    model.sort(0, Qt::AscendingOrder);
    SharedProject opened(new ProjectData(nullptr, a));
    QList<int> insertedAt;
    // Records where a row is first inserted, which can no longer be seen once the model has sorted
    // again.
    QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex&, int first, int) { insertedAt << first; });
    model.addProject(a, opened);
    // Appended to its stored list and to the rows; then the sort puts it back.
    EXPECT_EQ(storedList(StaticValues::RECENT_FILE_LIST_H5), (QStringList{b, c, a}));
    // With the old entry for a taken out, b and c fill rows 0 and 1, so the new row arrives at 2
    // before the sort moves it to 0.
    EXPECT_EQ(insertedAt, QList<int>{2});
    EXPECT_EQ(model.projectPaths(), (QStringList{a, b, c}));

    // Without a project the list is read again, and written back in path order.
    model.addProject(b);
    // Had b been appended as a was, the list would end in b; path order shows that the reload
    // rewrote it.
    EXPECT_EQ(storedList(StaticValues::RECENT_FILE_LIST_H5), (QStringList{a, b, c}));
    EXPECT_EQ(model.rowCount(), 3);

    // A relative path is stored absolute; a file of another kind is not listed at all.
    QDir::setCurrent(folder());
    // The working directory belongs to the whole process, and from here on the bare name "d.h5"
    // resolves inside this test's folder.
    const QString d = project("d.h5");
    model.addProject("d.h5");
    EXPECT_TRUE(model.projectPaths().contains(d));
    const QString text = file("notes.txt");
    // The file is really created, so it is turned away for its kind and not for being missing.
    QFile(text).open(QIODevice::WriteOnly);
    model.addProject(text);
    EXPECT_FALSE(model.projectPaths().contains(text));
    EXPECT_EQ(model.rowCount(), 4);
}

TEST_F(RecentsTest, AddingAnOpenProjectKeepsThatObjectAndClosesTheOneItReplaces)
{
    const QString a = project("a.h5"), b = project("b.h5");
    storeRecentLists({a, b});
    AbstractRecentsProjects model;
    // Holding a reference here keeps the replaced object alive, so that its state can be checked
    // after the model has let go of it.
    const SharedProject listed = model.project(a);
    ASSERT_TRUE(listed->openProject());

    // Built with the data already read, so it is open from the start, as the check on isOpen below
    // confirms.
    SharedProject opened(new ProjectData(nullptr, a, oldb::readProject(a.toStdString())));
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.addProject(a, opened);
    // Compares the pointers: the model must keep the very object it was given and not load a
    // second one from the path.
    EXPECT_EQ(model.project(a), opened);
    EXPECT_FALSE(listed->isOpen());
    EXPECT_TRUE(opened->isOpen());
    EXPECT_EQ(model.rowCount(), 2);
    // One insertion and an unchanged row count mean that the entry was swapped singly and the
    // table was not filled anew.
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(model.projectPaths().count(a), 1);
    EXPECT_EQ(storedList(StaticValues::RECENT_FILE_LIST_H5), (QStringList{b, a}));

    // Its warnings reach the page through the model.
    QSignalSpy warnings(&model, &AbstractRecentsProjects::sendWarning);
    // Emitted by the project but watched on the model, so this passes if adding connected the new
    // object.
    emit opened->showWarning("Title", "Text");
    ASSERT_EQ(warnings.count(), 1);
    EXPECT_EQ(warnings[0][0].toString(), "Title");
    EXPECT_EQ(warnings[0][1].toString(), "Text");
}

TEST_F(RecentsTest, RemovingDropsTheEntryOrSaysItWasNotListed)
{
    const QString a = project("a.h5"), b = project("b.h5");
    const QString legacy = writeLegacyProject(file("old.kvprj"));
    storeRecentLists({a, b}, {legacy});
    AbstractRecentsProjects model;
    // Created after the model, so messages from loading do not enter the count.
    MessageLog log;

    model.removeProject(legacy);
    EXPECT_TRUE(storedList(StaticValues::RECENT_FILE_LIST).isEmpty());
    EXPECT_EQ(model.rowCount(), 2);

    // Two ways of not being listed: a path that never was, and one removed just above. Each logs
    // one message and leaves rows and stored lists as they were.
    model.removeProject(file("never.h5"));
    model.removeProject(legacy);
    EXPECT_EQ(count(log, "Project file not found in list to remove!"), 2);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(storedList(StaticValues::RECENT_FILE_LIST_H5), (QStringList{a, b}));
}

TEST_F(RecentsTest, ConvertedProjectTakesTheLegacyRow)
{
    const QString a = project("a.h5"), b = project("b.h5");
    const QString legacy = writeLegacyProject(file("old.kvprj"));
    storeRecentLists({a, b}, {legacy});
    AbstractRecentsProjects model;
    model.sort(0, Qt::AscendingOrder);
    // Sorted by path the rows are a.h5, b.h5 and old.kvprj, so the legacy project sits in row 2.
    const int row = rowOf(model, legacy);
    // Stands in for a view's selection, which Qt also keeps in persistent indexes; removing the
    // row and inserting another would invalidate it.
    QPersistentModelIndex selected(model.index(row, 1));
    const QString converted = project("old.h5", "Old");
    // From here on the local name hides the fixture's project() helper, so the converted file has
    // to be written before this declaration.
    SharedProject project(new ProjectData(nullptr, converted, oldb::readProject(converted.toStdString())));

    // Spied on after the first sort, so what is counted comes from the replacement.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.replaceConvertedProject(legacy, converted, project);
    // The row changed in place before the re-sort; the selection followed it.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), row);
    EXPECT_EQ(selected.data(257).toString(), converted);
    EXPECT_EQ(model.project(converted), project);
    EXPECT_FALSE(model.project(legacy));
    EXPECT_EQ(project->getPath(), converted);
    EXPECT_FALSE(model.projectPaths().contains(legacy));
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_TRUE(storedList(StaticValues::RECENT_FILE_LIST).isEmpty());
    // The converted path goes to the end of its list, as a newly added project does.
    EXPECT_EQ(storedList(StaticValues::RECENT_FILE_LIST_H5).last(), converted);
    // The hint goes with the legacy file, since the row now holds a project of the new kind.
    EXPECT_FALSE(nameCell(model, rowOf(model, converted)).contains("Double-click"));
}

TEST_F(RecentsTest, ConvertedFileAlreadyListedShowsOnce)
{
    const QString legacy = writeLegacyProject(file("old.kvprj"));
    const QString converted = project("old.h5", "Old");
    // The converted file has a row of its own before the conversion, so turning the legacy row
    // into it would list the same path twice.
    storeRecentLists({converted}, {legacy});
    AbstractRecentsProjects model;
    const SharedProject before = model.project(converted);
    ASSERT_TRUE(before->openProject());
    before->closeProject();
    SharedProject project(new ProjectData(nullptr, converted, oldb::readProject(converted.toStdString())));

    model.replaceConvertedProject(legacy, converted, project);
    EXPECT_EQ(model.projectPaths(), QStringList{converted});
    EXPECT_EQ(model.rowCount(), 1);
    // Of the two objects for this path, the one handed over stays, not the one loaded with the
    // list.
    EXPECT_EQ(model.project(converted), project);
    EXPECT_EQ(storedList(StaticValues::RECENT_FILE_LIST_H5), QStringList{converted});
}

TEST_F(RecentsTest, ReplacingWithoutAProjectOrByAnotherKindOnlyAdds)
{
    const QString legacy = writeLegacyProject(file("old.kvprj"));
    const QString converted = project("old.h5", "Old");
    storeRecentLists({}, {legacy});
    AbstractRecentsProjects model;
    // With no project object there is nothing to put into the legacy row, so the call acts like a
    // plain addition.
    model.replaceConvertedProject(legacy, converted, nullptr);
    // Listed through a reload, beside the legacy file, which stays.
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_TRUE(model.project(converted));
    EXPECT_EQ(storedList(StaticValues::RECENT_FILE_LIST), QStringList{legacy});

    const QString text = file("old.txt");
    // Present on disk, so its extension is the reason it is not listed; the legacy row must
    // survive this attempt too.
    QFile(text).open(QIODevice::WriteOnly);
    SharedProject project(new ProjectData(nullptr, converted, nullptr));
    model.replaceConvertedProject(legacy, text, project);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_FALSE(model.projectPaths().contains(text));
}

TEST_F(RecentsTest, AgeRegressionAnEditedProjectIsAsOldAsItsLastChangeJournalIncluded)
{
    const QString edited = project("edited.h5"), quiet = project("quiet.h5");
    const QDateTime now(QDate(2024, 3, 15), QTime(12, 0, 0));
    const qint64 t = now.toSecsSinceEpoch();
    // Edited a minute ago: the change sits in the journal beside the file while the
    // project is open, and the file keeps its time of 46 minutes ago.
    auto open = oldb::readProject(edited.toStdString());
    // This change creates the journal. File times are set after it, since writing would move them
    // again.
    open->createTree("Edited");
    const QString journal = edited + ".journal";
    // Checked first, because the times set below mean nothing without a journal.
    ASSERT_TRUE(QFileInfo::exists(journal));
    ASSERT_TRUE(setFileTime(journal, t - 60));
    ASSERT_TRUE(setFileTime(edited, t - 46 * 60));
    ASSERT_TRUE(setFileTime(quiet, t - 10 * 60));
    storeRecentLists({edited, quiet});
    AbstractRecentsProjects model;
    model.setClock([now] { return now; });
    // Sorts again under the fixed clock. The later of the two times counts: edited has a journal 1
    // minute old and a file 46 minutes old, so it comes before quiet at 10 minutes.
    model.reorder();
    EXPECT_EQ(model.projectPaths(), (QStringList{edited, quiet})) << "newest change first";
    EXPECT_EQ(model.data(model.index(rowOf(model, edited), 2)).toString(), "1m ago");
    EXPECT_EQ(model.data(model.index(rowOf(model, quiet), 2)).toString(), "10m ago");
    // A journal older than its file (left by a fold) does not make the project younger.
    ASSERT_TRUE(setFileTime(journal, t - 50 * 60));
    // The journal is now 50 minutes old and the file 46, so the file's time wins.
    EXPECT_EQ(model.data(model.index(rowOf(model, edited), 2)).toString(), "46m ago");
}

// ---------------------------------------------------------------- sorting and closing

TEST_F(RecentsTest, SortKeysPerColumn)
{
    // Path, name and time each give a different order, so sorting by the wrong key cannot pass.
    // The mixed case matters as well: compared by character code, C.h5 would come before a.h5 and
    // Beta before alpha.
    const QString b = project("b.h5", "alpha"), c = project("C.h5", "Beta"), a = project("a.h5", "charlie");
    ASSERT_TRUE(setFileTime(a, 1700000000));
    ASSERT_TRUE(setFileTime(b, 1700000300));
    ASSERT_TRUE(setFileTime(c, 1700000100));
    storeRecentLists({a, b, c});
    AbstractRecentsProjects model;
    // Newest first unless told otherwise.
    EXPECT_EQ(model.sortColumn(), 2);
    EXPECT_EQ(model.projectPaths(), (QStringList{b, c, a}));

    struct Case {
        int column;
        Qt::SortOrder order;
        QStringList rows;
    };
    const Case cases[] = {
        {0, Qt::AscendingOrder, {a, b, c}},   // paths without regard to case
        {0, Qt::DescendingOrder, {c, b, a}},
        {1, Qt::AscendingOrder, {b, c, a}},   // names without regard to case
        {2, Qt::AscendingOrder, {a, c, b}},
        {2, Qt::DescendingOrder, {b, c, a}},
    };
    // Follows C.h5 through each sort, as a view's selection would; the model has to move
    // persistent indexes along with the rows.
    QPersistentModelIndex followed(model.index(model.projectPaths().indexOf(c), 1));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.column);
        model.sort(k.column, k.order);
        EXPECT_EQ(model.projectPaths(), k.rows);
        EXPECT_EQ(followed.data(257).toString(), c);
        EXPECT_EQ(followed.row(), k.rows.indexOf(c));
    }
    // A column beyond the three changes nothing.
    model.sort(3, Qt::AscendingOrder);
    // Column 2 is left from the last case, so the refused sort did not overwrite the stored
    // column.
    EXPECT_EQ(model.sortColumn(), 2);

    // A project's update re-sorts by the stored column.
    model.sort(2, Qt::AscendingOrder);
    // This makes a the newest file. In ascending order it has to move from the first row to the
    // last, but not until the model sorts again.
    ASSERT_TRUE(setFileTime(a, 1700000900));
    int layouts = 0;
    QObject::connect(&model, &QAbstractItemModel::layoutChanged, [&] { ++layouts; });
    emit model.project(a)->projectUpdated();
    // One layout change means one sort for one update.
    EXPECT_EQ(layouts, 1);
    EXPECT_EQ(model.projectPaths(), (QStringList{c, b, a}));
}

TEST_F(RecentsTest, ClosingOthersComparesPathsExactly)
{
    // Two paths that differ in case alone, which needs a file system that keeps them apart; the
    // row count below confirms it.
    const QString lower = project("pit.h5"), upper = project("PIT.h5"), other = project("other.h5");
    storeRecentLists({lower, upper, other});
    AbstractRecentsProjects model;
    ASSERT_EQ(model.rowCount(), 3);
    for (const QString& path : {lower, upper, other})
        ASSERT_TRUE(model.project(path)->openProject());

    // A comparison that ignored case would leave PIT.h5 open as well.
    model.closeOtherProjects(lower);
    EXPECT_TRUE(model.project(lower)->isOpen());
    EXPECT_FALSE(model.project(upper)->isOpen());
    EXPECT_FALSE(model.project(other)->isOpen());

    // Opened again so that closeAllProjects has two open projects to close, lower being still
    // open.
    ASSERT_TRUE(model.project(upper)->openProject());
    model.closeAllProjects();
    EXPECT_FALSE(model.project(lower)->isOpen());
    EXPECT_FALSE(model.project(upper)->isOpen());
}

// ---------------------------------------------------------------- the name column's delegate

TEST_F(RecentsTest, DelegateMeasuresAndDrawsTheRichName)
{
    const QString sub = file("R&D <pits>");
    ASSERT_TRUE(QDir().mkpath(sub));
    ProjectSpec spec;
    spec.projectName = "Pit <A&B>";
    spec.result = false;
    spec.simulations = false;
    ProjectFile((sub + "/pit.h5").toStdString(), spec);
    storeRecentLists({sub + "/pit.h5"});
    AbstractRecentsProjects model;
    AbstractRecentsProjectsDelegate delegate;

    // No view is involved, so the option carries by hand what a view would fill in: the cell's
    // rectangle, the font and the state.
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 400, 60);
    option.font = QApplication::font();
    option.state = QStyle::State_Enabled;
    const QModelIndex name = model.index(0, 1);
    const QSize hint = delegate.sizeHint(option, name);
    const QFontMetrics metrics(option.font);
    // Two lines: the bold name above the path.
    EXPECT_GE(hint.height(), 2 * metrics.height());
    EXPECT_LE(hint.width(), 400);
    // The name is measured in the regular font although the cell sets it in bold, which makes this
    // a lower bound.
    EXPECT_GT(hint.width(), metrics.horizontalAdvance("Pit <A&B>"));
    // Other columns are the base delegate's.
    QStyledItemDelegate plain;
    // Compared with an untouched Qt delegate, so the rich text handling must stay out of the date
    // column.
    EXPECT_EQ(delegate.sizeHint(option, model.index(0, 2)), plain.sizeHint(option, model.index(0, 2)));

    struct Case {
        const char* name;
        QStyle::State state;
    };
    for (const Case& c : {Case{"plain", QStyle::State_Enabled},
                          Case{"selected", QStyle::State_Enabled | QStyle::State_Selected}}) {
        SCOPED_TRACE(c.name);
        QImage image(400, 60, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        option.state = c.state;
        delegate.paint(&painter, option, name);
        // Ends the painting before the pixels are read.
        painter.end();
        // Counts pixels with a grey value below 100 on an image that began white. The limit of 20
        // asks for some drawn text without tying the test to a font.
        int dark = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                dark += qGray(image.pixel(x, y)) < 100 ? 1 : 0;
        EXPECT_GT(dark, 20);  // the text was drawn
        // The case name goes into the file name, so the two states do not overwrite each other.
        EXPECT_TRUE(image.save(oltest::screenshotPath(oltest::currentTestName(), c.name)));
    }
}

TEST_F(RecentsTest, TheConversionHintReadsOnTheSelection)
{
    const QString legacy = writeLegacyProject(file("west.kvprj"));
    storeRecentLists({}, {legacy});
    AbstractRecentsProjects model;
    AbstractRecentsProjectsDelegate delegate;
    ASSERT_EQ(model.rowCount(), 1);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 500, 120);
    option.font = QApplication::font();
    // Selected, because the hint carries its own blue in the HTML and that colour has to give way
    // on a selection.
    option.state = QStyle::State_Enabled | QStyle::State_Selected;
    // A selection text colour of its own, to find the hint by.
    option.palette.setColor(QPalette::HighlightedText, QColor(0, 128, 0));
    QImage image(500, 120, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    delegate.paint(&painter, option, model.index(0, 1));
    painter.end();
    // The hint is drawn in the selection's text colour; no pure blue is left.
    int blue = 0, green = 0;
    // The thresholds keep to nearly pure colours: the hint's blue (0, 0, 255) would count as blue
    // and the chosen (0, 128, 0) counts as green, while pale edge pixels from smoothing are left
    // out.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            blue += c.blue() > 200 && c.red() < 60 && c.green() < 60 ? 1 : 0;
            green += c.green() > 90 && c.red() < 60 && c.blue() < 60 ? 1 : 0;
        }
    EXPECT_EQ(blue, 0);
    EXPECT_GT(green, 20);
    EXPECT_TRUE(image.save(oltest::screenshotPath(oltest::currentTestName(), "selected")));
}

// ---------------------------------------------------------------- as a person sees it

TEST_F(RecentsTest, ListScreenshotWithReadOnlyAndLegacyRows)
{
    const QString a = project("north_pit.h5", "North Pit");
    const QString b = project("south <&> pit.h5", "South <&> Pit");
    const QString legacy = writeLegacyProject(file("west.kvprj"));
    // Makes the legacy row read-only, so that one row shows both the red mark and the conversion
    // hint.
    QFile probe(file("~west"));
    ASSERT_TRUE(probe.open(QIODevice::WriteOnly));
    probe.close();
    const QString sub = file("shared");
    QDir().mkpath(sub);
    ProjectSpec spec;
    spec.projectName = "East Pit";
    spec.result = false;
    spec.simulations = false;
    ProjectFile((sub + "/east.h5").toStdString(), spec);
    // The probe lies beside its own project, so it marks the row for east and leaves those in the
    // parent folder as they are.
    QFile eastProbe(sub + "/~east");
    ASSERT_TRUE(eastProbe.open(QIODevice::WriteOnly));
    eastProbe.close();
    // The model keeps its real clock here, so file times are set relative to the present. The four
    // ages of 30 seconds, 2 hours, 3 days and 90 days show the seconds, hours, weekday and long
    // date forms.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    setFileTime(a, now - 30);
    setFileTime(b, now - 7200);
    setFileTime(legacy, now - 3 * 86400);
    setFileTime(sub + "/east.h5", now - 90 * 86400);
    storeRecentLists({a, b, sub + "/east.h5"}, {legacy});

    QTableView view;
    // Owned by the view, which is a local object and deletes it on leaving the test.
    auto* model = new AbstractRecentsProjects(&view);
    view.setModel(model);
    // A view does not take ownership of a column's delegate, so the parent given here is what
    // frees it.
    view.setItemDelegateForColumn(1, new AbstractRecentsProjectsDelegate(&view));
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setShowGrid(false);
    view.verticalHeader()->hide();
    view.horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    view.horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    view.horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    view.resize(760, 320);
    view.show();
    // Takes the row heights from the delegates' size hints, which makes room for the two-line
    // names.
    view.resizeRowsToContents();
    // Newest first puts North Pit in row 0, so the picture also shows a selected row.
    view.selectRow(0);
    // Lets pending layout and paint events run before the picture is taken.
    QCoreApplication::processEvents();
    EXPECT_EQ(model->rowCount(), 4);
    EXPECT_FALSE(oltest::saveScreenshot(&view, oltest::currentTestName(), "recents").isEmpty());
}
