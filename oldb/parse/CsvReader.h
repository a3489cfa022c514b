#pragma once
// Reading CSV block models (UTF-8, optional BOM, LF or CRLF line ends, RFC 4180
// quotes, "," separator, "." decimal point, one header line).

#include "oldb/Types.h"
#include "oldb/parse/CsvModel.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace oldb {

/// Options of the reader; the defaults suit every caller but tests and benchmarks.
struct CsvReadOptions {
    /// Worker threads; 0 = one per core (2 to 8); 1 = on the calling thread, with
    /// progress and cancellation between phases only (small files, tests).
    unsigned threads = 0;
    /// Bytes of text read, counted and parsed in one go; 0 = 512 KiB for texts of numbers
    /// (LF line ends) of 8 MiB on, else 1 MiB. Tests set it small so that small texts are
    /// read that way and the borders of pieces fall everywhere.
    size_t pieceBytes = 0;
};

/// Reads a CSV block model file into typed columns, one field per column group.
/// Rules: a leading prefix character of a header sets the field type and is
/// stripped; `<base> {k}` columns join the field `<base>`; coordinates are found by
/// name; a column whose first non-empty value is not a number holds text; in a
/// numeric column an empty cell or "NaN" is a missing value (NaN), and integers
/// within the 32-bit range throughout make the column INT.
/// Progress goes through `callbacks` as a fraction of 1, on the calling thread.
/// The file is parsed while it is read, a few pieces at a time: never held whole, nor
/// mapped (a file shortened by another program would end the process). One whose size,
/// times or identity change meanwhile is refused; so is anything but a regular file,
/// at once (a FIFO without a writer would block the open).
/// Throws IException: code 2 when the file cannot be read, is not a regular file ("'<path>'
/// is not a regular file.") or changed while it was read ("The file changed while it was
/// read."), 7 with line and column for malformed content, 9 when `aborted` asked to stop.
CsvModel readCsvModel(const std::string& path, ProgressCallbacks* callbacks = nullptr,
                      const CsvReadOptions& options = {});

/// The same over text in memory.
CsvModel readCsvModelText(std::string_view text, ProgressCallbacks* callbacks = nullptr,
                          const CsvReadOptions& options = {});

}  // namespace oldb
