// Text to floating point: strtod_l is the one real parser. It returns the
// correctly rounded double for a decimal text of any length (one exact
// operation for short texts; else, to nearest, a 128-bit product of the
// first 19 digits and a power of five where that decides, or for a longer
// text one exact comparison between the two neighbours those digits leave;
// else a first approximation in floating point, then exact comparison with
// big integers until the error is below half a unit in the last place, the
// big integers on the stack while they fit), and reads hexadecimal
// constants (from a 64-bit significand), infinities and NaNs with payloads.
// strtof narrows its result; atof and atoff are the shorthands.

#include "../platform/include/os/locale.h"
#include "conversions_internal.h"

using namespace kelto::string;

namespace {
#include "pow5_table.h"
}

namespace kelto::string {

const char *decimal_point()
{
    constexpr int lc_numeric = 4;
    runtime_context *ctx = get_runtime_context();
    if (ctx != nullptr) {
        const Locale *numeric = static_cast<const Locale *>(ctx->category_locale[lc_numeric]);
        // An empty point would match everywhere: it counts as none.
        if (numeric != nullptr && numeric->decimal_point != nullptr &&
            numeric->decimal_point[0] != '\0')
            return numeric->decimal_point;
    }
    return ".";
}

} // namespace kelto::string

namespace {

constexpr double powers_of_ten[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                      1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr double big_powers_of_ten[5] = {1e16, 1e32, 1e64, 1e128, 1e256};
constexpr double tiny_powers_of_ten[5] = {1e-16, 1e-32, 1e-64, 1e-128, 1e-256};

constexpr uint32 exp_mask = 0x7FF00000u;
constexpr uint32 exp_unit = 0x00100000u;  // one step of the exponent field
constexpr uint32 frac_mask = 0x000FFFFFu; // significand bits of the high word
constexpr int32 scale_bits = 106;         // the scaling of tiny results

inline int32 exponent_field(double x) { return int32((high_of(x) & exp_mask) >> 20); }
inline bool significand_zero(double x) { return (high_of(x) & frac_mask) == 0 && low_of(x) == 0; }
inline double largest_finite() { return from_words(0x7FEFFFFFu, 0xFFFFFFFFu); }
inline double infinity() { return from_words(0x7FF00000u, 0); }
inline double with_high(double x, uint32 hi) { return from_words(hi, low_of(x)); }

inline bool match_letters(const char *s, const char *lower)
{
    for (; *lower != '\0'; s++, lower++) {
        char c = *s;
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
        if (c != *lower) return false;
    }
    return true;
}

// How the decimal path ended.
enum class outcome { value, overflow, underflow, no_memory };

// The records of one pass of the correction loop, released together.
struct pass_records {
    bigint_pool *pool;
    bigint *bb = nullptr, *bd = nullptr, *bs = nullptr, *delta = nullptr;
    void release()
    {
        bigint_free(pool, bb);
        bigint_free(pool, bd);
        bigint_free(pool, bs);
        bigint_free(pool, delta);
        bb = bd = bs = delta = nullptr;
    }
};

// Bits of the significand below the precision that a tiny result keeps when
// it runs scaled (0 when it keeps all 53).
inline int32 dropped_bits(double rv, bool scaled)
{
    int32 field = exponent_field(rv);
    return scaled && field <= 2 * 53 ? 2 * 53 + 1 - field : 0;
}

// The 128-bit product of two 64-bit numbers, from 32-bit halves.
inline void multiply_64(uint64 a, uint64 b, uint64 *hi, uint64 *lo)
{
    uint64 a0 = uint32(a), a1 = a >> 32, b0 = uint32(b), b1 = b >> 32;
    uint64 p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    uint64 middle = (p00 >> 32) + uint32(p01) + uint32(p10);
    *lo = (middle << 32) | uint32(p00);
    *hi = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
}

// The double nearest to w * 10^q (w not zero, below 2^64) from the 128-bit
// power of five, as its bits, when the truncated product decides it: false
// for a result that is zero or infinite (the exact path reports its range
// error), a product too close to a half-way point to tell, and an exponent
// outside the table.
bool nearest_from_product(uint64 w, int32 q, uint64 *bits)
{
    if (q < pow5_min_exp || q > pow5_max_exp) return false;
    int32 lz = __builtin_clzll(w);
    w <<= lz;
    const uint64 *power = pow5_128[q - pow5_min_exp];
    uint64 hi, lo;
    multiply_64(w, power[0], &hi, &lo);
    // The 55 bits kept (53, one to round, one for the top) are certain
    // unless every bit below them is set: then the low half of the power
    // may carry into them.
    if ((hi & 0x1FFu) == 0x1FFu) {
        uint64 hi2, lo2;
        multiply_64(w, power[1], &hi2, &lo2);
        lo += hi2;
        if (lo < hi2) hi++;
        if ((hi & 0x1FFu) == 0x1FFu && lo == ~uint64(0)) return false;
    }
    int32 top = int32(hi >> 63);
    int32 shift = top + 9;
    uint64 m = hi >> shift;
    // floor(q * log2(10)) + 63, plus the bias.
    int32 field = ((217706 * q) >> 16) + 63 + top - lz + 1023;
    if (field <= 0) {
        // Subnormal: fewer bits kept, the same rounding. Where the bits
        // dropped below the rounding bit are all zeros or all ones the
        // product may sit on the wrong side of a half-way point, and a
        // result of zero is an underflow: the exact path decides both.
        int32 drop = shift + 1 - field;
        if (drop >= 64) return false;
        uint64 below = hi & ((uint64(1) << drop) - 1);
        if ((below == 0 && lo == 0) || (below == (uint64(1) << drop) - 1 && lo == ~uint64(0)))
            return false;
        m = hi >> drop;
        m += m & 1;
        m >>= 1;
        if (m == 0) return false;
        *bits = m; // reaching 2^52 makes it the smallest normal
        return true;
    }
    if (lo <= 1 && (m & 3) == 1 && (m << shift) == hi) {
        // On a half-way point: exact only where 5^q is exact in the table.
        if (q < -4 || q > 23) return false;
        m &= ~uint64(1); // ties to even: do not round up
    }
    m += m & 1;
    m >>= 1;
    if (m >= (uint64(1) << 53)) {
        m = uint64(1) << 52;
        field++;
    }
    if (field >= 0x7FF) return false;
    *bits = (uint64(field) << 52) | (m & ~(uint64(1) << 52));
    return true;
}

// The nearest double to the nd digits at digits (nd0 before the point) times
// 10^e without big integers, when the first 19 digits decide it: with more
// digits the value lies between the first 19 and one unit more, and both
// ends must give the same double. Where they give two neighbours instead,
// false with the lower one in *lower (else 0). y and z hold the first 9 and
// the next 7 digits; only digits 17 to 19 are read again.
bool nearest_without_bigint(const char *digits, int32 nd0, int32 nd, uint32 y, uint32 z, int32 e,
                            int32 point_len, double *result, uint64 *lower)
{
    *lower = 0;
    static constexpr uint32 scale[8] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
    int32 n = nd < 19 ? nd : 19;
    uint64 w = y;
    if (nd > 9) w = w * scale[(nd < 16 ? nd : 16) - 9] + z;
    for (int32 i = 16; i < n; i++) {
        const char *s = digits + i + (i >= nd0 ? point_len : 0);
        w = w * 10 + uint32(*s - '0');
    }
    uint64 bits;
    if (!nearest_from_product(w, e + (nd - n), &bits)) return false;
    if (nd > n) {
        uint64 above;
        if (!nearest_from_product(w + 1, e + (nd - n), &above)) return false;
        if (above != bits) {
            if (above == bits + 1) *lower = bits;
            return false;
        }
    }
    *result = double_of(bits);
    return true;
}

// The nearer to D = (the nd digits) * 10^e of the double with the bits lower
// and the one above it, D lying between them: D against their midpoint
// (2M + 1) * 2^(E - 1), lower being M * 2^E, in one exact comparison; ties
// go to the even one. False when a record cannot be had.
__attribute__((noinline)) bool nearer_of_two(const char *digits, int32 nd0, int32 nd, uint32 y,
                                             int32 e, int32 point_len, uint64 lower,
                                             double *result)
{
    int32 field = int32(lower >> 52);
    uint64 m = lower & 0x000FFFFFFFFFFFFFull;
    int32 two_exp = -1074;
    if (field != 0) {
        m |= uint64(1) << 52;
        two_exp = field - 1075;
    }
    uint64 middle = 2 * m + 1;

    // N * 5^e * 2^e against middle * 2^(E - 1); for e < 0 both sides are
    // multiplied by 5^-e. Then the side with the larger power of two is
    // shifted by the difference.
    bigint_pool pool;
    bigint *d = bigint_from_digits(&pool, digits, nd0, nd, y, point_len);
    bigint *h = bigint_alloc(&pool, 1);
    int32 d2 = e, h2 = two_exp - 1;
    if (d != nullptr && h != nullptr) {
        h->words[0] = uint32(middle);
        h->words[1] = uint32(middle >> 32);
        h->used = h->words[1] != 0 ? 2 : 1;
        if (e > 0)
            d = bigint_mul_pow5(&pool, d, e);
        else if (e < 0)
            h = bigint_mul_pow5(&pool, h, -e);
    }
    if (d != nullptr && h != nullptr) {
        if (d2 > h2)
            d = bigint_shift_left(&pool, d, d2 - h2);
        else if (h2 > d2)
            h = bigint_shift_left(&pool, h, h2 - d2);
    }
    bool done = d != nullptr && h != nullptr;
    if (done) {
        int32 order = __bigint_compare(d, h);
        uint64 bits = lower;
        if (order > 0 || (order == 0 && (m & 1) != 0)) bits++;
        *result = double_of(bits);
    }
    bigint_free(&pool, d);
    bigint_free(&pool, h);
    return done;
}

// The correction loop, from the first approximation rv (times 2^106 when
// scaled) of the nd digits at digits times 10^e. Leaves the magnitude of the
// result in *result.
__attribute__((noinline)) outcome correct_by_comparison(const char *digits, int32 nd0, int32 nd,
                                                        uint32 y, int32 e, int32 point_len,
                                                        double rv, bool scaled, double *result)
{
    // Correction loop: compare rv with the exact value D in integers, scaled
    // so that bb : bd : bs = rv : D : half a unit in the last place of rv.
    bigint_pool pool;
    bigint *bd0 = bigint_from_digits(&pool, digits, nd0, nd, y, point_len);
    if (bd0 == nullptr) return outcome::no_memory;
    pass_records r{&pool};
    outcome result_kind = outcome::value;
    const int32 scale = scaled ? scale_bits : 0;
    for (;;) {
        r.bd = bigint_alloc(&pool, bd0->size_class);
        if (r.bd != nullptr)
            memcpy(&r.bd->sign, &bd0->sign, size_t(bd0->used + 2) * sizeof(uint32));
        int32 bbe, bbbits;
        r.bb = double_to_bigint(&pool, rv, &bbe, &bbbits);
        r.bs = bigint_from_int(&pool, 1);
        if (r.bd == nullptr || r.bb == nullptr || r.bs == nullptr) {
            result_kind = outcome::no_memory;
            break;
        }

        // rv = bb * 2^(bbe - scale); half its unit in the last place is
        // 2^u, the unit being the subnormal one below the normal range.
        int32 top = bbe - scale + bbbits - 1;
        int32 u = (top >= -1022 ? top - 52 : -1074) - 1;
        int32 b2 = bbe - scale - u, d2 = -u, s2 = 0, b5 = 0, d5 = 0;
        if (e >= 0) {
            d5 = e;
            d2 += e;
        } else {
            b5 = -e;
            b2 += -e;
            s2 += -e;
        }
        int32 low = b2 < d2 ? b2 : d2;
        if (s2 < low) low = s2;
        b2 -= low;
        d2 -= low;
        s2 -= low;
        if (b5 > 0) {
            r.bs = bigint_mul_pow5(&pool, r.bs, b5);
            bigint *product = bigint_mul(&pool, r.bs, r.bb);
            bigint_free(&pool, r.bb);
            r.bb = product;
        }
        if (r.bb != nullptr && b2 > 0) r.bb = bigint_shift_left(&pool, r.bb, b2);
        if (r.bd != nullptr && d5 > 0) r.bd = bigint_mul_pow5(&pool, r.bd, d5);
        if (r.bd != nullptr && d2 > 0) r.bd = bigint_shift_left(&pool, r.bd, d2);
        if (r.bs != nullptr && s2 > 0) r.bs = bigint_shift_left(&pool, r.bs, s2);
        if (r.bb == nullptr || r.bd == nullptr || r.bs == nullptr) {
            result_kind = outcome::no_memory;
            break;
        }
        r.delta = bigint_diff(&pool, r.bb, r.bd);
        if (r.delta == nullptr) {
            result_kind = outcome::no_memory;
            break;
        }
        bool below = r.delta->sign != 0; // rv < D
        r.delta->sign = 0;
        int32 order = __bigint_compare(r.delta, r.bs);
        bool drop_down = false;

        if (order < 0) {
            // Within half a unit. Only a power of two above D can still be
            // wrong: the unit below it is half as large.
            if (below || !significand_zero(rv) || exponent_field(rv) <= 2 * 53 + 1) break;
            if (r.delta->words[0] == 0 && r.delta->used <= 1) break;
            r.delta = bigint_shift_left(&pool, r.delta, 1);
            if (r.delta == nullptr) {
                result_kind = outcome::no_memory;
                break;
            }
            if (__bigint_compare(r.delta, r.bs) <= 0) break;
            drop_down = true;
        } else if (order == 0) {
            // Exactly half way: ties go to the even value.
            int32 dropped = dropped_bits(rv, scaled);
            uint64 sig = bits_of(rv) & 0x000FFFFFFFFFFFFFull;
            uint64 kept_mask = 0x000FFFFFFFFFFFFFull & ~((uint64(1) << dropped) - 1);
            if (below) {
                if (sig == kept_mask) {
                    if (rv == largest_finite()) {
                        result_kind = outcome::overflow;
                        break;
                    }
                    rv = from_words((high_of(rv) & exp_mask) + exp_unit, 0);
                    break;
                }
            } else if (significand_zero(rv)) {
                drop_down = true;
            }
            if (!drop_down) {
                uint64 last_bit = dropped >= 52 ? 1 : (sig >> dropped) & 1;
                if (last_bit == 0) break;
                double unit = __double_ulp(rv) * from_words(uint32(1023 + dropped) << 20, 0);
                if (below) {
                    rv += unit;
                } else {
                    rv -= unit;
                    if (rv == 0.0) result_kind = outcome::underflow;
                }
                break;
            }
        }

        if (drop_down) {
            int32 field = exponent_field(rv);
            if (scaled && field <= 2 * 53 + 1) {
                if (field <= 53 + 2) result_kind = outcome::underflow;
                break;
            }
            rv = from_words(uint32(field - 1) << 20 | frac_mask, 0xFFFFFFFFu);
            break;
        }

        // Move rv toward D by about the measured distance.
        double a = __bigint_ratio(r.delta, r.bs);
        double correction;
        if (a <= 2.0) {
            if (below) {
                a = correction = 1.0;
            } else if (!significand_zero(rv)) {
                if (high_of(rv) == 0 && low_of(rv) == 1) {
                    result_kind = outcome::underflow;
                    break;
                }
                a = 1.0;
                correction = -1.0;
            } else {
                a = a < 1.0 ? 0.5 : a * 0.5;
                correction = -a;
            }
        } else {
            a *= 0.5;
            correction = below ? a : -a;
        }

        int32 y_field = exponent_field(rv);
        bool restart = false;
        if (y_field == 2046) {
            double rv0 = rv;
            rv = with_high(rv, high_of(rv) - 53 * exp_unit);
            rv += correction * __double_ulp(rv);
            if (exponent_field(rv) >= 2047 - 53) {
                if (rv0 == largest_finite()) {
                    result_kind = outcome::overflow;
                    break;
                }
                rv = largest_finite();
                restart = true;
            } else {
                rv = with_high(rv, high_of(rv) + 53 * exp_unit);
            }
        } else {
            if (scaled && y_field <= 2 * 53) {
                // A tiny result moves in units of its own coarser last place.
                if (a <= 2147483647.0) {
                    int32 t = int32(a);
                    if (t <= 0) t = 1;
                    a = t;
                    correction = below ? a : -a;
                }
                correction *= from_words(uint32(1023 + 2 * 53 + 1 - y_field) << 20, 0);
            }
            rv += correction * __double_ulp(rv);
            if (rv <= 0.0) {
                // Corrected below the smallest subnormal.
                result_kind = outcome::underflow;
                break;
            }
        }

        if (!restart && !scaled && y_field == exponent_field(rv)) {
            // Far enough from a half-way case to stop now?
            double fraction = a < 4.0e18 ? a - double(int64(a)) : 0.0;
            if (below || !significand_zero(rv)) {
                if (fraction < 0.4999999 || fraction > 0.5000001) break;
            } else if (fraction < 0.4999999 / 2) {
                break;
            }
        }
        r.release();
    }
    r.release();
    bigint_free(&pool, bd0);
    if (result_kind != outcome::value) return result_kind;

    if (scaled) rv *= 0x1p-106;
    *result = rv;
    return outcome::value;
}

// The decimal path: the nd significant digits at digits (nd0 of them before
// the point) times 10^e. Leaves the magnitude of the result in *result.
__attribute__((noinline)) outcome decimal_value(const char *digits, int32 nd0, int32 nd, uint32 y,
                                                uint32 z, int32 e, int32 point_len, bool negative,
                                                double *result, bool *exact_done)
{
    *exact_done = false;
    int32 k = nd < 16 ? nd : 16;
    double rv = y;
    if (k > 9) rv = powers_of_ten[k - 9] * rv + double(z);

    // Exactly representable operands: one rounding, in the current mode,
    // with the sign applied first.
    if (nd <= 15) {
        double srv = negative ? -rv : rv;
        if (e == 0) {
            *result = srv;
            *exact_done = true;
            return outcome::value;
        }
        if (e > 0) {
            if (e <= 22) {
                *result = srv * powers_of_ten[e];
                *exact_done = true;
                return outcome::value;
            }
            int32 i = 15 - nd;
            if (e <= 22 + i) {
                srv *= powers_of_ten[i];
                *result = srv * powers_of_ten[e - i];
                *exact_done = true;
                return outcome::value;
            }
        } else if (e >= -22) {
            *result = srv / powers_of_ten[-e];
            *exact_done = true;
            return outcome::value;
        }
    }

    // Most texts are decided to nearest by a 128-bit product; of the rest,
    // most long ones by one exact comparison between the two neighbours
    // that their first 19 digits leave. In the other modes the correction
    // loop below stays the one that decides.
    uint64 lower;
    if (fpscr_rounding() == 0 &&
        (nearest_without_bigint(digits, nd0, nd, y, z, e, point_len, result, &lower) ||
         (lower != 0 && nearer_of_two(digits, nd0, nd, y, e, point_len, lower, result)))) {
        if (exponent_field(*result) == 0) __set_errno(err_range);
        if (negative) *result = -*result;
        *exact_done = true;
        return outcome::value;
    }

    // First approximation.
    bool scaled = false;
    int32 e1 = e + nd - k;
    if (e1 > 0) {
        if (int32 i = e1 & 15) rv *= powers_of_ten[i];
        if (e1 &= ~15) {
            if (e1 > 308) return outcome::overflow;
            int32 j = e1 >> 4, i = 0;
            for (; j > 1; i++, j >>= 1)
                if (j & 1) rv *= big_powers_of_ten[i];
            // The last factor is applied with the exponent lowered, so that
            // a value just past the largest double does not overflow here.
            rv = with_high(rv, high_of(rv) - 53 * exp_unit);
            rv *= big_powers_of_ten[i];
            int32 field = exponent_field(rv);
            if (field > 2047 - 53) return outcome::overflow;
            if (field > 2046 - 53)
                rv = largest_finite();
            else
                rv = with_high(rv, high_of(rv) + 53 * exp_unit);
        }
    } else if (e1 < 0) {
        e1 = -e1;
        if (int32 i = e1 & 15) rv /= powers_of_ten[i];
        if (e1 >>= 4) {
            if (e1 >= 32) return outcome::underflow;
            if (e1 & 16) {
                scaled = true;
                rv *= 0x1p106;
            }
            for (int32 i = 0; e1 > 0; i++, e1 >>= 1)
                if (e1 & 1) rv *= tiny_powers_of_ten[i];
            if (scaled) {
                // Keep only the bits that the unscaled result can hold.
                int32 m = 2 * 53 + 1 - exponent_field(rv);
                if (m > 0) {
                    if (m >= 53)
                        rv = from_words(uint32(53 + 2) << 20, 0);
                    else if (m >= 32)
                        rv = from_words(high_of(rv) & (0xFFFFFFFFu << (m - 32)), 0);
                    else
                        rv = from_words(high_of(rv), low_of(rv) & (0xFFFFFFFFu << m));
                }
            }
            if (rv == 0.0) return outcome::underflow;
        }
    }

    return correct_by_comparison(digits, nd0, nd, y, e, point_len, rv, scaled, result);
}

} // namespace

KELTO_EXTERN double strtod_l(const char *nptr, char **endptr, locale_t loc)
{
    (void)loc; // the decimal point comes from the calling process's locale
    const char *s = nptr;
    bool negative = false;
    double value = 0.0;

    auto finish = [&](double v, const char *stop) {
        if (endptr != nullptr) *endptr = const_cast<char *>(stop);
        return v;
    };

    while (*s == ' ' || (*s >= 9 && *s <= 13)) s++;
    if (*s == '\0') return finish(0.0, nptr);
    if (*s == '-') {
        negative = true;
        s++;
    } else if (*s == '+') {
        s++;
    }
    if (*s == '\0') return finish(0.0, nptr);

    // Hexadecimal constant.
    if (s[0] == '0' && (s[1] & ~0x20) == 'X') {
        static constexpr int32 mode_of_rn[4] = {1, 0, 2, 3};
        float_format format = double_format;
        format.rounding = mode_of_rn[fpscr_rounding()];
        const char *p = s;
        const char *point = decimal_point();
        int32 exp;
        uint64 bits;
        int32 code =
            scan_hex_float_bits(&p, &format, point, strlen(point), &exp, &bits, negative ? 1 : 0);
        int32 kind = code & scan_kind_mask;
        if (kind == scan_no_number) return finish(0.0, s + 1);
        if (kind == scan_zero) return finish(negative ? -0.0 : 0.0, p);
        uint32 hi = 0, lo = 0;
        if (kind == scan_normal || kind == scan_subnormal) {
            lo = uint32(bits);
            hi = uint32(bits >> 32);
            if (kind == scan_normal) hi = (hi & ~exp_unit) | (uint32(exp + 1075) << 20);
        } else if (kind == scan_infinite) {
            hi = 0x7FF00000u;
        } else {
            hi = 0x7FFFFFFFu;
            lo = 0xFFFFFFFFu;
        }
        value = from_words(hi, lo);
        if ((hi & exp_mask) == 0 || (kind == scan_infinite && (code & scan_overflow)))
            __set_errno(err_range);
        return finish(negative ? -value : value, p);
    }

    // Leading zeros.
    bool zero_seen = false;
    while (*s == '0') {
        zero_seen = true;
        s++;
    }
    if (*s == '\0') return finish(negative ? -0.0 : 0.0, s);
    const char *after_sign = s; // where infinity and NaN are looked for

    // Integer digits: the first nine into y, the next seven into z.
    const char *digits = s;
    uint32 y = 0, z = 0;
    int32 nd = 0, nf = 0;
    for (; nd < 9 && is_digit(*s); s++, nd++) y = y * 10 + uint32(*s - '0');
    for (; nd < 16 && is_digit(*s); s++, nd++) z = z * 10 + uint32(*s - '0');
    for (; is_digit(*s); s++) nd++;
    int32 nd0 = nd;

    // Fraction digits; zeros are held back until a non-zero digit follows.
    const char *point = decimal_point();
    size_t point_len = strlen(point);
    bool point_taken = false;
    if (point_len == 1 ? *s == point[0] : strncmp(s, point, point_len) == 0) {
        s += point_len;
        point_taken = true;
        if (nd == 0) {
            for (; *s == '0'; s++) {
                nf++;
                zero_seen = true;
            }
            digits = s;
        }
        int32 held = 0;
        for (; is_digit(*s); s++) {
            uint32 d = uint32(*s - '0');
            if (d == 0) {
                held++;
                continue;
            }
            nf += held + 1;
            for (; held > 0 && nd < 16; held--) {
                nd++;
                if (nd <= 9)
                    y *= 10;
                else
                    z *= 10;
            }
            nd += held; // past the 16th digit zeros only count
            held = 0;
            nd++;
            if (nd <= 9)
                y = y * 10 + d;
            else if (nd <= 16)
                z = z * 10 + d;
        }
        if (held > 0) zero_seen = true;
    }
    if (nd0 == 0) nd0 = nd;

    // Exponent.
    int32 exponent = 0;
    if (*s == 'e' || *s == 'E') {
        if (nd == 0 && !zero_seen) return finish(0.0, nptr);
        const char *q = s + 1;
        bool exp_negative = false;
        if (*q == '+') {
            q++;
        } else if (*q == '-') {
            exp_negative = true;
            q++;
        }
        if (is_digit(*q)) {
            while (*q == '0') q++;
            const char *start = q;
            int32 v = 0;
            for (; is_digit(*q); q++)
                if (q - start < 9) v = v * 10 + (*q - '0');
            if (q - start > 8 || v > 19999) v = 19999;
            exponent = exp_negative ? -v : v;
            s = q;
        }
    }

    if (nd == 0) {
        if (zero_seen) return finish(negative ? -0.0 : 0.0, s);
        // Infinity and NaN, right after the sign.
        const char *p = after_sign;
        if (!point_taken) {
            if ((*p == 'i' || *p == 'I') && match_letters(p + 1, "nf")) {
                p += 3;
                if (match_letters(p, "inity")) p += 5;
                return finish(negative ? -infinity() : infinity(), p);
            }
            if ((*p == 'n' || *p == 'N') && match_letters(p + 1, "an")) {
                p += 3;
                double v = nan("");
                if (*p == '(') {
                    const char *q = p;
                    uint32 payload[2];
                    if (__scan_nan_payload(&q, &nan_payload_format, payload) == scan_nan_payload) {
                        v = from_words(0x7FF00000u | payload[1], payload[0]);
                        p = q;
                    }
                }
                return finish(negative ? -v : v, p);
            }
        }
        return finish(0.0, nptr);
    }

    bool exact_done;
    outcome kind = decimal_value(digits, nd0, nd, y, z, exponent - nf, int32(point_len), negative,
                                 &value, &exact_done);
    if (exact_done) return finish(value, s);
    switch (kind) {
    case outcome::value:
        if (exponent_field(value) == 0) __set_errno(err_range);
        break;
    case outcome::overflow:
    case outcome::no_memory:
        __set_errno(err_range);
        value = infinity();
        break;
    case outcome::underflow:
        __set_errno(err_range);
        value = 0.0;
        break;
    }
    return finish(negative ? -value : value, s);
}

KELTO_EXTERN double strtod(const char *nptr, char **endptr) { return strtod_l(nptr, endptr, nullptr); }

KELTO_EXTERN float strtof_l(const char *nptr, char **endptr, locale_t loc)
{
    double r = strtod_l(nptr, endptr, loc);
    if (__isnan(r)) {
        float f = nanf("");
        return __signbit(r) ? -f : f;
    }
    float f = float(r);
    if (__isinff(f) && !__isinf(r)) __set_errno(err_range);
    if ((bits_of(f) & 0x7F800000u) == 0 && (high_of(r) & exp_mask) != 0) __set_errno(err_range);
    return f;
}

KELTO_EXTERN float strtof(const char *nptr, char **endptr) { return strtof_l(nptr, endptr, nullptr); }

// long double is double here: strtold is strtod with a null-text check.
KELTO_EXTERN long double strtold(const char *nptr, char **endptr)
{
    if (nptr == nullptr) {
        __set_errno(err_fault);
        return 0.0;
    }
    return strtod_l(nptr, endptr, nullptr);
}

KELTO_EXTERN double atof(const char *str)
{
    if (str == nullptr) {
        __set_errno(err_fault);
        return 0.0;
    }
    return strtod(str, nullptr);
}

KELTO_EXTERN float atoff(const char *str)
{
    if (str == nullptr) {
        __set_errno(err_fault);
        return 0.0f;
    }
    return strtof(str, nullptr);
}
