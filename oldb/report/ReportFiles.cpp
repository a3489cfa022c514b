#include "oldb/report/ReportFiles.h"
#include "oldb/report/Text.h"

#include "oldb/NumberText.h"
#include "oldb/files/NameTag.h"
#include "oldb/files/NewFiles.h"
#include "oldb/Types.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <regex>

namespace oldb::report {

namespace {

std::string firstLineOf(const char* path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

std::string hostToken()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) name[0] = '\0';
    std::string machine = firstLineOf("/etc/machine-id");
    if (machine.empty()) machine = firstLineOf("/var/lib/dbus/machine-id");
    // Process ids are those of one namespace: a container or a sandbox on the same
    // machine is a host of its own, as is a machine of the same name.
    std::error_code ec;
    const std::string pids = std::filesystem::read_symlink("/proc/self/ns/pid", ec).string();
    return "host-" + hashTag(std::string(name) + '\n' + machine + '\n' + pids);
}

}  // namespace

// Unique per host, process and call, so that two exports of one scenario never share a
// file. The host goes last: earlier versions remove any "<name>.<digits>-<digits>.part"
// whose process has ended on their host, and must not take these for theirs.
PendingFile::PendingFile(std::string finalPath) : final_(std::move(finalPath))
{
    static std::atomic<unsigned> serial{0};
    const size_t slash = final_.rfind('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    temp_ = final_.substr(0, start) + nameInTemporary(final_.substr(start)) + "." + std::to_string(::getpid()) + "-" +
            std::to_string(serial++) + "." + thisHost() + ".part";
    written_ = temp_;
}

int PendingFile::create(mode_t mode)
{
    const int fd = createNewFile(temp_, mode);
    if (fd >= 0) return fd;
    taken_ = errno == EEXIST;
    if (taken_) throw nameTaken(temp_);
    throw IException(ErrorCode::FILE_IO, "Cannot create the report file " + temp_ + ": " + std::strerror(errno));
}

std::string PendingFile::createInFolder(mode_t mode)
{
    // mkdir never takes an existing name nor follows a link; nobody else may enter it.
    if (::mkdir(temp_.c_str(), 0700) != 0) {
        taken_ = errno == EEXIST;
        if (taken_) throw nameTaken(temp_);
        throw IException(ErrorCode::FILE_IO, "Cannot create the report file " + temp_ + ": " + std::strerror(errno));
    }
    inFolder_ = true;
    mode_ = mode;
    written_ = temp_ + "/" + nameInTemporary(final_.substr(final_.rfind('/') + 1));
    return written_;
}

namespace {

// What a temporary name adds to the final one at most: ".<pid>-<serial>.host-<8 hex>.part".
constexpr size_t kTemporaryRoom = 1 + 10 + 1 + 10 + 1 + 13 + 5;
constexpr size_t kNameMax = NAME_MAX;

}  // namespace

std::string PendingFile::nameInTemporary(const std::string& finalName)
{
    if (finalName.size() + kTemporaryRoom <= kNameMax) return finalName;
    // Too long to carry whole: its start, a hash of the whole name that tells it from
    // others of the same start, and its extension, so that clean-ups that look for one
    // still know it.
    std::string extension;
    const size_t dot = finalName.rfind('.');
    if (dot != std::string::npos && dot > 0 && finalName.size() - dot <= 16) extension = finalName.substr(dot);
    const std::string mark = "~" + hashTag(finalName);
    // Not inside a UTF-8 character: the name stays readable.
    const size_t cut = characterCut(std::string_view(finalName).substr(0, finalName.size() - extension.size()),
                                    kNameMax - kTemporaryRoom - mark.size() - extension.size());
    return finalName.substr(0, cut) + mark + extension;
}

const std::string& PendingFile::thisHost()
{
    static const std::string token = hostToken();
    return token;
}

std::optional<TemporaryName> PendingFile::readName(const std::string& fileName)
{
    // Earlier versions wrote "<name>.<digits>-<digits>.part", which a planner's own file
    // may be named too ("MinedBlocks.csv.2024-03.part"): only the names written now count.
    // [\s\S]: a final name may hold a line feed or a carriage return, which "." skips.
    static const std::regex current("([\\s\\S]+)\\.([0-9]+)-[0-9]+\\.(host-[0-9a-f]{8})\\.part");
    std::smatch match;
    if (!std::regex_match(fileName, match, current)) return std::nullopt;
    TemporaryName name;
    name.host = match[3].str();
    const std::string writer = match[2].str();
    if (std::from_chars(writer.data(), writer.data() + writer.size(), name.writer).ec != std::errc()) return std::nullopt;
    name.finalName = match[1].str();
    return name;
}

PendingFile::~PendingFile()
{
    if (inFolder_) {
        removePrivateFolder(temp_);
    } else if (!committed_ && !taken_) {
        std::error_code ec;
        std::filesystem::remove(temp_, ec);
    }
}

namespace {

/// Whether the process of that id runs on this host (EPERM: under another user).
bool runsHere(long long pid)
{
    return pid == ::getpid() || (pid > 0 && pid <= INT32_MAX && (::kill(pid_t(pid), 0) == 0 || errno == EPERM));
}

}  // namespace

void PendingFile::removeLeft(const std::string& folder, const std::function<bool(const std::string&)>& ours)
{
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::optional<TemporaryName> left = readName(entry.path().filename().string());
        if (!left || left->host != thisHost() || !ours(left->finalName) || runsHere(left->writer)) continue;
        if (entry.is_symlink(ec)) continue;
        if (entry.is_regular_file(ec)) std::filesystem::remove(entry.path(), ec);
        else if (entry.is_directory(ec)) removePrivateFolder(entry.path().string());
    }
}

namespace {

// Test stand-in for a disk that fills while a report is written: OLDB_TEST_REPORT_BYTES
// bytes of report files at most in this process; the file that goes beyond fails as a
// write to a full disk does.
void checkTestBudget(const std::string& temp, const std::string& final)
{
    const char* e = std::getenv("OLDB_TEST_REPORT_BYTES");
    if (!e) return;
    static std::atomic<unsigned long long> used{0};
    std::error_code ec;
    const auto size = std::filesystem::file_size(temp, ec);
    if (ec) return;
    if ((used += size) > std::strtoull(e, nullptr, 10))
        throw IException(ErrorCode::FILE_IO, "Cannot write the report file " + final + ": " + std::strerror(ENOSPC));
}

}  // namespace

bool PendingFile::rename(std::error_code& error)
{
    if (inFolder_) {
        // Its writer made it with the umask's permissions, where nobody else could reach it.
        const int fd = ::open(written_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 || ::fchmod(fd, mode_) != 0) {
            error = std::error_code(errno, std::generic_category());
            if (fd >= 0) ::close(fd);
            return false;
        }
        ::close(fd);
    }
    std::filesystem::rename(written_, final_, error);
    committed_ = !error;
    return committed_;
}

void PendingFile::commit()
{
    checkTestBudget(written_, final_);
    std::error_code ec;
    if (!rename(ec)) throw IException(ErrorCode::FILE_IO, "Cannot write the report file " + final_ + ": " + ec.message());
}

CsvOut::CsvOut(PendingFile& pending, mode_t mode) : path_(pending.tempPath())
{
    const int fd = pending.create(mode);
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
        const int error = errno;
        ::close(fd);
        throw IException(ErrorCode::FILE_IO, "Cannot create the report file " + path_ + ": " + std::strerror(error));
    }
    std::setvbuf(file_, nullptr, _IOFBF, 1 << 16);
    // One thread writes a report file: no stream lock per character.
    __fsetlocking(file_, FSETLOCKING_BYCALLER);
}

CsvOut::~CsvOut()
{
    if (file_) std::fclose(file_);
}

void CsvOut::separator()
{
    if (!first_) putc_unlocked(',', file_);
    first_ = false;
}

void CsvOut::text(const std::string& value)
{
    separator();
    std::string clean = cleanCellText(value);
    if (clean.find_first_of(",\"\r\n") == std::string::npos && (clean.empty() || (clean.front() != ' ' && clean.back() != ' '))) {
        fwrite_unlocked(clean.data(), 1, clean.size(), file_);
        return;
    }
    putc_unlocked('"', file_);
    for (char c : clean) {
        if (c == '"') putc_unlocked('"', file_);
        putc_unlocked(c, file_);
    }
    putc_unlocked('"', file_);
}

void CsvOut::number(double value)
{
    separator();
    if (!std::isfinite(value)) return;
    char buffer[64];
    const char* end = storedNumberChars(buffer, buffer + sizeof buffer, value);
    fwrite_unlocked(buffer, 1, end - buffer, file_);
}

void CsvOut::integer(long long value)
{
    separator();
    char buffer[32];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    fwrite_unlocked(buffer, 1, r.ptr - buffer, file_);
}

void CsvOut::endRow()
{
    putc_unlocked('\n', file_);
    first_ = true;
}

void CsvOut::close()
{
    bool failed = std::ferror(file_) != 0;
    failed = (std::fclose(file_) != 0) || failed;
    file_ = nullptr;
    if (failed) throw IException(ErrorCode::FILE_IO, "Cannot write the report file " + path_);
}

}  // namespace oldb::report
