#include "oldb/parse/RegularFile.h"

#include "oldb/Types.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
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

}  // namespace oldb
