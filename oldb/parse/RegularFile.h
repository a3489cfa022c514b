#pragma once
// Opening a file the planner names, for the CSV reader and writer.

#include "oldb/files/FileModes.h"

#include <sys/stat.h>

#include <string>

namespace oldb {

/// Opens `path` with `flags` (O_RDONLY, or O_WRONLY | O_CREAT with mode 0666) without
/// waiting: open() of a FIFO no program reads or writes, or of some devices, blocks for
/// ever, and no cancel reaches a thread stuck there. Anything but a regular file is
/// refused at once, untouched: IException 2 "'<path>' is not a regular file.". Any other
/// failure: IException 2 "<failure> '<path>': <reason>". The descriptor returned blocks
/// as usual; `opened` is the state of the file it opened.
int openRegularFile(const std::string& path, int flags, const std::string& failure, struct stat& opened);

}  // namespace oldb
