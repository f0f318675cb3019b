// The floating conversions of the output engine. The decimal forms are
// exact: the value is expanded into a big integer of base-10^9 words, so
// every digit printed is a true digit of the stored double, and the last
// digit is rounded in the floating-point unit's current rounding direction
// (by asking the unit itself whether a tiny addition rounds up). The
// hexadecimal forms print the significand four bits per digit.
#include "printf_engine.h"

namespace kelto::stdio {

namespace {

constexpr int32 int_max = 0x7FFFFFFF;
constexpr uint32 billion = 1000000000u;
constexpr int32 word_count = 126;

// Sign prefixes at offsets 0 ("-"), 3 ("+"), 6 (" ") and 1 (none); the
// hexadecimal forms take two more characters, lower case 9 further on.
constexpr char sign_prefixes[] = "-0X+0X 0X-0x+0x 0x";
constexpr char digits_upper[] = "0123456789ABCDEF";

// The current rounding direction applied to a sum; volatile keeps the
// compiler from folding the test that asks the unit how it rounds.
inline bool rounds_away(double big, double small)
{
    volatile double b = big;
    volatile double sum = b + small;
    return sum != b;
}

// x / 10^9 and x % 10^9 for x < 2^62 without a library division: an
// estimate in double precision, corrected by one step.
inline uint32 divide_billion(uint64 x, uint32 *remainder)
{
    double estimate = (static_cast<double>(static_cast<uint32>(x >> 32)) * 4294967296.0 +
                       static_cast<double>(static_cast<uint32>(x))) *
                      1e-9;
    uint32 q = static_cast<uint32>(static_cast<int32>(estimate));
    int64 r = static_cast<int64>(x - static_cast<uint64>(q) * billion);
    if (r < 0) {
        q--;
        r += billion;
    } else if (r >= billion) {
        q++;
        r -= billion;
    }
    *remainder = static_cast<uint32>(r);
    return q;
}

// Decimal digits of a word below 10^9 written backwards ending at `end`;
// returns the first digit (no digits for 0).
inline char *word_digits(uint32 x, char *end)
{
    while (x != 0) {
        *--end = static_cast<char>('0' + x % 10);
        x /= 10;
    }
    return end;
}

inline int32 decimal_digit_count(uint32 x)
{
    int32 n = 1;
    for (uint32 i = 10; x >= i && n < 10; i *= 10) n++;
    return n;
}

// y = m * 2^e with m in [1, 2) for nonzero y (the frexp step, taken from
// the bits directly); y must be finite and not negative.
inline double split_binary(double y, int32 *e)
{
    uint64 bits;
    __builtin_memcpy(&bits, &y, sizeof bits);
    int32 exponent = static_cast<int32>((bits >> 52) & 0x7FF);
    if (y == 0) {
        *e = 0;
        return y;
    }
    if (exponent == 0) { // subnormal: scale into the normal range first
        y *= 18014398509481984.0; // 2^54
        __builtin_memcpy(&bits, &y, sizeof bits);
        exponent = static_cast<int32>((bits >> 52) & 0x7FF) - 54;
    }
    *e = exponent - 1023;
    bits = (bits & 0x800FFFFFFFFFFFFFull) | (static_cast<uint64>(1023) << 52);
    __builtin_memcpy(&y, &bits, sizeof y);
    return y;
}

inline int32 max_of(int32 a, int32 b) { return a > b ? a : b; }

} // namespace

template <class Char>
int32 format_float(output_state<Char> *out, double y, int32 w, int32 p, uint32 flags, int32 t,
                   const numeric_style &ns)
{
    const char point[1] = {ns.point};
    using namespace printf_flag;
    const char *prefix;
    int32 pl;
    uint64 sign_bits;
    __builtin_memcpy(&sign_bits, &y, sizeof sign_bits);
    bool negative = (sign_bits >> 63) != 0;
    if (negative) {
        y = -y;
        prefix = sign_prefixes;
        pl = 1;
    } else if (flags & plus) {
        prefix = sign_prefixes + 3;
        pl = 1;
    } else if (flags & space) {
        prefix = sign_prefixes + 6;
        pl = 1;
    } else {
        prefix = sign_prefixes + 1;
        pl = 0;
    }
    const bool lower = (t & 32) != 0;

    // Infinity and NaN: spaces only, never zeros.
    if (!(y - y == 0)) {
        const char *text = y != y ? (lower ? "nan" : "NAN") : (lower ? "inf" : "INF");
        if (!(flags & left)) pad_output(out, Char(' '), w, 3 + pl);
        put_narrow(out, prefix, static_cast<size_t>(pl));
        put_narrow(out, text, 3);
        if (flags & left) pad_output(out, Char(' '), w, 3 + pl);
        return max_of(w, 3 + pl);
    }

    int32 e2;
    y = split_binary(y, &e2);

    if ((t | 32) == 'a') {
        if (p >= 0 && p < 13) {
            // Round to p hexadecimal places (fewer than the 13 of the
            // significand) in the current direction, on the value with its
            // sign so that the directed modes go the right way.
            double round;
            uint64 round_bits = static_cast<uint64>(1023 + 52 - 4 * p) << 52;
            __builtin_memcpy(&round, &round_bits, sizeof round);
            volatile double v = negative ? -y : y;
            if (negative) {
                v = v - round;
                v = v + round;
                y = -v;
            } else {
                v = v + round;
                v = v - round;
                y = v;
            }
        }
        prefix += lower ? 9 : 0;
        pl += 2;

        char ebuf[12];
        char *estr = ebuf + sizeof ebuf;
        uint32 magnitude = static_cast<uint32>(e2 < 0 ? -e2 : e2);
        do {
            *--estr = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        *--estr = e2 < 0 ? '-' : '+';
        *--estr = static_cast<char>(t + ('p' - 'a'));
        const int32 elen = static_cast<int32>(ebuf + sizeof ebuf - estr);

        // The digits, four bits at a time from the significand of y (in
        // [1, 2], or 0; 2 when rounding carried).
        uint64 ybits;
        __builtin_memcpy(&ybits, &y, sizeof ybits);
        constexpr uint64 fraction_mask = (static_cast<uint64>(1) << 52) - 1;
        uint32 lead = y == 0 ? 0 : 1u << (((ybits >> 52) & 0x7FF) - 1023);
        uint64 fraction = y == 0 ? 0 : ybits & fraction_mask;
        const char or_case = lower ? 32 : 0;
        char buf[24];
        char *s = buf;
        *s++ = static_cast<char>(digits_upper[lead] | or_case);
        if (fraction != 0 || p > 0 || (flags & alternate)) *s++ = ns.point;
        while (fraction != 0) {
            *s++ = static_cast<char>(digits_upper[fraction >> 48] | or_case);
            fraction = (fraction << 4) & fraction_mask;
        }
        const int32 n = static_cast<int32>(s - buf);

        if (p > int_max - 2 - elen - pl) return -1;
        int32 l;
        if (p > 0 && n - 2 < p) l = p + 2 + elen;
        else l = n + elen;
        if (l > int_max - pl) return -1;

        if (!(flags & (left | zero))) pad_output(out, Char(' '), w, pl + l);
        put_narrow(out, prefix, static_cast<size_t>(pl));
        if ((flags & (left | zero)) == zero) pad_output(out, Char('0'), w, pl + l);
        put_narrow(out, buf, static_cast<size_t>(n));
        pad_output(out, Char('0'), l - elen - n, 0);
        put_narrow(out, estr, static_cast<size_t>(elen));
        if (flags & left) pad_output(out, Char(' '), w, pl + l);
        return max_of(w, pl + l);
    }

    if (p < 0) p = 6;
    if (y != 0) {
        y *= 268435456.0; // 2^28
        e2 -= 28;
    }

    uint32 big[word_count];
    // Words a .. z-1 hold the number; r is the units word.
    int32 a, r, z;
    a = r = z = e2 < 0 ? 0 : 72;
    do {
        uint32 word = static_cast<uint32>(y);
        big[z++] = word;
        y = billion * (y - word);
    } while (y != 0);

    // Digits cut off beyond the precision that were not zero: the cut then
    // still counts as more digits following when rounding.
    bool cut_nonzero = false;

    while (e2 > 0) {
        int32 s = e2 < 29 ? e2 : 29;
        uint32 carry = 0;
        for (int32 d = z - 1; d >= a; d--) {
            uint64 x = (static_cast<uint64>(big[d]) << s) + carry;
            uint32 rem;
            carry = divide_billion(x, &rem);
            big[d] = rem;
        }
        if (carry != 0) big[--a] = carry;
        while (z > a && big[z - 1] == 0) z--;
        e2 -= s;
    }
    const int32 need = 1 + (p + 25) / 9;
    while (e2 < 0) {
        int32 s = -e2 < 9 ? -e2 : 9;
        uint32 carry = 0;
        const uint32 mask = (1u << s) - 1;
        const uint32 unit = billion >> s;
        for (int32 d = a; d < z; d++) {
            uint32 word = big[d];
            big[d] = (word >> s) + carry;
            carry = (word & mask) * unit;
        }
        if (a < z && big[a] == 0) a++;
        if (carry != 0) big[z++] = carry;
        // Keep only the words the precision needs.
        int32 base = (t | 32) == 'f' ? r : a;
        if (z - base > need) {
            for (int32 d = base + need; d < z && !cut_nonzero; d++)
                if (big[d] != 0) cut_nonzero = true;
            z = base + need;
        }
        e2 += s;
    }

    int32 e = 0;
    if (a < z) e = 9 * (r - a) + decimal_digit_count(big[a]) - 1;

    // Digits kept after the point.
    int32 j = p - ((t | 32) != 'f' ? e : 0) - (((t | 32) == 'g' && p != 0) ? 1 : 0);
    if (j < 9 * (z - r - 1)) {
        // The word d holds the first dropped digit; i isolates the dropped
        // digits of that word.
        constexpr int32 offset = 9 * 1100;
        int32 d = r + 1 + ((j + offset) / 9 - 1100);
        int32 jm = (j + offset) % 9;
        uint32 i = 10;
        for (int32 k = jm + 1; k < 9; k++) i *= 10;
        // A value below the kept digits ("f" of a tiny value): the words
        // from d up to the first one are zero.
        if (d < a) a = d;
        uint32 x = big[d] % i;
        bool more = d + 1 != z || cut_nonzero;
        if (x != 0 || more) {
            double round = 9007199254740992.0; // 2^53
            if (((big[d] / i) & 1) || (i == billion && d > a && (big[d - 1] & 1))) round += 2;
            double small;
            if (x < i / 2) small = 0.5;
            else if (x == i / 2 && !more) small = 1.0;
            else small = 1.5;
            if (negative) {
                round = -round;
                small = -small;
            }
            big[d] -= x;
            if (rounds_away(round, small)) {
                big[d] += i;
                while (big[d] > billion - 1) {
                    big[d--] = 0;
                    if (d < a) big[--a] = 0;
                    big[d]++;
                }
            }
        }
        if (z > d + 1) z = d + 1;
        while (z > a && big[z - 1] == 0) z--;
        while (a < z && big[a] == 0) a++;
        e = a < z ? 9 * (r - a) + decimal_digit_count(big[a]) - 1 : 0;
    }

    if ((t | 32) == 'g') {
        if (p == 0) p = 1;
        if (p > e && e >= -4) {
            t--; // 'f' or 'F'
            p -= e + 1;
        } else {
            t -= 2; // 'e' or 'E'
            p--;
        }
        if (!(flags & alternate)) {
            // Trailing zeros of the last word.
            int32 zeros = 9;
            if (z > a && big[z - 1] != 0) {
                zeros = 0;
                for (uint32 i = 10; big[z - 1] % i == 0; i *= 10) zeros++;
            }
            int32 present = (t | 32) == 'f' ? 9 * (z - r - 1) - zeros : 9 * (z - r - 1) + e - zeros;
            if (present < 0) present = 0;
            if (p > present) p = present;
        }
    }
    if (p > int_max - 1 - ((p || (flags & alternate)) ? 1 : 0)) return -1;
    int32 l = 1 + p + ((p || (flags & alternate)) ? 1 : 0);

    char ebuf[12];
    char *estr = ebuf + sizeof ebuf;
    int32 marks = 0; // separators among the integer digits of "f"
    if ((t | 32) == 'f') {
        if (e > int_max - l) return -1;
        if (e > 0) l += e;
        if (flags & grouping) {
            marks = separator_count(ns, e > 0 ? e + 1 : 1);
            if (marks * ns.separator_length > int_max - l) return -1;
            l += marks * ns.separator_length;
        }
    } else {
        uint32 magnitude = static_cast<uint32>(e < 0 ? -e : e);
        do {
            *--estr = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (ebuf + sizeof ebuf - estr < 2) *--estr = '0';
        *--estr = e < 0 ? '-' : '+';
        *--estr = static_cast<char>(t);
        if (ebuf + sizeof ebuf - estr > int_max - l) return -1;
        l += static_cast<int32>(ebuf + sizeof ebuf - estr);
    }
    if (l > int_max - pl) return -1;

    if (!(flags & (left | zero))) pad_output(out, Char(' '), w, pl + l);
    put_narrow(out, prefix, static_cast<size_t>(pl));
    if ((flags & (left | zero)) == zero) pad_output(out, Char('0'), w, pl + l);

    char buf[9 + 9];
    char *const buf_end = buf + sizeof buf;
    if ((t | 32) == 'f') {
        int32 d = a > r ? r : a;
        // With separators the integer digits are gathered first (at most
        // 309 of them).
        char integer[320];
        int32 in = 0;
        for (; d <= r; d++) {
            // Words between r and a that rounding or dropping left are zero.
            uint32 word = d >= a && d < z ? big[d] : 0;
            char *s = word_digits(word, buf_end);
            if (d != (a > r ? r : a)) {
                while (s > buf_end - 9) *--s = '0';
            } else if (s == buf_end) {
                *--s = '0';
            }
            if (marks) {
                for (; s != buf_end; s++) integer[in++] = *s;
            } else {
                put_narrow(out, s, static_cast<size_t>(buf_end - s));
            }
        }
        if (marks) put_grouped(out, integer, in, ns);
        if (p || (flags & alternate)) put_narrow(out, point, 1);
        int32 left_digits = p;
        for (; d < z && left_digits > 0; d++) {
            uint32 word = d >= a ? big[d] : 0;
            char *s = word_digits(word, buf_end);
            while (s > buf_end - 9) *--s = '0';
            put_narrow(out, s, static_cast<size_t>(left_digits < 9 ? left_digits : 9));
            left_digits -= 9;
        }
        if (left_digits > 0) pad_output(out, Char('0'), left_digits, 0);
    } else {
        if (z <= a) {
            big[a] = 0;
            z = a + 1;
        }
        int32 left_digits = p;
        for (int32 d = a; d < z && left_digits >= 0; d++) {
            char *s = word_digits(big[d], buf_end);
            if (s == buf_end) *--s = '0';
            if (d != a) {
                while (s > buf_end - 9) *--s = '0';
            } else {
                put_narrow(out, s++, 1);
                if (p > 0 || (flags & alternate)) put_narrow(out, point, 1);
            }
            int32 n = static_cast<int32>(buf_end - s);
            put_narrow(out, s, static_cast<size_t>(n < left_digits ? n : left_digits));
            left_digits -= n;
        }
        if (left_digits > 0) pad_output(out, Char('0'), left_digits, 0);
        put_narrow(out, estr, static_cast<size_t>(ebuf + sizeof ebuf - estr));
    }
    if (flags & left) pad_output(out, Char(' '), w, pl + l);
    return max_of(w, pl + l);
}

template int32 format_float<char>(output_state<char> *, double, int32, int32, uint32, int32,
                                  const numeric_style &);
template int32 format_float<wchar_t>(output_state<wchar_t> *, double, int32, int32, uint32, int32,
                                     const numeric_style &);

} // namespace kelto::stdio
