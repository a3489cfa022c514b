#pragma once
// Legacy projects written by the tests, laid out as the database's legacy notes describe:
// an XML project file, the block model CSV it names and one sub-folder per scenario
// file.

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

namespace projecttest {

inline bool writeText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

inline QByteArray readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// 24 blocks of a 4 x 3 x 2 grid of 10 m blocks at (100, 200, 300).
inline QByteArray legacyBlocksCsv()
{
    QByteArray csv = "X,Y,Z,%Cu,$VAL_PLANT,$VAL_DUMP,@DENS\n";
    for (int cell = 0; cell < 24; ++cell) {
        const int ix = cell % 4, iy = (cell / 4) % 3, iz = cell / 12;
        csv += QByteArray::number(105 + 10 * ix) + ',' + QByteArray::number(205 + 10 * iy) + ',' +
               QByteArray::number(305 + 10 * iz) + ',' + QByteArray::number(0.1 * cell) + ',' +
               QByteArray::number(10 * cell - 50) + ",-5,2.6\n";
    }
    return csv;
}

/// A scenario file of the given format version that the project's model satisfies.
inline QByteArray legacyScenario(int version)
{
    return "<?xml version=\"1.0\"?>\n<config version=\"" + QByteArray::number(version) +
           "\" description=\"Base case\" timeLimit=\"60\">\n"
           "  <destination name=\"Plant\"/>\n  <destination name=\"Dump\" type=\"dump\"/>\n"
           "  <period to=\"end\" timeframe=\"1\"/>\n"
           "  <economics discountRate=\"0.08\"/>\n"
           "  <economic period=\"1\" destination=\"Plant\" model=\"BM\" field=\"VAL_PLANT\"/>\n"
           "  <economic period=\"1\" destination=\"Dump\" model=\"BM\" field=\"VAL_DUMP\"/>\n"
           "</config>\n";
}

/// The project file; `scenarios` is the content of "scenarios" (null: no such element).
inline QByteArray legacyProjectXml(int version, const QByteArray& scenarios)
{
    QByteArray xml = "<?xml version=\"1.0\"?>\n<project version=\"" + QByteArray::number(version) +
                     "\" name=\"Pit\">\n"
                     "  <model name=\"BM\" file=\"model/blocks.csv\">\n"
                     "    <grid azimuth=\"0\" xsize=\"10\" ysize=\"10\" zsize=\"10\" xorigin=\"100\" yorigin=\"200\""
                     " zorigin=\"300\" nx=\"4\" ny=\"3\" nz=\"2\"/>\n"
                     "    <density value=\"2.6\" field=\"DENS\"/>\n    <slope value=\"45\"/>\n"
                     "  </model>\n"
                     "  <destinations><destination name=\"Plant\"/><destination name=\"Dump\" type=\"dump\"/>"
                     "</destinations>\n";
    if (!scenarios.isNull())
        xml += "  <scenarios>" + scenarios + "</scenarios>\n";
    return xml + "</project>\n";
}

inline QByteArray scenarioEntry(const QString& directory, const QString& file)
{
    return "<scenario directory=\"" + directory.toUtf8() + "\" file=\"" + file.toUtf8() + "\"/>";
}

/// A legacy project in `folder`: "<name>.kvprj", its model, and the scenario files
/// given as (sub-folder, version); version 0 names a file that is not written.
struct LegacyProject {
    QString folder;
    QString path;

    LegacyProject(const QString& folderPath, const QString& name, int version,
                  const QList<QPair<QString, int>>& scenarios, bool scenariosElement = true)
        : folder(folderPath), path(folderPath + '/' + name + ".kvprj")
    {
        QByteArray entries = scenariosElement ? QByteArray("") : QByteArray();
        for (const auto& [sub, scenarioVersion] : scenarios) {
            entries += scenarioEntry(sub, sub + ".kvscn");
            if (scenarioVersion > 0)
                writeText(scenarioFile(sub), legacyScenario(scenarioVersion));
        }
        if (version >= 2 && scenariosElement)
            entries = "<tree name=\"Decision Tree\" ascending=\"0\" orderby=\"1\">" + entries + "</tree>";
        writeText(folder + "/model/blocks.csv", legacyBlocksCsv());
        writeText(path, legacyProjectXml(version, entries));
    }
    QString scenarioFile(const QString& sub) const { return folder + '/' + sub + '/' + sub + ".kvscn"; }
    QString h5() const { return QFileInfo(path).absolutePath() + '/' + QFileInfo(path).completeBaseName() + ".h5"; }
};

}  // namespace projecttest
