// Linear search of an array: lfind, and lsearch that appends a missing key.

#include "conversions_internal.h"

KELTO_EXTERN void *lfind(const void *key, const void *base, size_t *nelp, size_t width,
                         compare_fn compar)
{
    // Elements are tried from index 0 upwards and compar gets the element first, the key second; a
    // zero count gives nullptr without a call.
    const char *element = static_cast<const char *>(base);
    for (size_t i = 0; i < *nelp; i++, element += width)
        if (compar(element, key) == 0) return const_cast<char *>(element);
    return nullptr;
}

KELTO_EXTERN void *lsearch(const void *key, void *base, size_t *nelp, size_t width,
                           compare_fn compar)
{
    void *found = lfind(key, base, nelp, width, compar);
    if (found != nullptr) return found;
    // The caller's array needs room for one more element: with *nelp 3 and width 8, the key lands
    // at byte 24.
    char *slot = static_cast<char *>(base) + *nelp * width;
    memcpy(slot, key, width);
    ++*nelp;
    return slot;
}
