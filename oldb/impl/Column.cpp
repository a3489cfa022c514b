/*
 * Implements the typed in-memory column and the page-level memory calls beneath its large blocks.
 * Values live in one variant of three vectors, and the position of the vector in the variant
 * doubles as the data type, so most methods visit the variant and run on the concrete element
 * type. Writes go through convertValue and mark the column modified, while the min/max calls share
 * one scan with an optional validity column. The memory functions map, populate, trim and unmap
 * anonymous pages, and share one threaded routine for bringing pages in.
 */
#include "oldb/impl/Column.h"

#include "oldb/NumberText.h"

#include <cmath>
#include <sched.h>
#include <sys/mman.h>
#include <thread>
#include <vector>

namespace oldb::impl {

namespace {

void populate(char* p, size_t bytes, int advice)
{
    // Pieces of at least 16 MB, on huge-page bounds, one per core.
    constexpr size_t kPiece = size_t(16) << 20;
    // The count is limited by both cores and size: 100 MB on 8 cores gives 100 / 16 = 6 pieces,
    // and anything below 32 MB stays on the calling thread.
    const size_t pieces = std::min<size_t>(usableCores(), std::max<size_t>(1, bytes / kPiece));
    if (pieces <= 1) {
        ::madvise(p, bytes, advice);  // an older kernel refuses: pages come on first touch
        return;
    }
    // Rounds the piece up to 2 MB, so no two threads work on the same huge page. In the 100 MB
    // case 16.7 MB becomes 18 MB: workers start at 18, 36, 54, 72 and 90, the last takes 10 MB,
    // and this thread takes the first 18.
    const size_t step = (bytes / pieces + (size_t(2) << 20) - 1) & ~((size_t(2) << 20) - 1);
    std::vector<std::thread> workers;
    try {
        for (size_t at = step; at < bytes; at += step)
            workers.emplace_back([p, at, step, bytes, advice] { ::madvise(p + at, std::min(step, bytes - at), advice); });
    } catch (...) {
        // No thread to spare: the rest of the pages come on first touch.
    }
    ::madvise(p, std::min(step, bytes), advice);
    // Joining before returning matters because the caller may unmap the block at once.
    for (auto& w : workers) w.join();
}

}  // namespace

unsigned usableCores()
{
    // Computed once per process, so a later change of the affinity mask goes unnoticed.
    static const unsigned n = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
        // hardware_concurrency may return 0 when it cannot tell, hence the lower bound.
        return int(std::max(1u, std::thread::hardware_concurrency()));
    }();
    return n;
}

void* allocateLarge(size_t bytes)
{
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    ::madvise(p, bytes, MADV_HUGEPAGE);
    // Must follow the huge-page advice, since pages brought in earlier would already be small
    // ones. Advice that fails is ignored; only a failed mapping throws.
    populate(static_cast<char*>(p), bytes, MADV_POPULATE_WRITE);
    return p;
}

void mapPagesIn(const void* p, size_t bytes)
{
    // madvise takes only a page-aligned start, so the start moves down to its page and the length
    // grows by the same amount.
    const uintptr_t page = 4096, start = reinterpret_cast<uintptr_t>(p) & ~(page - 1);
    populate(reinterpret_cast<char*>(start), bytes + (reinterpret_cast<uintptr_t>(p) - start), MADV_POPULATE_READ);
}

void releaseLarge(void* p, size_t bytes) noexcept { ::munmap(p, bytes); }

void* reserveLarge(size_t bytes) noexcept
{
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    ::madvise(p, bytes, MADV_HUGEPAGE);
    return p;
}

void trimLarge(void* p, size_t reserved, size_t used) noexcept
{
    // Keeps the page that holds the last used byte: 5,000,000 used bytes keep 1221 pages, or
    // 5,001,216 bytes. munmap rounds its length up the same way, so releasing with the used size
    // covers that page too.
    const size_t page = 4096, keep = (used + page - 1) & ~(page - 1);
    if (keep < reserved) ::munmap(static_cast<char*>(p) + keep, reserved - keep);
}

namespace {
Column::Store makeStore(DataType type, size_t size)
{
    switch (type) {
    // The explicit 0 makes the allocator write each number; without it the numbers would stay
    // unset, as in unfilled.
    case DataType::INT: return IntVector(size, 0);
    case DataType::DOUBLE: return DoubleVector(size, 0.0);
    case DataType::STRING: return TextVector(size);
    }
    throw IException(ErrorCode::INVALID_ARGUMENT, "Unknown data type " + std::to_string(static_cast<int64_t>(type)));
}

[[noreturn]] void outOfRange(size_t index, size_t size)
{
    throw IException(ErrorCode::INVALID_ARGUMENT,
                     "Index " + std::to_string(index) + " is outside the column of " + std::to_string(size) + " values");
}

bool validAt(IColumn* isValid, size_t i)
{
    if (!isValid) return true;
    if (auto* c = dynamic_cast<Column*>(isValid)) {
        // A validity column shorter than the data makes the rows past its end invalid instead of
        // raising an error.
        if (i >= c->size()) return false;
        return std::visit(
            [i](auto& v) -> bool {
                using T = std::decay_t<decltype(v[0])>;
                // Text is compared literally: "" and "0" are invalid, but "0.0" counts as valid.
                if constexpr (std::is_same_v<T, std::string>) return !v[i].empty() && v[i] != "0";
                else return v[i] != 0;
            },
            c->store());
    }
    Data d = isValid->getData(i);
    if (d.index() == 0) return std::get<int32_t>(d) != 0;
    if (d.index() == 1) return std::get<double>(d) != 0.0;
    return !std::get<std::string>(d).empty() && std::get<std::string>(d) != "0";
}

double numberOf(const std::string& text)
{
    const std::optional<double> d = readNumber(text);
    if (!d) throw IException(ErrorCode::INVALID_ARGUMENT, "'" + text + "' is not a number");
    return *d;
}
}  // namespace

Column::Column(DataType type, size_t size) : store_(makeStore(type, size)) {}

std::shared_ptr<Column> Column::unfilled(DataType type, size_t size)
{
    switch (type) {
    case DataType::INT: return std::make_shared<Column>(Store(IntVector(size)));
    case DataType::DOUBLE: return std::make_shared<Column>(Store(DoubleVector(size)));
    default: return std::make_shared<Column>(type, size);
    }
}
Column::Column(Store values) : store_(std::move(values)) {}

size_t Column::size() const
{
    return std::visit([](auto& v) { return v.size(); }, store_);
}

ColumnInfo Column::getInfo() { return {dataType(), size()}; }

Data Column::getData(size_t index)
{
    return std::visit(
        [&](auto& v) -> Data {
            if (index >= v.size()) outOfRange(index, v.size());
            return v[index];
        },
        store_);
}

Data Column::convertValue(const Data& value, DataType type)
{
    // Relies on Data listing its alternatives in the order of the DataType values, as Store must
    // too.
    if (static_cast<size_t>(type) == value.index()) return value;
    switch (type) {
    case DataType::INT:
        if (value.index() == 1) {
            double d = std::get<double>(value);
            // The range is checked before rounding, so 2147483647.4 is refused although it would
            // round to a value that fits.
            if (!std::isfinite(d) || d > 2147483647.0 || d < -2147483648.0)
                throw IException(ErrorCode::INVALID_ARGUMENT, "The value does not fit an integer column");
            // Halves round away from zero: 2.5 becomes 3 and -2.5 becomes -3.
            return static_cast<int32_t>(std::llround(d));
        } else {
            const std::string& s = std::get<std::string>(value);
            // Text passes through double, so it gets the same range check and rounding as a
            // double.
            return convertValue(numberOf(s), type);
        }
    case DataType::DOUBLE:
        if (value.index() == 0) return static_cast<double>(std::get<int32_t>(value));
        else {
            return numberOf(std::get<std::string>(value));
        }
    case DataType::STRING:
        if (value.index() == 0) return std::to_string(std::get<int32_t>(value));
        else return storedNumberText(std::get<double>(value));
    }
    throw IException(ErrorCode::INVALID_ARGUMENT, "Unknown data type");
}

void Column::setData(size_t index, const Data& data)
{
    // Converting first means a value that cannot be converted throws before the column or its
    // modified flag changes.
    Data value = convertValue(data, dataType());
    std::visit(
        [&](auto& v) {
            using T = std::decay_t<decltype(v[0])>;
            if (index >= v.size()) outOfRange(index, v.size());
            v[index] = std::get<T>(value);
        },
        store_);
    modified_ = true;
}

const void* Column::getRawData()
{
    // Callers may write through the address (NumPy arrays alias it).
    modified_ = true;
    return std::visit([](auto& v) -> const void* { return v.data(); }, store_);
}

std::shared_ptr<IColumn> Column::getRange(size_t first, size_t count)
{
    return std::visit(
        [&](auto& v) -> std::shared_ptr<IColumn> {
            // Subtracting instead of adding keeps the test right when first + count would
            // overflow. An empty range starting at the very end is accepted.
            if (first > v.size() || count > v.size() - first) outOfRange(first + count, v.size());
            using V = std::decay_t<decltype(v)>;
            return std::make_shared<Column>(Store(V(v.begin() + first, v.begin() + first + count)));
        },
        store_);
}

Data Column::extreme(IColumn* isValid, bool wantMin)
{
    return std::visit(
        [&](auto& v) -> Data {
            using T = std::decay_t<decltype(v[0])>;
            // Needed because best starts at zero or empty text: without the flag, the minimum of 5
            // and 7 would come out as 0.
            bool found = false;
            T best{};
            for (size_t i = 0; i < v.size(); ++i) {
                // NaN compares false with everything, so one taken as the first best would never
                // be replaced.
                if constexpr (std::is_same_v<T, double>)
                    if (std::isnan(v[i])) continue;
                if (!validAt(isValid, i)) continue;
                if (!found || (wantMin ? v[i] < best : best < v[i])) {
                    best = v[i];
                    found = true;
                }
            }
            // With no valid value, the minimum is the type's largest value and the maximum its
            // smallest, so combining the result with another column's leaves that one unchanged.
            if (!found) return wantMin ? DATA_TYPES_MAX_VALUES.at(dataType()) : DATA_TYPES_MIN_VALUES.at(dataType());
            return best;
        },
        store_);
}

Data Column::getMinData(std::shared_ptr<IColumn> isValidColumn) { return extreme(isValidColumn.get(), true); }
Data Column::getMinData() { return extreme(nullptr, true); }
Data Column::getMaxData(std::shared_ptr<IColumn> isValidColumn) { return extreme(isValidColumn.get(), false); }
Data Column::getMaxData() { return extreme(nullptr, false); }

std::shared_ptr<Column> Column::convert(IColumn& source, DataType type)
{
    if (auto* c = dynamic_cast<Column*>(&source)) {
        // Reads the store directly, since getRawData would mark the source as modified.
        if (c->dataType() == type) return std::make_shared<Column>(c->store());
        if (type == DataType::DOUBLE && c->dataType() == DataType::INT) {
            auto& in = std::get<IntVector>(c->store());
            return std::make_shared<Column>(Store(DoubleVector(in.begin(), in.end())));
        }
    }
    ColumnInfo info = source.getInfo();
    auto out = std::make_shared<Column>(type, info.size);
    // The general path goes value by value; the first one that does not convert throws and the
    // partial copy is dropped. Unlike the shortcuts above, setData leaves a non-empty copy marked
    // modified.
    for (size_t i = 0; i < info.size; ++i) out->setData(i, source.getData(i));
    return out;
}

}  // namespace oldb::impl
