#pragma once
// Basic types, enumerations, constants, the failure type and the progress record of
// the project database. Every deliverable includes this header; it carries the
// constant name tables over the enumerations, built before main and never changed.

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace oldb {

class IVariable;

/// Id of a tree, scenario, model, variable, surface, destination or group.
/// 0 and all-ones mean "no id"; the library never hands out either.
using Id = uint32_t;
/// A period number, counted from 1. A period range is keyed by its first period.
using Period = uint32_t;
/// One cell of a column; the alternative's index equals the field's DataType.
using Data = std::variant<int32_t, double, std::string>;

template <class T>
struct Vector2 {
    T x{}, y{};
};
template <class T>
struct Vector3 {
    T x{}, y{}, z{};
};
using Vector2s = Vector2<size_t>;  ///< cell indices or block counts
using Vector3s = Vector3<size_t>;
using Vector2d = Vector2<double>;  ///< coordinates, spacings, origins (metres)
using Vector3d = Vector3<double>;
using Vector3v = Vector3<std::shared_ptr<IVariable>>;  ///< X, Y, Z fields; empty = unset

/// Selects candidates of an id listing; an empty filter selects every object.
template <class T>
using Filter = std::function<bool(std::shared_ptr<T>)>;
/// Tree id to the chosen scenario ids; a tree is present only with a non-empty set.
using Selection = std::unordered_map<Id, std::set<Id>>;
/// Result of the list functions, in the database's order.
using IdNameList = std::vector<std::pair<Id, std::string>>;

inline constexpr Id UNDEFINED_ID = 0;
/// No period; as the end of a period range, the open end of the last range.
inline constexpr Period UNDEFINED_PERIOD = 4294967295u;
/// An unset lower limit (production of a process, constraint minimum, recovery).
inline constexpr double UNDEFINED_VALUE = -std::numeric_limits<double>::infinity();
/// No limit (production, stockpile, constraint maximum, vertical advance).
inline constexpr double UNLIMITED_VALUE = std::numeric_limits<double>::infinity();

/// Longest horizon of a scenario: the engine schedules at most this many periods, and a
/// result holds at most this many.
inline constexpr uint32_t MAX_PERIODS = 100;
/// Last period a range may end at: 0 and UNDEFINED_PERIOD mark the open end, and every
/// other end leaves the next range a start the engine can count to (below 2^31 - 1).
inline constexpr Period MAX_PERIOD_END = 2147483646u;
/// Largest magnitude of a block value the engine computes with (economic values, grades
/// and sums under a bound, densities, weights). Beyond it sums of block values lose the
/// small values, and the linear programs of the engine fail: a missing value is an empty
/// cell (NaN), never a sentinel such as -1e30.
inline constexpr double MAX_BLOCK_VALUE = 1e15;
/// Largest product of the magnitudes of a scenario's economic values summed over its blocks
/// and the number of those blocks: a forbidden or forced block (surface limits, vertical
/// advance) weighs the sum of all values, and the engine's linear programs add up such
/// weights over many blocks at once (they stop beyond 1e25).
inline constexpr double MAX_VALUE_SCALE = 1e24;

// Enumerations: scoped, 64-bit underlying integer, values fixed (they are stored).
enum class SortOrder : int64_t { Ascending = 0, Descending = 1 };
enum class VariableUnit : int64_t {
    DEGREE = 0,
    DESTINATION_INDEX = 1,
    METER = 2,
    MONEY = 3,
    TONNAGE_PER_CUBIC_METER = 4,
    PERCENT = 5,
    PPM = 6,
    UNDEFINED = 7
};
enum class DataType : int64_t { INT = 0, DOUBLE = 1, STRING = 2 };
enum class VariableType : int64_t {
    X = 0,
    Y = 1,
    Z = 2,
    AVERAGE = 3,
    DENSITY = 4,
    ECONOMIC = 5,
    RECOVERY = 6,
    SLOPE = 7,
    SUM = 8,
    PREDEFINED_DESTINATIONS = 9,
    SKIP = 10,
    OTHER = 11
};
enum class VariableSource : int64_t { USER = 0, RESULT = 1 };
enum class SurfaceSource : int64_t { USER = 0, RESULT = 1 };
/// Callers use 2 as "all types" in their own filters; it is never stored.
enum class DestinationType : int64_t { PROCESS = 0, DUMP = 1 };
enum class ScenarioStatus : int64_t {
    INVALID_INPUT_DATA = 0,
    INVALID_DESTINATIONS = 1,
    INVALID_ECONOMICS = 2,
    CAN_RUN = 4
};
enum class MethodType : int64_t { AVERAGE = 0, SIMULATIONS = 1 };
enum class FileType : int64_t { MINED = 0, ALL = 1 };
enum class RouteType : int64_t { DESTINATION = 0, GROUP = 1, NONE = 2 };
enum class ResultType : int64_t {
    EXPECTED = 0,
    STOCK_IN = 1,
    STOCK_OUT = 2,
    MIN = 3,
    MAX = 4,
    P10 = 5,
    P90 = 6
};
enum class ResultVariableType : int64_t {
    MINED_BLOCK = 0,
    PERIOD_MINED = 1,
    PERIOD_PROCESSED = 2,
    DESTINATION = 3
};
enum class ResultSurfaceType : int64_t { TOPOGRAPHY = 0, PERIOD = 1 };
enum class ResultIndicatorType : int64_t {
    NPV = 0,
    PRODUCTION = 1,
    GRADE = 2,
    METAL = 3,
    SUM = 4,
    AVERAGE = 5
};

/// Failure codes of IException.
namespace ErrorCode {
inline constexpr int INTERNAL = 1;
inline constexpr int FILE_IO = 2;
inline constexpr int INVALID_ARGUMENT = 3;
inline constexpr int UNKNOWN_ID = 4;
inline constexpr int NOT_FOUND = 5;  ///< a keyed entry such as a constraint is absent
inline constexpr int UNSUPPORTED_FORMAT = 6;
inline constexpr int PARSE = 7;
inline constexpr int IN_USE = 8;
inline constexpr int ABORTED = 9;  ///< cancelled through the progress callbacks
}  // namespace ErrorCode

/// The library's failure: a message that reads well on its own, and a numeric code.
class IException : public std::runtime_error {
public:
    IException(int code, const std::string& message);
    /// As above, for an operation that stopped while it wrote over a file where it stands.
    IException(int code, const std::string& message, bool writtenInPlace);
    const std::string& message() const { return message_; }
    int code() const { return code_; }
    /// The operation stopped (whatever its code: 9 for a cancel) while it wrote over a
    /// file where it stands, as no file made beside it could replace it: that file is now
    /// empty, or holds only part of what was written. The message says so in words too.
    bool writtenInPlace() const { return writtenInPlace_; }

private:
    int code_;
    std::string message_;
    bool writtenInPlace_ = false;
};

/// Callbacks of long operations; any member may be empty. Called on the thread
/// that runs the operation.
struct ProgressCallbacks {
    void* context = nullptr;
    std::function<void(void*, double)> progress;              ///< completed share, 0..1
    std::function<void(void*, const std::string&)> info;      ///< status text, UTF-8
    std::function<bool(void*)> aborted;                       ///< true = cancel requested
    std::function<void(void*)> refresh;
    std::function<int(void*, const std::string&)> question;  ///< yes/no; 1 means "No"
};

// Name tables over the enumerations; each covers its whole key enumeration.
extern const std::unordered_map<DataType, std::string> DATA_TYPES_NAMES;
extern const std::unordered_map<DataType, Data> DATA_TYPES_MAX_VALUES;
extern const std::unordered_map<DataType, Data> DATA_TYPES_MIN_VALUES;
extern const std::unordered_map<VariableType, std::string> VARIABLES_TYPES_NAMES;
extern const std::unordered_map<VariableType, bool> VARIABLES_TYPES_FLAGS;
extern const std::unordered_map<VariableUnit, std::string> VARIABLES_UNITS_NAMES;
/// Allowed value types per field type; the first entry is the default of a new field.
extern const std::unordered_map<VariableType, std::vector<DataType>> VARIABLES_VALID_DATA_TYPES;
extern const std::unordered_map<VariableType, std::vector<VariableUnit>> VARIABLES_VALID_UNITS;

}  // namespace oldb
