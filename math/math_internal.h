// Internal declarations of the mathematics subsystem: access to the words of
// a double and the bits of a float, the floating-point status and control
// register, and the entry points that one family of functions calls in
// another.
//
// A double is big-endian in memory: its high word (sign, 11-bit exponent,
// top 20 fraction bits) comes first, its low word (the other 32 fraction
// bits) second. long double has exactly the double format.
//
// Names in this header are stable: other files of the subsystem include it.
// New helpers may be added; existing ones are never renamed or changed.
#pragma once

#include "../platform/include/os/types.h"

#define KELTO_MATH_EXTERN extern "C"

namespace kelto::math {

// ---------------------------------------------------------------------------
// Word access. All of these are bit casts, which the compiler turns into
// register moves; they are constexpr, so constants can be written as their
// bit patterns: constexpr double c = double_from_bits(0x3FF0000000000000ull).
// They are always inlined: the 64-bit patterns pass through memory on this
// processor, and the compiler otherwise keeps one out-of-line copy that the
// float functions call several times per result.

// The whole 64-bit pattern of a double, and the double of a pattern.
[[gnu::always_inline]] constexpr uint64 double_bits(double x) {
    return __builtin_bit_cast(uint64, x);
}
[[gnu::always_inline]] constexpr double double_from_bits(uint64 u) {
    return __builtin_bit_cast(double, u);
}

// The high word (first in memory) and the low word of a double.
[[gnu::always_inline]] constexpr uint32 high_word(double x) {
    return uint32(double_bits(x) >> 32);
}
[[gnu::always_inline]] constexpr uint32 low_word(double x) {
    return uint32(double_bits(x));
}
// The high word as a signed int (thresholds compare it signed or with the
// sign cleared).
[[gnu::always_inline]] constexpr int32 high_word_signed(double x) {
    return int32(high_word(x));
}

// Both words at once.
[[gnu::always_inline]] constexpr void extract_words(uint32 &hi, uint32 &lo, double x) {
    uint64 u = double_bits(x);
    hi = uint32(u >> 32);
    lo = uint32(u);
}
[[gnu::always_inline]] constexpr void extract_words(int32 &hi, uint32 &lo, double x) {
    uint64 u = double_bits(x);
    hi = int32(uint32(u >> 32));
    lo = uint32(u);
}

// A double built from its high and low words.
[[gnu::always_inline]] constexpr double double_from_words(uint32 hi, uint32 lo) {
    return double_from_bits((uint64(hi) << 32) | lo);
}

// x with its high word (or low word) replaced.
[[gnu::always_inline]] constexpr double with_high_word(double x, uint32 hi) {
    return double_from_words(hi, low_word(x));
}
[[gnu::always_inline]] constexpr double with_low_word(double x, uint32 lo) {
    return double_from_words(high_word(x), lo);
}

// The 32-bit pattern of a float, and the float of a pattern.
[[gnu::always_inline]] constexpr uint32 float_bits(float x) {
    return __builtin_bit_cast(uint32, x);
}
[[gnu::always_inline]] constexpr int32 float_bits_signed(float x) {
    return int32(float_bits(x));
}
[[gnu::always_inline]] constexpr float float_from_bits(uint32 u) {
    return __builtin_bit_cast(float, u);
}

// ---------------------------------------------------------------------------
// Evaluation that the compiler must not remove or fold: used where a result
// is computed only for the exception flags it raises.
inline void force_eval(double x)
{
    volatile double v = x;
    (void)v;
}
inline void force_eval(float x)
{
    volatile float v = x;
    (void)v;
}

// A constant read from writable storage at each use, so that the arithmetic
// that raises overflow, underflow or inexact with it happens at run time.
// Declare such constants as `constinit volatile double name = ...;` or read
// them through this helper.
inline double read_volatile(const volatile double &v) { return v; }
inline float read_volatile(const volatile float &v) { return v; }

// ---------------------------------------------------------------------------
// The floating-point status and control register. mffs gives a double image
// whose low word is the register; mtfsf 0xff writes all eight fields from
// such an image (its high word 0).

// Register fields, as values of its 32-bit word.
constexpr uint32 fpscr_rounding = 0x00000003u;    // RN: 0 nearest, 1 zero, 2 +inf, 3 -inf
constexpr uint32 fpscr_enables = 0x000000F8u;     // VE OE UE ZE XE
constexpr uint32 fpscr_sticky = 0x3E000000u;      // VX OX UX ZX XX
constexpr uint32 fpscr_fx = 0x80000000u;          // exception summary
constexpr uint32 fpscr_fex = 0x40000000u;         // enabled exception summary
constexpr uint32 fpscr_vx = 0x20000000u;          // invalid operation summary
constexpr uint32 fpscr_ox = 0x10000000u;
constexpr uint32 fpscr_ux = 0x08000000u;
constexpr uint32 fpscr_zx = 0x04000000u;
constexpr uint32 fpscr_xx = 0x02000000u;
constexpr uint32 fpscr_vx_details = 0x01F80700u;  // VXSNAN ... VXCVI
constexpr uint32 fpscr_fr = 0x00040000u;
constexpr uint32 fpscr_fi = 0x00020000u;

inline uint32 fpscr_read()
{
    double image;
    __asm__ volatile("mffs %0" : "=f"(image));
    return low_word(image);
}
inline void fpscr_write(uint32 word)
{
    double image = double_from_words(0, word);
    __asm__ volatile("mtfsf 0xff,%0" : : "f"(image) : "memory");
}
// The current rounding field (0 to 3).
inline uint32 fpscr_rounding_mode() { return fpscr_read() & fpscr_rounding; }

// Register accesses ordered against a value's computation: the compiler may
// move plain arithmetic across an asm statement that does not use its
// operands, so these tie a value to the access. fpscr_read_before(x) makes
// every later use of x wait for the read; fpscr_write_after(word, r) makes
// the write wait for the computation of r (and later uses of r wait for the
// write).
template <typename T> inline uint32 fpscr_read_before(T &x)
{
    double image;
    __asm__ volatile("mffs %0" : "=f"(image), "+f"(x));
    return low_word(image);
}
template <typename T> inline void fpscr_write_after(uint32 word, T &r)
{
    double image = double_from_words(0, word);
    __asm__ volatile("mtfsf 0xff,%1" : "+f"(r) : "f"(image) : "memory");
}
// Sets the rounding field, keeping every other bit of the register.
inline void fpscr_set_rounding(uint32 mode)
{
    fpscr_write((fpscr_read() & ~fpscr_rounding) | (mode & fpscr_rounding));
}
// Sets single sticky bits as the arithmetic would (mtfsb1 also sets the
// summary bits). The bit numbers count from the most significant bit.
inline void fpscr_raise_inexact() { __asm__ volatile("mtfsb1 6" ::: "memory"); }
inline void fpscr_raise_underflow() { __asm__ volatile("mtfsb1 4" ::: "memory"); }
inline void fpscr_raise_invalid_soft() { __asm__ volatile("mtfsb1 21" ::: "memory"); }

// ---------------------------------------------------------------------------
// Classification values (the math.h FP_* classes, one bit each).
constexpr int fp_infinite = 1;
constexpr int fp_nan = 2;
constexpr int fp_normal = 4;
constexpr int fp_subnormal = 8;
constexpr int fp_zero = 16;

}  // namespace kelto::math

// ---------------------------------------------------------------------------
// Entry points of the subsystem that other families call. Each is defined
// once, in the file of its family. Second names of a function (nextafter,
// scalbln, frexpl, ...) are slots that branch to the first one and have no
// symbol of their own in the library: call the first name.
KELTO_MATH_EXTERN {
    // classification (classify.cc)
    int __fpclassifyf(float x);
    int __fpclassifyd(double x);
    int __fpclassifyl(long double x);
    int __signbitf(float x);
    int __signbit(double x);
    int __signbitl(long double x);
    int __isnan(double x);
    int __isnanf(float x);
    int __isnanl(long double x);
    int __isinf(double x);
    int __isinff(float x);
    int __isinfl(long double x);
    int __isnormal(double x);
    int __isnormalf(float x);
    int __isnormall(long double x);
    int __isfinite(double x);
    int __isfinitef(float x);
    int __isfinitel(long double x);
    int finite(double x);
    int *__signgam(void);
    double nan(const char *tag);
    float nanf(const char *tag);

    // scaling, decomposition, neighbours (scale*.cc)
    double scalbn(double x, int n);
    float scalbnf(float x, int n);
    double ldexp(double x, int n);
    float ldexpf(float x, int n);
    double frexp(double x, int *e);
    float frexpf(float x, int *e);
    int ilogb(double x);
    int ilogbf(float x);
    double logb(double x);
    float logbf(float x);
    double modf(double x, double *ip);
    float modff(float x, float *ip);
    double copysign(double x, double y);
    float copysignf(float x, float y);
    // nextafter is the same function as nexttoward (long double is double);
    // its slot branches there, so callers inside the library call nexttoward.
    double nexttoward(double x, long double y);
    float nextafterf(float x, float y);
    double fabs(double x);
    float fabsf(float x);

    // rounding (round*.cc)
    double floor(double x);
    float floorf(float x);
    double ceil(double x);
    float ceilf(float x);
    double trunc(double x);
    float truncf(float x);
    double rint(double x);
    float rintf(float x);

    // roots (sqrt*.cc, cbrt*.cc)
    double sqrt(double x);
    float sqrtf(float x);
    double cbrt(double x);
    float cbrtf(float x);

    // exponentials and logarithms (defined by the exponential and
    // logarithm families)
    double exp(double x);
    float expf(float x);
    double log(double x);
    float logf(float x);
    double sin(double x);
    double cos(double x);

    // log-gamma with the sign stored through a pointer (lgamma.cc)
    double lgamma_r(double x, int *signgamp);
    float lgammaf_r(float x, int *signgamp);

    // gamma (tgamma.cc)
    double tgamma(double x);

    // remainders, fused multiply-add, hypotenuse
    double fmod(double x, double y);
    float fmodf(float x, float y);
    double fma(double x, double y, double z);
    float fmaf(float x, float y, float z);
    double hypot(double x, double y);
    float hypotf(float x, float y);
}

// The library constructor of the floating-point environment.
KELTO_MATH_EXTERN void __math_context_init(void);
