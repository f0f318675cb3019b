// The BSD quad parsers strtoq and strtouq: the cutoff and cut-limit method.
// They test no argument and, after an overflow, go on consuming digits.

#include "conversions_internal.h"

using namespace kelto::string;

namespace {

template <bool is_signed> unsigned long long parse_cutoff(const char *str, char **endptr, int base)
{
    const unsigned char *s = reinterpret_cast<const unsigned char *>(str);
    while (is_space(*s)) s++;
    bool negative = false;
    if (*s == '-') {
        negative = true;
        s++;
    } else if (*s == '+') {
        s++;
    }
    if ((base == 0 || base == 16) && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s += 2;
        base = 16;
    } else if (base == 0) {
        base = s[0] == '0' ? 8 : 10;
    }

    unsigned long long limit;
    if (is_signed)
        limit = negative ? 0x8000000000000000ull : 0x7FFFFFFFFFFFFFFFull;
    else
        limit = 0xFFFFFFFFFFFFFFFFull;
    // Any base other than 0 is taken as it is: a negative one accepts no
    // digit (its unsigned image only serves the division).
    unsigned long long ubase = (unsigned long long)(long long)base;
    unsigned long long cutoff = ubase != 0 ? limit / ubase : 0;
    unsigned long long cutlim = ubase != 0 ? limit % ubase : 0;

    unsigned long long acc = 0;
    bool overflow = false, seen = false;
    for (;; s++) {
        uint32 d = digit_value(*s);
        if (d > 35 || int(d) >= base) break;
        seen = true;
        if (overflow || acc > cutoff || (acc == cutoff && d > cutlim)) {
            overflow = true;
            continue;
        }
        acc = acc * ubase + d;
    }
    if (endptr != nullptr) *endptr = const_cast<char *>(seen ? reinterpret_cast<const char *>(s) : str);
    if (overflow) {
        __set_errno(err_range);
        if (is_signed) return negative ? 0x8000000000000000ull : 0x7FFFFFFFFFFFFFFFull;
        return limit;
    }
    return negative ? 0 - acc : acc;
}

} // namespace

KELTO_EXTERN long long strtoq(const char *str, char **endptr, int base)
{
    return (long long)parse_cutoff<true>(str, endptr, base);
}

KELTO_EXTERN unsigned long long strtouq(const char *str, char **endptr, int base)
{
    return parse_cutoff<false>(str, endptr, base);
}
