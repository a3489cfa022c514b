#include "oldb/report/ReportFiles.h"
#include "oldb/report/Text.h"

#include "oldb/Types.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace oldb::report {

// Unique per process and call, so that two exports of one scenario never share a file.
PendingFile::PendingFile(std::string finalPath) : final_(std::move(finalPath))
{
    static std::atomic<unsigned> serial{0};
    temp_ = final_ + "." + std::to_string(::getpid()) + "-" + std::to_string(serial++) + ".part";
}

PendingFile::~PendingFile()
{
    if (!committed_) {
        std::error_code ec;
        std::filesystem::remove(temp_, ec);
    }
}

void PendingFile::commit()
{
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
}

CsvOut::~CsvOut()
{
    if (file_) std::fclose(file_);
}

void CsvOut::separator()
{
    if (!first_) std::fputc(',', file_);
    first_ = false;
}

void CsvOut::text(const std::string& value)
{
    separator();
    std::string clean = cleanCellText(value);
    if (clean.find_first_of(",\"\r\n") == std::string::npos && (clean.empty() || (clean.front() != ' ' && clean.back() != ' '))) {
        std::fwrite(clean.data(), 1, clean.size(), file_);
        return;
    }
    std::fputc('"', file_);
    for (char c : clean) {
        if (c == '"') std::fputc('"', file_);
        std::fputc(c, file_);
    }
    std::fputc('"', file_);
}

void CsvOut::number(double value)
{
    separator();
    if (!std::isfinite(value)) return;
    char buffer[64];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::fwrite(buffer, 1, r.ptr - buffer, file_);
}

void CsvOut::integer(long long value)
{
    separator();
    char buffer[32];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::fwrite(buffer, 1, r.ptr - buffer, file_);
}

void CsvOut::endRow()
{
    std::fputc('\n', file_);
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
