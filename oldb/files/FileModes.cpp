/*
 * Works out permission bits from the umask and the stat of an existing file, and applies them to
 * open descriptors. The umask limits the modes computed for new files and folders, while
 * likeProject takes its bits straight from the project. Both functions that change a descriptor
 * settle ownership first and set the mode last, so the group bits given already fit the group the
 * file ended up with.
 */
#include "oldb/files/FileModes.h"

#include <unistd.h>

#include <charconv>
#include <fstream>
#include <string>

namespace oldb {

mode_t processUmask()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, 6, "Umask:") != 0) continue;
        const size_t at = line.find_first_not_of(" \t", 6);
        unsigned mask = 0;
        if (at != std::string::npos &&
            std::from_chars(line.data() + at, line.data() + line.size(), mask, 8).ec == std::errc())
            return static_cast<mode_t>(mask & 0777);
        break;
    }
    // Only set and put back: a file another thread makes meanwhile is its owner's alone.
    const mode_t mask = ::umask(077);
    ::umask(mask);
    return mask;
}

mode_t newFileMode()
{
    return 0666 & ~processUmask();
}

void keepAttributes(int fd, const struct stat& old)
{
    struct stat fresh {};
    if (::fstat(fd, &fresh) != 0) return;
    mode_t mode = old.st_mode & 0777;
    if (old.st_uid != fresh.st_uid || old.st_gid != fresh.st_gid) {
        // Giving the owner away usually needs privilege, so the group alone is tried next; an id
        // of -1 leaves the owner unchanged. If both fail, old 0664 under umask 022 becomes 0644.
        if (::fchown(fd, old.st_uid, old.st_gid) != 0 && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0)
            mode &= ~S_IRWXG | (newFileMode() & S_IRWXG);
    }
    // Refused, the new file stays the owner's only.
    (void)::fchmod(fd, mode);
}

mode_t fileModeFrom(const struct stat& project)
{
    return (newFileMode() & project.st_mode & 0666) | S_IRUSR | S_IWUSR;
}

mode_t folderModeFrom(const struct stat& project)
{
    const mode_t readWrite = project.st_mode & 0666;
    // Moves each read bit onto the search bit of the same class: 0640 gives 0110, so the folder
    // gets 0750 under umask 022.
    const mode_t search = (readWrite & 0444) >> 2;
    return ((0777 & ~processUmask()) & (readWrite | search)) | S_IRWXU;
}

void likeProject(int fd, const struct stat& project)
{
    struct stat fresh {};
    if (::fstat(fd, &fresh) != 0) return;
    mode_t mode = (project.st_mode & 0666) | S_IRUSR | S_IWUSR;
    // With the group refused, the others' bits shifted up cap the group's: 0640 becomes 0600, and
    // 0664 becomes 0644.
    if (fresh.st_gid != project.st_gid && ::fchown(fd, static_cast<uid_t>(-1), project.st_gid) != 0)
        mode &= ~S_IRWXG | ((mode & S_IRWXO) << 3);
    // Refused, the file stays its owner's only, as it was made.
    (void)::fchmod(fd, mode);
}

}  // namespace oldb
