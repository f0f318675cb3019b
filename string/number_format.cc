// The legacy number-to-text conversions: ecvt, fcvt and gcvt over the
// formatted output, itoa and lltoa in a given base, and the radix-64 pair
// l64a and a64l. ecvt, fcvt and l64a return buffers of the whole library,
// which every call overwrites.
#include <stdio.h>

#include "conversions_internal.h"

namespace {

// Sixteen digits, the most ecvt keeps, and the NUL.
char ecvt_buffer[17];
// A 32-bit value takes at most six digits of 6 bits each, plus the NUL.
char l64a_buffer[7];

constexpr char radix64_alphabet[] =
    "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr char fcvt_zeros[] = "000000000000000";
constexpr char digit_letters[] = "0123456789abcdefghijklmnopqrstuvwxyz";

} // namespace

// Prints in exponent form and drops the point: 123.4 with ndigit 4 goes through "1.234e+02" to the
// digits 1234 and a decpt of 3.
KELTO_EXTERN char *ecvt(double value, int ndigit, int *decpt, int *sign)
{
    // One digit stands before the point, hence ndigit - 1; a count outside 1 to 16 gives 15
    // digits.
    int precision = ndigit >= 1 && ndigit <= 16 ? ndigit - 1 : 14;
    char text[32] = {};
    sprintf(text, "%.*e", precision, value);
    const char *p = text;
    *sign = *p == '-' ? 1 : 0;
    if (*p == '-') p++;
    char *out = ecvt_buffer;
    // Infinity and NaN have no exponent: their letters are the digits.
    while (*p && *p != 'e' && out < ecvt_buffer + sizeof ecvt_buffer - 1) {
        if (*p != '.') *out++ = *p;
        p++;
    }
    *out = 0;
    *decpt = *p == 'e' ? atoi(p + 1) + 1 : 0;
    return ecvt_buffer;
}

KELTO_EXTERN char *fcvt(double value, int ndigit, int *decpt, int *sign)
{
    if (ndigit > 1400) ndigit = 1400;
    // Just holds the longest result: sign, 309 integer digits, point, 1400 decimals and NUL.
    char text[1712] = {};
    sprintf(text, "%.*f", ndigit, value);
    const char *digits = text[0] == '-' ? text + 1 : text;
    int negative = text[0] == '-' ? 1 : 0;
    int z;
    // z counts the zeros right after the point, or is minus the number of integer digits, so
    // ndigit - z is the count of significant digits: 0.00123 to 4 places gives 4 - 2 = 2, and
    // 123.45 to 2 places gives 2 + 3 = 5.
    if (digits[0] == '0') z = digits[1] == '.' ? static_cast<int>(strspn(digits + 2, "0")) : 0;
    else z = -static_cast<int>(strcspn(digits, "."));
    if (z < ndigit) return ecvt(value, ndigit - z, decpt, sign);
    // Every digit asked for is zero.
    *sign = negative;
    *decpt = 1;
    int k = ndigit < 0 ? 0 : ndigit > 14 ? 14 : ndigit;
    // The last k + 1 zeros of a constant, not ecvt's buffer: the caller must not write to them.
    return const_cast<char *>(fcvt_zeros + (sizeof fcvt_zeros - 1) - (k + 1));
}

KELTO_EXTERN char *gcvt(double value, int ndigit, char *buf)
{
    sprintf(buf, "%.*g", ndigit, value);
    return buf;
}

KELTO_EXTERN char *itoa(int value, char *buf, int base)
{
    if (base < 2 || base > 36) return nullptr;
    if (value == 0) {
        buf[0] = '0';
        buf[1] = 0;
        return buf;
    }
    if (value < 0 && base != 10) return nullptr;
    char *out = buf;
    uint32 magnitude = static_cast<uint32>(value);
    if (value < 0) {
        *out++ = '-';
        // Negated as unsigned, so that the most negative int does not overflow.
        magnitude = 0u - magnitude;
    }
    char digits[33];
    int n = 0;
    while (magnitude != 0) {
        digits[n++] = digit_letters[magnitude % static_cast<uint32>(base)];
        magnitude /= static_cast<uint32>(base);
    }
    while (n) *out++ = digits[--n];
    *out = 0;
    return buf;
}

KELTO_EXTERN char *lltoa(long long value, char *buf, int radix)
{
    if (radix < 2 || radix > 36) {
        __set_errno(kelto::string::err_domain);
        return nullptr;
    }
    bool negative = radix == 10 && value < 0;
    // In bases other than 10 a negative value shows its 64-bit pattern: -1 in base 16 gives
    // sixteen f's.
    uint64 magnitude = static_cast<uint64>(value);
    if (negative) magnitude = 0 - magnitude;
    char digits[65];
    int n = 0;
    do {
        digits[n++] = digit_letters[magnitude % static_cast<uint32>(radix)];
        magnitude /= static_cast<uint32>(radix);
    } while (magnitude != 0);
    // With a null buf the result is allocated, and the caller has to free it.
    if (!buf) {
        buf = static_cast<char *>(malloc(static_cast<size_t>(n) + 1 + (negative ? 1 : 0)));
        if (!buf) return nullptr;
    }
    char *out = buf;
    if (negative) *out++ = '-';
    while (n) *out++ = digits[--n];
    *out = 0;
    return buf;
}

// Lowest 6 bits first: 64 gives "./", and 0 the empty string.
KELTO_EXTERN char *l64a(long value)
{
    uint32 v = static_cast<uint32>(value);
    char *out = l64a_buffer;
    while (v != 0) {
        *out++ = radix64_alphabet[v & 63];
        v >>= 6;
    }
    *out = 0;
    return l64a_buffer;
}

KELTO_EXTERN long a64l(const char *s)
{
    uint32 result = 0;
    for (int i = 0; i < 6 && s[i]; i++) {
        const char *at = strchr(radix64_alphabet, s[i]);
        // An unknown character ends the number; the digits before it still count.
        if (!at) break;
        result |= static_cast<uint32>(at - radix64_alphabet) << (6 * i);
    }
    return static_cast<long>(result);
}
