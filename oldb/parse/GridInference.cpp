/*
 * Works out the regular block grid behind a set of centroid coordinates, tests rows against a
 * grid, and turns rows into cell indices. Inference counts the distinct values per axis, clusters
 * them into lines and takes their common step as the spacing; origins then follow from the lowest
 * values, sizes from the highest, and the result stands only if all rows fit it. That order is
 * fixed, as each step needs the one before. When unturned axes fail, an azimuth is taken from the
 * first row's nearest neighbour and refined with its farthest row. The larger row loops run in
 * slices that write to their own slots, which are merged afterwards.
 */
#include "oldb/parse/GridInference.h"

#include "oldb/NumberText.h"
#include "oldb/parse/ParallelRun.h"
#include "oldb/parse/ProgressGate.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace oldb {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kLineTolerance = 5e-3;  ///< metres: coordinates this close are one grid line
constexpr double kFitTolerance = 0.01;   ///< share of a spacing a centroid may be off
constexpr double kMinSpacing = 0.01;     ///< below this an inferred spacing is noise
// Serves both as the target size of a slice and as the number of rows between abort checks while
// turning coordinates.
constexpr size_t kRowsPerCheck = 1 << 16;

/// World <-> grid frame rotation about an origin.
struct Frame {
    double cosA, sinA, ox, oy;
    Frame(double azimuth, double originX, double originY)
    {
        // The azimuth is in degrees and negated, so a positive one turns the grid clockwise: at 90
        // the local u axis points along world -y.
        const double a = -azimuth * kPi / 180.0;
        cosA = std::cos(a);
        sinA = std::sin(a);
        ox = originX;
        oy = originY;
    }
    /// Offset from the origin in the grid's own frame.
    void toLocal(double x, double y, double& u, double& v) const
    {
        const double dx = x - ox, dy = y - oy;
        u = dx * cosA + dy * sinA;
        v = -dx * sinA + dy * cosA;
    }
    // Exact inverse of toLocal apart from rounding; a change of sign in one must be made in the
    // other.
    void toWorld(double u, double v, double& x, double& y) const
    {
        x = ox + u * cosA - v * sinA;
        y = oy + u * sinA + v * cosA;
    }
};

// The fixed tolerance governs until the scale passes 5e9; beyond that the relative part takes
// over.
double toleranceFor(double scale) { return std::max(kLineTolerance, 1e-12 * std::fabs(scale)); }

/// Tolerant greatest common divisor of two positive lengths.
double commonStep(double a, double b, double tol)
{
    // Euclid's algorithm on lengths: 25 and 10 give remainder 5, then 10 and 5 give 0, so the step
    // is 5. Both inputs must be positive, and the guard bounds the loop whatever the rounding
    // does.
    if (a < b) std::swap(a, b);
    for (int guard = 0; b > tol && guard < 64; ++guard) {
        double r = std::fmod(a, b);
        // A remainder just short of b is a whole multiple spoilt by rounding. For 30 and 10.001
        // fmod gives 9.998; without this line the search would go on with the tiny difference
        // instead of stopping near 10.
        if (b - r <= tol) r = 0;
        a = b;
        b = r;
    }
    return a;
}

/// Rounds to a short decimal when that changes the value by less than `rel`.
double snap(double v, double rel)
{
    // Tries zero to six decimals and takes the first that is close enough: 12.5 fails as a whole
    // number and succeeds with one decimal. For values below 1 in size, `rel` acts as an absolute
    // limit. If nothing is close, v comes back unchanged.
    for (int k = 0; k <= 6; ++k) {
        const double f = std::pow(10.0, k);
        const double s = std::round(v * f) / f;
        if (std::fabs(s - v) <= rel * std::max(std::fabs(v), 1.0)) return s;
    }
    return v;
}

/// Distinct values of a coordinate, in order, with how often each occurs.
using Counted = std::vector<std::pair<double, size_t>>;

/// Counts the distinct finite values of v[0, n) in a table of at most `limit` entries;
/// false when there are more. A block model repeats each coordinate many times, so
/// counting them beats sorting them all.
bool countDistinct(const double* v, size_t n, size_t limit, Counted& out)
{
    // The table starts small and doubles as it fills: most slices hold a few hundred.
    constexpr uint64_t kEmpty = 0x7ff8dead0000beefull;  // a NaN: never a key
    // The capacity must stay a power of two and `bits` its logarithm, because slot() takes the top
    // `bits` bits of the hash and wraps with capacity - 1.
    size_t capacity = 256;
    unsigned bits = 8;
    std::vector<uint64_t> keys(capacity, kEmpty);
    std::vector<size_t> counts(capacity, 0);
    size_t used = 0;
    // The high bits of the product: coordinates differ in their high mantissa bits only,
    // and the low bits of a product depend on the low bits of the key alone.
    auto slot = [&](uint64_t k) {
        // Linear probing ends because the table is never more than half full when this runs, so an
        // empty entry is always met.
        size_t h = static_cast<size_t>(((k ^ (k >> 29)) * 0x9e3779b97f4a7c15ull) >> (64 - bits));
        while (keys[h] != kEmpty && keys[h] != k) h = (h + 1) & (capacity - 1);
        return h;
    };
    uint64_t lastKey = kEmpty;
    size_t lastSlot = 0;
    for (size_t i = 0; i < n; ++i) {
        double d = v[i];
        // Skipped values are not counted anywhere, so the counts add up to the finite rows, not to
        // n.
        if (!std::isfinite(d)) continue;
        if (d == 0) d = 0;  // -0 and 0 are one value
        uint64_t k;
        std::memcpy(&k, &d, sizeof k);
        // Rows in grid order repeat a coordinate many times running.
        if (k == lastKey) {
            ++counts[lastSlot];
            continue;
        }
        size_t h = slot(k);
        if (keys[h] == kEmpty) {
            // On this exit `out` has not been touched, so the caller must look at the result and
            // not at the list.
            if (++used > limit) return false;
            // Growing past half full keeps the probes short: the 129th distinct value takes the
            // table from 256 to 512 entries.
            if (2 * used > capacity) {
                std::vector<uint64_t> oldKeys(2 * capacity, kEmpty);
                std::vector<size_t> oldCounts(2 * capacity, 0);
                // After the swaps `keys` and `counts` are the new empty tables. The capacity and
                // bits must be raised before the loop, since slot() reads them by reference while
                // the old entries are placed again.
                oldKeys.swap(keys);
                oldCounts.swap(counts);
                capacity *= 2;
                ++bits;
                for (size_t j = 0; j < oldKeys.size(); ++j)
                    if (oldKeys[j] != kEmpty) {
                        const size_t to = slot(oldKeys[j]);
                        keys[to] = oldKeys[j];
                        counts[to] = oldCounts[j];
                    }
                // The slot found before the growth belongs to the old layout, so it has to be
                // looked up again.
                h = slot(k);
            }
            keys[h] = k;
        }
        ++counts[h];
        // Remembered only after any growth, so the shortcut above cannot use a slot from an older
        // table.
        lastKey = k;
        lastSlot = h;
    }
    out.clear();
    for (size_t h = 0; h < capacity; ++h)
        if (keys[h] != kEmpty) {
            double d;
            std::memcpy(&d, &keys[h], sizeof d);
            out.emplace_back(d, counts[h]);
        }
    // Table order is arbitrary; the callers rely on ascending values to find neighbouring lines
    // and the two ends.
    std::sort(out.begin(), out.end());
    return true;
}

/// The distinct finite values of v[0, n) with their counts, in order; counted on
/// several threads where that pays.
Counted distinctValues(const double* v, size_t n)
{
    constexpr size_t kLimit = 1 << 16;
    constexpr size_t kRowsPerTask = 1 << 18;
    // One task per 262144 rows, between 1 and 64: 1048576 rows make 4 tasks, and anything below
    // 524288 stays in one.
    const size_t tasks = std::max<size_t>(1, std::min<size_t>(64, n / kRowsPerTask));
    std::vector<Counted> parts(tasks);
    // Bytes and not vector<bool>, whose packed bits would make neighbouring tasks write to the
    // same memory.
    std::vector<char> counted(tasks, 0);
    ProgressGate quiet(nullptr, "Counting coordinates");
    runParallel(tasks, tasks > 1 ? workerCount(0) : 1, quiet, nullptr, [&](size_t t, const std::atomic<bool>&) {
        const size_t from = n * t / tasks, to = n * (t + 1) / tasks;
        counted[t] = countDistinct(v + from, to - from, kLimit, parts[t]);
    });
    Counted all;
    // One slice with too many distinct values is enough to drop the counts of all slices, as a
    // partial list would miss rows.
    if (std::all_of(counted.begin(), counted.end(), [](char c) { return c; })) {
        for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
        // The same coordinate may come from several slices; sorting brings its entries together
        // for the merge below.
        std::sort(all.begin(), all.end());
    } else {
        // Scattered values: sort them all.
        std::vector<double> values;
        values.reserve(n);
        // Zero is normalised and non-finite values are dropped as in countDistinct, so both ways
        // give the same list.
        for (size_t i = 0; i < n; ++i)
            if (std::isfinite(v[i])) values.push_back(v[i] == 0 ? 0.0 : v[i]);
        std::sort(values.begin(), values.end());
        for (double d : values) all.emplace_back(d, 1);
    }
    Counted merged;
    // Equal values are adjacent by now, so comparing with the last entry suffices. Slices holding
    // (5, 3) and (5, 4) merge to (5, 7).
    for (auto& [d, c] : all) {
        if (!merged.empty() && merged.back().first == d) merged.back().second += c;
        else merged.emplace_back(d, c);
    }
    return merged;
}

/// Spacing of the grid lines through the values v[0, n); 0 when there is one line only
/// or the lines follow no common step.
double inferSpacing(const double* v, size_t n)
{
    const Counted values = distinctValues(v, n);
    if (values.empty()) return 0.0;
    size_t total = 0;
    for (auto& [d, c] : values) total += c;
    if (total < 2) return 0.0;
    // The values are sorted, so the largest magnitude is at one of the two ends.
    const double tol = toleranceFor(std::max(std::fabs(values.front().first), std::fabs(values.back().first)));
    // Lines: clusters of nearly equal values, represented by their means.
    std::vector<double> lines;
    // Each value weighs as often as it occurs, so a rare, badly rounded coordinate hardly moves
    // the mean of its line.
    long double sum = 0;
    size_t count = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0 && values[i].first - values[i - 1].first > tol) {
            lines.push_back(static_cast<double>(sum / static_cast<long double>(count)));
            sum = 0;
            count = 0;
        }
        sum += static_cast<long double>(values[i].first) * static_cast<long double>(values[i].second);
        count += values[i].second;
    }
    // The loop closes a cluster only when the next one starts, so the last one is closed here.
    lines.push_back(static_cast<double>(sum / static_cast<long double>(count)));
    if (lines.size() < 2) return 0.0;
    // The smallest gap is the first guess; it may still be too large when no two neighbouring
    // lines are a single step apart.
    double step = std::numeric_limits<double>::infinity();
    for (size_t i = 1; i < lines.size(); ++i) step = std::min(step, lines[i] - lines[i - 1]);
    for (size_t i = 1; i < lines.size(); ++i) {
        const double gap = lines[i] - lines[i - 1];
        const double r = gap / step;
        // Lines at 0, 20 and 50 start with step 20; the gap of 50 is 2.5 steps, so the step falls
        // to their common divisor 10. The remainder is multiplied by the step to compare lengths,
        // not ratios. A new step divides the old one, so the gaps already passed still match.
        if (std::fabs(r - std::round(r)) * step > 2 * tol) step = commonStep(step, gap, 2 * tol);
        if (step < kMinSpacing) return 0.0;
    }
    // The whole extent averages out the rounding of single coordinates.
    const double extent = lines.back() - lines.front();
    // With lines from 0 to 1000.001 and a step guessed as 9.998, the extent makes 100 steps and
    // the spacing becomes 10.00001.
    const double steps = std::round(extent / step);
    if (steps < 1) return 0.0;
    // The allowed change shrinks with the number of steps, so for steps of 1 or more it adds up to
    // about 1e-3 over the whole extent. In the example above, 10.00001 becomes 10.
    return snap(extent / steps, 1e-7 + 1e-3 / steps / std::max(step, 1.0));
}

// Runs on the calling thread in row order, so its callers may update plain locals and ties go to
// the earlier row.
template <class F>
void forEachRow(const CoordinateColumns& c, F f)
{
    for (size_t i = 0; i < c.count; ++i) f(i, c.x[i], c.y[i], c.z[i]);
}

/// Runs f(slice, from, to, stop) over slices of the rows [0, n) on the workers; `gate`
/// (may be null) gets the share of rows done and may stop the work (code 9).
template <class F>
void overRows(size_t n, ProgressGate* gate, size_t slices, F f)
{
    // Stands in for the gate when the caller gave none, since runParallel takes one by reference.
    ProgressGate quiet(nullptr, "Checking the rows");
    std::atomic<size_t> done{0};
    runParallel(
        slices, slices > 1 ? workerCount(0) : 1, gate ? *gate : quiet,
        [&] { return n ? static_cast<double>(done.load()) / static_cast<double>(n) : 1.0; },
        [&](size_t t, const std::atomic<bool>& stop) {
            // Neighbouring slices share their bounds, so no row is missed or taken twice: 10 rows
            // in 3 slices give 0-3, 3-6 and 6-10.
            const size_t from = n * t / slices, to = n * (t + 1) / slices;
            f(t, from, to, stop);
            // A slice counts as done in full even if f returned early, so the share moves slice by
            // slice and not row by row.
            done += to - from;
        });
}

/// Slices of about 64k rows, at most 256.
size_t slicesOf(size_t n) { return std::max<size_t>(1, std::min<size_t>(256, n / kRowsPerCheck)); }

// Null columns are accepted when there are no rows, since nothing is then read from them.
void requireColumns(const CoordinateColumns& c)
{
    if (c.count && (!c.x || !c.y || !c.z))
        throw IException(ErrorCode::INVALID_ARGUMENT, "The X, Y and Z coordinates are all needed.");
}

void requirePositive(const Vector3d& spacing)
{
    // Written as a negated "greater than" so that NaN is refused along with zero and negative
    // values.
    if (!(spacing.x > 0 && spacing.y > 0 && spacing.z > 0))
        throw IException(ErrorCode::INVALID_ARGUMENT, "The block dimensions must be positive.");
}

// Infers each axis on its own. The origin serves only as the pivot: it shifts the turned values
// but leaves the distances between lines alone. An axis without a common step comes back as 0,
// which callers must handle.
Vector3d spacingsInFrame(const CoordinateColumns& coords, double azimuth, const Vector3d& origins,
                         ProgressGate* gate)
{
    requireColumns(coords);
    // Unturned about (0, 0), the grid's frame is the world's: the columns themselves.
    const double* x = coords.x;
    const double* y = coords.y;
    std::vector<double> u, v;
    if (azimuth != 0.0 || origins.x != 0.0 || origins.y != 0.0) {
        const Frame frame(azimuth, origins.x, origins.y);
        u.resize(coords.count);
        v.resize(coords.count);
        for (size_t i = 0; i < coords.count; ++i) {
            frame.toLocal(coords.x[i], coords.y[i], u[i], v[i]);
            if (gate && i % kRowsPerCheck == 0) gate->checkAbort();
        }
        x = u.data();
        y = v.data();
    }
    if (gate) gate->progress(0.25);
    Vector3d s;
    s.x = inferSpacing(x, coords.count);
    if (gate) {
        gate->progress(0.5);
        gate->checkAbort();
    }
    s.y = inferSpacing(y, coords.count);
    if (gate) {
        gate->progress(0.75);
        gate->checkAbort();
    }
    // Height is not affected by the azimuth, so the z column is used as it stands.
    s.z = inferSpacing(coords.z, coords.count);
    if (gate) gate->progress(1.0);
    return s;
}

/// Offset of a row from its cell's centroid, in spacings, per axis; false off the grid.
bool fits(const GridGeometry& g, const Frame& frame, double x, double y, double z, Vector3s& cell)
{
    double u, v;
    frame.toLocal(x, y, u, v);
    // Measured in spacings from the corner, the centroid of cell i lies at i + 0.5. With origin
    // 100 and spacing 10, x = 125.05 gives 2.505, which is 0.005 from 2.5 and falls in cell 2; x =
    // 126 gives 2.6 and is off.
    const double t[3] = {u / g.spacings.x, v / g.spacings.y, (z - g.origins.z) / g.spacings.z};
    const size_t n[3] = {g.sizes.x, g.sizes.y, g.sizes.z};
    size_t idx[3];
    for (int a = 0; a < 3; ++a) {
        // Must come first: each comparison below is false for NaN, which would then reach the
        // cast.
        if (!std::isfinite(t[a])) return false;
        const double i = std::floor(t[a]);
        // The range is checked as a double, because casting a negative or huge value to size_t is
        // undefined.
        if (i < 0 || i >= static_cast<double>(n[a])) return false;
        if (std::fabs(t[a] - (i + 0.5)) > kFitTolerance) return false;
        idx[a] = static_cast<size_t>(i);
    }
    cell = {idx[0], idx[1], idx[2]};
    return true;
}

bool validGrid(const GridGeometry& g)
{
    // The comparisons are false for NaN spacings, so those are refused without a check of their
    // own.
    return g.spacings.x > 0 && g.spacings.y > 0 && g.spacings.z > 0 && g.sizes.x > 0 &&
           g.sizes.y > 0 && g.sizes.z > 0 && std::isfinite(g.azimuth) &&
           std::isfinite(g.origins.x) && std::isfinite(g.origins.y) && std::isfinite(g.origins.z);
}

bool checkFit(const CoordinateColumns& coords, const GridGeometry& grid, ProgressGate* gate)
{
    requireColumns(coords);
    // No rows means no fit, so an empty import does not pass as valid for whatever grid it is
    // given.
    if (coords.count == 0 || !validGrid(grid)) return false;
    const Frame frame(grid.azimuth, grid.origins.x, grid.origins.y);
    // Shared by the slices so that one bad row ends the work of all. Relaxed loads suffice, since
    // a late view costs only a few more rows and the result is read after the slices are done.
    std::atomic<bool> off{false};
    overRows(coords.count, gate, slicesOf(coords.count), [&](size_t, size_t from, size_t to, const std::atomic<bool>& stop) {
        Vector3s cell;
        for (size_t i = from; i < to && !off.load(std::memory_order_relaxed) && !stop.load(std::memory_order_relaxed); ++i)
            if (!fits(grid, frame, coords.x[i], coords.y[i], coords.z[i], cell)) off = true;
    });
    if (gate) gate->progress(1.0);
    return !off;
}

/// Origin, spacings and sizes for a known azimuth; empty when they cannot be found.
std::optional<GridGeometry> gridAt(const CoordinateColumns& coords, double azimuth)
{
    GridGeometry g;
    g.azimuth = azimuth;
    // The origin is not known yet, so the frame is turned about (0, 0); spacings do not depend on
    // the pivot.
    g.spacings = parseSpacingsFromCoordinates(coords, azimuth, Vector3d{});
    double largest = std::max({g.spacings.x, g.spacings.y, g.spacings.z});
    if (!(largest > 0)) return std::nullopt;
    // An axis with a single line, such as one level of blocks, has no spacing of its own and
    // borrows the largest: 10, 5, 0 becomes 10, 5, 10. With no spacing on any axis there is
    // nothing to borrow, hence the exit above.
    for (double* s : {&g.spacings.x, &g.spacings.y, &g.spacings.z})
        if (!(*s > 0)) *s = largest;
    // Minimum corner in the frame turned about (0, 0), taken back to world coordinates.
    const Frame atZero(azimuth, 0.0, 0.0);
    const size_t slices = slicesOf(coords.count);
    std::vector<std::array<double, 3>> lows(slices);
    overRows(coords.count, nullptr, slices, [&](size_t t, size_t from, size_t to, const std::atomic<bool>&) {
        const double inf = std::numeric_limits<double>::infinity();
        double lu = inf, lv = inf, lz = inf;
        for (size_t i = from; i < to; ++i) {
            double u, v;
            atZero.toLocal(coords.x[i], coords.y[i], u, v);
            // The argument order matters: std::min returns its first argument when the second is
            // NaN, so an incomplete row cannot replace the minimum.
            lu = std::min(lu, u);
            lv = std::min(lv, v);
            lz = std::min(lz, coords.z[i]);
        }
        lows[t] = {lu, lv, lz};
    });
    double minU = std::numeric_limits<double>::infinity(), minV = minU, minZ = minU;
    for (auto& l : lows) {
        minU = std::min(minU, l[0]);
        minV = std::min(minV, l[1]);
        minZ = std::min(minZ, l[2]);
    }
    if (!std::isfinite(minU) || !std::isfinite(minV) || !std::isfinite(minZ)) return std::nullopt;
    // The half block is taken off in the turned frame, where the block edges run along the axes: a
    // lowest centroid at 105 with spacing 10 puts the edge at 100.
    atZero.toWorld(minU - g.spacings.x / 2, minV - g.spacings.y / 2, g.origins.x, g.origins.y);
    g.origins.z = minZ - g.spacings.z / 2;
    // Only an unturned corner can be expected to be a short decimal; x and y of a turned one are
    // left as computed.
    if (azimuth == 0.0) {
        g.origins.x = snap(g.origins.x, 1e-12);
        g.origins.y = snap(g.origins.y, 1e-12);
    }
    g.origins.z = snap(g.origins.z, 1e-12);
    g.sizes = parseSizesFromCoordinates(coords, azimuth, g.spacings, g.origins);
    // Everything above is a guess until each row is found near a centroid. A wrong azimuth, a
    // wrong spacing or a row that is not finite ends here as "no grid".
    if (!isValidGridFromCoordinates(coords, g)) return std::nullopt;
    return g;
}

double normalizeAzimuth(double az)
{
    // A quarter turn only swaps the two axes, so angles are folded into the range from 0 up to but
    // excluding 90: -30 becomes 60.
    az = std::fmod(az, 90.0);
    if (az < 0) az += 90.0;
    if (az >= 90.0 - 1e-9) az = 0.0;
    // Prefers the shortest decimal within 2e-4, so 29.9999 becomes 30. With four decimals the
    // rounding is off by at most 5e-5, so a finite angle always leaves the loop here.
    for (int k = 0; k <= 4; ++k) {
        const double f = std::pow(10.0, k);
        const double s = std::round(az * f) / f;
        // Rounding can reach 90 again, as for 89.9999, and that has to be folded back to 0.
        if (std::fabs(s - az) <= 2e-4) return s >= 90.0 ? 0.0 : s;
    }
    return az;
}

}  // namespace

// Looser than fits(): a point anywhere in a block counts, not just one near its centre. A point on
// a shared face belongs to the block with the higher index, and `cell` is left alone when the
// result is false.
bool GridGeometry::cellOf(const Vector3d& p, Vector3s& cell) const
{
    if (!validGrid(*this)) return false;
    const Frame frame(azimuth, origins.x, origins.y);
    double u, v;
    frame.toLocal(p.x, p.y, u, v);
    const double t[3] = {u / spacings.x, v / spacings.y, (p.z - origins.z) / spacings.z};
    const size_t n[3] = {sizes.x, sizes.y, sizes.z};
    size_t idx[3];
    for (int a = 0; a < 3; ++a) {
        const double i = std::floor(t[a]);
        // The negated form also turns away NaN, before the cast.
        if (!(i >= 0 && i < static_cast<double>(n[a]))) return false;
        idx[a] = static_cast<size_t>(i);
    }
    cell = {idx[0], idx[1], idx[2]};
    return true;
}

Vector3d GridGeometry::centroid(const Vector3s& cell) const
{
    const Frame frame(azimuth, origins.x, origins.y);
    Vector3d out;
    // Cell indices start at 0 and the centre is half a block further: origin 100, spacing 10 and
    // cell 2 give 125. The index is not checked against the sizes, so cells outside the grid get a
    // position too.
    frame.toWorld((static_cast<double>(cell.x) + 0.5) * spacings.x,
                  (static_cast<double>(cell.y) + 0.5) * spacings.y, out.x, out.y);
    out.z = origins.z + (static_cast<double>(cell.z) + 0.5) * spacings.z;
    return out;
}

Vector3d parseSpacingsFromCoordinates(const CoordinateColumns& coords)
{
    return spacingsInFrame(coords, 0.0, Vector3d{}, nullptr);
}

Vector3d parseOriginsFromCoordinates(const CoordinateColumns& coords, const Vector3d& spacing)
{
    requireColumns(coords);
    Vector3d lo{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                std::numeric_limits<double>::infinity()};
    // NaN leaves the minimum as it is. If no row has a value on some axis, its minimum stays
    // infinite and the check below throws.
    forEachRow(coords, [&](size_t, double x, double y, double z) {
        lo.x = std::min(lo.x, x);
        lo.y = std::min(lo.y, y);
        lo.z = std::min(lo.z, z);
    });
    if (!std::isfinite(lo.x) || !std::isfinite(lo.y) || !std::isfinite(lo.z))
        throw IException(ErrorCode::INVALID_ARGUMENT, "The coordinates hold no values.");
    // Holds for an unturned grid only, as the half block is taken off along the world axes. A
    // lowest x of 105 with spacing 10 gives 100.
    return {snap(lo.x - spacing.x / 2, 1e-12), snap(lo.y - spacing.y / 2, 1e-12),
            snap(lo.z - spacing.z / 2, 1e-12)};
}

Vector3s parseSizesFromCoordinates(const CoordinateColumns& coords, const Vector3d& spacing,
                                   const Vector3d& origin)
{
    return parseSizesFromCoordinates(coords, 0.0, spacing, origin);
}

Vector3d parseSpacingsFromCoordinates(const CoordinateColumns& coords, double azimuth,
                                      const Vector3d& origins)
{
    return spacingsInFrame(coords, azimuth, origins, nullptr);
}

Vector3s parseSizesFromCoordinates(const CoordinateColumns& coords, double azimuth,
                                   const Vector3d& spacing, const Vector3d& origin)
{
    requireColumns(coords);
    requirePositive(spacing);
    const Frame frame(azimuth, origin.x, origin.y);
    const size_t slices = slicesOf(coords.count);
    // -1 stands for "no row at or above the origin" and becomes a count of 0 further down.
    std::vector<std::array<double, 3>> tops(slices, {-1, -1, -1});
    overRows(coords.count, nullptr, slices, [&](size_t s, size_t from, size_t to, const std::atomic<bool>&) {
        auto& top = tops[s];
        for (size_t i = from; i < to; ++i) {
            double u, v;
            frame.toLocal(coords.x[i], coords.y[i], u, v);
            const double t[3] = {u / spacing.x, v / spacing.y, (coords.z[i] - origin.z) / spacing.z};
            // The small addition keeps a value that rounding left just under a whole number from
            // dropping to the index below: 2.995 counts as 3. A centroid at 2.5 gives index 2
            // either way.
            for (int a = 0; a < 3; ++a)
                if (std::isfinite(t[a])) top[a] = std::max(top[a], std::floor(t[a] + kFitTolerance));
        }
    });
    double top[3] = {-1, -1, -1};
    for (auto& t : tops)
        for (int a = 0; a < 3; ++a) top[a] = std::max(top[a], t[a]);
    // Turns the highest index into a count, so index 2 means 3 cells. The limit is tested before
    // the cast and leaves room for the added 1.
    auto count = [](double t) -> size_t {
        if (t < 0) return 0;
        if (t >= 4e18) throw IException(ErrorCode::INVALID_ARGUMENT, "The grid would be too large.");
        return static_cast<size_t>(t) + 1;
    };
    return {count(top[0]), count(top[1]), count(top[2])};
}

bool isValidGridFromCoordinates(const CoordinateColumns& coords, const GridGeometry& grid)
{
    return checkFit(coords, grid, nullptr);
}

bool isValidImportGridFromCoordinates(const CoordinateColumns& coords, const GridGeometry& grid,
                                      ProgressCallbacks* callbacks)
{
    ProgressGate gate(callbacks, "The grid check");
    gate.info("Checking the grid");
    return checkFit(coords, grid, &gate);
}

Vector3d parseImportSpacingsFromCoordinates(const CoordinateColumns& coords, double azimuth,
                                            const Vector3d& origins,
                                            ProgressCallbacks* callbacks)
{
    ProgressGate gate(callbacks, "The block size inference");
    gate.info("Inferring block dimensions");
    gate.checkAbort();
    // Passing the gate is the only difference from parseSpacingsFromCoordinates; the spacings are
    // found in the same way.
    return spacingsInFrame(coords, azimuth, origins, &gate);
}

namespace {

/// A few scattered rows can span a grid of billions of cells that no field of the model
/// could be held in memory for: such a grid is refused with its size and cost.
std::optional<GridGeometry> refuseAbsurd(std::optional<GridGeometry> g, size_t rows)
{
    if (!g) return g;
    // Multiplied as doubles, because the product of three size_t counts could wrap and make a huge
    // grid look small.
    const double cells = double(g->sizes.x) * double(g->sizes.y) * double(g->sizes.z);
    const double bytes = cells * sizeof(double);
    // Both limits must be passed: a sparse grid that is still small in memory is kept, and so is a
    // large one that is well filled.
    if (cells > kMaxCellsPerRow * double(std::max<size_t>(rows, 1)) && bytes > kMaxSparseBytes) {
        const auto fixed = [](double x, int decimals) { return numberText(x, std::chars_format::fixed, decimals); };
        throw IException(ErrorCode::INVALID_ARGUMENT,
                         "The grid that fits the " + std::to_string(rows) + " rows has " + std::to_string(g->sizes.x) +
                             " x " + std::to_string(g->sizes.y) + " x " + std::to_string(g->sizes.z) + " = " +
                             fixed(cells, 0) + " cells, " + fixed(cells / double(std::max<size_t>(rows, 1)), 0) +
                             " per row; each field of it would take " + fixed(bytes / 1e9, 1) +
                             " GB of memory. Check the coordinates, or enter the grid by hand.");
    }
    return g;
}

}  // namespace

std::optional<GridGeometry> parseGridFromCoordinates(const CoordinateColumns& coords)
{
    requireColumns(coords);
    if (coords.count == 0) return std::nullopt;
    // The size limit is applied here and not in inferGrid, so a direct caller of inferGrid gets
    // the grid whatever its size.
    return refuseAbsurd(inferGrid(coords), coords.count);
}

std::optional<GridGeometry> inferGrid(const CoordinateColumns& coords)
{
    // Unturned is tried first, which spares such grids the neighbour search. The rows must not be
    // empty, as the first one is read below.
    if (auto g = gridAt(coords, 0.0)) return g;

    // A turned grid: the nearest neighbour of a block seen from above lies along a grid axis.
    const double x0 = coords.x[0], y0 = coords.y[0];
    if (!std::isfinite(x0) || !std::isfinite(y0)) return std::nullopt;
    const double tol = toleranceFor(std::max(std::fabs(x0), std::fabs(y0)));
    double best = std::numeric_limits<double>::infinity(), dx = 0, dy = 0;
    // The distance is taken in plan, and the tolerance leaves out the first row itself and the
    // blocks above and below it. Rows with NaN fail the comparison and are passed over.
    forEachRow(coords, [&](size_t, double x, double y, double) {
        const double d = std::hypot(x - x0, y - y0);
        if (d > tol && d < best) {
            best = d;
            dx = x - x0;
            dy = y - y0;
        }
    });
    if (!std::isfinite(best)) return std::nullopt;
    // A neighbour at (8.66, -5) lies at -30 degrees, which gives azimuth 30. It does not matter
    // which axis the neighbour lies along, since the angle is folded to a quarter turn.
    double azimuth = normalizeAzimuth(-std::atan2(dy, dx) * 180.0 / kPi);
    auto g = gridAt(coords, azimuth);

    // Refine with the row farthest away, whose index offsets are known exactly.
    const GridGeometry first = g ? *g : GridGeometry{azimuth, parseSpacingsFromCoordinates(coords, azimuth, Vector3d{}), {}, {}};
    if (first.spacings.x > 0 && first.spacings.y > 0) {
        double far = 0, fx = 0, fy = 0;
        forEachRow(coords, [&](size_t, double x, double y, double) {
            const double d = std::hypot(x - x0, y - y0);
            if (std::isfinite(d) && d > far) {
                far = d;
                fx = x - x0;
                fy = y - y0;
            }
        });
        const Frame frame(azimuth, 0.0, 0.0);
        double u, v;
        frame.toLocal(fx, fy, u, v);
        // Rounding to whole blocks recovers the true offset: with spacing 10, a far row seen at
        // (999.6, 20.3) must be at (1000, 20). The angle between the two is the error of the
        // azimuth, and a longer distance makes it more exact.
        const double lu = std::round(u / first.spacings.x) * first.spacings.x;
        const double lv = std::round(v / first.spacings.y) * first.spacings.y;
        if (far > 0 && (lu != 0 || lv != 0)) {
            // world angle = local angle + a, with a = -azimuth
            const double a = std::atan2(fy, fx) - std::atan2(lv, lu);
            const double refined = normalizeAzimuth(-a * 180.0 / kPi);
            // The refined angle is used only if it gives a grid that fits; otherwise the first
            // result stands, which may itself be empty.
            if (refined != azimuth)
                if (auto better = gridAt(coords, refined)) return better;
        }
    }
    return g;
}

size_t firstRowOffGrid(const CoordinateColumns& coords, const GridGeometry* grid, ProgressCallbacks* callbacks)
{
    requireColumns(coords);
    ProgressGate gate(callbacks, "The grid check");
    gate.info("Looking for the rows off the grid");
    // Three cases follow: with no grid only non-finite coordinates count as off, with an unusable
    // grid every row does, and with a usable one fits() decides.
    const bool usable = grid && validGrid(*grid);
    const Frame frame = usable ? Frame(grid->azimuth, grid->origins.x, grid->origins.y) : Frame(0.0, 0.0, 0.0);
    const size_t slices = slicesOf(coords.count);
    std::vector<size_t> firstOff(slices, SIZE_MAX);
    overRows(coords.count, &gate, slices, [&](size_t s, size_t from, size_t to, const std::atomic<bool>& stop) {
        Vector3s cell;
        for (size_t i = from; i < to && !stop.load(std::memory_order_relaxed); ++i) {
            const double x = coords.x[i], y = coords.y[i], z = coords.z[i];
            const bool off = !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) ||
                             (grid && (!usable || !fits(*grid, frame, x, y, z, cell)));
            if (off) {
                // A slice may stop at its own first hit but must not stop the others, because an
                // earlier slice can still find a lower row. The minimum over the slices is then
                // the first row of all.
                firstOff[s] = i;
                return;
            }
        }
    });
    gate.progress(1.0);
    return coords.count ? *std::min_element(firstOff.begin(), firstOff.end()) : SIZE_MAX;
}

// Looks, axis by axis, for a multiple of the spacing that nearly all rows keep to. This shows
// where a few stray rows have forced the inferred spacing to be finer than the rest needs.
std::vector<CoarserSpacing> coarserSpacings(const CoordinateColumns& coords, const GridGeometry& grid)
{
    requireColumns(coords);
    std::vector<CoarserSpacing> out;
    if (coords.count == 0 || !validGrid(grid)) return out;
    // The rows' coordinates in the grid's frame.
    const double* axes[3] = {coords.x, coords.y, coords.z};
    std::vector<double> u, v;
    // For an unturned grid the world columns serve directly. Their offset from the origin does not
    // matter, as lines are counted from the lowest value.
    if (grid.azimuth != 0.0) {
        const Frame frame(grid.azimuth, grid.origins.x, grid.origins.y);
        u.resize(coords.count);
        v.resize(coords.count);
        for (size_t i = 0; i < coords.count; ++i) frame.toLocal(coords.x[i], coords.y[i], u[i], v[i]);
        axes[0] = u.data();
        axes[1] = v.data();
    }
    const double spacings[3] = {grid.spacings.x, grid.spacings.y, grid.spacings.z};
    for (int a = 0; a < 3; ++a) {
        const double step = spacings[a];
        const Counted values = distinctValues(axes[a], coords.count);
        if (values.size() < 3) continue;
        // Grid lines as whole steps from the first one, with the rows on each.
        std::vector<std::pair<long long, size_t>> lines;
        size_t total = 0;
        for (const auto& [d, c] : values) {
            const double k = (d - values.front().first) / step;
            // Keeps llround within range. The values ascend, so all later ones would be too far as
            // well, and the loop can end; they are then missing from `total` too.
            if (!(std::fabs(k) < 4e15)) break;
            const long long line = std::llround(k);
            // Values that differ only by rounding land on the same whole step, so their rows are
            // added to one line.
            if (!lines.empty() && lines.back().first == line) lines.back().second += c;
            else lines.emplace_back(line, c);
            total += c;
        }
        if (lines.size() < 3 || total == 0) continue;
        // Candidates: the most frequent gaps between neighbouring lines.
        std::unordered_map<long long, size_t> gapCounts;
        for (size_t i = 1; i < lines.size(); ++i) ++gapCounts[lines[i].first - lines[i - 1].first];
        std::vector<std::pair<size_t, long long>> gaps;  // (how often, steps)
        for (const auto& [g, often] : gapCounts) gaps.emplace_back(often, g);
        // Descending by frequency, and by width among equals, so the cut to eight keeps the most
        // common gaps.
        std::sort(gaps.rbegin(), gaps.rend());
        if (gaps.size() > 8) gaps.resize(8);
        long long bestMultiple = 0, bestPhase = 0;
        size_t bestRows = 0;
        for (const auto& candidate : gaps) {
            const long long multiple = candidate.second;
            // A multiple of 1 is the grid's own spacing. Only a wider one than the best so far is
            // worth testing, and the upper bound limits the size of the phase table.
            if (multiple < 2 || multiple <= bestMultiple || multiple > (1 << 20)) continue;
            // The phase (line modulo the multiple) that holds the most rows.
            std::vector<size_t> phases(static_cast<size_t>(multiple), 0);
            for (const auto& [line, rows] : lines) phases[static_cast<size_t>(((line % multiple) + multiple) % multiple)] += rows;
            const auto top = std::max_element(phases.begin(), phases.end());
            // If all rows share one phase there is no stray row to point at, so the candidate is
            // passed over.
            if (*top < total && double(*top) >= kCoarserSpacingShare * double(total)) {
                bestMultiple = multiple;
                bestPhase = top - phases.begin();
                bestRows = *top;
            }
        }
        if (!bestMultiple) continue;
        CoarserSpacing hint;
        hint.axis = a;
        hint.spacing = snap(step * double(bestMultiple), 1e-9);
        hint.share = double(bestRows) / double(total);
        hint.firstRowOff = SIZE_MAX;
        const double first = values.front().first;
        // Goes through the rows in file order, not by value, so the row reported is the first one
        // a reader of the file would meet.
        for (size_t i = 0; i < coords.count && hint.firstRowOff == SIZE_MAX; ++i) {
            const double d = axes[a][i];
            if (!std::isfinite(d)) continue;
            const long long line = std::llround((d - first) / step);
            // Uses the same starting value and the same modulo as the phase count, so a row is
            // judged here as it was counted there.
            if (((line % bestMultiple) + bestMultiple) % bestMultiple != bestPhase) hint.firstRowOff = i;
        }
        if (hint.firstRowOff != SIZE_MAX) out.push_back(hint);
    }
    return out;
}

// Gives the cell index of each row, in row order. It is all or nothing: one row off the centres,
// or two rows in one block, makes the call throw.
RowCells placeRowsInGrid(const CoordinateColumns& coords, const GridGeometry& grid, ProgressCallbacks* callbacks)
{
    requireColumns(coords);
    ProgressGate gate(callbacks, "Placing the blocks");
    gate.info("Placing blocks in the grid");
    if (!validGrid(grid))
        throw IException(ErrorCode::INVALID_ARGUMENT,
                         "The grid needs positive block dimensions and counts.");
    // Every model column holds one value per cell, so a grid beyond 2^32 cells could
    // never be stored; refuse it before sizing anything by it.
    const double cellCount = static_cast<double>(grid.sizes.x) * static_cast<double>(grid.sizes.y) *
                             static_cast<double>(grid.sizes.z);
    if (cellCount > 4294967296.0)
        throw IException(ErrorCode::INVALID_ARGUMENT, "The grid has too many blocks.");
    const Frame frame(grid.azimuth, grid.origins.x, grid.origins.y);
    RowCells cells(coords.count);  // every entry is set below, or the call throws
    // Cells on the workers; of the rows that have none, the first one is reported.
    const size_t slices = slicesOf(coords.count);
    std::vector<size_t> firstOff(slices, SIZE_MAX);
    overRows(coords.count, &gate, slices, [&](size_t s, size_t from, size_t to, const std::atomic<bool>& stop) {
        Vector3s cell;
        for (size_t i = from; i < to && !stop.load(std::memory_order_relaxed); ++i) {
            if (!fits(grid, frame, coords.x[i], coords.y[i], coords.z[i], cell)) {
                firstOff[s] = i;
                return;
            }
            cells[i] = grid.index(cell);
        }
    });
    // With no rows there is still one slice, so the range is not empty, and the call goes on to
    // return an empty list.
    const size_t off = *std::min_element(firstOff.begin(), firstOff.end());
    if (off != SIZE_MAX) {
        const double x = coords.x[off], y = coords.y[off], z = coords.z[off];
        // An incomplete row and a misplaced one both fail fits(); they are told apart only here,
        // for the message. Rows in messages count from 1.
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
            throw IException(ErrorCode::PARSE, "Row " + std::to_string(off + 1) + " has no complete coordinates.");
        const auto coordinate = [](double v) { return numberText(v, std::chars_format::general, 12); };
        throw IException(ErrorCode::PARSE, "Row " + std::to_string(off + 1) + " at (" + coordinate(x) + ", " +
                                               coordinate(y) + ", " + coordinate(z) +
                                               ") does not lie at the centre of a block of the grid.");
    }
    // One bit per cell keeps the duplicate check small: 100 cells take two words, and the limit of
    // 2^32 cells takes 512 MiB.
    std::vector<uint64_t> taken((grid.size3D() + 63) / 64, 0);
    // Done on one thread in row order, so the row reported as the second in a block is the first
    // such row in the file.
    for (size_t i = 0; i < coords.count; ++i) {
        const size_t index = cells[i];
        const uint64_t bit = uint64_t(1) << (index % 64);
        if (taken[index / 64] & bit) {
            // The bits do not tell which row set them, so the earlier row is searched for, but
            // only once a duplicate is certain. The search finds it before reaching i.
            size_t other = 0;
            while (other < i && cells[other] != index) ++other;
            throw IException(ErrorCode::PARSE, "Rows " + std::to_string(other + 1) + " and " +
                                                   std::to_string(i + 1) +
                                                   " lie in the same block of the grid.");
        }
        taken[index / 64] |= bit;
    }
    gate.progress(1.0);
    return cells;
}

}  // namespace oldb
