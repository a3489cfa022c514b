/*
 * Creates files and folders without going through names that another user planted, and removes
 * private folders again. Folder creation walks the path from the outside in, judging each existing
 * part by its type and, for a link, by its owner before going deeper. Private folders depend on
 * mkdtemp for a fresh name, and their destructor hands the cleanup to removePrivateFolder, which
 * checks ownership on an open descriptor first.
 */
#include "oldb/files/NewFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace oldb {

IException nameTaken(const std::string& path)
{
    return IException(ErrorCode::FILE_IO,
                      "'" + path + "' already exists and was not made by this program; nothing was written");
}

int createNewFile(const std::string& path, mode_t mode, int access)
{
    return ::open(path.c_str(), access | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

namespace {

[[noreturn]] void cannotMake(const std::string& folder, int error)
{
    throw IException(ErrorCode::FILE_IO, "Cannot create the folder " + folder + ": " + std::strerror(error));
}

/// Whether the existing `path` may be taken as a folder: one, or a link of the planner's
/// own to one.
bool usableFolder(const std::string& path, const struct stat& seen)
{
    if (S_ISDIR(seen.st_mode)) return true;
    if (!S_ISLNK(seen.st_mode)) return false;
    if (seen.st_uid != ::geteuid() && seen.st_uid != 0) throw nameTaken(path);
    struct stat target {};
    return ::stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
}

}  // namespace

std::vector<std::string> makeFolders(const std::string& under, const std::string& folder, mode_t mode)
{
    std::vector<std::string> made;
    // Where `folder` does not go on from `under`, each of its parts is looked at.
    const bool below = folder.size() > under.size() && folder.compare(0, under.size(), under) == 0 &&
                       (folder[under.size()] == '/' || under.back() == '/');
    // For under "/a" and folder "/a/b/c" the walk starts at 2 and tries "/a/b", then "/a/b/c".
    // "/ab" does not count as below "/a", because the next character is not a slash.
    size_t at = below ? under.size() : 0;
    while (at < folder.size()) {
        const size_t slash = folder.find('/', at + 1);
        const size_t end = slash == std::string::npos ? folder.size() : slash;
        const std::string part = folder.substr(0, end);
        at = end;
        // A doubled or trailing slash yields a part ending in '/', which names nothing new.
        if (part.empty() || part.back() == '/') continue;
        struct stat seen {};
        if (::lstat(part.c_str(), &seen) != 0) {
            if (errno != ENOENT) cannotMake(folder, errno);
            if (::mkdir(part.c_str(), mode) == 0) {
                made.push_back(part);
                continue;
            }
            // Another process may have made the part since the first lstat; what is there now is
            // then judged like any existing part.
            if (errno != EEXIST || ::lstat(part.c_str(), &seen) != 0) cannotMake(folder, errno);
        }
        if (!usableFolder(part, seen))
            throw IException(ErrorCode::FILE_IO, "Cannot create the folder " + folder + ": '" + part + "' is not a folder");
    }
    // Clears the ENOENT left by looking up parts that were missing.
    errno = 0;
    return made;
}

PrivateFolder::PrivateFolder(const std::string& prefix)
{
    std::string name = prefix + "XXXXXX";
    // mkdtemp writes the random characters into name itself; on failure path_ stays empty, which
    // made() reports.
    if (::mkdtemp(name.data())) path_ = std::move(name);
}

PrivateFolder::~PrivateFolder()
{
    if (!made()) return;
    // Cleanup may change errno, and a caller may still want to report an earlier error after this
    // object goes.
    const int error = errno;
    removePrivateFolder(path_);
    errno = error;
}

void removePrivateFolder(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    struct stat own {};
    // After fdopendir succeeds the stream owns fd and closedir closes it; only the failing branch
    // closes it directly.
    DIR* d = ::fstat(fd, &own) == 0 && own.st_uid == ::geteuid() ? ::fdopendir(fd) : nullptr;
    if (!d) {
        ::close(fd);
        return;
    }
    while (dirent* e = ::readdir(d)) {
        // Flag 0 unlinks a link itself, never its target, and does not remove subfolders; if one
        // remains, rmdir fails and the folder stays.
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) ::unlinkat(fd, e->d_name, 0);
    }
    ::closedir(d);
    ::rmdir(path.c_str());
}

}  // namespace oldb
