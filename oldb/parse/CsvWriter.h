#pragma once
// Writing block models as CSV that reads back to the same fields and values.

#include "oldb/Types.h"
#include "oldb/parse/CsvModel.h"

#include <string>
#include <vector>

namespace oldb {

/// Borrowed values of one column: `data` points at `size` values of the C++ type of
/// `dataType` (int32_t, double or std::string), as IColumn::getRawData gives them.
struct CsvColumnView {
    DataType dataType = DataType::DOUBLE;
    const void* data = nullptr;
    size_t size = 0;
};

/// Borrowed field to write: its name, type and columns (simulations).
struct CsvFieldView {
    std::string name;
    VariableType type = VariableType::OTHER;
    std::vector<CsvColumnView> columns;
};

struct CsvWriteOptions {
    /// Write the type prefix before every name so a re-import restores the types.
    /// Without it, a name that itself starts with a prefix character still gets its
    /// type's prefix, so that the re-import keeps the name whole.
    bool includeTypePrefixes = false;
    /// Rows to write, in this order (e.g. the valid cells); null = every row.
    const std::vector<size_t>* rows = nullptr;
    unsigned threads = 0;  ///< 0 = one per core (2 to 8); 1 = on the calling thread
    /// Whether a file that can only be written in place (writesInPlace) may be: without
    /// it, such a file is refused with the reason and left as it is.
    bool mayWriteInPlace = true;
};

/// The header cells of `fields` in the written order: fields of type X, Y and Z
/// first, then the others in the given order (except that a field named like
/// `<other field> {k}` goes just before that field, so it does not read back as one
/// of its columns); column k > 0 of a field is named `<name> {k+1}`.
std::vector<std::string> csvHeader(const std::vector<CsvFieldView>& fields,
                                   const CsvWriteOptions& options = {});

/// Writes the fields as CSV to `path`, replacing the file. Doubles are written as their
/// stored number texts (storedNumberChars), which read back to the same value: whole
/// numbers up to 2^53 with all their digits, else the shortest text ("0.25", "1e-04");
/// missing and infinite values become empty cells. Anything at `path` but a regular file
/// (a FIFO, a device, a folder) is refused at once with "'<path>' is not a regular file."
/// and left as it is, as is a file this process may not write.
/// The text is written beside the file as "<file>.<pid>-<n>.host-<8 hex>.part" (the
/// report's PendingFile) and renamed over it when whole: a cancel, a failure or a kill
/// leaves the earlier file as it was (a kill, a temporary file that the next export into
/// that folder removes, with those of other ended writers of this host). A replaced file
/// keeps its permissions and, where the process may, its owner and group; a new one gets
/// the umask's; until it is whole, the temporary file is the owner's only. A name too long
/// to carry whole in the temporary's is shortened there (PendingFile::nameInTemporary).
/// Through a link, the file the link names is replaced, or made where it is missing, and
/// the link stays. A file beside which no file can be made that would replace it (a
/// folder without write permission) is written in place; stopped, it is emptied rather
/// than left shorter, the message adds "'<path>' is now empty: it was written in place,
/// ..." and the exception's writtenInPlace() is true (unless options.mayWriteInPlace is
/// false: then it is refused with the reason). Throws
/// IException: 2 file, 3 bad input (columns of different sizes, rows out of range, names
/// that cannot read back as the same fields), 9 aborted.
void writeCsvModel(const std::string& path, const std::vector<CsvFieldView>& fields,
                   const CsvWriteOptions& options = {}, ProgressCallbacks* callbacks = nullptr);

/// Whether an export to `path` would have to write over the existing file where it
/// stands, as no file made beside it could replace it (a folder without write permission,
/// or with the sticky bit and another's file), so that a cancel, a failure or the end of
/// the program would leave it empty or cut short. False for a new file and for a target
/// the export refuses anyway. Known before writing: a temporary file is made and removed.
bool writesInPlace(const std::string& path);

/// The same into a string.
std::string writeCsvModelText(const std::vector<CsvFieldView>& fields,
                              const CsvWriteOptions& options = {});

/// Views of a model read from CSV, e.g. to write it back.
std::vector<CsvFieldView> viewsOf(const CsvModel& model);

}  // namespace oldb
