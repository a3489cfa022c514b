#pragma once
// The table of recent projects on the project page: the two stored lists of project
// files, one ProjectData per listed file, their names, read-only and legacy marks and
// ages, and the operations the page needs on them.

#include "data/ProjectData.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QMap>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

/// Rows are the listed files; columns: 0 an open icon, 1 the name and path (rich text),
/// 2 the age of the file. Role 257 of any cell gives the row's absolute path. Paths
/// are compared exactly, as this file system compares them. GUI thread only.
class AbstractRecentsProjects : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int PathRole = Qt::UserRole + 1;

    explicit AbstractRecentsProjects(QObject* parent = nullptr);
    ~AbstractRecentsProjects() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    /// Rebuilds the rows from the settings and writes back what is still there.
    void reload();
    void addProject(const QString& path);
    void addProject(const QString& path, QSharedPointer<ProjectData> project);
    void removeProject(const QString& path);
    /// The converted file takes the legacy file's row.
    void replaceConvertedProject(const QString& oldPath, const QString& newPath, QSharedPointer<ProjectData> project);
    /// The project stored under exactly this text; null when none.
    QSharedPointer<ProjectData> project(const QString& path) const;
    /// Absolute paths in row order.
    QStringList projectPaths() const;
    static bool isLegacyProject(const QString& path);
    /// Closes every listed project but the one of that path.
    void closeOtherProjects(const QString& path);
    void closeAllProjects();

    int sortColumn() const { return sortColumn_; }
    Qt::SortOrder sortOrder() const { return sortOrder_; }

    /// The clock of the age column; tests fix it.
    void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }
    /// The age column's text for a file modified at `modified`, seen at `now`.
    static QString ageText(const QDateTime& modified, const QDateTime& now);
    /// When the listed file last stored a change, its journal included (a project's
    /// changes reach the journal beside it first); invalid when the file is gone.
    static QDateTime lastChange(const QString& path);

public slots:
    void warningDialog(const QString& title, const QString& text);
    void reorder();

signals:
    void sendWarning(QString title, QString text);
    void convertKvPrjRequested(QString kvprjPath);

private:
    QString nameText(const QString& path) const;
    void connectProject(const QSharedPointer<ProjectData>& project);
    void disconnectProject(const QSharedPointer<ProjectData>& project);
    /// The settings key for the path's kind; empty for any other suffix.
    static QString keyFor(const QString& path);

    QMap<QString, QSharedPointer<ProjectData>> projects_;
    QVector<QString> files_;
    int sortColumn_ = 2;
    Qt::SortOrder sortOrder_ = Qt::DescendingOrder;
    std::function<QDateTime()> clock_;
};
