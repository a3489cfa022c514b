#pragma once
// Folders the program makes for the planner, so that what it made can be taken back.

#include <QStringList>

/// The folders that making `folder` with its parents creates, deepest first.
QStringList missingFolders(const QString& folder);
