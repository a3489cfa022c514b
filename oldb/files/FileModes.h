#pragma once
// The permissions of the files and folders the database makes: a new file the planner
// names, a file that replaces another, and what it makes from a project's data.

#include <sys/stat.h>

namespace oldb {

/// The process's umask, read without changing it where the system tells it.
mode_t processUmask();

/// The permissions a new file of this process gets: 0666 less the umask.
mode_t newFileMode();

/// Gives `fd`, a file made (private) to replace the file `old` describes, the permissions
/// of `old` and, where this process may, its owner and group. When the group cannot be
/// kept, its members get no more than both the replaced file and a new file give them.
void keepAttributes(int fd, const struct stat& old);

/// The permissions of a file written from a project's data without the planner naming
/// it (result files, reports, a backup): a new file's, and no more than the project file
/// gives; its owner may always read and write it.
mode_t fileModeFrom(const struct stat& project);

/// The same for a folder: search where reading is given; its owner may always enter it.
mode_t folderModeFrom(const struct stat& project);

/// Gives `fd`, a file the database keeps beside a project (its lock, its journal), the
/// project file's read and write bits, so that whoever may open the project may use it
/// and nobody else. The project's group where this process may give it; otherwise the
/// group gets no more than others do.
void likeProject(int fd, const struct stat& project);

}  // namespace oldb
