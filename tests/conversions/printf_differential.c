/* snprintf against the host C library, live: the same source is built
 * twice. Built with PRINTF_REFERENCE against the host's C library (Debian's
 * PowerPC glibc, under the same emulator) it writes one line per case, the
 * return value and the text; built as a test of this system it reads those
 * lines from its standard input, formats every case itself and compares
 * byte for byte (run_printf_differential.sh connects the two).
 *
 * The cases come from a seeded generator (each case from its own index):
 *   - integers of every length modifier and sign, every flag combination,
 *     widths and precisions 0 to 60, given in the format or by '*';
 *   - doubles of every kind (random bit patterns, subnormals, binary
 *     fractions that fall half way between two printed values, powers of
 *     ten, huge and tiny exponents, zeros, infinities and NaNs) for
 *     %e %E %f %F %g %G %a %A, in all four rounding modes;
 *   - strings and characters with widths and precisions.
 * Built with WIDE_PRINTF, both sides format the same cases with swprintf
 * (the format widened, the wide result narrowed again for the comparison).
 * Where the library's rules differ from the host on purpose, the reference
 * program writes the library's answer and counts the case on its error
 * output: %a of a subnormal is printed normalised (0x1.8p-1070, where the
 * host writes 0x0.0000000000003p-1022).
 */
#ifdef PRINTF_REFERENCE
#include <stdio.h>
#include <string.h>
#else
#include <stdio.h>
#include <string.h>

#include "kelto_test.h"
#endif

#include "fp_rounding.h"

#ifdef WIDE_PRINTF
#include <stdarg.h>
#include <wchar.h>

/* swprintf behind the interface of snprintf: the ASCII format widened, the
   wide text narrowed ('?' for a character beyond ASCII, none expected). */
static int format_case(char *out, unsigned long size, const char *fmt, ...)
{
    static wchar_t wide_out[1024];
    wchar_t wide_fmt[64];
    unsigned i = 0;
    for (; fmt[i] && i < 63; i++) wide_fmt[i] = (wchar_t)(unsigned char)fmt[i];
    wide_fmt[i] = 0;
    va_list ap;
    va_start(ap, fmt);
    int r = vswprintf(wide_out, size < 1024 ? size : 1024, wide_fmt, ap);
    va_end(ap);
    if (r < 0) wide_out[0] = 0;
    for (i = 0; wide_out[i]; i++) out[i] = wide_out[i] < 128 ? (char)wide_out[i] : '?';
    out[i] = 0;
    return r;
}
#else
#define format_case snprintf
#endif

#define INT_CASES 70000u
#define STRING_CASES 10000u
#define DOUBLE_CASES 120000u
#define CASE_COUNT (INT_CASES + STRING_CASES + DOUBLE_CASES)

enum kind { k_int, k_llong, k_double, k_ldouble, k_string, k_char };

struct pcase {
    char fmt[64];
    int kind;
    long long iv;
    double dv;
    const char *sv;
    int star_w, star_p; /* '*' used: the values below are passed */
    int w, p;
    int mode;           /* rounding mode 0-3 */
    int subnormal_a;    /* %a of a subnormal */
    int flags_minus, flags_zero;
    char conv;
};

static unsigned long long rng;

static unsigned long long next64(void)
{
    /* splitmix64 */
    unsigned long long z = (rng += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

static unsigned below(unsigned n) { return (unsigned)((next64() >> 32) % n); }

static double from_bits(unsigned long long u)
{
    union {
        unsigned long long u;
        double d;
    } v;
    v.u = u;
    return v.d;
}

static const char *const strings[] = {"", "a", "hello", "hello, world",
                                      "The quick brown fox jumps over the lazy dog 0123456789"
                                      " and then some more text"};

static void put_str(char **p, const char *s)
{
    while (*s) *(*p)++ = *s++;
}

static void put_num(char **p, int n)
{
    char d[12];
    int k = 0;
    do {
        d[k++] = (char)('0' + n % 10);
        n /= 10;
    } while (n);
    while (k) *(*p)++ = d[--k];
}

/* Flags, width and precision into the format at *p. */
static void spec_middle(struct pcase *c, char **p, const char *flag_chars, int allow_precision)
{
    for (const char *f = flag_chars; *f; f++)
        if (below(4) == 0) {
            *(*p)++ = *f;
            if (*f == '-') c->flags_minus = 1;
            if (*f == '0') c->flags_zero = 1;
        }
    unsigned r = below(10);
    if (r < 4) {
    } else if (r < 8) {
        put_num(p, (int)below(31));
    } else if (r < 9) {
        put_num(p, (int)(31 + below(30)));
    } else {
        *(*p)++ = '*';
        c->star_w = 1;
        c->w = (int)below(61) - 20; /* negative widths left-justify */
    }
    if (!allow_precision) return;
    r = below(10);
    if (r < 4) {
    } else if (r < 8) {
        *(*p)++ = '.';
        put_num(p, (int)below(21));
    } else if (r < 9) {
        *(*p)++ = '.';
        if (below(8)) put_num(p, (int)(21 + below(40)));
    } else {
        *(*p)++ = '.';
        *(*p)++ = '*';
        c->star_p = 1;
        c->p = (int)below(70) - 5; /* negative: as if none */
    }
}

static long long int_value(void)
{
    static const long long edges[] = {0, 1, -1, 127, -128, 128, 255, 256, 32767, -32768, 65535,
                                      65536, 2147483647LL, -2147483647LL - 1, 4294967295LL,
                                      4294967296LL, 9223372036854775807LL,
                                      -9223372036854775807LL - 1, 1000000000, 999999999,
                                      10000000000000000000ull, 0xDEADBEEFCAFEull};
    switch (below(4)) {
    case 0: return (long long)below(2001) - 1000;
    case 1: return (long long)next64();
    case 2: return edges[below(sizeof edges / sizeof edges[0])];
    default: {
        unsigned bits = 1 + below(64);
        unsigned long long v = next64();
        return (long long)(bits == 64 ? v : v & ((1ull << bits) - 1));
    }
    }
}

static double double_value(int *subnormal)
{
    static const double powers[] = {1e-30, 1e-20, 1e-10, 1e-5, 1e-4, 1e-3, 0.01, 0.1, 1, 10,
                                    100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e10, 1e15, 1e16, 1e17,
                                    1e20, 1e22, 1e23, 1e30, 1e100, 1e300, 1e308};
    double v;
    unsigned long long u;
    *subnormal = 0;
    switch (below(8)) {
    case 0: /* any bit pattern but NaN */
        do u = next64();
        while (((u >> 52) & 0x7FF) == 0x7FF);
        v = from_bits(u);
        break;
    case 1: /* ordinary magnitudes */
        u = (next64() & 0x800FFFFFFFFFFFFFull) | ((unsigned long long)(1023 - 40 + below(110)) << 52);
        v = from_bits(u);
        break;
    case 2: { /* short decimals such as 2.5 or 0.125 */
        double n = (double)below(200000);
        unsigned k = below(9);
        while (k--) n /= 10;
        v = below(2) ? -n : n;
        break;
    }
    case 3: { /* odd binary fractions: ties when printed to the right precision */
        double n = (double)(2 * below(1u << 20) + 1);
        unsigned k = 1 + below(24);
        while (k--) n /= 2;
        v = below(2) ? -n : n;
        break;
    }
    case 4: v = powers[below(sizeof powers / sizeof powers[0])]; if (below(2)) v = -v; break;
    case 5: /* subnormals */
        u = (next64() & 0x800FFFFFFFFFFFFFull);
        if ((u & 0x000FFFFFFFFFFFFFull) == 0) u |= 1;
        v = from_bits(u);
        break;
    case 6: { /* specials and edges */
        static const unsigned long long special[] = {
            0x0000000000000000ull, 0x8000000000000000ull, 0x7FF0000000000000ull,
            0xFFF0000000000000ull, 0x7FF8000000000000ull, 0xFFF8000000000000ull,
            0x7FEFFFFFFFFFFFFFull, 0x0010000000000000ull, 0x0000000000000001ull,
            0x3FF0000000000000ull, 0x3FEFFFFFFFFFFFFFull, 0x3FF0000000000001ull,
            0x000FFFFFFFFFFFFFull, 0x7FF0000000000001ull};
        v = from_bits(special[below(sizeof special / sizeof special[0])]);
        break;
    }
    default: { /* integers, some of them large */
        double n = (double)(next64() >> (11 + below(53)));
        v = below(2) ? -n : n;
        break;
    }
    }
    u = 0;
    memcpy(&u, &v, sizeof u);
    if (((u >> 52) & 0x7FF) == 0 && (u & 0x000FFFFFFFFFFFFFull) != 0) *subnormal = 1;
    return v;
}

static void make_case(unsigned idx, struct pcase *c)
{
    static const char *const int_lengths[] = {"", "hh", "h", "l", "ll", "j", "z", "t"};
    static const char int_convs[] = "diuoxX";
    static const char float_convs[] = "eEfFgGaA";
    char *p = c->fmt;
    memset(c, 0, sizeof *c);
    rng = 0x5EED0000ull + idx * 0x100000001B3ull;
    next64();
    if (below(3) == 0) put_str(&p, "<");
    *p++ = '%';
    if (idx < INT_CASES) {
        spec_middle(c, &p, "-+ #0", 1);
        const char *len = int_lengths[below(8)];
        put_str(&p, len);
        *p++ = int_convs[below(6)];
        c->iv = int_value();
        c->kind = (len[0] == 'l' && len[1] == 'l') || len[0] == 'j' ? k_llong : k_int;
    } else if (idx < INT_CASES + STRING_CASES) {
        if (below(4) == 0) {
            spec_middle(c, &p, "-", 0);
            *p++ = 'c';
            c->kind = k_char;
            c->iv = 'A' + below(58);
        } else {
            spec_middle(c, &p, "-", 1);
            *p++ = 's';
            c->kind = k_string;
            c->sv = strings[below(sizeof strings / sizeof strings[0])];
        }
    } else {
        spec_middle(c, &p, "-+ #0", 1);
        char conv = float_convs[below(8)];
        c->kind = k_double;
        /* long double has the width of double here; the host's is wider,
           so each build passes its own (the host's %La differs in form). */
        if ((conv | 32) != 'a' && below(8) == 0) {
            *p++ = 'L';
            c->kind = k_ldouble;
        }
        *p++ = conv;
        c->conv = conv;
        c->dv = double_value(&c->subnormal_a);
        if ((conv | 32) != 'a') c->subnormal_a = 0;
        c->mode = below(5) == 0 ? (int)(1 + below(3)) : 0;
    }
    if (below(3) == 0) put_str(&p, ">");
    *p = 0;
}

#define CALL3(fmt, ...)                                                                  \
    (c->star_w && c->star_p ? format_case(out, size, fmt, c->w, c->p, __VA_ARGS__)      \
     : c->star_w            ? format_case(out, size, fmt, c->w, __VA_ARGS__)            \
     : c->star_p            ? format_case(out, size, fmt, c->p, __VA_ARGS__)            \
                            : format_case(out, size, fmt, __VA_ARGS__))

static int run_case(const struct pcase *c, const char *fmt, char *out, unsigned long size)
{
    int r;
    set_rounding(c->mode);
    switch (c->kind) {
    case k_int: r = CALL3(fmt, (int)c->iv); break;
    case k_llong: r = CALL3(fmt, c->iv); break;
    case k_double: r = CALL3(fmt, c->dv); break;
    case k_ldouble: r = CALL3(fmt, (long double)c->dv); break;
    case k_string: r = CALL3(fmt, c->sv); break;
    default: r = CALL3(fmt, (int)c->iv); break;
    }
    set_rounding(0);
    return r;
}

#ifdef PRINTF_REFERENCE

/* %a of a subnormal as the library prints it: the host's text of the value
   scaled into the normal range, with the exponent moved back and the width
   applied again. */
static int normalised_subnormal_a(const struct pcase *c, char *out, unsigned long size)
{
    char fmt[64], text[128];
    const char *s = c->fmt;
    char *f = fmt;
    int w = 0, left = c->flags_minus, zero = c->flags_zero;
    /* The format without its width. */
    while (*s != '%') *f++ = *s++;
    *f++ = *s++;
    while (*s == '-' || *s == '+' || *s == ' ' || *s == '#' || *s == '0') *f++ = *s++;
    if (*s == '*') {
        w = c->w;
        s++;
    } else {
        while (*s >= '0' && *s <= '9') w = w * 10 + (*s++ - '0');
    }
    while (*s) *f++ = *s++;
    *f = 0;
    if (w < 0) {
        left = 1;
        w = -w;
    }
    if (left) zero = 0;
    struct pcase scaled = *c;
    scaled.star_w = 0;
    scaled.dv = c->dv * 18446744073709551616.0; /* 2^64, exact */
    run_case(&scaled, fmt, text, sizeof text);
    /* Move the exponent back by 64. */
    char *pch = strrchr(text, c->conv == 'A' ? 'P' : 'p');
    int e;
    sscanf(pch + 1, "%d", &e);
    char tail[32];
    /* The suffix after the exponent (the literal '>' of some formats). */
    char *after = pch + 1;
    if (*after == '+' || *after == '-') after++;
    while (*after >= '0' && *after <= '9') after++;
    strcpy(tail, after);
    sprintf(pch + 1, "%+d%s", e - 64, tail);
    /* Apply the width to the field (between the literal parts). */
    const char *lead = strchr(c->fmt, '%');
    size_t lead_len = (size_t)(lead - c->fmt);
    size_t tail_len = strlen(tail);
    size_t field_len = strlen(text) - lead_len - tail_len;
    char field[128];
    memcpy(field, text + lead_len, field_len);
    field[field_len] = 0;
    char padded[256];
    if ((int)field_len >= w) {
        strcpy(padded, field);
    } else if (left) {
        sprintf(padded, "%-*s", w, field);
    } else if (zero) {
        size_t prefix = strchr(field, 'x') ? (size_t)(strchr(field, 'x') - field + 1)
                                           : (size_t)(strchr(field, 'X') - field + 1);
        memcpy(padded, field, prefix);
        memset(padded + prefix, '0', (size_t)w - field_len);
        strcpy(padded + prefix + (w - field_len), field + prefix);
    } else {
        sprintf(padded, "%*s", w, field);
    }
    return snprintf(out, size, "%.*s%s%s", (int)lead_len, c->fmt, padded, tail);
}

int main(void)
{
    static char out[1024];
    unsigned long adjusted = 0, wide_differs = 0;
    for (unsigned i = 0; i < CASE_COUNT; i++) {
        struct pcase c;
        make_case(i, &c);
        int r;
        if (c.subnormal_a) {
            r = normalised_subnormal_a(&c, out, sizeof out);
            adjusted++;
        } else {
            r = run_case(&c, c.fmt, out, sizeof out);
        }
#ifdef WIDE_PRINTF
        /* ISO C gives the wide functions the text of the narrow ones; where
           the host's two differ, its narrow text is the reference. */
        {
            static char narrow[1024];
            set_rounding(c.mode);
            int rn = c.subnormal_a ? r : 0;
            if (!c.subnormal_a) {
                switch (c.kind) {
#define N3(...) (c.star_w && c.star_p ? snprintf(narrow, sizeof narrow, c.fmt, c.w, c.p, __VA_ARGS__) \
                 : c.star_w ? snprintf(narrow, sizeof narrow, c.fmt, c.w, __VA_ARGS__)             \
                 : c.star_p ? snprintf(narrow, sizeof narrow, c.fmt, c.p, __VA_ARGS__)             \
                            : snprintf(narrow, sizeof narrow, c.fmt, __VA_ARGS__))
                case k_int: rn = N3((int)c.iv); break;
                case k_llong: rn = N3(c.iv); break;
                case k_double: rn = N3(c.dv); break;
                case k_ldouble: rn = N3((long double)c.dv); break;
                case k_string: rn = N3(c.sv); break;
                default: rn = N3((int)c.iv); break;
#undef N3
                }
            }
            set_rounding(0);
            if (!c.subnormal_a && (rn != r || strcmp(narrow, out) != 0)) {
                r = rn;
                strcpy(out, narrow);
                wide_differs++;
            }
        }
#endif
        printf("%d|%s\n", r, out);
    }
    fprintf(stderr, "%u cases; %lu written as the library prints them (%%a of subnormals, "
                    "normalised)\n",
            CASE_COUNT, adjusted);
    if (wide_differs)
        fprintf(stderr, "%lu written as the host's snprintf prints them (its swprintf differs)\n",
                wide_differs);
    return 0;
}

#else

static char line[1200];
static char got[1200];

KT_TEST(against_host_library)
{
    unsigned long bad = 0, shown = 0;
    for (unsigned i = 0; i < CASE_COUNT; i++) {
        struct pcase c;
        make_case(i, &c);
        if (!fgets(line, sizeof line, stdin)) {
            kt_fail_begin(__FILE__, __LINE__, "the reference ended early");
            kt_put(" at case ");
            kt_put_uint(i);
            kt_fail_end();
            return;
        }
        line[strcspn(line, "\n")] = 0;
        int r = run_case(&c, c.fmt, got + 16, sizeof got - 16);
        /* "return|text", as the reference writes it. */
        char *p = got + 16;
        char num[16];
        int n = snprintf(num, sizeof num, "%d|", r);
        p -= n;
        memcpy(p, num, (size_t)n);
        if (strcmp(p, line) == 0) {
            KT_PASS_();
            continue;
        }
        bad++;
        if (shown++ < 20) {
            kt_fail_begin(__FILE__, __LINE__, "snprintf differs from the host library");
            kt_put(" case ");
            kt_put_uint(i);
            kt_put(" format ");
            kt_put_str(c.fmt);
            kt_put(" mode ");
            kt_put_int(c.mode);
            if (c.kind == k_double || c.kind == k_ldouble) {
                union {
                    double d;
                    unsigned long long u;
                } v;
                v.d = c.dv;
                kt_put(" bits ");
                kt_put_hex(v.u);
            } else {
                kt_put(" value ");
                kt_put_int(c.iv);
            }
            kt_put("\n  want ");
            kt_put_str(line);
            kt_put("\n  got  ");
            kt_put_str(p);
            kt_fail_end();
        }
    }
    if (bad) {
        kt_fail_begin(__FILE__, __LINE__, "cases that differ");
        kt_put(" ");
        kt_put_uint(bad);
        kt_put(" of ");
        kt_put_uint(CASE_COUNT);
        kt_fail_end();
    }
}

KT_MAIN(against_host_library)

#endif
