// bsearch: binary search of a sorted array.

#include "conversions_internal.h"

using namespace kelto::string;

KELTO_EXTERN void *bsearch(const void *key, const void *base, size_t n, size_t es, compare_fn cmp)
{
    // Tested before the pointers, so an empty array with a null base returns null and leaves errno
    // alone.
    if (n == 0 || es == 0) return nullptr;
    if (key == nullptr || base == nullptr || cmp == nullptr) {
        __set_errno(err_fault);
        return nullptr;
    }
    const char *array = static_cast<const char *>(base);
    size_t lo = 0, hi = n;
    // A match can only lie in [lo, hi). Among equal elements the first one probed wins: four equal
    // ones give index 2.
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        const char *element = array + mid * es;
        int r = cmp(key, element);
        if (r == 0) return const_cast<char *>(element);
        if (r < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return nullptr;
}
