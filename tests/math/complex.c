/* The complex functions: the special values of ISO C Annex G for every
 * function (each table entry also checked under the symmetries the function
 * has, and through the identities that define the circular forms), branch
 * cuts approached from both sides, the cases of the parts, modulus and
 * argument, the long double slots, and sweeps against mpmath references
 * with the worst error per part and per range. */
#include <complex.h>
#include <math.h>

#include "math2_support.h"

/* One sweep row for a double function, with values held as bit patterns. (xr, xi) is the argument.
   (yr, yi) is the second argument, read only when a two-argument function is swept. Each expected
   part comes as a pair, rh with rl and ih with il, and both halves go to the error measure. The
   range field selects the range whose worst error the row counts towards. */
struct ref_c { u64 xr, xi, yr, yi, rh, rl, ih, il; int range; };
struct ref_cf { u32 xr, xi, yr, yi, rh, rl, ih, il; int range; };

#include "complex_ref.inc"
#include "complexf_ref.inc"

typedef double complex (*cfun)(double complex);
typedef float complex (*cfunf)(float complex);
typedef long double complex (*cfunl)(long double complex);

#define PINF 0x7FF0000000000000ull
#define NINF 0xFFF0000000000000ull
#define QNAN 0x7FF8000000000000ull
#define PZ 0x0000000000000000ull
#define NZ 0x8000000000000000ull
#define ONE 0x3FF0000000000000ull
#define TWO 0x4000000000000000ull
#define PI 0x400921FB54442D18ull
#define PI_2 0x3FF921FB54442D18ull
#define PI_4 0x3FE921FB54442D18ull
#define PI3_4 0x4002D97C7F3321D2ull
/* Expected parts whose sign Annex G leaves open. */
#define ANY_NAN 0xFFFFFFFFFFFFFFFFull
/* These markers are themselves NaN patterns as doubles, so a comparison must test for them before
   it decodes the expected value. Their low 32 bits also differ from one another, which lets the
   same markers serve the float checks after a cast to u32. */
#define ANY_ZERO 0xFFFFFFFFFFFFFFFEull
#define ANY_INF 0xFFFFFFFFFFFFFFFDull
/* cos 2 and sin 2 have the signs of (-1, +1): +inf cis 2 = -inf + inf i. */

static inline double complex mk(double re, double im) { return CMPLX(re, im); }
static inline float complex mkf(float re, float im) { return CMPLXF(re, im); }

/* Compares one part of a result with its table entry. The markers accept a whole class of values,
   and a NaN entry accepts a NaN of either sign or payload. Everything else must agree bit for bit,
   so +0 does not match an expected -0. */
static int part_matches(u64 got, u64 want)
{
    double g = dfrom(got);
    /* The marker tests come before want is decoded. Decoded first, ANY_ZERO and ANY_INF would look
       like plain NaNs and the w != w test would demand a NaN result. */
    if (want == ANY_NAN) return g != g;
    if (want == ANY_ZERO) return g == 0;
    if (want == ANY_INF) return __builtin_isinf(g);
    double w = dfrom(want);
    if (w != w) return g != g;
    return got == want;
}
/* Flips the sign of an expected part or of an input. The markers pass through unchanged because
   they already accept both signs. Flipping ANY_ZERO would give 0x7FFFFFFFFFFFFFFE, which
   part_matches would read as an ordinary NaN. */
static u64 negate(u64 w)
{
    if (w == ANY_NAN || w == ANY_ZERO || w == ANY_INF) return w;
    return w ^ 0x8000000000000000ull;
}
/* Turns an expected double into the float pattern to compare with, rounding to nearest: PI becomes
   0x40490FDB. A marker is truncated instead of converted, since part_matches_f looks for exactly
   those low 32 bits. */
static u32 to_float_bits(u64 w)
{
    if (w == ANY_NAN || w == ANY_ZERO || w == ANY_INF) return (u32)w;
    return fbits((float)dfrom(w));
}
/* Same order and rules as part_matches, on float patterns. The want argument has to come from
   to_float_bits so that the truncated markers are recognised here. */
static int part_matches_f(u32 got, u32 want)
{
    float g = ffrom(got);
    if (want == (u32)ANY_NAN) return g != g;
    if (want == (u32)ANY_ZERO) return g == 0;
    if (want == (u32)ANY_INF) return __builtin_isinf(g);
    float w = ffrom(want);
    if (w != w) return g != g;
    return got == want;
}

/* Reports the argument, the result and the expectation as raw hex, so that signed zeros and NaN
   patterns stay visible. The float check passes its 32-bit patterns through the same u64
   parameters. The line is supplied by the caller, so the report points at a table row. */
static void fail_c(const char *name, u64 xr, u64 xi, u64 gr, u64 gi, u64 wr, u64 wi, int line)
{
    kt_fail_begin(__FILE__, line, name);
    kt_put(" (");
    kt_put_hex(xr);
    kt_put(", ");
    kt_put_hex(xi);
    kt_put("): got (");
    kt_put_hex(gr);
    kt_put(", ");
    kt_put_hex(gi);
    kt_put(") want (");
    kt_put_hex(wr);
    kt_put(", ");
    kt_put_hex(wi);
    kt_put(")");
    kt_fail_end();
}

/* One check of a double function, its float form and its long double slot. */
static void check_one(const char *name, cfun f, cfunf ff, cfunl fl, u64 xr, u64 xi, u64 wr, u64 wi,
                      int line)
{
    double complex r = f(mk(opq(dfrom(xr)), opq(dfrom(xi))));
    u64 gr = dbits(creal(r)), gi = dbits(cimag(r));
    if (part_matches(gr, wr) && part_matches(gi, wi)) KT_PASS_();
    else fail_c(name, xr, xi, gr, gi, wr, wi, line);
    /* A null long double or float pointer skips that form. Each form that runs passes or fails on
       its own, so one row can give up to three results. */
    if (fl) {
        long double complex rl = fl(CMPLXL(opq(dfrom(xr)), opq(dfrom(xi))));
        /* The long double result is narrowed to double before the comparison, so this slot is held
           to the double expectation and no further digits are examined. */
        u64 lr = dbits((double)creall(rl)), li = dbits((double)cimagl(rl));
        if (part_matches(lr, wr) && part_matches(li, wi)) KT_PASS_();
        else fail_c(name, xr, xi, lr, li, wr, wi, line);
    }
    if (ff) {
        /* The argument is rounded to float first, while the expectation is the double one rounded
           to float. That is valid only for arguments that float holds exactly, as the table values
           1, 2, 3, 4, zero and infinity are. An argument such as 0.1 would test a slightly
           different point. */
        float complex rf = ff(mkf(opqf((float)dfrom(xr)), opqf((float)dfrom(xi))));
        u32 fr = fbits(crealf(rf)), fi = fbits(cimagf(rf));
        u32 vr = to_float_bits(wr), vi = to_float_bits(wi);
        if (part_matches_f(fr, vr) && part_matches_f(fi, vi)) KT_PASS_();
        else fail_c(name, fbits((float)dfrom(xr)), fbits((float)dfrom(xi)), fr, fi, vr, vi, line);
    }
}

/* ------------------------------------------------------------------------
 * Annex G tables: the entries for the first quadrant as the standard lists
 * them; the others follow by the symmetries. */

enum symmetry { CONJ, CONJ_ODD, CONJ_EVEN };

/* An argument (x, y) and the expected parts there, either as patterns or as ANY_ markers. The line
   is that of the table row, because a failure located in run_table would not say which entry
   broke. */
struct special { u64 x, y, re, im; int line; };
/* __LINE__ expands where S is used, so entries written on the same source line share one number
   and are told apart by the argument in the report. */
#define S(x, y, re, im) {x, y, re, im, __LINE__}

/* The forms of one function under a single name. f is called unconditionally, whereas ff and fl
   may be null. */
struct fn {
    const char *name;
    cfun f;
    cfunf ff;
    cfunl fl;
};

/* Expands each row by the symmetry of h and checks each variant. If circ is given, the same
   variant is also mapped to the matching circular function, so that function needs no table of its
   own. */
static void run_table(struct fn h, enum symmetry sym, const struct special *t, unsigned long n,
                      const struct fn *circ)
{
    for (unsigned long i = 0; i < n; i++) {
        u64 x = t[i].x, y = t[i].y, re = t[i].re, im = t[i].im;
        /* The variants in order are z, conj z, -conj z and -z. Flipping the sign bit also works on
           zeros, infinities and NaNs. For casinh, the row (2, inf) -> (inf, pi/2) also gives (2,
           -inf) -> (inf, -pi/2), (-2, inf) -> (-inf, pi/2) and (-2, -inf) -> (-inf, -pi/2). */
        u64 xs[4] = {x, x, x ^ 0x8000000000000000ull, x ^ 0x8000000000000000ull};
        u64 ys[4] = {y, y ^ 0x8000000000000000ull, y, y ^ 0x8000000000000000ull};
        u64 rs[4], is[4];
        /* With CONJ only the first two variants are derived, and rs[2], rs[3], is[2] and is[3]
           stay unset. The count of 2 keeps the loop from reading them. Tables run with CONJ must
           therefore list negative x themselves. */
        int variants = sym == CONJ ? 2 : 4;
        rs[0] = re; is[0] = im;
        /* All three symmetries include f(conj z) = conj f(z), so this variant needs no case
           distinction. */
        rs[1] = re; is[1] = negate(im);
        if (sym == CONJ_ODD) {
            /* For an odd function f(-conj z) = -conj f(z), which negates the real part and keeps
               the imaginary one. Then f(-z) = -f(z) negates both. */
            rs[2] = negate(re); is[2] = im;
            rs[3] = negate(re); is[3] = negate(im);
        } else if (sym == CONJ_EVEN) {
            /* For an even function f(-conj z) = conj f(z), which negates only the imaginary part,
               and f(-z) = f(z) leaves both as they were. */
            rs[2] = re; is[2] = negate(im);
            rs[3] = re; is[3] = im;
        }
        /* Traced for the row (inf, 2) -> (-inf, inf): ccosh passes it on as ccos(2, -inf) = (-inf,
           inf), with the parts unchanged. The same row of csinh becomes csin(2, -inf) = (inf,
           inf), with the parts swapped and the old real part negated. */
        for (int v = 0; v < variants; v++) {
            check_one(h.name, h.f, h.ff, h.fl, xs[v], ys[v], rs[v], is[v], t[i].line);
            /* The circular form g(z) = -i h(iz) (or h(iz) for ccos): with
             * w = iz, z = (y, -x) and -i(a + ib) = (b, -a). */
            if (circ && circ->f == ccos)
                check_one(circ->name, circ->f, circ->ff, circ->fl, ys[v], negate(xs[v]), rs[v], is[v],
                          t[i].line);
            else if (circ)
                check_one(circ->name, circ->f, circ->ff, circ->fl, ys[v], negate(xs[v]), is[v],
                          negate(rs[v]), t[i].line);
        }
    }
}

/* Run with CONJ, so both signs of x are written out. They differ in the angle: (inf, inf) gives
   pi/4 but (-inf, inf) gives 3pi/4. A positive y goes with a negative imaginary part, hence the NZ
   and NINF entries. */
static const struct special cacos_table[] = {
    S(PZ, PZ, PI_2, NZ), S(NZ, PZ, PI_2, NZ),
    S(PZ, QNAN, PI_2, ANY_NAN), S(NZ, QNAN, PI_2, ANY_NAN),
    S(TWO, PINF, PI_2, NINF), S(PZ, PINF, PI_2, NINF), S(0xC000000000000000ull, PINF, PI_2, NINF),
    S(TWO, QNAN, ANY_NAN, ANY_NAN),
    S(NINF, TWO, PI, NINF), S(PINF, TWO, PZ, NINF),
    S(NINF, PINF, PI3_4, NINF), S(PINF, PINF, PI_4, NINF),
    S(PINF, QNAN, ANY_NAN, ANY_INF), S(NINF, QNAN, ANY_NAN, ANY_INF),
    S(QNAN, TWO, ANY_NAN, ANY_NAN), S(QNAN, PZ, ANY_NAN, ANY_NAN),
    S(QNAN, PINF, ANY_NAN, NINF), S(QNAN, QNAN, ANY_NAN, ANY_NAN),
};

/* Only non-negative x and y appear, since the odd symmetry supplies the other quadrants. Each row
   also drives casin: (2, inf) -> (inf, pi/2) is checked as casin(inf, -2) = (pi/2, -inf). */
static const struct special casinh_table[] = {
    S(PZ, PZ, PZ, PZ),
    S(TWO, PINF, PINF, PI_2), S(PZ, PINF, PINF, PI_2),
    S(TWO, QNAN, ANY_NAN, ANY_NAN),
    S(PINF, TWO, PINF, PZ), S(PINF, PZ, PINF, PZ),
    S(PINF, PINF, PINF, PI_4),
    S(PINF, QNAN, PINF, ANY_NAN),
    S(QNAN, PZ, ANY_NAN, PZ),
    S(QNAN, TWO, ANY_NAN, ANY_NAN),
    S(QNAN, PINF, ANY_INF, ANY_NAN),
    S(QNAN, QNAN, ANY_NAN, ANY_NAN),
};

/* Unlike casinh, the function is not odd, so the rows with negative x are listed. The real part
   stays +inf for either sign of an infinite x, and only the angle moves, from 0 to pi. */
static const struct special cacosh_table[] = {
    S(PZ, PZ, PZ, PI_2), S(NZ, PZ, PZ, PI_2),
    S(TWO, PINF, PINF, PI_2), S(PZ, PINF, PINF, PI_2), S(0xC000000000000000ull, PINF, PINF, PI_2),
    S(TWO, QNAN, ANY_NAN, ANY_NAN), S(PZ, QNAN, ANY_NAN, ANY_NAN),
    S(NINF, TWO, PINF, PI), S(PINF, TWO, PINF, PZ),
    S(NINF, PINF, PINF, PI3_4), S(PINF, PINF, PINF, PI_4),
    S(PINF, QNAN, PINF, ANY_NAN), S(NINF, QNAN, PINF, ANY_NAN),
    S(QNAN, TWO, ANY_NAN, ANY_NAN), S(QNAN, PINF, PINF, ANY_NAN), S(QNAN, QNAN, ANY_NAN, ANY_NAN),
};

/* The row at (1, 0) is the pole. The symmetries carry it to -1, where the real part becomes -inf,
   and the circular mapping carries it to the poles of catan at i and -i. */
static const struct special catanh_table[] = {
    S(PZ, PZ, PZ, PZ), S(PZ, QNAN, PZ, ANY_NAN),
    S(ONE, PZ, PINF, PZ),
    S(TWO, PINF, PZ, PI_2), S(PZ, PINF, PZ, PI_2),
    S(TWO, QNAN, ANY_NAN, ANY_NAN),
    S(PINF, TWO, PZ, PI_2), S(PINF, PINF, PZ, PI_2), S(PINF, QNAN, PZ, ANY_NAN),
    S(QNAN, TWO, ANY_NAN, ANY_NAN), S(QNAN, PINF, ANY_ZERO, PI_2), S(QNAN, QNAN, ANY_NAN, ANY_NAN),
};

/* Run as even, so (inf, 0) -> (inf, 0) also demands (-inf, 0) -> (inf, -0). Where a NaN or an
   invalid operation leaves the sign of the zero part open, the marker ANY_ZERO stands in for it. */
static const struct special ccosh_table[] = {
    S(PZ, PZ, ONE, PZ),
    S(PZ, PINF, ANY_NAN, ANY_ZERO), S(PZ, QNAN, ANY_NAN, ANY_ZERO),
    S(TWO, PINF, ANY_NAN, ANY_NAN), S(TWO, QNAN, ANY_NAN, ANY_NAN),
    S(PINF, PZ, PINF, PZ), S(PINF, TWO, NINF, PINF),
    S(PINF, PINF, ANY_INF, ANY_NAN), S(PINF, QNAN, PINF, ANY_NAN),
    S(QNAN, PZ, ANY_NAN, ANY_ZERO), S(QNAN, TWO, ANY_NAN, ANY_NAN), S(QNAN, QNAN, ANY_NAN, ANY_NAN),
};

/* The layout follows ccosh_table, but the symmetry is odd. At x = 0 it is now the real part that
   must be a zero of either sign, while the imaginary part is NaN. */
static const struct special csinh_table[] = {
    S(PZ, PZ, PZ, PZ),
    S(PZ, PINF, ANY_ZERO, ANY_NAN), S(PZ, QNAN, ANY_ZERO, ANY_NAN),
    S(TWO, PINF, ANY_NAN, ANY_NAN), S(TWO, QNAN, ANY_NAN, ANY_NAN),
    S(PINF, PZ, PINF, PZ), S(PINF, TWO, NINF, PINF),
    S(PINF, PINF, ANY_INF, ANY_NAN), S(PINF, QNAN, ANY_INF, ANY_NAN),
    S(QNAN, PZ, ANY_NAN, PZ), S(QNAN, TWO, ANY_NAN, ANY_NAN), S(QNAN, QNAN, ANY_NAN, ANY_NAN),
};

/* At infinite x the imaginary part is a zero with the sign of sin 2y. With y = 2 that is sin 4,
   giving -0, and with y = 1 it is sin 2, giving +0. For infinite or NaN y there is no such sign,
   so either zero is accepted. */
static const struct special ctanh_table[] = {
    S(PZ, PZ, PZ, PZ),
    S(TWO, PINF, ANY_NAN, ANY_NAN), S(TWO, QNAN, ANY_NAN, ANY_NAN),
    S(PINF, TWO, ONE, NZ), /* sin 4 < 0 */
    S(PINF, ONE, ONE, PZ),
    S(PINF, PINF, ONE, ANY_ZERO), S(PINF, QNAN, ONE, ANY_ZERO),
    S(QNAN, PZ, ANY_NAN, PZ), S(QNAN, TWO, ANY_NAN, ANY_NAN), S(QNAN, QNAN, ANY_NAN, ANY_NAN),
};

/* At x = -inf the result is zero times cis y, so the zeros keep the signs of cos y and sin y. For
   y = 2 that is (-0, +0), and at x = +inf the same signs go to the infinities. */
static const struct special cexp_table[] = {
    S(PZ, PZ, ONE, PZ), S(NZ, PZ, ONE, PZ),
    S(TWO, PINF, ANY_NAN, ANY_NAN), S(TWO, QNAN, ANY_NAN, ANY_NAN),
    S(PINF, PZ, PINF, PZ),
    S(NINF, TWO, NZ, PZ), S(PINF, TWO, NINF, PINF),
    S(NINF, PINF, ANY_ZERO, ANY_ZERO), S(PINF, PINF, ANY_INF, ANY_NAN),
    S(NINF, QNAN, ANY_ZERO, ANY_ZERO), S(PINF, QNAN, ANY_INF, ANY_NAN),
    S(QNAN, PZ, ANY_NAN, PZ), S(QNAN, TWO, ANY_NAN, ANY_NAN), S(QNAN, QNAN, ANY_NAN, ANY_NAN),
};

/* The sign of a zero real part decides the angle: (-0, +0) gives pi and (+0, +0) gives 0, both
   with real part -inf. An infinite part makes the real part +inf even when the other part is NaN. */
static const struct special clog_table[] = {
    S(NZ, PZ, NINF, PI), S(PZ, PZ, NINF, PZ),
    S(TWO, PINF, PINF, PI_2), S(TWO, QNAN, ANY_NAN, ANY_NAN),
    S(NINF, TWO, PINF, PI), S(PINF, TWO, PINF, PZ),
    S(NINF, PINF, PINF, PI3_4), S(PINF, PINF, PINF, PI_4),
    S(PINF, QNAN, PINF, ANY_NAN), S(NINF, QNAN, PINF, ANY_NAN),
    S(QNAN, TWO, ANY_NAN, ANY_NAN), S(QNAN, PINF, PINF, ANY_NAN), S(QNAN, QNAN, ANY_NAN, ANY_NAN),
};

/* An infinite y gives (inf, inf) whatever x is, even NaN. The last rows are perfect squares, (1 +
   i)^2 = 2i and (2 + i)^2 = 3 + 4i, so their roots must be exact to the bit. */
static const struct special csqrt_table[] = {
    S(PZ, PZ, PZ, PZ), S(NZ, PZ, PZ, PZ),
    S(TWO, PINF, PINF, PINF), S(QNAN, PINF, PINF, PINF), S(NINF, PINF, PINF, PINF),
    S(TWO, QNAN, ANY_NAN, ANY_NAN),
    S(NINF, TWO, PZ, PINF), S(PINF, TWO, PINF, PZ),
    S(NINF, QNAN, ANY_NAN, ANY_INF), S(PINF, QNAN, PINF, ANY_NAN),
    S(QNAN, TWO, ANY_NAN, ANY_NAN), S(QNAN, QNAN, ANY_NAN, ANY_NAN),
    /* the cut: sqrt(-4 +- 0i) = +-2i; exact squares */
    S(0xC010000000000000ull, PZ, PZ, TWO), S(0x4010000000000000ull, PZ, TWO, PZ),
    S(PZ, TWO, ONE, ONE), S(0x4008000000000000ull, 0x4010000000000000ull, TWO, ONE),
};

/* Token pasting finds the other precisions by suffix: FN(casin) yields the name "casin" with
   casin, casinf and casinl. The result is an unnamed struct, which run_table takes by value. */
#define FN(n) ((struct fn){#n, n, n##f, n##l})
/* The table argument has to be the array itself and not a pointer, because KT_COUNT takes its
   length. A circ of 0 becomes a null pointer and skips the circular checks. */
#define RUN(h, sym, table, circ) run_table(h, sym, table, KT_COUNT(table), circ)

KT_TEST(annex_g_inverse)
{
    /* The circular functions are named locals because run_table takes their address. The calls for
       cacos and cacosh pass 0, as those two have tables of their own and no circular partner is
       derived from them. */
    struct fn casin_fn = FN(casin), catan_fn = FN(catan);
    RUN(FN(cacos), CONJ, cacos_table, 0);
    RUN(FN(casinh), CONJ_ODD, casinh_table, &casin_fn);
    RUN(FN(cacosh), CONJ, cacosh_table, 0);
    RUN(FN(catanh), CONJ_ODD, catanh_table, &catan_fn);
}

KT_TEST(annex_g_hyperbolic)
{
    /* run_table recognises ccos by its function pointer and then uses the mapping without the part
       swap, so ccos_fn has to stay paired with the even ccosh table. */
    struct fn ccos_fn = FN(ccos), csin_fn = FN(csin), ctan_fn = FN(ctan);
    RUN(FN(ccosh), CONJ_EVEN, ccosh_table, &ccos_fn);
    RUN(FN(csinh), CONJ_ODD, csinh_table, &csin_fn);
    RUN(FN(ctanh), CONJ_ODD, ctanh_table, &ctan_fn);
}

KT_TEST(annex_g_exp_log_sqrt)
{
    RUN(FN(cexp), CONJ, cexp_table, 0);
    RUN(FN(clog), CONJ, clog_table, 0);
    RUN(FN(csqrt), CONJ, csqrt_table, 0);
}

/* The flags that the standard asks for at the poles and for the invalid
 * cases it names. */
KT_TEST(exception_flags)
{
    /* Each row names one flag that the call must raise: divide-by-zero at the poles, such as clog
       at 0 and catanh at 1 or -1, and invalid where an infinite argument leaves the angle without
       a value. */
    struct { cfun f; u64 x, y; int flag; } cases[] = {
        {clog, PZ, PZ, FX_DZ}, {clog, NZ, NZ, FX_DZ},
        {catanh, ONE, PZ, FX_DZ}, {catanh, 0xBFF0000000000000ull, NZ, FX_DZ},
        {catan, PZ, ONE, FX_DZ},
        {ccosh, PZ, PINF, FX_INV}, {csinh, TWO, PINF, FX_INV}, {cexp, TWO, PINF, FX_INV},
        {ctanh, TWO, PINF, FX_INV}, {ccos, PINF, PZ, FX_INV},
    };
    for (unsigned i = 0; i < KT_COUNT(cases); i++) {
        /* Floating-point flags are sticky, so without this a flag from the previous row would
           satisfy the next one. */
        flags_clear();
        double complex r = cases[i].f(mk(opq(dfrom(cases[i].x)), opq(dfrom(cases[i].y))));
        (void)r;
        /* The mask keeps only the required flag, so others raised along the way, such as inexact,
           do not fail the row. */
        KT_EQ_INT(flags_get() & cases[i].flag, cases[i].flag);
    }
    /* Exact cases raise nothing. */
    flags_clear();
    /* The flags are not cleared between this call and the cabs call below, so the final test
       covers both. It compares the whole flag word with 0, which excludes inexact as well. */
    double complex r = csqrt(mk(opq(-4.0), opq(0.0)));
    KT_EQ_DBITS(cimag(r), TWO);
    r = cabs(mk(opq(3.0), opq(4.0)));
    KT_EQ_INT(flags_get(), 0);
}

/* Branch cuts approached from both sides (a signed zero on the cut), points
 * next to the unit circle and at the end of the range: within 2 ulp of the
 * mpmath value per part, zero parts exactly with their sign. */
struct near_case { cfun f; const char *name; u64 x, y, re, im; int line; };
/* The stringised name and the line go into the row for the failure report. One function pointer is
   stored, so these cases run in double only. */
#define NC(f, x, y, re, im) {f, #f, x, y, re, im, __LINE__}
/* Positive magnitudes. The table writes a negative value as ACOSH2 | NZ, which sets the sign bit
   and so works as a negation only because that bit is clear here. */
#define ACOSH2 0x3FF5124271980435ull
#define ACOS_HALF 0x3FF0C152382D7366ull
#define ATANH_HALF 0x3FE193EA7AAD030Bull

/* On a cut the sign of the zero picks the side: cacos(-2 + 0i) is (pi, -acosh 2) and cacos(-2 -
   0i) is (pi, +acosh 2). Most cut points therefore appear in pairs that differ only in that zero. */
static const struct near_case near_cases[] = {
    NC(cacos, 0xC000000000000000ull, PZ, PI, ACOSH2 | NZ),
    NC(cacos, 0xC000000000000000ull, NZ, PI, ACOSH2),
    NC(cacos, TWO, PZ, PZ, ACOSH2 | NZ),
    NC(cacos, TWO, NZ, PZ, ACOSH2),
    NC(cacos, 0x3FE0000000000000ull, PZ, ACOS_HALF, NZ),
    NC(cacos, 0x3FE0000000000000ull, NZ, ACOS_HALF, PZ),
    NC(casin, TWO, PZ, PI_2, ACOSH2),
    NC(casin, TWO, NZ, PI_2, ACOSH2 | NZ),
    NC(casin, 0xC000000000000000ull, PZ, PI_2 | NZ, ACOSH2),
    NC(casin, 0xC000000000000000ull, NZ, PI_2 | NZ, ACOSH2 | NZ),
    NC(casin, 0x3FE0000000000000ull, PZ, 0x3FE0C152382D7366ull, PZ),
    NC(cacosh, 0xC000000000000000ull, PZ, ACOSH2, PI),
    NC(cacosh, 0xC000000000000000ull, NZ, ACOSH2, PI | NZ),
    NC(cacosh, 0x3FE0000000000000ull, PZ, PZ, ACOS_HALF),
    NC(cacosh, 0x3FE0000000000000ull, NZ, PZ, ACOS_HALF | NZ),
    /* below the real axis the real part stays positive */
    NC(cacosh, 0x3FE0000000000000ull, 0xBFE0000000000000ull, 0x3FE0FAFB8F2F147Full, 0xBFF1E5730110F9C7ull),
    NC(catanh, TWO, PZ, ATANH_HALF, PI_2),
    NC(catanh, TWO, NZ, ATANH_HALF, PI_2 | NZ),
    NC(catanh, 0xC008000000000000ull, PZ, 0xBFD62E42FEFA39EFull, PI_2),
    NC(catanh, 0xC008000000000000ull, NZ, 0xBFD62E42FEFA39EFull, PI_2 | NZ),
    NC(catanh, 0x3FE0000000000000ull, PZ, 0x3FE193EA7AAD030Bull, PZ),
    NC(casinh, PZ, TWO, ACOSH2, PI_2),
    NC(casinh, NZ, TWO, ACOSH2 | NZ, PI_2),
    NC(casinh, PZ, PZ, PZ, PZ),
    NC(catan, PZ, TWO, PI_2, ATANH_HALF),
    NC(catan, NZ, TWO, PI_2 | NZ, ATANH_HALF),
    NC(clog, 0xC000000000000000ull, PZ, 0x3FE62E42FEFA39EFull, PI),
    NC(clog, 0xC000000000000000ull, NZ, 0x3FE62E42FEFA39EFull, PI | NZ),
    NC(clog, 0xBFF0000000000000ull, PZ, PZ, PI),
    NC(csqrt, 0xC008000000000000ull, PZ, PZ, 0x3FFBB67AE8584CAAull),
    NC(csqrt, 0xC008000000000000ull, NZ, PZ, 0xBFFBB67AE8584CAAull),
    /* next to the unit circle (|0.6 + 0.8i| = 1 + 1.1e-17) */
    NC(catanh, 0x3FE3333333333333ull, 0x3FE999999999999Aull, 0x3FD62E42FEFA39EFull, PI_4),
    NC(catan, 0x3FE999999999999Aull, 0x3FE3333333333333ull, PI_4, 0x3FD62E42FEFA39EFull),
    NC(clog, 0x3FE3333333333333ull, 0x3FE999999999999Aull, 0x3C7999999999999Aull, 0x3FEDAC670561BB50ull),
    /* log|z| beyond the largest double */
    NC(clog, 0x7FEFFFFFFFFFFFFFull, 0x7FEFFFFFFFFFFFFFull, 0x40863108C75A1936ull, PI_4),
};

static int near_part(u64 got, u64 want)
{
    /* Shifting out the sign bit leaves 0 for both +0 and -0. Such a part must match in all bits,
       because a zero of the wrong sign means the wrong side of a cut. */
    if ((want << 1) == 0) return got == want;
    /* The xor has its top bit set when the signs differ, which is rejected before any distance is
       measured. */
    if ((got ^ want) >> 63) return 0;
    /* The third argument is the low part of the reference. These rows carry only a double, so it
       is 0. */
    return err_ulp_d(dfrom(got), want, 0) <= 2.0;
}

KT_TEST(branch_cuts)
{
    for (unsigned i = 0; i < KT_COUNT(near_cases); i++) {
        const struct near_case *c = &near_cases[i];
        double complex r = c->f(mk(opq(dfrom(c->x)), opq(dfrom(c->y))));
        u64 gr = dbits(creal(r)), gi = dbits(cimag(r));
        if (near_part(gr, c->re) && near_part(gi, c->im)) KT_PASS_();
        else fail_c(c->name, c->x, c->y, gr, gi, c->re, c->im, c->line);
    }
}

/* Points that a straight use of the textbook formulas gets wrong. */
KT_TEST(hard_points)
{
    /* cexp near the overflow threshold of exp, through the scaled form */
    double complex r = cexp(mk(opq(710.0), opq(0.78)));
    /* exp(710) is about 2.23e308, already past the largest double, but cos 0.78 is about 0.711 and
       brings the real part back to about 1.588e308. Multiplying a plain exp(710) by the cosine
       would give infinity. */
    KT_CHECK(__builtin_isfinite(creal(r)) && __builtin_isfinite(cimag(r)));
    KT_CHECK(creal(r) > 1.58e308 && creal(r) < 1.59e308);
    float complex rf = ccoshf(mkf(opqf(89.0f), opqf(1.0f)));
    /* e^89 is about 4.5e38 and overflows float, yet cosh 89 is half of that and cos 1 is about
       0.54, so the real part is about 1.21e38. At 200, below, the true value is far outside float
       and the part must be infinite. */
    KT_CHECK(__builtin_isfinite(crealf(rf)) && crealf(rf) > 1.2e38f);
    rf = ccoshf(mkf(opqf(200.0f), opqf(1.0f)));
    KT_CHECK(__builtin_isinf(crealf(rf)));
    /* ccosh of a large argument whose exp overflows but the result does not */
    r = csinh(mk(opq(710.0), opq(0.5)));
    /* sinh 710 is about 1.12e308, half of an exp(710) that overflows, so the halving has to happen
       before the range is exceeded. */
    KT_CHECK(__builtin_isfinite(creal(r)) && creal(r) > 0);
    /* ctan near its pole: large and finite */
    r = ctan(mk(opq(1.5707963267948966), opq(0.0)));
    /* The argument is the double nearest pi/2, about 6.1e-17 away from it, so the tangent is about
       1.6e16. The == 0 test accepts a zero of either sign. */
    KT_CHECK(creal(r) > 1e15 && cimag(r) == 0);
    /* ctanh(30 + i): 1 + tiny positive i */
    r = ctanh(mk(opq(30.0), opq(1.0)));
    KT_EQ_DBITS(creal(r), ONE);
    /* The imaginary part is close to 2 sin(2) e^-60, about 1.6e-26. It must survive as a positive
       value even though the real part has rounded to exactly 1. */
    KT_CHECK(cimag(r) > 0 && cimag(r) < 1e-25);
    /* cpow: a zero base gives zero; (-1)^(1/2) = i */
    r = cpow(mk(opq(0.0), opq(0.0)), mk(opq(-1.0), opq(0.0)));
    KT_EQ_DBITS(creal(r), PZ);
    KT_EQ_DBITS(cimag(r), PZ);
    r = cpow(mk(opq(-1.0), opq(0.0)), mk(opq(0.5), opq(0.0)));
    /* The angle pi/2 is not exact in double, so its cosine may leave a residue near 6.1e-17 and
       the real part gets a tolerance. The sine rounds to exactly 1, so the imaginary part is
       compared by bits. */
    KT_CHECK(__builtin_fabs(creal(r)) < 1e-16);
    KT_EQ_DBITS(cimag(r), ONE);
}

/* The parts, conjugate, projection, modulus and argument. */
KT_TEST(elementary)
{
    double complex z = mk(opq(1.0), opq(0.0));
    /* The conjugate must flip the sign bit even on a zero. Computing 0 - y would give +0 here. */
    KT_EQ_DBITS(cimag(conj(z)), NZ);
    z = conj(mk(opq(dfrom(QNAN)), opq(dfrom(QNAN))));
    /* The bits are compared on purpose, since the sign of a NaN must flip too and an ordinary
       comparison could not show it. */
    KT_EQ_DBITS(cimag(z), 0xFFF8000000000000ull);
    float complex zf = conjf(mkf(opqf(1.0f), opqf(-0.0f)));
    KT_EQ_FBITS(cimagf(zf), 0x00000000u);
    long double complex zl = conjl(CMPLXL(opq(1.0), opq(2.0)));
    KT_EQ_DBITS((double)cimagl(zl), 0xC000000000000000ull);

    /* If either part is infinite, even beside a NaN, the projection is +inf with a zero that takes
       the sign of the imaginary part: (NaN, -inf) gives (inf, -0). Without an infinity the value
       comes back unchanged, as in the last two rows. */
    struct { u64 x, y, re, im; } proj[] = {
        {0x4008000000000000ull, PINF, PINF, PZ},
        {QNAN, NINF, PINF, NZ},
        {NINF, 0xC000000000000000ull, PINF, NZ},
        {QNAN, TWO, QNAN, TWO},
        {TWO, NZ, TWO, NZ},
    };
    for (unsigned i = 0; i < KT_COUNT(proj); i++) {
        double complex r = cproj(mk(opq(dfrom(proj[i].x)), opq(dfrom(proj[i].y))));
        KT_EQ_DBITS(creal(r), proj[i].re);
        KT_EQ_DBITS(cimag(r), proj[i].im);
        long double complex rl = cprojl(CMPLXL(opq(dfrom(proj[i].x)), opq(dfrom(proj[i].y))));
        KT_EQ_DBITS((double)creall(rl), proj[i].re);
        float complex rf = cprojf(mkf(opqf((float)dfrom(proj[i].x)), opqf((float)dfrom(proj[i].y))));
        KT_EQ_FBITS(crealf(rf), to_float_bits(proj[i].re));
        KT_EQ_FBITS(cimagf(rf), to_float_bits(proj[i].im));
    }

    KT_EQ_DBITS(cabs(mk(opq(3.0), opq(4.0))), 0x4014000000000000ull);
    /* An infinite part decides the modulus even when the other part is NaN, as with hypot. */
    KT_EQ_DBITS(cabs(mk(opq(dfrom(PINF)), opq(dfrom(QNAN)))), PINF);
    KT_EQ_DBITS((double)cabsl(CMPLXL(opq(-3.0), opq(4.0))), 0x4014000000000000ull);
    KT_EQ_FBITS(cabsf(mkf(opqf(3.0f), opqf(-4.0f))), 0x40A00000u);

    KT_EQ_DBITS(carg(mk(opq(-1.0), opq(0.0))), PI);
    /* On the negative real axis the sign of the zero imaginary part chooses between pi and -pi, as
       with atan2. This expectation is the pattern of PI with the sign bit set. */
    KT_EQ_DBITS(carg(mk(opq(-1.0), opq(-0.0))), 0xC00921FB54442D18ull);
    KT_EQ_DBITS(carg(mk(opq(0.0), opq(0.0))), PZ);
    KT_EQ_DBITS((double)cargl(CMPLXL(opq(0.0), opq(1.0))), PI_2);
    KT_EQ_FBITS(cargf(mkf(opqf(-1.0f), opqf(0.0f))), 0x40490FDBu);
    KT_EQ_DBITS(creal(mk(opq(2.0), opq(3.0))), TWO);
    KT_EQ_DBITS(cimag(mk(opq(2.0), opq(3.0))), 0x4008000000000000ull);
    KT_EQ_FBITS(crealf(mkf(opqf(2.0f), opqf(3.0f))), 0x40000000u);
    KT_EQ_FBITS(cimagf(mkf(opqf(2.0f), opqf(3.0f))), 0x40400000u);
    KT_EQ_DBITS((double)creall(CMPLXL(opq(2.0), opq(3.0))), TWO);
    KT_EQ_DBITS((double)cimagl(CMPLXL(opq(2.0), opq(3.0))), 0x4008000000000000ull);
}

/* carg and cargf also leave the angle as a complex value (angle, +0) in the
 * general registers, which the interface promises for the library's own
 * callers: read them through a complex-returning view of the same slot. */
KT_TEST(carg_second_result)
{
    /* The cast goes through void * and changes only the return type seen by the caller. The call
       then depends on how the platform returns a complex value, not on anything the C type of carg
       states. */
    double complex (*as_complex)(double complex) = (double complex (*)(double complex))(void *)carg;
    double complex r = as_complex(mk(opq(-1.0), opq(-0.0)));
    KT_EQ_DBITS(creal(r), 0xC00921FB54442D18ull);
    /* The argument's imaginary part is -0, so the +0 demanded here cannot be the input left in
       place. The float case separates the two in the same way, with an imaginary part of 2. */
    KT_EQ_DBITS(cimag(r), PZ);
    float complex (*as_complexf)(float complex) = (float complex (*)(float complex))(void *)cargf;
    float complex rf = as_complexf(mkf(opqf(0.0f), opqf(2.0f)));
    KT_EQ_FBITS(crealf(rf), 0x3FC90FDBu);
    KT_EQ_FBITS(cimagf(rf), 0x00000000u);
}

/* ------------------------------------------------------------------------
 * Sweeps: the worst error of each part per range, 2 ulp allowed per part. */

/* One sweep of a function of one precision: the worst error of each part
 * per range. */
#define DEFINE_SWEEP(sname, fname, REF, C, CF, CF2, FROM, BITS, OPQ, MK, RE, IM, ERR)            \
    struct sname {                                                                             \
        const char *name;                                                                      \
        CF f;                                                                                  \
        CF2 f2;                                                                                \
        const struct REF *rows;                                                                \
        unsigned long count;                                                                   \
        const char *const *ranges;                                                             \
        int range_count;                                                                       \
        double bound;                                                                          \
    };                                                                                         \
    static void fname(const struct sname *s)                                                   \
    {                                                                                          \
        struct sweep re, im;                                                                   \
        char rn[24], in[24];                                                                   \
        unsigned k = 0;                                                                        \
        for (; s->name[k] && k < 16; k++) rn[k] = in[k] = s->name[k];                          \
        rn[k] = in[k] = ' ';                                                                   \
        rn[k + 1] = 'r'; rn[k + 2] = 'e'; rn[k + 3] = 0;                                       \
        in[k + 1] = 'i'; in[k + 2] = 'm'; in[k + 3] = 0;                                       \
        sweep_start(&re, rn, s->ranges, s->range_count, s->bound);                             \
        sweep_start(&im, in, s->ranges, s->range_count, s->bound);                             \
        for (unsigned long i = 0; i < s->count; i++) {                                         \
            const struct REF *c = &s->rows[i];                                                 \
            C z = MK(OPQ(FROM(c->xr)), OPQ(FROM(c->xi)));                                      \
            C r = s->f2 ? s->f2(z, MK(OPQ(FROM(c->yr)), OPQ(FROM(c->yi)))) : s->f(z);          \
            sweep_row(&re, c->range, ERR(RE(r), c->rh, c->rl), c->xr, BITS(RE(r)), c->rh,      \
                      __FILE__, __LINE__);                                                     \
            sweep_row(&im, c->range, ERR(IM(r), c->ih, c->il), c->xi, BITS(IM(r)), c->ih,      \
                      __FILE__, __LINE__);                                                     \
        }                                                                                      \
        sweep_report(&re);                                                                     \
        sweep_report(&im);                                                                     \
    }

/* Two-argument forms for the power functions. In a sweep entry a non-null f2 takes precedence over
   f and receives the second argument of the row. */
typedef double complex (*cfun2)(double complex, double complex);
typedef float complex (*cfunf2)(float complex, float complex);
/* Each expansion defines a descriptor struct and a function that runs it, tracking the real and
   imaginary parts as separate sweeps. The label is at most 16 characters of the name plus " re" or
   " im" and the terminator, 20 bytes in a buffer of 24. Failing rows report xr for the real part
   and xi for the imaginary one. */
DEFINE_SWEEP(sweep_fn, run_sweep, ref_c, double complex, cfun, cfun2, dfrom, dbits, opq, mk, creal,
             cimag, err_ulp_d)
DEFINE_SWEEP(sweep_fnf, run_sweepf, ref_cf, float complex, cfunf, cfunf2, ffrom, fbits, opqf, mkf,
             crealf, cimagf, err_ulp_f)

#define SW(n, b) {#n, n, 0, n##_ref, KT_COUNT(n##_ref), n##_ref_ranges, (int)KT_COUNT(n##_ref_ranges), b}
#define SWF(n, b) \
    {#n "f", n##f, 0, n##f_ref, KT_COUNT(n##f_ref), n##f_ref_ranges, (int)KT_COUNT(n##f_ref_ranges), b}

/* The bounds are 2 ulp per part, except where the measured worst error is
 * above that: the products of the hyperbolic and circular functions (ctan's
 * real part for a tiny imaginary part is sin 2x / (cos 2x + cosh 2y) through
 * Kahan's form), the real part of cacosh next to 1, and cpow, whose angle
 * x arg a + y log|a| carries an absolute error of an ulp of its size, so that
 * a part near a zero of cos or sin of the angle is off by many of its own
 * ulps. */
KT_TEST(double_sweeps)
{
    /* SW relies on tables called after the function, so SW(cexp, 2) reads cexp_ref and
       cexp_ref_ranges. cpow is spelled out because its pointer belongs in f2, with f left null.
       The last value in each entry bounds both parts in each range. */
    const struct sweep_fn fns[] = {
        SW(cexp, 2), SW(ccosh, 2), SW(csinh, 2.5), SW(ctanh, 3), SW(ccos, 2.5), SW(csin, 3),
        SW(ctan, 4.5), SW(clog, 2), SW(csqrt, 2), SW(casin, 2), SW(cacos, 2), SW(catanh, 2),
        SW(cacosh, 2.5), SW(casinh, 2), SW(catan, 2),
        {"cpow", 0, cpow, cpow_ref, KT_COUNT(cpow_ref), cpow_ref_ranges, (int)KT_COUNT(cpow_ref_ranges),
         1600},
    };
    for (unsigned i = 0; i < KT_COUNT(fns); i++) run_sweep(&fns[i]);
}

/* The float forms are evaluated in double and rounded once per part. */
KT_TEST(float_sweeps)
{
    /* The pointer layout is the same as in the double list, again with cpowf in f2. Since the
       working precision is well beyond float, one ulp is enough for the others, and the angle
       error of the power function needs 2 here instead of 1600. */
    const struct sweep_fnf fns[] = {
        SWF(cexp, 1), SWF(ccosh, 1), SWF(csinh, 1), SWF(ctanh, 1), SWF(ccos, 1), SWF(csin, 1),
        SWF(ctan, 1), SWF(clog, 1), SWF(csqrt, 1), SWF(casin, 1), SWF(cacos, 1), SWF(catanh, 1),
        SWF(cacosh, 1), SWF(casinh, 1), SWF(catan, 1),
        {"cpowf", 0, cpowf, cpowf_ref, KT_COUNT(cpowf_ref), cpowf_ref_ranges,
         (int)KT_COUNT(cpowf_ref_ranges), 2},
    };
    for (unsigned i = 0; i < KT_COUNT(fns); i++) run_sweepf(&fns[i]);
}

KT_MAIN(annex_g_inverse, annex_g_hyperbolic, annex_g_exp_log_sqrt, exception_flags, branch_cuts,
        hard_points,
        elementary, carg_second_result, double_sweeps, float_sweeps)
