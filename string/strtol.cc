// Text to integers: the guarded parsers (strtol, strtoul, strtoll, strtoull,
// strtoimax, strtoumax), which refuse a null text and a negative base and
// stop at the first digit that would overflow, and the shorthands atoi,
// atol and atoll.

#include "conversions_internal.h"
#include "integer_limits.h"

using namespace kelto::string;

namespace {

// Where *endptr points after an overflow.
enum class overflow_end {
    at_text,  // the start of the text
    at_digit, // the digit whose addition overflowed
};

template <typename T> using limits = kelto::string::integer_limits<T>;

inline void set_end(char **endptr, const char *p)
{
    if (endptr != nullptr) *endptr = const_cast<char *>(p);
}

// Digits accumulate in the unsigned type U, and the sign is applied only at the end. end_rule
// matters only on overflow; wherever no digit is accepted, *endptr goes back to str, before any
// spaces or sign.
template <typename T, overflow_end end_rule>
T parse_guarded(const char *str, char **endptr, int base)
{
    typedef limits<T> lim;
    typedef typename lim::magnitude U;

    if (str == nullptr) {
        __set_errno(err_fault);
        set_end(endptr, nullptr);
        return 0;
    }
    // Must come before the digit loop, where uint32(base) would turn a negative base into a huge
    // one that accepts every character.
    if (base < 0) {
        __set_errno(err_range);
        set_end(endptr, str);
        return 0;
    }

    // Read as unsigned so that bytes above 127 do not reach is_space and digit_value as negative
    // numbers.
    const unsigned char *s = reinterpret_cast<const unsigned char *>(str);
    while (is_space(*s)) s++;
    bool negative = false;
    if (*s == '-') {
        negative = true;
        s++;
    } else if (*s == '+') {
        s++;
    }

    if (base == 0) {
        if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
            s += 2;
            base = 16;
        } else {
            // The leading 0 is not skipped: it is read as an octal digit, so a plain "0" still
            // counts as a number.
            base = s[0] == '0' ? 8 : 10;
        }
    } else if (base == 16) {
        if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s += 2;
    } else if (base > 36) {
        set_end(endptr, str);
        return 0;
    }

    // The largest magnitude the result can hold for this sign.
    U limit = lim::max;
    // A negative result reaches one further: for a 32-bit type 2147483648 instead of 2147483647.
    if (lim::is_signed && negative) limit = lim::max + 1;

    U value = 0;
    bool any = false;
    for (;; s++) {
        // The loop ends only because digit_value gives at least base for a character that is no
        // digit, the final NUL included.
        uint32 d = digit_value(*s);
        if (d >= uint32(base)) break;
        // This is value * base + d > limit, rearranged so that nothing wraps. With limit
        // 2147483647 and base 10, after 214748364 a 7 passes (2147483640 / 10 = 214748364), but an
        // 8 does not (2147483639 / 10 = 214748363).
        if (value > (limit - d) / U(base)) {
            __set_errno(err_range);
            set_end(endptr, end_rule == overflow_end::at_digit ? reinterpret_cast<const char *>(s)
                                                               : str);
            if (lim::is_signed) return negative ? T(U(0) - limit) : T(limit);
            return T(lim::max);
        }
        value = value * U(base) + d;
        any = true;
    }
    if (!any) {
        set_end(endptr, str);
        return 0;
    }
    set_end(endptr, reinterpret_cast<const char *>(s));
    // The subtraction wraps modulo 2^n, so for an unsigned type "-1" gives the largest value,
    // without an error.
    return T(negative ? U(0) - value : value);
}

} // namespace

KELTO_EXTERN long strtol(const char *str, char **endptr, int base)
{
    return parse_guarded<long, overflow_end::at_text>(str, endptr, base);
}

KELTO_EXTERN unsigned long strtoul(const char *str, char **endptr, int base)
{
    return parse_guarded<unsigned long, overflow_end::at_text>(str, endptr, base);
}

KELTO_EXTERN long long strtoll(const char *str, char **endptr, int base)
{
    return parse_guarded<long long, overflow_end::at_text>(str, endptr, base);
}

KELTO_EXTERN unsigned long long strtoull(const char *str, char **endptr, int base)
{
    return parse_guarded<unsigned long long, overflow_end::at_text>(str, endptr, base);
}

KELTO_EXTERN long long strtoimax(const char *str, char **endptr, int base)
{
    return parse_guarded<long long, overflow_end::at_text>(str, endptr, base);
}

// Unlike strtoull, leaves *endptr at the overflowing digit.
KELTO_EXTERN unsigned long long strtoumax(const char *str, char **endptr, int base)
{
    return parse_guarded<unsigned long long, overflow_end::at_digit>(str, endptr, base);
}

KELTO_EXTERN int atoi(const char *str)
{
    if (str == nullptr) {
        __set_errno(err_fault);
        return 0;
    }
    // Overflow is judged against long, before the cast to int.
    return int(strtol(str, nullptr, 10));
}

KELTO_EXTERN long atol(const char *str)
{
    if (str == nullptr) {
        __set_errno(err_fault);
        return 0;
    }
    return strtol(str, nullptr, 10);
}

KELTO_EXTERN long long atoll(const char *str)
{
    if (str == nullptr) {
        __set_errno(err_fault);
        return 0;
    }
    return strtoll(str, nullptr, 10);
}
