/* swscanf against the host C library, live: the same source is built
 * twice, as in printf_differential.c. Built with SCANF_REFERENCE against the
 * host's C library (Debian's PowerPC glibc, under the same emulator) it
 * writes one line per case; built as a test of this system it reads those
 * lines and compares its own results byte for byte.
 *
 * Each case (from a seeded generator) is one conversion followed by %n,
 * sometimes after a literal: the integer conversions with every length and
 * widths, the floating ones, %s, %ls, %c, %lc and scansets with widths, on
 * inputs made of signs, prefixes, digits, points, exponents, letters,
 * white space and Greek letters. A line holds the return value and, when
 * the conversion assigned, the stored bytes and the count of characters
 * consumed. */
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#ifndef SCANF_REFERENCE
#include "kelto_test.h"
#endif

#define CASE_COUNT 40000u

static unsigned long long rng;

static unsigned long long next64(void)
{
    unsigned long long z = (rng += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

static unsigned below(unsigned n) { return (unsigned)((next64() >> 32) % n); }

enum kind { k_int, k_float, k_double, k_narrow, k_wide };

struct scase {
    wchar_t fmt[32];
    wchar_t input[96];
    int kind;
    int size;   /* bytes of an integer target */
};

static void put(wchar_t **p, const char *s)
{
    while (*s) *(*p)++ = (wchar_t)(unsigned char)*s++;
}

static int is_hex(wchar_t w)
{
    return (w >= '0' && w <= '9') || ((w | 32) >= 'a' && (w | 32) <= 'f');
}

/* Whether the two libraries read the floating input by the same rules. The
   library's scanf takes "0x" without hexadecimal digits as a 0, keeps
   exponent digits that would wrap an int in the input, and may cut a
   field inside "inf" or "0x" by its width where the host's fails the
   conversion; the host's wide scanf stops a NaN before its "(chars)",
   which C's strtod form includes: inputs that reach these are not
   generated. */
static int same_float_rules(const wchar_t *s, int has_width)
{
    for (const wchar_t *p = s; *p; p++) {
        if (p[0] == '0' && (p[1] | 32) == 'x' && (has_width || !is_hex(p[2]))) return 0;
        if (has_width && ((p[0] | 32) == 'i' || (p[0] | 32) == 'n')) return 0;
        if ((p[0] | 32) == 'n' && (p[1] | 32) == 'a' && (p[2] | 32) == 'n' && p[3] == '(') return 0;
        if ((p[0] | 32) == 'e' || (p[0] | 32) == 'p') {
            const wchar_t *q = p + 1;
            if (*q == '+' || *q == '-') q++;
            int digits = 0;
            while (*q >= '0' && *q <= '9') q++, digits++;
            if (digits >= 10) return 0;
        }
    }
    return 1;
}

static void make_case(unsigned idx, struct scase *c)
{
    static const char *const fragments[] = {
        "0", "1", "7", "9", "42", "-", "+", "0x", "0X", "1f", "ff", "08", "0b1", ".", "5e", "e-3",
        "E+", "p+4", "inf", "nan", "infinity", "(abc)", " ", "  ", "\t", "\n", "a", "Z", "x",
        "]", "^", "-", "999999999999", "4294967296", "18446744073709551616", "1.5", "0.0001",
        "1e400", "1e-400", "0x1.8p1"};
    static const wchar_t greek[] = {0x3B1, 0x3B2, 0x3C9, 0xE9};
    static const char *const int_lengths[] = {"hh", "h", "", "l", "ll", "j", "z", "t"};
    static const int int_sizes[] = {1, 2, 4, 4, 8, 8, 4, 4};
    static const char int_convs[] = "diouxX";
    static const char float_convs[] = "aefgAEFG";
    static const char *const sets[] = {"[a-z]", "[^ ]", "[0-9x]", "[]a]", "[^0-9]", "[-+0-9.e]"};
    memset(c, 0, sizeof *c);
    rng = 0x5CA70000ull + idx * 0x100000001B3ull;
    next64();
    wchar_t *f = c->fmt, *in = c->input;
    if (below(6) == 0) {
        put(&f, "x=");
        put(&in, below(4) ? "x=" : "y=");
    }
    *f++ = '%';
    char width[4] = "";
    if (below(3) == 0) snprintf(width, sizeof width, "%u", 1 + below(12));
    put(&f, width);
    unsigned which = below(10);
    if (which < 5) {
        unsigned l = below(8);
        put(&f, int_lengths[l]);
        *f++ = (wchar_t)int_convs[below(6)];
        c->kind = k_int;
        c->size = int_sizes[l];
    } else if (which < 7) {
        c->kind = below(2) ? k_double : k_float;
        if (c->kind == k_double) *f++ = 'l';
        *f++ = (wchar_t)float_convs[below(8)];
    } else {
        c->kind = below(2) ? k_wide : k_narrow;
        if (c->kind == k_wide) *f++ = 'l';
        unsigned t = below(3);
        if (t == 0) *f++ = 's';
        else if (t == 1) *f++ = 'c';
        else put(&f, sets[below(6)]);
        c->size = t == 1 ? 0 : 1; /* 1: terminated */
        /* A narrow target takes only what the C locale can encode. */
    }
    put(&f, "%n");
    *f = 0;
    /* Integers get no digit runs beyond the range of the target (a value
       out of range is undefined in C: the two libraries differ there). */
    const unsigned short_fragments = 32;
    wchar_t *const start = in;
    do {
        in = start;
        unsigned parts = 1 + below(c->kind == k_int ? 3 : 5);
        for (unsigned k = 0; k < parts && in < c->input + 36; k++) {
            if (c->kind == k_wide && below(4) == 0) *in++ = greek[below(4)];
            else
                put(&in, fragments[below(c->kind == k_int ? short_fragments
                                                          : sizeof fragments / sizeof fragments[0])]);
        }
        *in = 0;
    } while ((c->kind == k_float || c->kind == k_double) && !same_float_rules(start, width[0]));
    /* %c with a width gets at least that many characters (the host's
       library accepts fewer at the end of input, which C does not). */
    if (c->size == 0 && (c->kind == k_narrow || c->kind == k_wide) && width[0])
        put(&in, "abcdefghijkl");
    *in = 0;
}

/* Runs a case: the line "r|stored bytes in hex|consumed" into out. */
static void run_case(const struct scase *c, char *out, size_t size)
{
    unsigned char target[256];
    memset(target, 0xA5, sizeof target);
    int consumed = -1;
    int r = swscanf(c->input, c->fmt, (void *)target, &consumed);
    int n = snprintf(out, size, "%d|", r);
    if (r == 1) {
        size_t bytes = 0;
        switch (c->kind) {
        case k_int: bytes = (size_t)c->size; break;
        case k_float: bytes = sizeof(float); break;
        case k_double: bytes = sizeof(double); break;
        case k_narrow: {
            /* A string up to its terminator, the characters of %c up to
               the bytes left as they were. */
            size_t k = 0;
            while (k < 200 && target[k] != (c->size ? 0 : 0xA5)) k++;
            bytes = k + (c->size ? 1 : 0);
            break;
        }
        default: {
            const wchar_t *w = (const wchar_t *)(void *)target;
            size_t k = 0;
            while (k < 60 && (unsigned)w[k] != (c->size ? 0u : 0xA5A5A5A5u)) k++;
            bytes = (k + (c->size ? 1 : 0)) * sizeof(wchar_t);
            break;
        }
        }
        for (size_t i = 0; i < bytes && n + 3 < (int)size; i++)
            n += snprintf(out + n, size - (size_t)n, "%02x", target[i]);
        snprintf(out + n, size - (size_t)n, "|%d", consumed);
    }
}

#ifdef SCANF_REFERENCE

int main(void)
{
    static char line[1024];
    for (unsigned i = 0; i < CASE_COUNT; i++) {
        struct scase c;
        make_case(i, &c);
        run_case(&c, line, sizeof line);
        printf("%s\n", line);
    }
    fprintf(stderr, "%u cases\n", CASE_COUNT);
    return 0;
}

#else

static char want[1200], got[1200];

KT_TEST(against_host_library)
{
    unsigned long bad = 0, shown = 0;
    for (unsigned i = 0; i < CASE_COUNT; i++) {
        struct scase c;
        make_case(i, &c);
        if (!fgets(want, sizeof want, stdin)) {
            kt_fail_begin(__FILE__, __LINE__, "the reference ended early");
            kt_fail_end();
            return;
        }
        want[strcspn(want, "\n")] = 0;
        run_case(&c, got, sizeof got);
        if (strcmp(got, want) == 0) {
            KT_PASS_();
            continue;
        }
        bad++;
        if (shown++ < 20) {
            char fmt[40], input[160];
            size_t k = 0;
            for (const wchar_t *w = c.fmt; *w && k < sizeof fmt - 1; w++) fmt[k++] = (char)*w;
            fmt[k] = 0;
            k = 0;
            for (const wchar_t *w = c.input; *w && k < sizeof input - 8; w++)
                k += (size_t)snprintf(input + k, sizeof input - k, *w < 128 ? "%c" : "<%x>", (unsigned)*w);
            kt_fail_begin(__FILE__, __LINE__, "swscanf differs from the host library");
            kt_put(" case ");
            kt_put_uint(i);
            kt_put(" format ");
            kt_put_str(fmt);
            kt_put(" input ");
            kt_put_str(input);
            kt_put("\n  want ");
            kt_put_str(want);
            kt_put("\n  got  ");
            kt_put_str(got);
            kt_fail_end();
        }
    }
    if (bad) {
        kt_fail_begin(__FILE__, __LINE__, "cases that differ");
        kt_put(" ");
        kt_put_uint(bad);
        kt_fail_end();
    }
}

KT_MAIN(against_host_library)

#endif
