// The scanners of hexadecimal floating constants ("0x1.8p3", rounded to a
// target format in its rounding mode) and of NaN payloads ("nan(1234)").

#include "conversions_internal.h"

using namespace kelto::string;

// Hexadecimal digit values for the payload scanner: 16 + value for the
// digits, 0 for everything else. One table for the whole library, filled on
// first use; two first users may fill it at once, writing the same bytes.
static constinit uint8 hex_digit_table[256] = {};

KELTO_EXTERN void __init_hex_digit_table(void)
{
    for (int c = '0'; c <= '9'; c++) hex_digit_table[c] = uint8(16 + c - '0');
    for (int c = 'a'; c <= 'f'; c++) hex_digit_table[c] = uint8(16 + 10 + c - 'a');
    for (int c = 'A'; c <= 'F'; c++) hex_digit_table[c] = uint8(16 + 10 + c - 'A');
}

namespace {

// The value of a hexadecimal digit, 16 for any other character.
inline uint32 hex_digit(unsigned char c)
{
    uint32 d = uint32(c) - '0';
    if (d < 10) return d;
    uint32 letter = (uint32(c) | 0x20u) - 'a';
    return letter < 6 ? letter + 10 : 16;
}

// Reads a decimal exponent; more than 8 significant digits or a value above
// 19999 count as 19999.
const char *read_exponent(const char *p, int32 *value)
{
    while (*p == '0') p++;
    const char *start = p;
    int32 v = 0;
    while (is_digit(*p)) {
        if (p - start < 9) v = v * 10 + (*p - '0');
        p++;
    }
    if (p - start > 8 || v > 19999) v = 19999;
    *value = v;
    return p;
}

} // namespace

namespace kelto::string {

int32 scan_hex_float_bits(const char **sp, const float_format *format, const char *point,
                          size_t point_len, int32 *exp, uint64 *significand, int32 sign)
{
    const char *p = *sp + 2;
    bool digit_seen = false;
    bool no_value = false; // zero, or no number at all
    int32 e = 0;
    auto at_point = [&](const char *q) {
        return point_len == 1 ? *q == point[0] : strncmp(q, point, point_len) == 0;
    };

    // The significand in 64 bits, read with the digits: they are taken
    // while they fit (at least 61 bits once the word is full, the first
    // digit not being zero); each one left over raises the exponent by 4 and
    // only says whether it is zero. Each digit after the point lowers the
    // exponent by 4.
    uint64 m = 0;
    bool sticky = false;
    auto take = [&](uint32 d) {
        if ((m >> 60) == 0) {
            m = (m << 4) | d;
        } else {
            sticky |= d != 0;
            e += 4;
        }
    };

    *significand = 0;
    *exp = 0;
    while (*p == '0') {
        p++;
        digit_seen = true;
    }
    bool after_point = false;
    uint32 d = hex_digit(static_cast<unsigned char>(*p));
    if (d >= 16) {
        if (!at_point(p)) {
            no_value = true;
        } else {
            p += point_len;
            after_point = true;
            while (*p == '0') {
                p++;
                e -= 4;
                digit_seen = true;
            }
            if (hex_digit(static_cast<unsigned char>(*p)) >= 16) no_value = true;
        }
    }
    if (!no_value) {
        for (; (d = hex_digit(static_cast<unsigned char>(*p))) < 16; p++) {
            take(d);
            if (after_point) e -= 4;
        }
        if (!after_point && at_point(p)) {
            p += point_len;
            for (; (d = hex_digit(static_cast<unsigned char>(*p))) < 16; p++) {
                take(d);
                e -= 4;
            }
        }
    }

    // Binary exponent.
    if (*p == 'p' || *p == 'P') {
        const char *q = p + 1;
        bool negative = false;
        if (*q == '+') {
            q++;
        } else if (*q == '-') {
            negative = true;
            q++;
        }
        if (is_digit(*q)) {
            int32 v;
            p = read_exponent(q, &v);
            e += negative ? -v : v;
        }
    }
    *sp = p;
    if (no_value) return digit_seen ? scan_zero : scan_no_number;
    if (m == 0) return scan_zero; // only zero digits

    const int32 nbits = format->significand_bits;
    const int32 mode = format->rounding;
    const uint64 top_bit = uint64(1) << (nbits - 1);
    // The bits rounded away: 2 when the highest of them is set, 1 when any
    // below it is (the digits left over lie below all of them).
    int32 lost = 0;
    int32 n = 64 - __builtin_clzll(m);
    if (n > nbits) {
        int32 s = n - nbits;
        uint64 low = m & ((uint64(1) << s) - 1);
        if ((low >> (s - 1)) != 0) lost = 2;
        if ((low & ((uint64(1) << (s - 1)) - 1)) != 0 || sticky) lost |= 1;
        m >>= s;
        e += s;
    } else if (n < nbits) {
        m <<= nbits - n;
        e -= nbits - n;
    }

    if (e > format->max_exponent) return scan_infinite | scan_inexact_above | scan_overflow;

    int32 code = scan_normal;
    if (e < format->min_exponent) {
        int32 shift = format->min_exponent - e;
        if (shift >= nbits) {
            bool one = false;
            if (mode == 1)
                one = shift == nbits && (lost != 0 || (m & (top_bit - 1)) != 0);
            else if (mode == 2)
                one = sign == 0;
            else if (mode == 3)
                one = sign != 0;
            if (!one) return scan_zero | scan_inexact_below | scan_underflow;
            *exp = format->min_exponent;
            *significand = 1;
            return scan_subnormal | scan_inexact_above | scan_underflow;
        }
        int32 lost_now = (m >> (shift - 1)) & 1 ? 2 : 0;
        // Bits lost before lie below the ones lost now.
        if ((m & ((uint64(1) << (shift - 1)) - 1)) != 0 || lost != 0) lost_now |= 1;
        lost = lost_now;
        m >>= shift;
        e = format->min_exponent;
        code = scan_subnormal;
    }

    if (lost != 0) {
        bool up = false;
        switch (mode) {
        case 0:
            break;
        case 1:
            up = (lost & 2) && ((lost & 1) || (m & 1));
            break;
        case 2:
            up = sign == 0;
            break;
        case 3:
            up = sign != 0;
            break;
        }
        if (up) {
            m++;
            code |= scan_inexact_above;
            if ((code & scan_kind_mask) == scan_subnormal) {
                if (m == top_bit) code = (code & ~scan_kind_mask) | scan_normal;
            } else if (m == top_bit << 1) {
                m >>= 1;
                e++;
                if (e > format->max_exponent)
                    return scan_infinite | scan_inexact_above | scan_overflow;
            }
        } else {
            code |= scan_inexact_below;
        }
        if ((code & scan_kind_mask) == scan_subnormal) code |= scan_underflow;
    }
    *exp = e;
    *significand = m;
    return code;
}

} // namespace kelto::string

KELTO_EXTERN int32 __scan_hex_float(const char **sp, const float_format *format, int32 *exp,
                                    bigint **bits, int32 sign)
{
    const char *point = decimal_point();
    uint64 m;
    *bits = nullptr;
    int32 code = scan_hex_float_bits(sp, format, point, strlen(point), exp, &m, sign);
    int32 kind = code & scan_kind_mask;
    if (kind != scan_normal && kind != scan_subnormal) return code;
    // The caller takes the significand as a record of its own.
    bigint *b = __bigint_alloc(1);
    if (b == nullptr) return scan_no_number;
    b->words[0] = uint32(m);
    b->words[1] = uint32(m >> 32);
    b->used = b->words[1] != 0 ? 2 : 1;
    *bits = b;
    return code;
}

KELTO_EXTERN int32 __scan_nan_payload(const char **sp, const float_format *format, uint32 *words)
{
    (void)format; // the payload keeps the 52 bits of the double format
    if (hex_digit_table['0'] == 0) __init_hex_digit_table();

    uint32 w[2] = {0, 0};   // w[0] the high word, filled first
    int32 digits[2] = {0, 0};
    int32 current = 0;      // the word taking digits; 2 when none is left
    int32 group_start = 0;  // the word where the current group began
    bool in_group = false;  // a digit came since the last close
    bool any = false;

    // Right-aligns a group that spans both words with a short last word.
    auto align = [&]() {
        if (in_group && group_start == 0 && digits[1] > 0 && digits[1] < 8) {
            int32 s = 4 * digits[1];
            w[1] |= w[0] << s;
            w[0] >>= 32 - s;
        }
    };

    const unsigned char *p = reinterpret_cast<const unsigned char *>(*sp) + 1;
    for (;; p++) {
        unsigned char c = *p;
        uint8 h = hex_digit_table[c];
        if (h != 0) {
            any = true;
            if (current < 2 && digits[current] == 8) current++;
            // Digits beyond the two words are ignored and open no group,
            // so the last group is not aligned a second time.
            if (current < 2) {
                if (!in_group) group_start = current;
                w[current] = (w[current] << 4) | uint32(h - 16);
                digits[current]++;
                in_group = true;
            }
            continue;
        }
        if (c >= 1 && c <= 32) {
            if (in_group) {
                align();
                in_group = false;
                if (current < 2 && digits[current] > 0) current++;
            }
            continue;
        }
        if (c == ')' && any) break;
        return scan_nan;
    }
    align();

    uint32 high = w[0], low = w[1];
    if (digits[1] == 0) {
        low = high;
        high = 0;
    } else {
        high &= 0xFFFFFu;
    }
    if (high == 0 && low == 0) low = 1;
    words[0] = low;
    words[1] = high;
    *sp = reinterpret_cast<const char *>(p + 1);
    return scan_nan_payload;
}
