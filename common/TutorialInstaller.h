#pragma once
// Copies the tutorial project that ships with the program into the user's Documents
// folder and lists it among the recent projects the first time it is there.

#include <QString>

class QFileInfo;

extern const QString TUTORIAL_PROJECT_FILE;
extern const QString TUTORIAL_MODEL_FILE;
extern const QString TUTORIAL_VERSION_FOLDER;
extern const QString TUTORIAL_INSTALLED_KEY;

/// Copies the missing tutorial files from the program's "doc/Orelane/Tutorial" into
/// Documents/Orelane/v3.1/Tutorial and registers the project once. Failures are
/// warnings; start-up goes on.
void installTutorial();
/// installTutorial between two given folders.
void installTutorial(const QString& sourceDir, const QString& targetDir);
/// True when the target exists afterwards; never overwrites an existing target.
bool copyTutorialFile(const QFileInfo& source, const QFileInfo& target);
/// The folder the tutorial is copied to.
QString tutorialTargetDir();
