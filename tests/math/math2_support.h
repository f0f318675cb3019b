/* Shared helpers of the tests of the roots, rounding, scaling, remainder,
 * fused multiply-add, hypotenuse, error and gamma functions: bit access,
 * values hidden from the optimizer, the floating-point status register read
 * and cleared directly (not through the library), ulp errors against the
 * generated reference tables, and notes with the worst error per range.
 *
 * Nothing here calls the library: the helpers work with inline assembly and
 * integer arithmetic only. */
#ifndef MATH2_SUPPORT_H
#define MATH2_SUPPORT_H

#include "kelto_test.h"

typedef unsigned long long u64;
typedef unsigned int u32;

/* Rows of the generated tables (the generated ref tables of tests/math): arguments, the
 * nearest value of the exact result, the rest (exact minus nearest, rounded)
 * and the index of the argument range. */
struct ref_d1 { u64 x, hi, lo; int range; };
struct ref_d2 { u64 x, y, hi, lo; int range; };
struct ref_d3 { u64 x, y, z, hi, lo; int range; };
struct ref_f1 { u32 x, hi, lo; int range; };
struct ref_f2 { u32 x, y, hi, lo; int range; };
struct ref_f3 { u32 x, y, z, hi, lo; int range; };

static inline u64 dbits(double x) { union { double d; u64 u; } v; v.d = x; return v.u; }
static inline double dfrom(u64 u) { union { double d; u64 u; } v; v.u = u; return v.d; }
static inline u32 fbits(float x) { union { float f; u32 u; } v; v.f = x; return v.u; }
static inline float ffrom(u32 u) { union { float f; u32 u; } v; v.u = u; return v.f; }

/* The value as it is, but unknown to the optimizer: calls with it cannot be
 * folded at compile time. */
static inline double opq(double x) { __asm__ volatile("" : "+f"(x)); return x; }
static inline float opqf(float x) { __asm__ volatile("" : "+f"(x)); return x; }

/* ------------------------------------------------------------------------
 * The floating-point status and control register, directly. */

#define FPSCR_FLAGS 0xBFF80700u /* FX, the sticky flags, the invalid details */
#define FX_INV 0x10
#define FX_OFL 0x08
#define FX_UFL 0x04
#define FX_DZ 0x02
#define FX_IMP 0x01

static inline u32 fpscr_get(void)
{
    double d;
    __asm__ volatile("mffs %0" : "=f"(d) :: "memory");
    return (u32)dbits(d);
}
static inline void fpscr_put(u32 w)
{
    double d = dfrom((u64)w);
    __asm__ volatile("mtfsf 0xff,%0" :: "f"(d) : "memory");
}
/* Clears every exception flag; the rounding mode and enables stay. */
static inline void flags_clear(void) { fpscr_put(fpscr_get() & ~FPSCR_FLAGS); }
/* The sticky flags as FX_* bits. */
static inline int flags_get(void) { return (int)((fpscr_get() >> 25) & 0x1F); }
static inline void rounding_put(int mode) { fpscr_put((fpscr_get() & ~3u) | (u32)mode); }

/* ------------------------------------------------------------------------
 * Text for the notes (the harness prints them). */

struct note {
    char text[200];
    unsigned len;
};
static inline void note_add(struct note *n, const char *s)
{
    while (*s && n->len < sizeof n->text - 1) n->text[n->len++] = *s++;
    n->text[n->len] = 0;
}
static inline void note_uint(struct note *n, unsigned long long v)
{
    char b[24];
    int i = 23;
    b[i] = 0;
    do { b[--i] = (char)('0' + (int)(v % 10)); v /= 10; } while (v);
    note_add(n, b + i);
}
static inline void note_hex(struct note *n, unsigned long long v)
{
    char b[19] = "0x";
    for (int i = 0; i < 16; i++) b[2 + i] = "0123456789ABCDEF"[(v >> (60 - 4 * i)) & 15];
    b[18] = 0;
    note_add(n, b);
}
/* A non-negative value with three decimals. */
static inline void note_fixed(struct note *n, double v)
{
    if (v != v) { note_add(n, "nan"); return; }
    if (v > 1e15) { note_add(n, "huge"); return; }
    unsigned long long m = (unsigned long long)(v * 1000.0 + 0.5);
    note_uint(n, m / 1000);
    note_add(n, ".");
    char d[4] = {(char)('0' + (int)(m / 100 % 10)), (char)('0' + (int)(m / 10 % 10)),
                 (char)('0' + (int)(m % 10)), 0};
    note_add(n, d);
}

/* ------------------------------------------------------------------------
 * Errors in ulps: (got - exact) / ulp(exact), exact = hi + lo. */

static inline double ulp_of_double(u64 hi, u64 lo)
{
    u64 e = (hi >> 52) & 0x7FF;
    double ulp = e > 52 ? dfrom((e - 52) << 52) : dfrom(e > 1 ? 1ull << (e - 1) : 1ull);
    /* Just below a power of two the ulp is the one of the binade below. */
    if (e > 53 && (hi & 0x000FFFFFFFFFFFFFull) == 0 && lo != 0 && ((hi ^ lo) >> 63))
        ulp = dfrom((e - 53) << 52);
    return ulp;
}

static inline double err_ulp_d(double got, u64 hi, u64 lo)
{
    double h = dfrom(hi);
    if (got != got || h != h) return (got != got && h != h) ? 0.0 : 1e300;
    if (got == h) return __builtin_fabs(dfrom(lo)) / ulp_of_double(hi, lo);
    if (__builtin_isinf(got) || __builtin_isinf(h)) return 1e300;
    double d = (got - h) - dfrom(lo);
    return __builtin_fabs(d) / ulp_of_double(hi, lo);
}

static inline double err_ulp_f(float got, u32 hi, u32 lo)
{
    u32 e = (hi >> 23) & 0xFF;
    double ulp = e > 23 ? (double)ffrom((e - 23) << 23) : (double)ffrom(e > 1 ? 1u << (e - 1) : 1u);
    if (e > 24 && (hi & 0x007FFFFFu) == 0 && lo != 0 && ((hi ^ lo) >> 31))
        ulp = (double)ffrom((e - 24) << 23);
    double h = ffrom(hi);
    if (got != got || h != h) return (got != got && h != h) ? 0.0 : 1e300;
    if (__builtin_isinf(got) || __builtin_isinf(h)) return got == h ? 0.0 : 1e300;
    double d = ((double)got - h) - (double)ffrom(lo);
    return __builtin_fabs(d) / ulp;
}

/* The error in units of the last place of max(|exact|, floor): for results
 * that pass near a zero through a cancellation, where the absolute error
 * is what the method bounds. */
static inline double err_ulp_floor_d(double got, u64 hi, u64 lo, double floor)
{
    double h = dfrom(hi);
    if (__builtin_fabs(h) >= floor) return err_ulp_d(got, hi, lo);
    if (got != got || __builtin_isinf(got)) return 1e300;
    double d = (got - h) - dfrom(lo);
    return __builtin_fabs(d) / ulp_of_double(dbits(floor), 0);
}
static inline double err_ulp_floor_f(float got, u32 hi, u32 lo, float floor)
{
    float h = ffrom(hi);
    if (__builtin_fabsf(h) >= floor) return err_ulp_f(got, hi, lo);
    if (got != got || __builtin_isinf(got)) return 1e300;
    double d = ((double)got - h) - (double)ffrom(lo);
    u32 e = (fbits(floor) >> 23) & 0xFF;
    return __builtin_fabs(d) / (double)ffrom((e - 23) << 23);
}

/* ------------------------------------------------------------------------
 * Worst error per range of a sweep, reported as notes, with a failure for
 * every row above the bound. */

#define SWEEP_RANGES 8

struct sweep {
    const char *name;
    const char *const *ranges;
    int range_count;
    double bound[SWEEP_RANGES];
    double worst[SWEEP_RANGES];
    u64 worst_x[SWEEP_RANGES];
    unsigned long points[SWEEP_RANGES];
};

static inline void sweep_start(struct sweep *s, const char *name, const char *const *ranges,
                               int range_count, double bound)
{
    s->name = name;
    s->ranges = ranges;
    s->range_count = range_count;
    for (int i = 0; i < SWEEP_RANGES; i++) {
        s->bound[i] = bound;
        s->worst[i] = 0;
        s->worst_x[i] = 0;
        s->points[i] = 0;
    }
}

/* Records one row: the error, the argument bits for the report, and the
 * result and expected bits for a failure message. */
static inline void sweep_row(struct sweep *s, int range, double err, u64 x, u64 got, u64 want,
                             const char *file, int line)
{
    s->points[range]++;
    if (err > s->worst[range]) { s->worst[range] = err; s->worst_x[range] = x; }
    if (err <= s->bound[range]) { KT_PASS_(); return; }
    kt_fail_begin(file, line, s->name);
    kt_put(" above the bound at x ");
    kt_put_hex(x);
    kt_put(": got ");
    kt_put_hex(got);
    kt_put(" want ");
    kt_put_hex(want);
    kt_fail_end();
}

static inline void sweep_report(const struct sweep *s)
{
    for (int i = 0; i < s->range_count; i++) {
        struct note n = {{0}, 0};
        note_add(&n, s->name);
        note_add(&n, " ");
        note_add(&n, s->ranges[i]);
        note_add(&n, ": worst ");
        note_fixed(&n, s->worst[i]);
        note_add(&n, " ulp over ");
        note_uint(&n, s->points[i]);
        note_add(&n, " points (bound ");
        note_fixed(&n, s->bound[i]);
        note_add(&n, ")");
        if (s->points[i]) {
            note_add(&n, " at ");
            note_hex(&n, s->worst_x[i]);
        }
        kt_note(n.text);
    }
}

#endif
