// NUL-terminated string functions: length, copy, concatenation, comparison,
// search, tokenising, duplication, collation and the BSD, GNU and older
// extensions. Bytes are taken as unsigned everywhere. strlen lives with the
// memory primitives.
#include "string_internal.h"
#include "../locale/locale_internal.h"

#include "platform/include/os/locale.h"

namespace ks = kelto::string;

namespace {

constexpr int32 efault = 14;
constexpr int lc_collate = 1; // the LC_COLLATE entry of category_locale

using uchar = unsigned char;

inline void store_word(void *p, uint32 w)
{
    *static_cast<ks::alias_word *>(p) = w;
}

// Copies src through its NUL into dst; returns the address of the NUL in
// dst. Whole words are copied when both have the same alignment modulo 4.
char *copy_string(char *dst, const char *src)
{
    char *d = dst;
    const char *s = src;
    // Equal low address bits mean that both pointers reach a word boundary together: 0x1002 and
    // 0x2006 do after two bytes. Otherwise the whole copy runs in the byte loop at the end.
    if ((((ks::uaddr)d ^ (ks::uaddr)s) & 3) == 0) {
        while (((ks::uaddr)s & 3) != 0) {
            if ((*d = *s) == '\0') return d;
            d++;
            s++;
        }
        for (;;) {
            // The load may read up to three bytes past the NUL, but never leaves the aligned word
            // that contains it.
            const uint32 w = ks::load_word(s);
            // The word holding the NUL is not stored whole, since that would overwrite bytes of
            // dst beyond the end of the string; the byte loop finishes it.
            if (ks::has_zero(w)) break;
            store_word(d, w);
            d += 4;
            s += 4;
        }
    }
    while ((*d = *s) != '\0') {
        d++;
        s++;
    }
    return d;
}

// Copies at most n bytes of src, stopping after its NUL; returns the address
// of the NUL written in dst, or dst + n when none was written. The rest of
// the n bytes is left to the caller.
char *copy_bounded(char *dst, const char *src, size_t n)
{
    char *d = dst;
    const char *s = src;
    if ((((ks::uaddr)d ^ (ks::uaddr)s) & 3) == 0) {
        while (n != 0 && ((ks::uaddr)s & 3) != 0) {
            if ((*d = *s) == '\0') return d;
            d++;
            s++;
            n--;
        }
        // A whole word is moved only while four bytes of the limit remain, so neither pointer
        // passes its first n bytes.
        while (n >= 4) {
            const uint32 w = ks::load_word(s);
            if (ks::has_zero(w)) break;
            store_word(d, w);
            d += 4;
            s += 4;
            n -= 4;
        }
    }
    for (; n != 0; n--, d++, s++)
        if ((*d = *s) == '\0') return d;
    // Reached only when n has run out, so dst holds no NUL from this call.
    return d;
}

// The length of s, at most n (n above 0), four bytes per step.
size_t bounded_length(const char *s, size_t n)
{
    size_t i = 0;
    // Since i never exceeds n, the subtraction cannot wrap, even for a huge n. Testing the bytes
    // in order keeps reads from going past the NUL.
    while (n - i >= 4) {
        if (s[i] == '\0') return i;
        if (s[i + 1] == '\0') return i + 1;
        if (s[i + 2] == '\0') return i + 2;
        if (s[i + 3] == '\0') return i + 3;
        i += 4;
    }
    for (; i < n; i++)
        if (s[i] == '\0') return i;
    return n;
}

// The caller's collating locale, read under the locale lock; nullptr when
// LC_COLLATE is "C" (or the locale library is not open).
Locale *collating_locale(runtime_context *ctx)
{
    if (ctx->ilocale == nullptr) return nullptr;
    return static_cast<Locale *>(ctx->category_locale[lc_collate]);
}

// Digit classes of strverscmp: 0 for a non-digit, 1 for '1' to '9', 2 for '0'.
inline int version_class(uchar c)
{
    // '0' has a class of its own because runs with leading zeros are ordered differently from
    // plain numbers.
    if (!ks::is_digit(c)) return 0;
    return c == '0' ? 2 : 1;
}

} // namespace

extern "C" {

// The single resume position of strtok. Starting a second string before the first is finished
// discards the place in the first; strtok_r lets the caller hold the position instead.
char *__strtok_save = nullptr;

size_t strnlen(const char *s, size_t n)
{
    if (s == nullptr) {
        __set_errno(efault);
        return 0;
    }
    if (n == 0) return 0;
    return bounded_length(s, n);
}

char *strcpy(char *dst, const char *src)
{
    copy_string(dst, src);
    return dst;
}

char *stpcpy(char *dst, const char *src)
{
    return copy_string(dst, src);
}

char *strncpy(char *dst, const char *src, size_t n)
{
    char *end = copy_bounded(dst, src, n);
    const size_t used = (size_t)(end - dst);
    // Fills from the NUL to the end of the field: "ab" with n 5 gets three zero bytes. When src
    // has n or more characters nothing is filled and dst is not terminated.
    if (used < n) memset(end, 0, n - used);
    return dst;
}

char *stpncpy(char *dst, const char *src, size_t n)
{
    char *end = copy_bounded(dst, src, n);
    const size_t used = (size_t)(end - dst);
    if (used < n) memset(end, 0, n - used);
    // This is the first NUL written, or dst + n when the field is full and unterminated.
    return end;
}

// Returns the bytes written, NUL included, and terminates dst whenever n is above 0. "abcdef" with
// n 4 stores "abc" and returns 4, the same result as for a source of exactly "abc".
size_t stccpy(char *dst, const char *src, size_t n)
{
    if (n == 0) return 0;
    size_t i = 0;
    for (; i + 1 < n && src[i] != '\0'; i++) dst[i] = src[i];
    dst[i] = '\0';
    return i + 1;
}

size_t strlcpy(char *dst, const char *src, size_t size)
{
    if (src == nullptr || (dst == nullptr && size > 0)) {
        __set_errno(efault);
        return 0;
    }
    // The full source length is returned, so a result of size or more tells the caller of
    // truncation: "abcdef" with size 4 stores "abc" and returns 6. src must therefore be
    // terminated, however small size is.
    const size_t length = strlen(src);
    if (size == 0) return length;
    const size_t copy = length < size - 1 ? length : size - 1;
    for (size_t i = 0; i < copy; i++) dst[i] = src[i];
    dst[copy] = '\0';
    return length;
}

char *strcat(char *dst, const char *src)
{
    copy_string(dst + strlen(dst), src);
    return dst;
}

char *strncat(char *dst, const char *src, size_t n)
{
    if (dst == nullptr || src == nullptr) {
        __set_errno(efault);
        return dst;
    }
    // The count is judged as a signed 32-bit value, so one with its top bit set appends nothing,
    // just like 0.
    if ((int32)n <= 0) return dst;
    char *d = dst + strlen(dst);
    // n limits the characters taken from src, not the size of dst, and the NUL comes on top: dst
    // needs strlen(dst) + n + 1 bytes at worst.
    for (; n != 0 && *src != '\0'; n--) *d++ = *src++;
    *d = '\0';
    return dst;
}

size_t strlcat(char *dst, const char *src, size_t size)
{
    if (src == nullptr || (dst == nullptr && size > 0)) {
        __set_errno(efault);
        return 0;
    }
    if (size == 0) return strlen(src);
    const size_t d = bounded_length(dst, size);
    // No NUL lies within size bytes, so there is nowhere to append. dst stays unchanged and the
    // result is at least size, which signals truncation.
    if (d == size) return d + strlen(src);
    size_t i = d;
    const char *s = src;
    // With dst "ab", src "cdef" and size 5, 'c' and 'd' go to indexes 2 and 3, the NUL to 4, and
    // the result is 6.
    for (; i < size - 1 && *s != '\0'; i++) dst[i] = *s++;
    dst[i] = '\0';
    return d + strlen(src);
}

int strcmp(const char *s1, const char *s2)
{
    const uchar *a = reinterpret_cast<const uchar *>(s1);
    const uchar *b = reinterpret_cast<const uchar *>(s2);
    // With different alignments no shared word boundary exists, so this loop does the whole
    // comparison and leaves only by returning.
    if (__builtin_expect((((ks::uaddr)a ^ (ks::uaddr)b) & 3) != 0, 0)) {
        for (;; a++, b++)
            if (*a != *b || *a == 0) return *a - *b;
    }
    for (; ((ks::uaddr)a & 3) != 0; a++, b++)
        if (*a != *b || *a == 0) return *a - *b;
    // Equal words without a NUL; the bytes of the word that differs or
    // ends a string decide below.
    for (;; a += 4, b += 4) {
        const uint32 x = ks::load_word(a);
        // Testing x alone for a NUL is enough, because the words are already known to be equal at
        // that point.
        if (x != ks::load_word(b) || ks::has_zero(x)) break;
    }
    // The deciding byte is among the next four. Bytes are compared as unsigned, so 0xE9 against
    // 'e' gives 233 - 101 = 132, a positive result.
    for (;; a++, b++)
        if (*a != *b || *a == 0) return *a - *b;
}

int strncmp(const char *s1, const char *s2, size_t n)
{
    if (s1 == nullptr || s2 == nullptr) {
        __set_errno(efault);
        return 0;
    }
    if (s1 == s2 || (int32)n <= 0) return 0;
    const uchar *a = reinterpret_cast<const uchar *>(s1);
    const uchar *b = reinterpret_cast<const uchar *>(s2);
    if ((((ks::uaddr)a ^ (ks::uaddr)b) & 3) == 0) {
        for (; n != 0 && ((ks::uaddr)a & 3) != 0; n--, a++, b++)
            if (*a != *b || *a == 0) return *a - *b;
        // Words are compared only while four bytes remain, so a difference beyond n is never seen;
        // the loop below settles the remainder.
        for (; n >= 4; n -= 4, a += 4, b += 4) {
            const uint32 x = ks::load_word(a);
            if (x != ks::load_word(b) || ks::has_zero(x)) break;
        }
    }
    for (; n != 0; n--, a++, b++)
        if (*a != *b || *a == 0) return *a - *b;
    return 0;
}

int strcoll(const char *s1, const char *s2)
{
    runtime_context *ctx = get_runtime_context();
    if (s1 == nullptr || s2 == nullptr) {
        __set_errno(efault);
        return 0;
    }
    if (ctx == nullptr) return strcmp(s1, s2);
    // The lock stays held through the comparison, because the locale pointer is only good while it
    // is held. Both branches store their result and meet at the one unlock.
    __locale_lock(ctx);
    int result;
    if (Locale *locale = collating_locale(ctx)) {
        LocaleIFace *ilocale = static_cast<LocaleIFace *>(static_cast<void *>(ctx->ilocale));
        // A length of -1 compares the strings up to their NULs.
        result = ilocale->StrnCmp(ilocale, locale, s1, s2, -1, SC_COLLATE1);
    } else {
        result = strcmp(s1, s2);
    }
    __locale_unlock(ctx);
    return result;
}

size_t strxfrm(char *dst, const char *src, size_t n)
{
    runtime_context *ctx = get_runtime_context();
    if (src == nullptr) {
        __set_errno(efault);
        return 0;
    }
    const bool hooks = ctx != nullptr;
    if (hooks) __locale_lock(ctx);
    size_t result;
    Locale *locale = hooks ? collating_locale(ctx) : nullptr;
    if (locale != nullptr) {
        LocaleIFace *ilocale = static_cast<LocaleIFace *>(static_cast<void *>(ctx->ilocale));
        result = ilocale->StrConvert(ilocale, locale, src, dst, n, SC_COLLATE1);
    } else {
        // Without a collating locale the transformed string is the source itself. Its full length
        // is returned even if the copy is cut, so a call with n 0 measures the space needed, less
        // the NUL.
        result = strlen(src);
        if (n != 0 && dst != nullptr) {
            const size_t copy = result < n - 1 ? result : n - 1;
            for (size_t i = 0; i < copy; i++) dst[i] = src[i];
            dst[copy] = '\0';
        }
    }
    if (hooks) __locale_unlock(ctx);
    return result;
}

int strverscmp(const char *s1, const char *s2)
{
    // States: 0 normal, 3 integral part, 6 fractional part, 9 leading zeros;
    // a state plus the class of s1's byte indexes both tables.
    static constexpr uchar next_state[12] = {0, 3, 9, 0, 3, 3, 0, 6, 6, 0, 6, 9};
    // A 2 means return the byte difference, a 3 means compare the lengths of the digit runs, and 1
    // or -1 is the answer itself. Each line covers one state: three classes of s1's byte times
    // three of s2's.
    static constexpr signed char result_type[36] = {
        2, 2, 2,  2, 3, 2,  2, 2, 2,   // normal
        2, -1, -1, 1, 3, 3, 1, 3, 3,   // integral part
        2, 2, 2,  2, 2, 2,  2, 2, 2,   // fractional part
        2, 1, 1,  -1, 2, 2, -1, 2, 2}; // leading zeros
    if (s1 == s2) return 0;
    const uchar *a = reinterpret_cast<const uchar *>(s1);
    const uchar *b = reinterpret_cast<const uchar *>(s2);
    int state = version_class(*a);
    while (*a == *b) {
        if (*a == 0) return 0;
        // For "a10" and "a9" the state is 0 after 'a', then 1 at the '1'; index 1 * 3 + 1 holds 3,
        // and the longer run makes "a10" greater. For "a0" and "a00" it goes from 2 to 9, and
        // index 9 * 3 + 2 holds 1, so "a0" is greater.
        state = next_state[state];
        a++;
        b++;
        state += version_class(*a);
    }
    const int difference = *a - *b;
    const int r = result_type[state * 3 + version_class(*b)];
    if (r == 2) return difference;
    if (r != 3) return r;
    // Two digit runs that differ: the longer one is the greater number.
    for (a++, b++; ks::is_digit(*a); a++, b++)
        if (!ks::is_digit(*b)) return 1;
    // If both runs end together they have equal length, and the first differing digit decides.
    return ks::is_digit(*b) ? -1 : difference;
}

char *strchr(const char *s, int c)
{
    const uchar ch = (uchar)c;
    const uint32 pattern = ks::replicate(ch);
    const ks::uaddr address = (ks::uaddr)s;
    // Reading starts at the word boundary at or below s, so every load is aligned and none crosses
    // into a word that holds no byte of the string.
    const uchar *w = reinterpret_cast<const uchar *>(address & ~(ks::uaddr)3);
    uint32 x = ks::load_word(w);
    uint32 y = x ^ pattern;
    // The bytes of the first word before s can match neither test.
    const unsigned before = address & 3;
    if (before != 0) {
        // The first byte in memory is the most significant one. With before 1 the mask is
        // 0xFF000000, which makes that byte non-zero in both x and y.
        const uint32 force = ~(0xFFFFFFFFu >> (before * 8));
        x |= force;
        y |= force;
    }
    while (!ks::has_zero(x) && !ks::has_zero(y)) {
        w += 4;
        x = ks::load_word(w);
        y = x ^ pattern;
    }
    const uint32 nul = ks::zero_mask(x), hit = ks::zero_mask(y);
    // An earlier byte has the higher mask bit, so nul > hit means the string ended before the
    // match. When c is 0 both masks are equal and the address of the terminator is returned.
    if (hit == 0 || nul > hit) return nullptr;
    // Leading zeros divided by 8 give the byte index: 8 to 15 of them mean byte 1.
    return reinterpret_cast<char *>(const_cast<uchar *>(w)) + __builtin_clz(hit) / 8;
}

// An alias shares the code of strchr, which must be defined in this same source file.
char *index(const char *s, int c) __attribute__((alias("strchr")));

char *strrchr(const char *s, int c)
{
    if (s == nullptr) {
        __set_errno(efault);
        return nullptr;
    }
    const uchar ch = (uchar)c;
    const uchar *p = reinterpret_cast<const uchar *>(s);
    const uchar *last = nullptr;
    for (;; p++) {
        // Testing for a match before the end lets a search for 0 find the terminator.
        if (*p == ch) last = p;
        if (*p == 0) return reinterpret_cast<char *>(const_cast<uchar *>(last));
    }
}

char *rindex(const char *s, int c) __attribute__((alias("strrchr")));

char *strchrnul(const char *s, int c)
{
    constexpr uint32 magic = 0x7EFEFEFFu;
    const uchar ch = (uchar)c;
    const uchar *p = reinterpret_cast<const uchar *>(s);
    for (; ((ks::uaddr)p & 3) != 0; p++)
        if (*p == ch || *p == 0) return reinterpret_cast<char *>(const_cast<uchar *>(p));
    const uint32 pattern = ks::replicate(ch);
    for (;; p += 4) {
        const uint32 w = ks::load_word(p);
        const uint32 x = w ^ pattern;
        // Adding magic makes non-zero bytes carry into its clear bits 8, 16, 24 and 31. If all
        // four bits change in both w and x, neither has a zero byte. A top byte of 0x80 leaves bit
        // 31 unchanged: 0x80414141 becomes 0xFF404040, so the bytes must be checked one by one.
        if (((((w + magic) ^ w) & ((x + magic) ^ x)) | magic) == 0xFFFFFFFFu) continue;
        for (int i = 0; i < 4; i++)
            if (p[i] == ch || p[i] == 0) return reinterpret_cast<char *>(const_cast<uchar *>(p + i));
        // A false alarm: neither byte is in this word.
    }
}

size_t strspn(const char *s, const char *accept)
{
    if (s == nullptr || accept == nullptr) {
        __set_errno(efault);
        return 0;
    }
    // The NUL test has to come first: strchr finds the terminator of accept when asked for 0, and
    // the scan would run past the end of s.
    size_t n = 0;
    while (s[n] != '\0' && strchr(accept, (uchar)s[n]) != nullptr) n++;
    return n;
}

size_t strcspn(const char *s, const char *reject)
{
    if (s == nullptr || reject == nullptr) {
        __set_errno(efault);
        return 0;
    }
    size_t n = 0;
    while (s[n] != '\0' && strchr(reject, (uchar)s[n]) == nullptr) n++;
    return n;
}

char *strpbrk(const char *s, const char *accept)
{
    if (s == nullptr || accept == nullptr) {
        __set_errno(efault);
        return nullptr;
    }
    for (; *s != '\0'; s++)
        if (strchr(accept, (uchar)*s) != nullptr) return const_cast<char *>(s);
    return nullptr;
}

char *strstr(const char *h, const char *nd)
{
    if (h == nullptr || nd == nullptr) {
        __set_errno(efault);
        return nullptr;
    }
    if (*nd == '\0') return const_cast<char *>(h);
    for (; *h != '\0'; h++) {
        // No separate check for the end of h is needed, as its NUL cannot equal a non-NUL byte of
        // nd.
        size_t i = 0;
        while (nd[i] != '\0' && h[i] == nd[i]) i++;
        if (nd[i] == '\0') return const_cast<char *>(h);
    }
    return nullptr;
}

char *strcasestr(const char *h, const char *nd)
{
    const uchar *hay = reinterpret_cast<const uchar *>(h);
    const uchar *needle = reinterpret_cast<const uchar *>(nd);
    if (*needle == 0) return const_cast<char *>(h);
    // Folding the first needle byte once lets most positions be rejected with one comparison; the
    // inner loop can then start at index 1.
    const uchar first = ks::fold(*needle);
    for (; *hay != 0; hay++) {
        if (ks::fold(*hay) != first) continue;
        size_t i = 1;
        while (needle[i] != 0 && ks::fold(hay[i]) == ks::fold(needle[i])) i++;
        if (needle[i] == 0) return reinterpret_cast<char *>(const_cast<uchar *>(hay));
    }
    return nullptr;
}

char *strnstr(const char *h, const char *nd, size_t len)
{
    // The order of these tests matters: an empty h is settled whatever len is, while for any other
    // h a len of 0 gives nullptr even if nd is empty.
    if (*h == '\0') return *nd == '\0' ? const_cast<char *>(h) : nullptr;
    if (len == 0) return nullptr;
    if (*nd == '\0') return const_cast<char *>(h);
    // Start positions within the first len bytes and inside the string; a
    // match may run on beyond len.
    for (size_t start = 0; start < len && h[start] != '\0'; start++) {
        size_t i = 0;
        while (nd[i] != '\0' && h[start + i] == nd[i]) i++;
        if (nd[i] == '\0') return const_cast<char *>(h + start);
    }
    return nullptr;
}

char *strsep(char **stringp, const char *delim)
{
    char *token = *stringp;
    if (token == nullptr) return nullptr;
    // Every delimiter ends a token, so adjacent ones give empty tokens: "a,,b" yields "a", "" and
    // "b", and the next call returns nullptr.
    for (char *p = token;; p++) {
        if (*p == '\0') {
            *stringp = nullptr;
            return token;
        }
        if (strchr(delim, (uchar)*p) != nullptr) {
            *p = '\0';
            *stringp = p + 1;
            return token;
        }
    }
}

char *strtok_r(char *s, const char *delim, char **save)
{
    if (delim == nullptr || save == nullptr) {
        if (save != nullptr) *save = nullptr;
        __set_errno(efault);
        return nullptr;
    }
    if (s == nullptr) {
        if (*save == nullptr) return nullptr;
        s = *save;
    }
    // Skipping leading delimiters means that tokens are never empty: "a,,b" yields only "a" and
    // "b".
    s += strspn(s, delim);
    if (*s == '\0') {
        *save = nullptr;
        return nullptr;
    }
    const size_t n = strcspn(s, delim);
    // This must be read before the next line overwrites the byte. At the end of the string the
    // saved position stays on the NUL instead of stepping past it, and the next call then finds no
    // token.
    const bool at_delimiter = s[n] != '\0';
    s[n] = '\0';
    *save = at_delimiter ? s + n + 1 : s + n;
    return s;
}

char *strtok(char *s, const char *delim)
{
    return strtok_r(s, delim, &__strtok_save);
}

char *strdup(const char *s)
{
    if (s == nullptr) {
        __set_errno(efault);
        return nullptr;
    }
    // The size includes the NUL, so the copy is terminated; the caller releases it with free.
    const size_t size = strlen(s) + 1;
    char *copy = static_cast<char *>(malloc(size));
    if (copy == nullptr) return nullptr;
    memmove(copy, s, size);
    return copy;
}

char *strndup(const char *s, size_t n)
{
    if (s == nullptr) {
        __set_errno(efault);
        return nullptr;
    }
    // At most n bytes of s are examined, so s needs no NUL within them. An n of 0 still allocates
    // one byte, for an empty string.
    const size_t m = strnlen(s, n);
    char *copy = static_cast<char *>(malloc(m + 1));
    if (copy == nullptr) return nullptr;
    memcpy(copy, s, m);
    copy[m] = '\0';
    return copy;
}

} // extern "C"
