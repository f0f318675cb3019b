// Strings of wide characters: copying, concatenating, comparing, searching
// and tokenising, the block functions, and the conversions between wide
// strings and multibyte strings that the wide time formatting uses.
// Collation is code-point order; case-insensitive comparison goes through
// towlower.
#include "locale_internal.h"

using namespace kelto::locale;

// Works on zero-terminated wide strings and counted wide blocks, with most larger routines built
// from a few small ones such as wcslen, wcschr, wcscmp and wmemcpy. Lengths of wide text are
// counted in wchar_t elements, so scaling to bytes happens where memcpy, memmove and malloc are
// called. Nothing is remembered between calls; wcstok keeps its position in the caller's save
// pointer. The two conversion entry points at the end share one template that bounds and
// terminates the output.
KELTO_EXTERN uint32 towlower(uint32 c);
KELTO_EXTERN size_t wcstombs(char *s, const wchar_t *pwcs, size_t n);
KELTO_EXTERN size_t mbstowcs(wchar_t *pwcs, const char *s, size_t n);

KELTO_EXTERN size_t wcslen(const wchar_t *s)
{
    const wchar_t *p = s;
    // Elements are tested strictly in order, so nothing after the terminator is read even when it
    // falls inside a group of four.
    for (;; p += 4) {
        if (p[0] == 0) return size_t(p - s);
        if (p[1] == 0) return size_t(p - s) + 1;
        if (p[2] == 0) return size_t(p - s) + 2;
        if (p[3] == 0) return size_t(p - s) + 3;
    }
}

KELTO_EXTERN wchar_t *wmemchr(const wchar_t *s, wchar_t c, size_t n)
{
    if (s == nullptr) return nullptr;
    for (; n; n--, s++)
        if (*s == c) return const_cast<wchar_t *>(s);
    return nullptr;
}

KELTO_EXTERN size_t wcsnlen(const wchar_t *s, size_t n)
{
    // The search stops after n elements, so s needs no terminator if it holds at least n.
    const wchar_t *end = wmemchr(s, 0, n);
    return end ? size_t(end - s) : n;
}

KELTO_EXTERN int wmemcmp(const wchar_t *a, const wchar_t *b, size_t n)
{
    for (; n; n--, a++, b++)
        if (*a != *b) return *a < *b ? -1 : 1;
    return 0;
}

KELTO_EXTERN wchar_t *wmemcpy(wchar_t *d, const wchar_t *s, size_t n)
{
    memcpy(d, s, n * sizeof(wchar_t));
    return d;
}

KELTO_EXTERN wchar_t *wmemmove(wchar_t *d, const wchar_t *s, size_t n)
{
    memmove(d, s, n * sizeof(wchar_t));
    return d;
}

KELTO_EXTERN wchar_t *wmemset(wchar_t *d, wchar_t c, size_t n)
{
    for (size_t i = 0; i < n; i++) d[i] = c;
    return d;
}

KELTO_EXTERN wchar_t *wcscpy(wchar_t *d, const wchar_t *s)
{
    wchar_t *p = d;
    while ((*p++ = *s++) != 0) {
    }
    return d;
}

KELTO_EXTERN wchar_t *wcpcpy(wchar_t *d, const wchar_t *s)
{
    while ((*d = *s++) != 0) d++;
    return d;
}

KELTO_EXTERN wchar_t *wcsncpy(wchar_t *d, const wchar_t *s, size_t n)
{
    size_t i = 0;
    for (; i < n && s[i]; i++) d[i] = s[i];
    // Pads to exactly n elements. When s has n or more there is nothing to pad, and d is left
    // without a terminator.
    wmemset(d + i, 0, n - i);
    return d;
}

KELTO_EXTERN wchar_t *wcpncpy(wchar_t *d, const wchar_t *s, size_t n)
{
    const size_t length = wcsnlen(s, n);
    wcsncpy(d, s, n);
    // Points at the first padding zero, or at d + n when s filled the whole field.
    return d + length;
}

KELTO_EXTERN wchar_t *wcscat(wchar_t *d, const wchar_t *s)
{
    wcscpy(d + wcslen(d), s);
    return d;
}

KELTO_EXTERN wchar_t *wcsncat(wchar_t *d, const wchar_t *s, size_t n)
{
    wchar_t *p = d + wcslen(d);
    // The terminator is written on top of the n elements, so d needs room for its own text plus n
    // + 1.
    for (; n && *s; n--) *p++ = *s++;
    *p = 0;
    return d;
}

KELTO_EXTERN wchar_t *wcsdup(const wchar_t *s)
{
    const size_t n = wcslen(s) + 1;
    wchar_t *copy = static_cast<wchar_t *>(malloc(n * sizeof(wchar_t)));
    // The terminator is part of n. The copy belongs to the caller, who releases it with free; a
    // failed allocation comes back as null.
    if (copy) wmemcpy(copy, s, n);
    return copy;
}

KELTO_EXTERN int wcscmp(const wchar_t *a, const wchar_t *b)
{
    if (a == nullptr || b == nullptr) return -1;
    wchar_t x, y;
    do {
        x = *a++;
        y = *b++;
        // At the end of b, x is 0 for equal strings and nonzero when a is longer. If a ends first,
        // x is 0 and y is not, so the loop stops as a mismatch.
        if (y == 0) return int(x);
    } while (x == y);
    return x < y ? -1 : 1;
}

KELTO_EXTERN int wcsncmp(const wchar_t *a, const wchar_t *b, size_t n)
{
    for (; n; n--, a++, b++) {
        if (*a != *b) return int(*a - *b);
        if (*a == 0) return 0;
    }
    return 0;
}

KELTO_EXTERN int wcsncasecmp(const wchar_t *a, const wchar_t *b, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        const int32 la = int32(towlower(uint32(a[i])));
        const int32 lb = int32(towlower(uint32(b[i])));
        // Reaching the last index or a terminator also returns la - lb, which is 0 on a match.
        // "Ab" against "aC" passes the first pair and returns 'b' - 'c' = -1.
        if ((a[i] != b[i] && la != lb) || a[i] == 0 || b[i] == 0 || i + 1 == n) return la - lb;
    }
    return 0;
}

KELTO_EXTERN int wcscasecmp(const wchar_t *a, const wchar_t *b)
{
    return wcsncasecmp(a, b, 0xFFFFFFFFu);
}

KELTO_EXTERN int wcscasecmp_l(const wchar_t *a, const wchar_t *b, locale_t)
{
    return wcscasecmp(a, b);
}

KELTO_EXTERN int wcsncasecmp_l(const wchar_t *a, const wchar_t *b, size_t n, locale_t)
{
    return wcsncasecmp(a, b, n);
}

KELTO_EXTERN int wcscoll(const wchar_t *a, const wchar_t *b)
{
    return wcscmp(a, b);
}

KELTO_EXTERN int wcscoll_alt(const wchar_t *a, const wchar_t *b)
{
    return wcscmp(a, b);
}

KELTO_EXTERN int wcscoll_l(const wchar_t *a, const wchar_t *b, locale_t)
{
    return wcscmp(a, b);
}

// wcscoll compares code points directly, so a plain copy already sorts the same way under wcscmp.
// The full length is returned even if d is too small: with length 5 and n = 4, three characters
// and a terminator are stored and 5 is returned, so a result of n or more means truncation.
KELTO_EXTERN size_t wcsxfrm(wchar_t *d, const wchar_t *s, size_t n)
{
    const size_t length = wcslen(s);
    if (length < n) wmemcpy(d, s, length + 1);
    else if (n > 0) {
        wmemcpy(d, s, n - 1);
        d[n - 1] = 0;
    }
    return length;
}

KELTO_EXTERN size_t wcsxfrm_l(wchar_t *d, const wchar_t *s, size_t n, locale_t)
{
    return wcsxfrm(d, s, n);
}

KELTO_EXTERN wchar_t *wcschr(const wchar_t *s, wchar_t c)
{
    for (;; s++) {
        // Testing for c before the end makes a search for 0 return the terminator instead of null.
        if (*s == c) return const_cast<wchar_t *>(s);
        if (*s == 0) return nullptr;
    }
}

KELTO_EXTERN wchar_t *wcsrchr(const wchar_t *s, wchar_t c)
{
    const wchar_t *p = s + wcslen(s);
    if (c == 0) return const_cast<wchar_t *>(p);
    while (p != s) {
        if (*--p == c) return const_cast<wchar_t *>(p);
    }
    return nullptr;
}

KELTO_EXTERN wchar_t *wcspbrk(const wchar_t *s, const wchar_t *set)
{
    for (; *s; s++)
        for (const wchar_t *q = set; *q; q++)
            if (*s == *q) return const_cast<wchar_t *>(s);
    return nullptr;
}

KELTO_EXTERN size_t wcsspn(const wchar_t *s, const wchar_t *set)
{
    size_t i = 0;
    for (; s[i]; i++) {
        const wchar_t *q = set;
        while (*q && *q != s[i]) q++;
        if (*q == 0) break;
    }
    return i;
}

KELTO_EXTERN size_t wcscspn(const wchar_t *s, const wchar_t *set)
{
    if (set[0] == 0) return wcslen(s);
    if (set[1] == 0) {
        const wchar_t *p = wcschr(s, set[0]);
        return p ? size_t(p - s) : wcslen(s);
    }
    size_t i = 0;
    // s[i] is nonzero here, so wcschr cannot match on the terminator of set.
    for (; s[i]; i++)
        if (wcschr(set, s[i])) break;
    return i;
}

KELTO_EXTERN wchar_t *wcsstr(const wchar_t *s, const wchar_t *w)
{
    if (s == nullptr) return nullptr;
    if (w == nullptr || w[0] == 0) return const_cast<wchar_t *>(s);
    for (; *s; s++) {
        if (*s != w[0]) continue;
        // The terminator of s ends the comparison as a mismatch, because w[i] is nonzero inside
        // the loop.
        size_t i = 1;
        while (w[i] && s[i] == w[i]) i++;
        if (w[i] == 0) return const_cast<wchar_t *>(s);
    }
    return nullptr;
}

// Pass the string once, then null to go on from *save; a null *save marks the end. Delimiters are
// overwritten in place. For ",a,,b" and "," the first call returns "a" and leaves *save at ",b",
// the second returns "b" and sets *save to null, the third returns null.
KELTO_EXTERN wchar_t *wcstok(wchar_t *s, const wchar_t *delim, wchar_t **save)
{
    if (s == nullptr) {
        s = *save;
        if (s == nullptr) return nullptr;
    }
    s += wcsspn(s, delim);
    if (*s == 0) {
        *save = nullptr;
        return nullptr;
    }
    wchar_t *end = s + wcscspn(s, delim);
    if (*end) {
        *end = 0;
        *save = end + 1;
    } else {
        *save = nullptr;
    }
    return s;
}

// --- conversions for the wide time formatting

namespace {

// The conversion of length elements of `from` into `to` of room for size
// elements, with the terminator after what was converted: the limit keeps
// room for it when the text could fill the buffer.
template <typename To, typename From, size_t (*convert)(To *, const From *, size_t),
          size_t (*length_of)(const From *)>
size_t convert_terminated(To *to, size_t size, const From *from, size_t length)
{
    if (from == nullptr) {
        __set_errno(err_inval);
        return 0;
    }
    if (length == 0) length = length_of(from);
    // Reckons with four output elements for each input element. For size 16, length 3 gives 12 and
    // a limit of 16, while length 4 gives 16 and a limit of 15, which leaves to[15] for the
    // terminator.
    const size_t limit = length * 4 >= size ? size - 1 : size;
    const size_t count = convert(to, from, limit);
    // size_t(-1) is the failure value of the conversion; as an index it would write just before
    // the buffer.
    if (count != 0 && count != size_t(-1)) to[count] = 0;
    return count;
}

} // namespace

KELTO_EXTERN size_t __wcs_to_mbs(char *bytes, size_t size, const wchar_t *wide, size_t length)
{
    return convert_terminated<char, wchar_t, wcstombs, wcslen>(bytes, size, wide, length);
}

KELTO_EXTERN size_t __mbs_to_wcs(wchar_t *wide, size_t count, const char *bytes, size_t length)
{
    return convert_terminated<wchar_t, char, mbstowcs, strlen>(wide, count, bytes, length);
}
