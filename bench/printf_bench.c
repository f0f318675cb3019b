/* Formatted output and input: sprintf of "%d", "%x", "%s", "%g", "%.17g",
 * "%f" of large values, "%a" and a mixed format of six conversions;
 * snprintf of "%d" into a 64-byte buffer (which also zero-fills the rest);
 * sscanf of "%d" and "%lf". Each call formats or reads 16 values.
 * The long-string cases format one "%s" of 1,000, 10,000 or 100,000 bytes
 * with sprintf, snprintf (into a buffer of exactly the text and its NUL,
 * as snprintf zero-fills the rest of its buffer) and fprintf (into a fully
 * buffered file, rewound after each MiB; the library's fprintf ends every
 * call with a flush, so each call of 1,000 and 10,000 bytes makes one
 * write there); their times are per call. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "bench.h"

/* Times the C library's formatted output and input, and checks each result so that a fast but
   broken conversion can't pass as a good time. Each case is a function that takes a call count and
   repeats its work that often; the table at the end hands the cases to BENCH_MAIN. Short cases run
   through 16-entry value tables and compare byte or item totals, while long cases share one text
   and one output buffer. The fprintf cases also share a file, opened by the first of them and
   removed at exit. */
static char out[512];
static const int ints[16] = {0,       7,     -42,     1234,       99999,  -2147483647, 65535, 31337,
                             1000000, -1,    8080,    2147483647, 123456, -300000,     42,    9};
static const double doubles[16] = {3.14159265358979, -2.5e10, 0.001, 42.0, 1e-5, 65535.5,
                                   -0.75, 123.456, 7e22, 1.5e-20, 99.99, -8.0,
                                   2.718281828459045, 1e6, 0.5, 6.02214076e23};
/* With "%f" these give the longest texts of the short cases: 1.797e308 prints 309 digits, a point
   and 6 decimals, 316 characters plus the NUL, which fits the 512 bytes of out. */
static const double large[16] = {1e300, 1.7976931348623157e308, 6.02214076e123, 2e200,
                                 1e100, 3.5e250, 9.9e299, 1.23e150, 4.5e180, 7.77e210,
                                 2.2e301, 8e120, 5.5e160, 1e200, 3e280, 1.1e190};
static const char *const strings[16] = {"a", "hello", "formatted", "output", "", "x", "lorem ipsum",
                                        "dolor", "sit", "amet", "consectetur", "adipiscing",
                                        "elit", "sed", "do", "eiusmod"};
/* The values stay within the range of int, and the leading blanks of "  -17" are skipped by "%d",
   so every entry counts as one converted item. */
static const char *const int_texts[16] = {"123456", "-2147483647", "0", "42", "  -17", "99999999",
                                          "777", "65535", "1", "-1", "314159265", "1234",
                                          "8080", "-300000", "7", "2147483647"};
static const char *const double_texts[16] = {
    "3.14159", "-2.5e10", "0.001", "42", "1e-5", "65535.5", "-0.75", "123.456",
    "7e22", "1.5e-20", "99.99", "-8", "2.718281828", "1000000", "0.5", "0.1"};

#ifdef BENCH_GLIBC
#define BENCH_FILE "/tmp/kelto_printf_bench"
#else
#define BENCH_FILE "T:printf_bench"
#endif

/* An enum constant, because C accepts it as the size of a static array where a const variable
   would not do. */
enum { long_max = 100000 };
/* The last byte is never written and stays zero from static storage, so it terminates every text
   that long_string returns. */
static char long_text[long_max + 1];
static char long_out[long_max + 1];
static FILE *long_file;
/* Bytes written since the last rewind. The count carries over from one fprintf case to the next,
   as the file does. */
static uint32_t long_file_bytes;

/* Calls through volatile pointers keep the compiler from knowing the target, so it can't replace a
   sprintf of "%s" by a plain copy or work out a length in advance. */
static int (*volatile sprintf_fn)(char *, const char *, ...) = sprintf;
static int (*volatile snprintf_fn)(char *, size_t, const char *, ...) = snprintf;
static int (*volatile sscanf_fn)(const char *, const char *, ...) = sscanf;

/* Each pass of 16 conversions must give as many bytes as the case's first
 * pass, whose count is checked against the texts it made (one failed or
 * short conversion changes the sum). */
#define PASS_CHECK(expected, sum, texts)                                                  \
    do {                                                                                  \
        if ((expected) < 0) {                                                             \
            BENCH_CHECK((sum) == (texts) && (sum) > 0);                                   \
            (expected) = (sum);                                                           \
        }                                                                                 \
        BENCH_CHECK((sum) == (expected));                                                 \
    } while (0)

/* Generates one case with its own static expected, which starts at -1 to mark the first pass. Only
   that pass runs strlen; later ones compare the returned sums alone, which keeps the extra scan
   out of most of the time. For "%d" over ints the sum is 74. */
#define FORMAT_CASE(name, fmt, values)                                                    \
    static void name(uint32_t calls)                                                      \
    {                                                                                     \
        static int expected = -1;                                                         \
        for (uint32_t i = 0; i < calls; i++) {                                            \
            int sum = 0, texts = 0;                                                       \
            for (int k = 0; k < 16; k++) {                                                \
                sum += sprintf_fn(out, fmt, values[k]);                                   \
                BENCH_KEEP(out);                                                          \
                if (expected < 0) texts += (int)strlen(out);                              \
            }                                                                             \
            PASS_CHECK(expected, sum, texts);                                             \
        }                                                                                 \
    }

FORMAT_CASE(sprintf_d, "%d", ints)
FORMAT_CASE(sprintf_x, "%x", ints)
FORMAT_CASE(sprintf_s, "%s", strings)
FORMAT_CASE(sprintf_g, "%g", doubles)
FORMAT_CASE(sprintf_17g, "%.17g", doubles)
FORMAT_CASE(sprintf_f_large, "%f", large)
FORMAT_CASE(sprintf_a, "%a", doubles)

static void sprintf_mixed(uint32_t calls)
{
    static int expected = -1;
    for (uint32_t i = 0; i < calls; i++) {
        int sum = 0, texts = 0;
        for (int k = 0; k < 16; k++) {
            /* The product is taken in long long because 2147483647 * 1000003 is about 2.1e15, far
               beyond 32 bits. ints is read backwards for "%-8x", so the two integer conversions of
               a call get different values, and 'a' + k runs from 'a' to 'p'. */
            sum += sprintf_fn(out, "%s: %5d items, %-8x|%.2f%% %c %lld\n", strings[k], ints[k],
                              (unsigned)ints[15 - k], doubles[k], 'a' + k,
                              (long long)ints[k] * 1000003);
            BENCH_KEEP(out);
            if (expected < 0) texts += (int)strlen(out);
        }
        PASS_CHECK(expected, sum, texts);
    }
}

static void snprintf_d(uint32_t calls)
{
    static int expected = -1;
    /* The longest text, "-2147483647", needs 12 bytes with its NUL. Nothing is truncated, so the
       returned lengths can be compared with strlen. */
    char small[64];
    for (uint32_t i = 0; i < calls; i++) {
        int sum = 0, texts = 0;
        for (int k = 0; k < 16; k++) {
            sum += snprintf_fn(small, sizeof small, "%d", ints[k]);
            BENCH_KEEP(small);
            if (expected < 0) texts += (int)strlen(small);
        }
        PASS_CHECK(expected, sum, texts);
    }
}

/* Each text converts to one item. */
static void sscanf_d(uint32_t calls)
{
    int v = 0;
    for (uint32_t i = 0; i < calls; i++) {
        int items = 0;
        for (int k = 0; k < 16; k++) {
            items += sscanf_fn(int_texts[k], "%d", &v);
            BENCH_KEEP(v);
        }
        /* A text that fails to convert adds 0 or EOF (-1) instead of 1, so the total falls below
           16. The check counts items and doesn't compare values. */
        BENCH_CHECK(items == 16);
    }
}

static void sscanf_lf(uint32_t calls)
{
    double v = 0;
    for (uint32_t i = 0; i < calls; i++) {
        int items = 0;
        for (int k = 0; k < 16; k++) {
            items += sscanf_fn(double_texts[k], "%lf", &v);
            BENCH_KEEP(v);
        }
        BENCH_CHECK(items == 16);
    }
}

/* A text of n bytes at the end of long_text (the same bytes for every n). */
static const char *long_string(uint32_t n)
{
    /* The first byte becomes 'x' with the fill, so it also serves as the flag that the fill is
       done. */
    if (!long_text[0]) memset(long_text, 'x', long_max);
    /* For n = 1000 the text starts at offset 99000 and runs to the shared NUL at offset 100000. n
       must not exceed long_max. */
    return long_text + long_max - n;
}

static void run_sprintf_long(uint32_t calls, uint32_t n)
{
    const char *text = long_string(n);
    for (uint32_t i = 0; i < calls; i++) {
        BENCH_CHECK(sprintf_fn(long_out, "%s", text) == (int)n);
        BENCH_KEEP(long_out);
    }
    /* The length is checked on every call, but the contents only once, after the loop: the last
       character and the NUL. This needs n of at least 1 and at least one call before it. */
    BENCH_CHECK(long_out[n - 1] == 'x' && long_out[n] == '\0');
}

static void run_snprintf_long(uint32_t calls, uint32_t n)
{
    const char *text = long_string(n);
    for (uint32_t i = 0; i < calls; i++) {
        /* n + 1 is the smallest size that holds the text untruncated. For n = 100000 it is exactly
           the size of long_out. */
        BENCH_CHECK(snprintf_fn(long_out, n + 1, "%s", text) == (int)n);
        BENCH_KEEP(long_out);
    }
    BENCH_CHECK(long_out[n - 1] == 'x' && long_out[n] == '\0');
}

/* Exit handler; the file is closed before it is removed, so no stream is still open on the name. */
static void remove_file(void)
{
    fclose(long_file);
    remove(BENCH_FILE);
}

static void run_fprintf_long(uint32_t calls, uint32_t n)
{
    const char *text = long_string(n);
    if (!long_file) {
        long_file = fopen(BENCH_FILE, "w");
        BENCH_CHECK(long_file != NULL);
        /* Registered only in the branch that opens the file, so the handler runs once however many
           fprintf cases follow. */
        atexit(remove_file);
    }
    for (uint32_t i = 0; i < calls; i++) {
        BENCH_CHECK(fprintf(long_file, "%s", text) == (int)n);
        long_file_bytes += n;
        /* Keeps the file small during long runs. At n = 1000 the rewind comes after 1049 calls
           (1,049,000 bytes), at n = 100000 after 11. Later writes then overwrite the start of the
           file. */
        if (long_file_bytes >= (1u << 20)) {
            rewind(long_file);
            long_file_bytes = 0;
        }
    }
}

/* n is both pasted into the names and passed as the length, so it must be a plain number: 1000
   gives sprintf_s_1000, snprintf_s_1000 and fprintf_s_1000. */
#define LONG_CASES(n)                                                                     \
    static void sprintf_s_##n(uint32_t calls) { run_sprintf_long(calls, n); }             \
    static void snprintf_s_##n(uint32_t calls) { run_snprintf_long(calls, n); }           \
    static void fprintf_s_##n(uint32_t calls) { run_fprintf_long(calls, n); }
LONG_CASES(1000)
LONG_CASES(10000)
LONG_CASES(100000)

static const struct bench_case cases[] = {
    {"sprintf_d", sprintf_d, 16, 0},
    {"sprintf_x", sprintf_x, 16, 0},
    {"sprintf_s", sprintf_s, 16, 0},
    {"sprintf_g", sprintf_g, 16, 0},
    {"sprintf_.17g", sprintf_17g, 16, 0},
    {"sprintf_f_large", sprintf_f_large, 16, 0},
    {"sprintf_a", sprintf_a, 16, 0},
    {"sprintf_mixed6", sprintf_mixed, 16, 0},
    {"snprintf_d_64", snprintf_d, 16, 0},
    {"sscanf_d", sscanf_d, 16, 0},
    {"sscanf_lf", sscanf_lf, 16, 0},
    {"sprintf_s_1000", sprintf_s_1000, 1, 0},
    {"sprintf_s_10000", sprintf_s_10000, 1, 0},
    {"sprintf_s_100000", sprintf_s_100000, 1, 0},
    {"snprintf_s_1000", snprintf_s_1000, 1, 0},
    {"snprintf_s_10000", snprintf_s_10000, 1, 0},
    {"snprintf_s_100000", snprintf_s_100000, 1, 0},
    {"fprintf_s_1000", fprintf_s_1000, 1, 0},
    {"fprintf_s_10000", fprintf_s_10000, 1, 0},
    {"fprintf_s_100000", fprintf_s_100000, 1, 0},
};
/* The rows give 16 where one call makes 16 conversions and 1 for the long cases, where a call
   makes a single one. */
BENCH_MAIN(cases)
