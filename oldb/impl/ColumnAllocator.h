#pragma once
// Memory of large columns, and the number of cores the library's workers may use.
// Internal to the library; the parsing core uses it too, so that a parsed column
// becomes a stored one without a copy.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace oldb::impl {

/// Cores this process may run on (its affinity mask), at least 1.
unsigned usableCores();

/// `bytes` of zeroed memory for a large column or buffer: mapped straight from the
/// kernel in huge pages where it can, with every page in place before it is returned
/// (on several threads for large blocks). A page touched for the first time costs far
/// more than filling it; this takes them all in one go. Throws std::bad_alloc.
void* allocateLarge(size_t bytes);
void releaseLarge(void* p, size_t bytes) noexcept;
/// Maps the pages of a file mapped for reading in one go, on several threads.
void mapPagesIn(const void* p, size_t bytes);
/// Blocks from this size on come from allocateLarge.
inline constexpr size_t kLargeBlock = size_t(4) << 20;
/// Address space for up to `bytes` whose pages are mapped (zeroed) on first touch, for a
/// column written before its length is known; nullptr when the system refuses it.
void* reserveLarge(size_t bytes) noexcept;
/// Gives back all but the first `used` bytes of a reservation of `reserved` bytes, so
/// that releaseLarge(p, used) frees the rest.
void trimLarge(void* p, size_t reserved, size_t used) noexcept;

/// A block the next allocation of kLargeBlock or more on this thread returns (adoptLarge).
inline thread_local void* adoptedBlock = nullptr;

/// Allocator of column vectors: large blocks from allocateLarge, and numbers left
/// unset by default construction, so that a vector sized for a reader is not written
/// twice.
template <class T>
struct ColumnAllocator {
    using value_type = T;
    ColumnAllocator() = default;
    template <class U>
    ColumnAllocator(const ColumnAllocator<U>&) noexcept
    {
    }
    T* allocate(size_t n)
    {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        const size_t bytes = n * sizeof(T);
        if (bytes >= kLargeBlock && adoptedBlock) return static_cast<T*>(std::exchange(adoptedBlock, nullptr));
        if (bytes >= kLargeBlock) return static_cast<T*>(allocateLarge(bytes));
        return static_cast<T*>(::operator new(bytes));
    }
    void deallocate(T* p, size_t n) noexcept
    {
        const size_t bytes = n * sizeof(T);
        if (bytes >= kLargeBlock) releaseLarge(p, bytes);
        else ::operator delete(p);
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        if constexpr (sizeof...(Args) == 0) ::new (static_cast<void*>(p)) U;
        else ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <class U>
    bool operator==(const ColumnAllocator<U>&) const noexcept
    {
        return true;
    }
    template <class U>
    bool operator!=(const ColumnAllocator<U>&) const noexcept
    {
        return false;
    }
};

/// A column's values compare with a plain vector's (found by argument lookup).
template <class T>
bool operator==(const std::vector<T, ColumnAllocator<T>>& a, const std::vector<T>& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}
template <class T>
bool operator==(const std::vector<T>& a, const std::vector<T, ColumnAllocator<T>>& b)
{
    return b == a;
}

using IntVector = std::vector<int32_t, ColumnAllocator<int32_t>>;
using DoubleVector = std::vector<double, ColumnAllocator<double>>;

/// The first `n` values of a reservation (reserveLarge) of `reserved` bytes as a column,
/// without a copy where the column is a large block; the reservation is used up.
template <class T>
std::vector<T, ColumnAllocator<T>> adoptLarge(T* p, size_t reserved, size_t n)
{
    std::vector<T, ColumnAllocator<T>> v;
    if (n * sizeof(T) < kLargeBlock) {
        v.assign(p, p + n);
        releaseLarge(p, reserved);
        return v;
    }
    trimLarge(p, reserved, n * sizeof(T));
    adoptedBlock = p;
    v.reserve(n);  // takes the block (allocate cannot fail on it)
    v.resize(n);   // leaves the values as they are
    return v;
}
/// Bytes of a large buffer, e.g. chunks on their way to the file.
using ByteVector = std::vector<unsigned char, ColumnAllocator<unsigned char>>;

}  // namespace oldb::impl
