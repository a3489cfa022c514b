#pragma once
// Application-wide constants and the one settings store of the desktop program.

#include <QObject>
#include <QString>

class QSettings;

/// Never instantiated: every member is static and constant, created during static
/// initialisation, before the program's first statement.
class StaticValues : public QObject {
    Q_OBJECT
public:
    StaticValues() = delete;

    // Display texts and style.
    static const QString NONE;           ///< no value chosen, or minus infinity
    static const QString UNLIMITED;      ///< plus infinity: no limit
    static const QString UNCONSTRAINED;  ///< a constraint cell that does not limit
    static const QString ADD_CONSTANT;   ///< last entry of combo boxes that take a constant
    static const QString DENSITY;
    static const QString SLOPE;
    static const QString LINE_EDIT_ERROR_STYLE;
    static const QString COMBO_BOX_ERROR_STYLE;  ///< cell editors choosing a field
    static const QString ALL_BLOCKS;    ///< run options' block choice: export every block
    static const QString MINED_BLOCKS;  ///< run options' block choice: export mined blocks only

    // Identity.
    static const QString VERSION;
    static const QString ORGANIZATION_NAME;
    static const QString APPLICATION_NAME;
    static const QString ORGANIZATION_DOMAIN;  ///< the application object's organisation domain
    static const QString MAKER_NAME;           ///< who makes the program, as the about box names it
    static const QString WEBSITE_URL;
    static const QString SUPPORT_URL;          ///< the support page; also the text of its links
    static const QString SUPPORT_EMAIL;
    static const QString VERSION_URL;          ///< plain HTTP: its body is the latest version, "3.1.4"

    // Settings keys.
    static const QString DEFAULT_DIR;
    static const QString RECENT_FILE_LIST;
    static const QString RECENT_FILE_LIST_H5;
    static const QString SHOW_RESULTS;
    static const QString VIEWED_BLOCKS;
    static const QString READ_ONLY_PROJECT;
    static const QString SKIP_COMPLETION_DIALOG;
    static const QString SKIP_XLSX_AUTO_OPEN;
    static const QString WINDOW_GEOMETRY;
    static const QString WINDOW_STATE;
    static const QString LABS_DIR;
    static const QString HIDE_WIZARDS;  ///< group: "hideWizards/<wizard type>" holds a bool

    /// The program's one settings object (native format, user scope; on Linux an INI
    /// file under the user's config folder). Never deleted; GUI thread only.
    static QSettings* const settings;
};
