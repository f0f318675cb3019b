/* Generates strtod_reference.inc, the expected results of the strtod
 * differential test, from the host's C library (Debian's PowerPC glibc):
 *
 *   powerpc-linux-gnu-gcc -O2 -o gen_strtod_reference gen_strtod_reference.c -lm
 *   qemu-ppc -L /usr/powerpc-linux-gnu ./gen_strtod_reference > strtod_reference.inc
 *
 * The inputs come from strtod_inputs.h (a seeded generator shared with the
 * test), so only the results are stored: per case the 64 bits of the double
 * and one bit "errno is ERANGE", each table as base-64 text (11 characters
 * per double, 6 bits per character, most significant first).
 *
 * The host library is the reference wherever the library's rules agree with
 * it. Where they differ on purpose the expected value follows the library's
 * rules, and the generator counts each such case on its error output:
 *   - ERANGE: the library reports it for results that are infinite, zero
 *     after underflow of a non-zero decimal text, or subnormal (exponent
 *     field 0) — including exact hexadecimal subnormals; not for a decimal
 *     result that rounds up to the smallest normal, nor for a hexadecimal
 *     text that underflows to zero.
 *   - Hexadecimal overflow gives infinity in every rounding mode (the host
 *     gives the largest finite double when rounding toward zero or away
 *     from the sign).
 * And one fault of the host library is corrected: it rounds some
 * hexadecimal subnormals to nearest as if truncating. Every hexadecimal
 * case is therefore also converted here exactly (integer arithmetic); the
 * host result is replaced only in that situation, and any other
 * disagreement stops the generator.
 * Every input must be taken whole by the host library (end pointer at the
 * terminating NUL); anything else stops the generator too.
 */
#include <errno.h>
#include <fenv.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "strtod_inputs.h"

#define DECIMAL_COUNT 100000u
#define HALFWAY_COUNT 10000u
#define SHORT_COUNT 2500u /* per rounding mode */
#define HEX_COUNT 5000u   /* per rounding mode */

static const int host_modes[4] = {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD};
static const char alphabet[] =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-_";

static unsigned long adjusted_erange, adjusted_overflow, host_faults;

static unsigned long long bits_of(double d)
{
    unsigned long long u;
    memcpy(&u, &d, sizeof u);
    return u;
}

/* ---------------------------------------------------------------------
 * Exact conversion of a hexadecimal text: significand of up to 128 bits
 * (the inputs have at most 20 digits), rounded to double in a mode. */
struct u128 {
    unsigned long long hi, lo;
};

static int bit128(struct u128 m, int i)
{
    if (i < 0 || i >= 128) return 0;
    return i < 64 ? (int)((m.lo >> i) & 1) : (int)((m.hi >> (i - 64)) & 1);
}

static int any_below(struct u128 m, int n) /* any bit below position n */
{
    int i;
    for (i = 0; i < n && i < 128; i++)
        if (bit128(m, i)) return 1;
    return 0;
}

static int length128(struct u128 m)
{
    int i;
    for (i = 127; i >= 0; i--)
        if (bit128(m, i)) return i + 1;
    return 0;
}

static unsigned long long shifted(struct u128 m, int s) /* low 64 bits of m >> s */
{
    if (s >= 128) return 0;
    if (s >= 64) return m.hi >> (s - 64);
    if (s == 0) return m.lo;
    return (m.lo >> s) | (m.hi << (64 - s));
}

static unsigned long long exact_hex(const char *s, int mode)
{
    struct u128 m = {0, 0};
    int negative = 0, e = 0, after_point = 0, n, shift, up = 0;
    unsigned long long q, sign_bit;
    long exponent;
    while (*s == ' ' || *s == '\t') s++;
    if (*s == '-') negative = 1;
    if (*s == '-' || *s == '+') s++;
    s += 2;
    for (;; s++) {
        int d;
        if (*s == '.') {
            after_point = 1;
            continue;
        }
        if (*s >= '0' && *s <= '9') d = *s - '0';
        else if (*s >= 'a' && *s <= 'f') d = *s - 'a' + 10;
        else if (*s >= 'A' && *s <= 'F') d = *s - 'A' + 10;
        else break;
        m.hi = (m.hi << 4) | (m.lo >> 60);
        m.lo = (m.lo << 4) | (unsigned long long)d;
        if (after_point) e -= 4;
    }
    exponent = strtol(s + 1, NULL, 10);
    e += (int)exponent;
    sign_bit = negative ? 1ull << 63 : 0;
    n = length128(m);
    if (n == 0) return sign_bit;
    /* The weight of the result's last bit: 53 bits down from the top, but
       not below the subnormal unit. shift > 0 drops bits, shift < 0 adds
       zero bits (exact). */
    shift = n - 53;
    if (e + shift < -1074) shift = -1074 - e;
    q = shift >= 0 ? shifted(m, shift) : m.lo << -shift;
    if (shift > 0 && (bit128(m, shift - 1) || any_below(m, shift - 1))) {
        int half = bit128(m, shift - 1), rest = any_below(m, shift - 1);
        switch (mode) {
        case 0: up = half && (rest || (q & 1)); break;
        case 1: up = 0; break;
        case 2: up = !negative; break;
        case 3: up = negative; break;
        }
    }
    q += (unsigned long long)up;
    e += shift;
    if (q >> 53) {
        q >>= 1;
        e++;
    }
    if (q < (1ull << 52)) return sign_bit | q; /* subnormal (e is -1074) or zero */
    if (e + 1075 >= 2047) {
        int to_infinity = mode == 0 || (mode == 2 && !negative) || (mode == 3 && negative);
        return sign_bit | (to_infinity ? 0x7FF0000000000000ull : 0x7FEFFFFFFFFFFFFFull);
    }
    return sign_bit | ((unsigned long long)(e + 1075) << 52) | (q & ((1ull << 52) - 1));
}

/* --------------------------------------------------------------------- */

struct table {
    const char *name;
    unsigned long count;
    unsigned long long *bits;
    unsigned char *erange;
};

static int exponent_field(unsigned long long b) { return (int)((b >> 52) & 0x7FF); }
static int is_zero(unsigned long long b) { return (b << 1) == 0; }
static int is_inf(unsigned long long b) { return (b << 1) == 0xFFE0000000000000ull; }

static void fail(const char *why, const char *input, unsigned long long got, int err)
{
    fprintf(stderr, "gen_strtod_reference: %s: '%s' -> %016llx errno %d\n", why, input, got, err);
    exit(1);
}

static void convert(int cls, unsigned int index, int mode, unsigned long long *out_bits,
                    unsigned char *out_erange)
{
    char input[STRTOD_INPUT_MAX];
    char *end;
    double d;
    int err, erange;
    unsigned long long b;

    strtod_input(cls, index, input);
    fesetround(host_modes[mode]);
    errno = 0;
    d = strtod(input, &end);
    err = errno;
    fesetround(FE_TONEAREST);
    b = bits_of(d);
    if (*end != '\0') fail("input not taken whole", input, b, err);
    erange = err == ERANGE;

    if (cls == SI_HEX) {
        unsigned long long exact = exact_hex(input, mode);
        unsigned long long magnitude = b & ~(1ull << 63);
        if (err == ERANGE && magnitude == 0x7FEFFFFFFFFFFFFFull && mode != 0) {
            /* Overflow: infinity in every mode. */
            b = (b & (1ull << 63)) | 0x7FF0000000000000ull;
            adjusted_overflow++;
        } else if (exact != b) {
            if (mode == 0 && exponent_field(exact) == 0 && exponent_field(b) == 0) {
                b = exact;
                host_faults++;
            } else {
                fail("host and exact hexadecimal conversions differ", input, b, err);
            }
        }
        /* ERANGE for a subnormal or an overflow, not for underflow to 0. */
        {
            int want = is_inf(b) || (exponent_field(b) == 0 && !is_zero(b));
            if (want != erange) adjusted_erange++;
            erange = want;
        }
    } else {
        if (cls == SI_DECIMAL_SHORT && err != 0) fail("exact case sets errno", input, b, err);
        /* A finite result with a non-zero exponent field is no range error. */
        if (erange && !is_inf(b) && exponent_field(b) != 0) {
            erange = 0;
            adjusted_erange++;
        }
        if (!erange && (is_inf(b) || exponent_field(b) == 0) && !is_zero(b))
            fail("range error not reported", input, b, err);
    }
    *out_bits = b;
    *out_erange = (unsigned char)erange;
}

static void emit_bits(const char *name, const unsigned long long *v, unsigned long n)
{
    unsigned long i;
    int col = 0, k;
    printf("static const char %s[] =\n    \"", name);
    for (i = 0; i < n; i++) {
        for (k = 10; k >= 0; k--) putchar(alphabet[(v[i] >> (6 * k)) & 63]);
        if (++col == 8 && i + 1 < n) {
            printf("\"\n    \"");
            col = 0;
        }
    }
    printf("\";\n");
}

static void emit_flags(const char *name, const unsigned char *f, unsigned long n)
{
    unsigned long i;
    int col = 0;
    printf("static const char %s[] =\n    \"", name);
    for (i = 0; i < n; i += 6) {
        int v = 0, k;
        for (k = 0; k < 6; k++)
            if (i + k < n && f[i + k]) v |= 1 << k;
        putchar(alphabet[v]);
        if (++col == 88 && i + 6 < n) {
            printf("\"\n    \"");
            col = 0;
        }
    }
    printf("\";\n");
}

static void generate(const char *name, int cls, unsigned long per_mode, int modes)
{
    unsigned long n = per_mode * (unsigned long)modes, i;
    unsigned long long *bits = malloc(n * sizeof *bits);
    unsigned char *erange = malloc(n);
    char label[64];
    int mode;
    for (mode = 0; mode < modes; mode++)
        for (i = 0; i < per_mode; i++)
            convert(cls, (unsigned int)i, mode, &bits[mode * per_mode + i],
                    &erange[mode * per_mode + i]);
    snprintf(label, sizeof label, "%s_bits", name);
    emit_bits(label, bits, n);
    snprintf(label, sizeof label, "%s_erange", name);
    emit_flags(label, erange, n);
    free(bits);
    free(erange);
}

int main(void)
{
    printf("/* Expected results of the strtod differential test: generated by\n"
           "   gen_strtod_reference.c from the host C library; do not edit. */\n");
    printf("#define SR_DECIMAL_COUNT %uu\n#define SR_HALFWAY_COUNT %uu\n", DECIMAL_COUNT,
           HALFWAY_COUNT);
    printf("#define SR_SHORT_COUNT %uu /* per rounding mode */\n", SHORT_COUNT);
    printf("#define SR_HEX_COUNT %uu /* per rounding mode */\n", HEX_COUNT);
    printf("#define SR_ALPHABET \"%s\"\n", alphabet);
    generate("sr_decimal", SI_DECIMAL, DECIMAL_COUNT, 1);
    generate("sr_halfway", SI_HALFWAY, HALFWAY_COUNT, 1);
    generate("sr_short", SI_DECIMAL_SHORT, SHORT_COUNT, 4);
    generate("sr_hex", SI_HEX, HEX_COUNT, 4);
    fprintf(stderr,
            "gen_strtod_reference: %lu errno flags and %lu overflows follow the library's rules; "
            "%lu host rounding faults corrected\n",
            adjusted_erange, adjusted_overflow, host_faults);
    return 0;
}
