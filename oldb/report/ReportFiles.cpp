#include "oldb/report/ReportFiles.h"
#include "oldb/report/Text.h"

#include "oldb/Types.h"

#include <stdio_ext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>

namespace oldb::report {

// Unique per process and call, so that two exports of one scenario never share a file.
PendingFile::PendingFile(std::string finalPath) : final_(std::move(finalPath))
{
    static std::atomic<unsigned> serial{0};
    temp_ = final_ + "." + std::to_string(::getpid()) + "-" + std::to_string(serial++) + ".part";
}

std::optional<long long> PendingFile::writerOf(const std::string& fileName)
{
    static const std::regex partName(".+\\.([0-9]+)-[0-9]+\\.part");
    std::smatch match;
    if (!std::regex_match(fileName, match, partName)) return std::nullopt;
    return std::strtoll(match[1].str().c_str(), nullptr, 10);
}

PendingFile::~PendingFile()
{
    if (!committed_) {
        std::error_code ec;
        std::filesystem::remove(temp_, ec);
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

void PendingFile::commit()
{
    checkTestBudget(temp_, final_);
    std::error_code ec;
    std::filesystem::rename(temp_, final_, ec);
    if (ec) throw IException(ErrorCode::FILE_IO, "Cannot write the report file " + final_ + ": " + ec.message());
    committed_ = true;
}

CsvOut::CsvOut(const std::string& path) : path_(path)
{
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_)
        throw IException(ErrorCode::FILE_IO, "Cannot create the report file " + path + ": " + std::strerror(errno));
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
    auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    fwrite_unlocked(buffer, 1, r.ptr - buffer, file_);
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
