/*
 * Checks the shared settings store and the constant strings of StaticValues against literal
 * expectations. The tests work on one process-wide QSettings pointer, so what one of them writes
 * stays visible to the others until it is removed. The keys are spelled out again here because a
 * changed key would leave values already stored under the old one unread.
 */
#include "common/StaticValues.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

#include <gtest/gtest.h>

TEST(StaticValues, SettingsStoreIsTheUsersNativeOrelaneStore)
{
    QSettings* s = StaticValues::settings;
    // ASSERT rather than EXPECT: the lines below dereference the pointer, so the test has to stop
    // here when it is null.
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->format(), QSettings::NativeFormat);
    EXPECT_EQ(s->scope(), QSettings::UserScope);
    EXPECT_EQ(s->organizationName(), "Orelane");
    EXPECT_EQ(s->applicationName(), "Orelane");
    // Organisation and application share the name, so the store sits at that name twice,
    // inside the (test's own) config folder.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    EXPECT_EQ(s->fileName(), QDir(config).filePath("Orelane/Orelane.conf"));
}

TEST(StaticValues, BoolKeysReadFalseOnAnEmptyStore)
{
    // The last key is built as group/name, here hideWizards/destinations, the form in which a
    // single wizard's choice is stored.
    for (const QString& key :
         {StaticValues::SHOW_RESULTS, StaticValues::READ_ONLY_PROJECT,
          StaticValues::SKIP_COMPLETION_DIALOG, StaticValues::SKIP_XLSX_AUTO_OPEN,
          QString("%1/%2").arg(StaticValues::HIDE_WIZARDS, "destinations")}) {
        EXPECT_FALSE(StaticValues::settings->value(key, false).toBool()) << key.toStdString();
    }
    // WINDOW_STATE has no false default to compare with, so its absence is what is checked.
    EXPECT_FALSE(StaticValues::settings->contains(StaticValues::WINDOW_STATE));
}

TEST(StaticValues, KeysAndLabelsHaveTheirStoredValues)
{
    const std::pair<QString, const char*> cases[] = {
        {StaticValues::DEFAULT_DIR, "default_dir"},
        {StaticValues::RECENT_FILE_LIST, "recentFileList"},
        {StaticValues::RECENT_FILE_LIST_H5, "recentFileListH5"},
        {StaticValues::SHOW_RESULTS, "showresults"},
        {StaticValues::VIEWED_BLOCKS, "VIEWEDBLOCKS"},
        {StaticValues::READ_ONLY_PROJECT, "READONLYPROJECT"},
        {StaticValues::SKIP_COMPLETION_DIALOG, "runOptions/SkipCompletionDialog"},
        {StaticValues::SKIP_XLSX_AUTO_OPEN, "runOptions/SkipXlsxAutoOpen"},
        {StaticValues::WINDOW_GEOMETRY, "windowGeometry"},
        {StaticValues::WINDOW_STATE, "windowState"},
        {StaticValues::LABS_DIR, "labsDir"},
        {StaticValues::HIDE_WIZARDS, "hideWizards"},
        {StaticValues::NONE, "<none>"},
        {StaticValues::UNLIMITED, "<unlimited>"},
        {StaticValues::UNCONSTRAINED, "<unconstrained>"},
        {StaticValues::ADD_CONSTANT, "<add constant>"},
        {StaticValues::VERSION, "v3.1.3-insider"},
        {StaticValues::LINE_EDIT_ERROR_STYLE, "QLineEdit{border: 1px solid red;padding: 1px;}"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(value, QString(expected));
}

TEST(StaticValues, WrittenValuesSurviveASync)
{
    StaticValues::settings->setValue(StaticValues::SHOW_RESULTS, true);
    StaticValues::settings->sync();
    // A second object with the same format, scope and names addresses the same store, so the value
    // is read back without going through the shared pointer.
    QSettings other(QSettings::NativeFormat, QSettings::UserScope, "Orelane", "Orelane");
    EXPECT_TRUE(other.value(StaticValues::SHOW_RESULTS, false).toBool());
    // Without this removal the empty-store test would read true for the key when tests run
    // repeated or shuffled.
    StaticValues::settings->remove(StaticValues::SHOW_RESULTS);
    StaticValues::settings->sync();
}
