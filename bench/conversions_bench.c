/* Number conversions and sorting: strtod on short decimals (the exact
 * one-operation path), on long decimals (17 to 25 digits, some near a
 * half-way point, which need the big-integer comparison), and on
 * hexadecimal constants, and on single texts of the kinds that used to be
 * slow (far outside the exact range, near a half-way point, long); strtol;
 * qsort of 100,000 ints and of 10,000 40-byte records, and qsort_r of the
 * 100,000 ints.
 *
 * Each strtod and strtol case converts a set of 16 texts per call; the
 * sorting cases sort a fresh copy of a shuffled array per call (the copy is
 * part of the time, a small one next to the sort). */
#define _GNU_SOURCE
#include <stdlib.h>
#include <string.h>

#include "bench.h"

static const char *const short_decimals[16] = {
    "3.14159",  "-2.5e10", "0.001",   "42",     "1e-5",    "65535.5", "-0.75",  "123.456",
    "7e22",     "1.5e-20", "99.99",   "-8",     "2.718281828", "1000000", "0.5", "31.25",
};
static const char *const long_decimals[16] = {
    "1.2345678901234567e-150",   "9007199254740993",         "2.2250738585072011e-308",
    "1.7976931348623157e308",    "4.9406564584124654e-324",  "0.30000000000000004441",
    "123456789012345678901234",  "3.1415926535897932384626", "2.4703282292062328e-324",
    "6.0221407599999999e23",     "1.00000000000000011102230246", "8.98846567431158e307",
    "5.0000000000000001e-200",   "7.2057594037927933e16",    "1.3407807929942597e154",
    "9.999999999999999e22",
};
static const char *const hex_texts[16] = {
    "0x1p0",      "0x1.8p1",      "-0x1.fffffffffffffp1023", "0x1p-1074",
    "0xabcdef.12p-20", "0x1.23456789abcdep100", "0x.8", "0x7fffp-15",
    "0x1.00000000000008p0", "0x1.0000000000001p-1022", "0xffffffffffffffff", "0x3p-1076",
    "0x1.4p3",    "-0x1p-3",      "0x123456789abcdef0p-64", "0x1.999999999999ap-4",
};
static const char *const integers[16] = {
    "123456",  "-2147483647", "0x7fffffff", "0",        "42",     "  -17", "99999999", "0777",
    "65535",   "1",           "-1",         "314159265", "0x1234", "8080",  "-300000",  "7",
};

static double (*volatile strtod_fn)(const char *, char **) = strtod;
static long (*volatile strtol_fn)(const char *, char **, int) = strtol;

static void run_strtod(const char *const *texts, uint32_t calls)
{
    for (uint32_t i = 0; i < calls; i++)
        for (int k = 0; k < 16; k++) BENCH_KEEP(strtod_fn(texts[k], NULL));
}

static void strtod_short(uint32_t calls) { run_strtod(short_decimals, calls); }
static void strtod_long(uint32_t calls) { run_strtod(long_decimals, calls); }
static void strtod_hex(uint32_t calls) { run_strtod(hex_texts, calls); }

/* Single texts the slow paths used to take: a short text far outside the
   exact range, the smallest normal double, an 18-digit integer, a 40-digit
   text, a 19-digit text one unit of its last digit above a half-way point,
   and a long text whose first 19 digits sit exactly on one (the big-integer
   comparison decides it). */
static const char *const text_1e_300 = "1e-300";
static const char *const text_min_normal = "2.2250738585072014e-308";
static const char *const text_18_digits = "123456789012345678";
static const char *const text_40_digits = "3.141592653589793238462643383279502884197";
static const char *const text_near_half_19 = "9007199254740993.001";
static const char *const text_near_half_long = "9007199254740993.0000000000000000000001";

static void run_one(const char *text, uint32_t calls)
{
    for (uint32_t i = 0; i < calls; i++) BENCH_KEEP(strtod_fn(text, NULL));
}

static void strtod_1e_300(uint32_t calls) { run_one(text_1e_300, calls); }
static void strtod_min_normal(uint32_t calls) { run_one(text_min_normal, calls); }
static void strtod_18_digits(uint32_t calls) { run_one(text_18_digits, calls); }
static void strtod_40_digits(uint32_t calls) { run_one(text_40_digits, calls); }
static void strtod_near_half_19(uint32_t calls) { run_one(text_near_half_19, calls); }
static void strtod_near_half_long(uint32_t calls) { run_one(text_near_half_long, calls); }

static void strtol_texts(uint32_t calls)
{
    for (uint32_t i = 0; i < calls; i++)
        for (int k = 0; k < 16; k++) BENCH_KEEP(strtol_fn(integers[k], NULL, 0));
}

#define INTS 100000
#define RECORDS 10000
struct record {
    int key;
    char payload[36];
};

static int shuffled_ints[INTS], work_ints[INTS];
static struct record shuffled_records[RECORDS], work_records[RECORDS];
static int prepared;

static void prepare(void)
{
    if (prepared) return;
    uint32_t x = 2463534242u;
    for (int i = 0; i < INTS; i++) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        shuffled_ints[i] = (int)(x & 0x7FFFFFFF);
    }
    for (int i = 0; i < RECORDS; i++) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        shuffled_records[i].key = (int)(x % 1000000);
        for (int b = 0; b < 36; b++) shuffled_records[i].payload[b] = (char)(i + b);
    }
    prepared = 1;
}

static int compare_ints(const void *a, const void *b)
{
    int x = *(const int *)a, y = *(const int *)b;
    return x < y ? -1 : x > y;
}

static int compare_ints_r(const void *a, const void *b, void *arg)
{
    (void)arg;
    int x = *(const int *)a, y = *(const int *)b;
    return x < y ? -1 : x > y;
}

static int compare_records(const void *a, const void *b)
{
    int x = ((const struct record *)a)->key, y = ((const struct record *)b)->key;
    return x < y ? -1 : x > y;
}

static void qsort_ints(uint32_t calls)
{
    prepare();
    for (uint32_t i = 0; i < calls; i++) {
        memcpy(work_ints, shuffled_ints, sizeof work_ints);
        qsort(work_ints, INTS, sizeof work_ints[0], compare_ints);
        BENCH_KEEP(work_ints);
    }
}

static void qsort_r_ints(uint32_t calls)
{
    prepare();
    for (uint32_t i = 0; i < calls; i++) {
        memcpy(work_ints, shuffled_ints, sizeof work_ints);
        qsort_r(work_ints, INTS, sizeof work_ints[0], compare_ints_r, NULL);
        BENCH_KEEP(work_ints);
    }
}

static void qsort_records(uint32_t calls)
{
    prepare();
    for (uint32_t i = 0; i < calls; i++) {
        memcpy(work_records, shuffled_records, sizeof work_records);
        qsort(work_records, RECORDS, sizeof work_records[0], compare_records);
        BENCH_KEEP(work_records);
    }
}

static const struct bench_case cases[] = {
    {"strtod_short", strtod_short, 16, 0},
    {"strtod_long", strtod_long, 16, 0},
    {"strtod_hex", strtod_hex, 16, 0},
    {"strtod_1e-300", strtod_1e_300, 1, 0},
    {"strtod_2.2250738585072014e-308", strtod_min_normal, 1, 0},
    {"strtod_123456789012345678", strtod_18_digits, 1, 0},
    {"strtod_40_digits", strtod_40_digits, 1, 0},
    {"strtod_near_half_19_digits", strtod_near_half_19, 1, 0},
    {"strtod_near_half_40_digits", strtod_near_half_long, 1, 0},
    {"strtol", strtol_texts, 16, 0},
    {"qsort_100000_ints", qsort_ints, 1, 16},
    {"qsort_r_100000_ints", qsort_r_ints, 1, 16},
    {"qsort_10000_records_40b", qsort_records, 1, 64},
};
BENCH_MAIN(cases)
