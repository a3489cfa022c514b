#include "oldb/parse/RegularFile.h"

#include "oldb/Types.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <string>
#include <cstring>

namespace oldb {

namespace {

[[noreturn]] void notRegular(const std::string& path)
{
    throw IException(ErrorCode::FILE_IO, "'" + path + "' is not a regular file.");
}

}  // namespace

int openRegularFile(const std::string& path, int flags, const std::string& failure, struct stat& opened)
{
    const auto failed = [&](int error) {
        return IException(ErrorCode::FILE_IO, failure + " '" + path + "': " + std::strerror(error));
    };
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        // A FIFO no program reads answers a writer ENXIO, a folder EISDIR.
        struct stat existing {};
        if (::stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) notRegular(path);
        throw failed(error);
    }
    if (::fstat(fd, &opened) != 0) {
        const int error = errno;
        ::close(fd);
        throw failed(error);
    }
    if (!S_ISREG(opened.st_mode)) {
        ::close(fd);
        notRegular(path);
    }
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        const int error = errno;
        ::close(fd);
        throw failed(error);
    }
    return fd;
}

namespace {

/// The process's umask. Linux tells it in /proc; elsewhere it is set and put back, which
/// another thread could meet, so only as the fallback.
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
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

}  // namespace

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
        if (::fchown(fd, old.st_uid, old.st_gid) != 0 && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0)
            mode &= ~S_IRWXG | (newFileMode() & S_IRWXG);
    }
    // Refused, the new file stays the owner's only.
    (void)::fchmod(fd, mode);
}

}  // namespace oldb
