#pragma once
// Files and folders the database makes for the planner: always new, never through a name
// somebody else put there.

#include "oldb/Types.h"

#include <fcntl.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace oldb {

/// IException 2 for a name taken by something this program did not make: "'<path>'
/// already exists and was not made by this program; nothing was written".
IException nameTaken(const std::string& path);

/// Makes `path` a new regular file and opens it for `access` (O_WRONLY or O_RDWR), with
/// `mode` less the umask: never an existing name, never through a link (O_EXCL |
/// O_NOFOLLOW). -1 with errno set when it cannot; EEXIST when the name is taken.
int createNewFile(const std::string& path, mode_t mode, int access = O_WRONLY);

/// Makes the missing folders of `folder` below the existing folder `under` (its start),
/// each with `mode` less the umask, and returns them outermost first. An existing part
/// below `under` must be a folder or a link of the planner's own (the process's user's or
/// the superuser's) to one; a link somebody else put there is nameTaken. IException 2
/// when a folder cannot be made.
std::vector<std::string> makeFolders(const std::string& under, const std::string& folder, mode_t mode);

/// A folder only this process's user may enter: `prefix` and six random characters
/// (mkdtemp). A file made there by name (HDF5 and the spreadsheet writer open theirs
/// only by name) is the one this program made, as nobody else can put a name inside.
/// Removed with the files left in it when destroyed.
class PrivateFolder {
public:
    /// Makes it; made() tells whether it could, errno why not.
    explicit PrivateFolder(const std::string& prefix);
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    bool made() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

/// Removes a private folder at `path` that a writer left and the files in it, following
/// no link. Anything else at the path (a file, a link, a folder of another user) stays.
void removePrivateFolder(const std::string& path);

}  // namespace oldb
