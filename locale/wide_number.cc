// Wide strings to numbers: one integer parser for the four widths, and the
// floating-point parsers, which hand the multibyte form of the text to
// strtod.
#include <math.h>

#include "../string/integer_limits.h"
#include "locale_internal.h"

using namespace kelto::locale;

namespace {

template <typename T> using limits = kelto::string::integer_limits<T>;

uint32 digit_of(wchar_t c)
{
    if (c >= '0' && c <= '9') return uint32(c - '0');
    if (c >= 'A' && c <= 'Z') return uint32(c - 'A' + 10);
    if (c >= 'a' && c <= 'z') return uint32(c - 'a' + 10);
    return 99;
}

template <typename T> T parse_integer(const wchar_t *s, wchar_t **end, int base)
{
    // A base outside 0 to 36 is refused before anything is read.
    if (uint32(base) > 36) {
        __set_errno(err_inval);
        return 0;
    }
    typedef limits<T> lim;
    typedef typename lim::magnitude U;
    const wchar_t *p = s;
    while (iswspace(uint32(*p))) p++;
    bool negative = false;
    if (*p == '-') negative = true, p++;
    else if (*p == '+') p++;
    if (base == 0) {
        if (p[0] == '0' && (p[1] & ~0x20) == 'X') base = 16, p += 2;
        else base = p[0] == '0' ? 8 : 10;
    } else if (base == 16 && p[0] == '0' && (p[1] & ~0x20) == 'X') {
        p += 2;
    }
    const U limit = (lim::is_signed && negative) ? lim::max + 1 : lim::max;
    const U cutoff = limit / U(uint32(base) ? uint32(base) : 1);
    const uint32 cutlim = uint32(limit % U(uint32(base) ? uint32(base) : 1));
    U value = 0;
    bool any = false, overflow = false;
    for (;; p++) {
        const uint32 d = digit_of(*p);
        if (d >= uint32(base)) break;
        any = true;
        if (overflow || value > cutoff || (value == cutoff && d > cutlim)) {
            overflow = true;
            continue;
        }
        value = value * U(uint32(base)) + d;
    }
    if (end) *end = const_cast<wchar_t *>(any ? p : s);
    if (overflow) {
        __set_errno(err_range);
        if (lim::is_signed) return negative ? T(U(0) - limit) : T(limit);
        return T(lim::max);
    }
    return T(negative ? U(0) - value : value);
}

} // namespace

KELTO_EXTERN long wcstol(const wchar_t *s, wchar_t **end, int base)
{
    return parse_integer<long>(s, end, base);
}

KELTO_EXTERN unsigned long wcstoul(const wchar_t *s, wchar_t **end, int base)
{
    return parse_integer<unsigned long>(s, end, base);
}

KELTO_EXTERN long long wcstoll(const wchar_t *s, wchar_t **end, int base)
{
    return parse_integer<long long>(s, end, base);
}

KELTO_EXTERN unsigned long long wcstoull(const wchar_t *s, wchar_t **end, int base)
{
    if (uint32(base) == 1) {
        __set_errno(err_inval);
        return 0;
    }
    return parse_integer<unsigned long long>(s, end, base);
}

KELTO_EXTERN long long wcstoimax(const wchar_t *s, wchar_t **end, int base)
{
    return parse_integer<long long>(s, end, base);
}

KELTO_EXTERN unsigned long long wcstoumax(const wchar_t *s, wchar_t **end, int base)
{
    return wcstoull(s, end, base);
}

namespace {

// The number of leading elements of p that can belong to a number: ASCII
// characters and the decimal point of LC_NUMERIC where it is not ASCII.
// Only these are converted, so that an element after the number (one that
// no multibyte text holds, or one above 255 that the single-byte encoder
// would cut to its low byte) cannot change the result.
size_t number_span(const wchar_t *p, const char *point, size_t point_length)
{
    size_t n = 0;
    for (;; n++) {
        const wchar_t c = p[n];
        if (c > 0 && c < 0x80) continue;
        if (c <= 0 || point_length <= 1) return n;
        uint8 bytes[8];
        mb_state st{};
        const int32 r = encode(current_charset(), bytes, c, &st);
        if (r <= 0 || size_t(r) != point_length || memcmp(bytes, point, point_length) != 0)
            return n;
    }
}

} // namespace

KELTO_EXTERN double wcstod(const wchar_t *s, wchar_t **end)
{
    const wchar_t *p = s;
    while (iswspace(uint32(*p))) p++;
    const char *point = localeconv()->decimal_point;
    const size_t point_length = point ? strlen(point) : 0;
    const size_t span = number_span(p, point, point_length);
    mb_state state{};
    const wchar_t *q = p;
    const size_t bytes = wcsnrtombs(nullptr, &q, span, size_t(-1), &state);
    if (bytes == size_t(-1)) {
        if (end) *end = const_cast<wchar_t *>(p);
        return 0.0;
    }
    char *buffer = static_cast<char *>(malloc(bytes + 1));
    if (buffer == nullptr) return 0.0;
    state = mb_state{};
    q = p;
    wcsnrtombs(buffer, &q, span, bytes, &state);
    buffer[bytes] = 0;
    char *stop;
    const double value = strtod(buffer, &stop);
    if (end) {
        // Elements and bytes agree up to the number, except for a decimal
        // point of several bytes, which is one element.
        if (point_length > 1) {
            const char *at = strstr(buffer, point);
            if (at && at < stop) stop -= point_length - 1;
        }
        *end = const_cast<wchar_t *>(p + (stop - buffer));
    }
    free(buffer);
    return value;
}

KELTO_EXTERN long double wcstold(const wchar_t *s, wchar_t **end)
{
    return wcstod(s, end);
}

KELTO_EXTERN float wcstof(const wchar_t *s, wchar_t **end)
{
    const double d = wcstod(s, end);
    if (__isnan(d)) return nanf("");
    const float f = float(d);
    if (__isinff(f) && !__isinf(d)) __set_errno(err_range);
    return f;
}
