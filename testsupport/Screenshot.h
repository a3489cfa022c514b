#pragma once
// Screenshots for a person to look at: PNG files named <test>-<step>.png in
// $OL_SCREENSHOT_DIR, else in the build's screenshots folder, kept after the run.
// ol_add_gtest defines OL_DEFAULT_SCREENSHOT_DIR for every widget test.

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

namespace oltest {

/// "Suite.Test" of the running test, fit for a file name.
inline QString currentTestName()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return QStringLiteral("%1.%2").arg(info->test_suite_name(), info->name()).replace(QLatin1Char('/'), QLatin1Char('_'));
}

inline QString screenshotPath(const QString& test, const QString& step)
{
    QString dir = qEnvironmentVariable("OL_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = QStringLiteral(OL_DEFAULT_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + test + QLatin1Char('-') + step + QStringLiteral(".png");
}

/// Renders the widget as it is now (also offscreen); the file's path, empty when it
/// could not be written.
inline QString saveScreenshot(QWidget* widget, const QString& test, const QString& step)
{
    const QString file = screenshotPath(test, step);
    return widget->grab().save(file) ? file : QString();
}

/// The whole screen as a person sees it now, windows and dialogs above each other
/// included (on the virtual display of a rendering test); the file's path, empty when it
/// could not be written.
inline QString saveScreenScreenshot(const QString& test, const QString& step)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    const QString file = screenshotPath(test, step);
    return screen && screen->grabWindow(0).save(file) ? file : QString();
}

}  // namespace oltest
