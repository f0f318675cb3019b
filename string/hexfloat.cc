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

inline bool is_hex(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

inline uint32 hex_value(unsigned char c)
{
    if (c <= '9') return c - '0';
    if (c >= 'a') return c - 'a' + 10;
    return c - 'A' + 10;
}

// The number of significant bits of a record.
inline int32 bit_length(const bigint *b)
{
    if (b->used == 0) return 0;
    return 32 * b->used - __leading_zero_bits(b->words[b->used - 1]);
}

inline int32 bit_at(const bigint *b, int32 k)
{
    int32 w = k >> 5;
    if (w >= b->used) return 0;
    return int32((b->words[w] >> (k & 31)) & 1);
}

// What bits below position n hold: 1 when any bit below the highest of them
// is set, 2 when the highest (bit n - 1) is set, 3 for both.
inline int32 lost_bits(const bigint *b, int32 n)
{
    if (n <= 0) return 0;
    int32 lost = bit_at(b, n - 1) ? 2 : 0;
    if (n > 1 && __bigint_any_low_bits(b, n - 1)) lost |= 1;
    return lost;
}

// Adds one to a record; null when it must grow and cannot (b released).
bigint *increment(bigint *b)
{
    for (int32 i = 0; i < b->used; i++)
        if (++b->words[i] != 0) return b;
    if (b->used >= b->capacity) {
        bigint *c = __bigint_alloc(b->size_class + 1);
        if (c == nullptr) {
            __bigint_free(b);
            return nullptr;
        }
        memcpy(&c->sign, &b->sign, size_t(b->used + 2) * sizeof(uint32));
        __bigint_free(b);
        b = c;
    }
    b->words[b->used++] = 1;
    return b;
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

KELTO_EXTERN int32 __scan_hex_float(const char **sp, const float_format *format, int32 *exp,
                                    bigint **bits, int32 sign)
{
    const char *point = decimal_point();
    size_t point_len = strlen(point);
    const char *p = *sp + 2;
    bool digit_seen = false;
    bool no_value = false; // zero, or no number at all
    const char *first = nullptr, *last = nullptr, *point_at = nullptr;
    int32 e = 0;
    int32 ndigits = 0;

    *bits = nullptr;
    *exp = 0;
    while (*p == '0') {
        p++;
        digit_seen = true;
    }
    bool after_point = false;
    if (!is_hex(*p)) {
        if (strncmp(p, point, point_len) != 0) {
            no_value = true;
        } else {
            p += point_len;
            after_point = true;
            while (*p == '0') {
                p++;
                e -= 4;
                digit_seen = true;
            }
            if (!is_hex(*p)) no_value = true;
        }
    }
    if (!no_value) {
        // Significant digits; each one after the point lowers the exponent.
        first = p;
        while (is_hex(*p)) {
            p++;
            ndigits++;
            if (after_point) e -= 4;
        }
        if (!after_point && strncmp(p, point, point_len) == 0) {
            point_at = p;
            p += point_len;
            while (is_hex(*p)) {
                p++;
                ndigits++;
                e -= 4;
            }
        }
        last = p;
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

    // The significand, from the last digit backwards, eight digits a word.
    int32 k = 0;
    while ((ndigits - 1) >= (8 << k)) k++;
    bigint *b = __bigint_alloc(k);
    if (b == nullptr) return scan_no_number;
    {
        int32 word = 0, count = 0;
        uint32 value = 0;
        for (const char *q = last; q > first;) {
            --q;
            if (point_at != nullptr && q >= point_at && q < point_at + point_len) {
                q = point_at;
                continue;
            }
            value |= hex_value(static_cast<unsigned char>(*q)) << (4 * count);
            if (++count == 8) {
                b->words[word++] = value;
                value = 0;
                count = 0;
            }
        }
        if (count != 0) b->words[word++] = value;
        b->used = word;
        while (b->used > 1 && b->words[b->used - 1] == 0) b->used--;
    }

    const int32 nbits = format->significand_bits;
    const int32 mode = format->rounding;
    int32 lost = 0;
    int32 n = bit_length(b);
    if (n == 0) { // only zero digits
        __bigint_free(b);
        return scan_zero;
    }
    if (n > nbits) {
        lost = lost_bits(b, n - nbits);
        __bigint_shift_right(b, n - nbits);
        e += n - nbits;
    } else if (n < nbits) {
        b = __bigint_shift_left(b, nbits - n);
        if (b == nullptr) return scan_no_number;
        e -= nbits - n;
    }

    if (e > format->max_exponent) {
        __bigint_free(b);
        return scan_infinite | scan_inexact_above | scan_overflow;
    }

    int32 code = scan_normal;
    if (e < format->min_exponent) {
        int32 shift = format->min_exponent - e;
        if (shift >= nbits) {
            bool one = false;
            if (mode == 1)
                one = shift == nbits && (lost != 0 || __bigint_any_low_bits(b, nbits - 1));
            else if (mode == 2)
                one = sign == 0;
            else if (mode == 3)
                one = sign != 0;
            if (!one) {
                __bigint_free(b);
                return scan_zero | scan_inexact_below | scan_underflow;
            }
            b->used = 1;
            b->words[0] = 1;
            *exp = format->min_exponent;
            *bits = b;
            return scan_subnormal | scan_inexact_above | scan_underflow;
        }
        int32 lost_now = lost_bits(b, shift);
        // Bits lost before lie below the ones lost now.
        if (lost != 0) lost_now |= 1;
        lost = lost_now;
        __bigint_shift_right(b, shift);
        e = format->min_exponent;
        code = scan_subnormal;
    }

    if (lost != 0) {
        bool up = false;
        switch (mode) {
        case 0:
            break;
        case 1:
            up = (lost & 2) && ((lost & 1) || bit_at(b, 0));
            break;
        case 2:
            up = sign == 0;
            break;
        case 3:
            up = sign != 0;
            break;
        }
        if (up) {
            b = increment(b);
            if (b == nullptr) return scan_no_number;
            code |= scan_inexact_above;
            if ((code & scan_kind_mask) == scan_subnormal) {
                if (bit_length(b) == nbits) code = (code & ~scan_kind_mask) | scan_normal;
            } else if (bit_length(b) > nbits) {
                __bigint_shift_right(b, 1);
                e++;
                if (e > format->max_exponent) {
                    __bigint_free(b);
                    return scan_infinite | scan_inexact_above | scan_overflow;
                }
            }
        } else {
            code |= scan_inexact_below;
        }
        if ((code & scan_kind_mask) == scan_subnormal) code |= scan_underflow;
    }
    *exp = e;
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
