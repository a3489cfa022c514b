/*
 * Gives the shared texts and settings keys their values and then builds the one QSettings object.
 * Construction runs top to bottom within this file, but its order against other source files is
 * unspecified, so a static initialiser elsewhere must not read these members.
 */
#include "common/StaticValues.h"

#include <QSettings>

// Definition order matters: the settings object is built from the two names.
const QString StaticValues::NONE = QStringLiteral("<none>");
const QString StaticValues::UNLIMITED = QStringLiteral("<unlimited>");
const QString StaticValues::UNCONSTRAINED = QStringLiteral("<unconstrained>");
const QString StaticValues::ADD_CONSTANT = QStringLiteral("<add constant>");
const QString StaticValues::DENSITY = QStringLiteral("Density");
const QString StaticValues::SLOPE = QStringLiteral("Slope");
// The type selector limits the rule to line edits: set on a container, it marks the line edits
// inside and leaves other widgets alone.
const QString StaticValues::LINE_EDIT_ERROR_STYLE =
    QStringLiteral("QLineEdit{border: 1px solid red;padding: 1px;}");
const QString StaticValues::COMBO_BOX_ERROR_STYLE = QStringLiteral("QComboBox{border: 1px solid red}");
const QString StaticValues::ALL_BLOCKS = QStringLiteral("all");
const QString StaticValues::MINED_BLOCKS = QStringLiteral("mined");

const QString StaticValues::VERSION = QStringLiteral("v3.1.3-insider");
// Part of both the settings location and the tutorial's target path, so a new value leaves stored
// settings and the copied tutorial behind.
const QString StaticValues::ORGANIZATION_NAME = QStringLiteral("Orelane");
const QString StaticValues::APPLICATION_NAME = QStringLiteral("Orelane");
const QString StaticValues::ORGANIZATION_DOMAIN = QStringLiteral("orelane.com");
const QString StaticValues::MAKER_NAME = QStringLiteral("Orelane Mining Software");
const QString StaticValues::WEBSITE_URL = QStringLiteral("https://www.orelane.com");
const QString StaticValues::SUPPORT_URL = QStringLiteral("https://www.orelane.com/support");
const QString StaticValues::SUPPORT_EMAIL = QStringLiteral("support@orelane.com");
const QString StaticValues::VERSION_URL = QStringLiteral("http://version.orelane.com/version/latest");

// Values are stored under these exact texts; after a key changes, the old value is no longer
// found.
const QString StaticValues::DEFAULT_DIR = QStringLiteral("default_dir");
const QString StaticValues::RECENT_FILE_LIST = QStringLiteral("recentFileList");
const QString StaticValues::RECENT_FILE_LIST_H5 = QStringLiteral("recentFileListH5");
const QString StaticValues::SHOW_RESULTS = QStringLiteral("showresults");
const QString StaticValues::VIEWED_BLOCKS = QStringLiteral("VIEWEDBLOCKS");
const QString StaticValues::READ_ONLY_PROJECT = QStringLiteral("READONLYPROJECT");
// The slash puts both runOptions keys into one settings group.
const QString StaticValues::SKIP_COMPLETION_DIALOG =
    QStringLiteral("runOptions/SkipCompletionDialog");
const QString StaticValues::SKIP_XLSX_AUTO_OPEN = QStringLiteral("runOptions/SkipXlsxAutoOpen");
const QString StaticValues::WINDOW_GEOMETRY = QStringLiteral("windowGeometry");
const QString StaticValues::WINDOW_STATE = QStringLiteral("windowState");
const QString StaticValues::LABS_DIR = QStringLiteral("labsDir");
const QString StaticValues::HIDE_WIZARDS = QStringLiteral("hideWizards");

// The names are passed explicitly because no application object exists yet to supply them. No
// destructor runs, so pending writes reach the disk through the event loop or sync().
QSettings* const StaticValues::settings =
    new QSettings(QSettings::NativeFormat, QSettings::UserScope, StaticValues::ORGANIZATION_NAME,
                  StaticValues::APPLICATION_NAME);
