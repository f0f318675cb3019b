/* A small test harness for programs that run in the simulated system.
 *
 * It reports through the platform's debug output (never through the library
 * under test): it formats its own numbers and compares its own strings, so a
 * broken printf or strcmp cannot hide a failure.
 *
 *   #include "kelto_test.h"
 *   KT_TEST(lengths) { KT_EQ_INT(strlen("abc"), 3); }
 *   KT_TEST(copies)  { ... }
 *   KT_MAIN(lengths, copies)
 *
 * Every check prints the failing expression, its values, the file and line,
 * and (inside KT_FOR_CASES) the index of the table row. The program ends with
 * the line "N passed, N failed", counting checks, and its exit status is 1
 * when anything failed.
 */
#ifndef KELTO_TEST_H
#define KELTO_TEST_H

#ifdef __cplusplus
extern "C" {
#endif

/* Writes a text to the platform's debug output (provided by the SDK start
   code; it calls the exec debug print directly). */
void __sdk_debug_write(const char *text);

typedef void (*kt_fn)(void);

struct kt_state {
    unsigned long passed;
    unsigned long failed;
    const char *test;
    long row; /* -1 outside a table */
    int test_failed;
};
extern struct kt_state kt_state;

void kt_fail_begin(const char *file, int line, const char *what);
void kt_put(const char *s);
void kt_put_int(long long v);
void kt_put_uint(unsigned long long v);
void kt_put_hex(unsigned long long v);
void kt_put_str(const char *s); /* quoted, with escapes, "(null)" for NULL */
void kt_put_mem(const void *p, unsigned long n);
void kt_fail_end(void);
int kt_streq(const char *a, const char *b);
int kt_memeq(const void *a, const void *b, unsigned long n);
int kt_run(const kt_fn *fns, unsigned long count, const char *names);
/* Prints a note line (not a failure). */
void kt_note(const char *s);
/* The next 32 bits of a seeded generator whose state is *state (the same
   seed gives the same sequence on every model). */
unsigned int kt_random(unsigned long long *state);

#define KT_TEST(name) static void name(void)
#define KT_MAIN(...)                                                                   \
    int main(void)                                                                     \
    {                                                                                  \
        static const kt_fn kt_fns[] = {__VA_ARGS__};                                   \
        return kt_run(kt_fns, sizeof kt_fns / sizeof kt_fns[0], #__VA_ARGS__);         \
    }

#define KT_PASS_() (kt_state.passed++)

/* Table rows: KT_FOR_CASES(i, table) { ... checks ... } labels every
   failure with the row index. */
#define KT_COUNT(table) (sizeof(table) / sizeof((table)[0]))
#define KT_FOR_CASES(i, table)                                                         \
    for (unsigned long i = 0;                                                          \
         (kt_state.row = (i < KT_COUNT(table)) ? (long)i : -1) >= 0; i++)

#define KT_CHECK(cond)                                                                 \
    do {                                                                               \
        if (cond) KT_PASS_();                                                          \
        else { kt_fail_begin(__FILE__, __LINE__, #cond); kt_fail_end(); }              \
    } while (0)

#define KT_EQ_INT(got, want)                                                           \
    do {                                                                               \
        long long kt_g = (long long)(got), kt_w = (long long)(want);                   \
        if (kt_g == kt_w) KT_PASS_();                                                  \
        else {                                                                         \
            kt_fail_begin(__FILE__, __LINE__, #got " == " #want);                      \
            kt_put(" got "); kt_put_int(kt_g); kt_put(" want "); kt_put_int(kt_w);      \
            kt_fail_end();                                                             \
        }                                                                              \
    } while (0)

#define KT_EQ_UINT(got, want)                                                          \
    do {                                                                               \
        unsigned long long kt_g = (unsigned long long)(got), kt_w = (unsigned long long)(want); \
        if (kt_g == kt_w) KT_PASS_();                                                  \
        else {                                                                         \
            kt_fail_begin(__FILE__, __LINE__, #got " == " #want);                      \
            kt_put(" got "); kt_put_uint(kt_g); kt_put(" want "); kt_put_uint(kt_w);    \
            kt_fail_end();                                                             \
        }                                                                              \
    } while (0)

#define KT_EQ_HEX(got, want)                                                           \
    do {                                                                               \
        unsigned long long kt_g = (unsigned long long)(got), kt_w = (unsigned long long)(want); \
        if (kt_g == kt_w) KT_PASS_();                                                  \
        else {                                                                         \
            kt_fail_begin(__FILE__, __LINE__, #got " == " #want);                      \
            kt_put(" got "); kt_put_hex(kt_g); kt_put(" want "); kt_put_hex(kt_w);      \
            kt_fail_end();                                                             \
        }                                                                              \
    } while (0)

#define KT_EQ_PTR(got, want)                                                           \
    do {                                                                               \
        const void *kt_g = (const void *)(got), *kt_w = (const void *)(want);          \
        if (kt_g == kt_w) KT_PASS_();                                                  \
        else {                                                                         \
            kt_fail_begin(__FILE__, __LINE__, #got " == " #want);                      \
            kt_put(" got "); kt_put_hex((unsigned long)kt_g);                          \
            kt_put(" want "); kt_put_hex((unsigned long)kt_w);                         \
            kt_fail_end();                                                             \
        }                                                                              \
    } while (0)

/* A call that fails: its result (an integer or a pointer), and the errno it
   leaves (the caller includes <errno.h>). */
#define KT_FAILS(call, result, error)                                                  \
    do {                                                                               \
        errno = 0;                                                                     \
        KT_EQ_INT((long)(call), (long)(result));                                       \
        KT_EQ_INT(errno, error);                                                       \
    } while (0)

#define KT_EQ_STR(got, want)                                                           \
    do {                                                                               \
        const char *kt_g = (got), *kt_w = (want);                                      \
        if (kt_streq(kt_g, kt_w)) KT_PASS_();                                          \
        else {                                                                         \
            kt_fail_begin(__FILE__, __LINE__, #got " == " #want);                      \
            kt_put(" got "); kt_put_str(kt_g); kt_put(" want "); kt_put_str(kt_w);      \
            kt_fail_end();                                                             \
        }                                                                              \
    } while (0)

#define KT_EQ_MEM(got, want, n)                                                        \
    do {                                                                               \
        const void *kt_g = (got), *kt_w = (want);                                      \
        unsigned long kt_n = (unsigned long)(n);                                       \
        if (kt_memeq(kt_g, kt_w, kt_n)) KT_PASS_();                                    \
        else {                                                                         \
            kt_fail_begin(__FILE__, __LINE__, #got " == " #want);                      \
            kt_put(" got "); kt_put_mem(kt_g, kt_n); kt_put(" want "); kt_put_mem(kt_w, kt_n); \
            kt_fail_end();                                                             \
        }                                                                              \
    } while (0)

/* Bit-exact comparison of doubles and floats (NaN payloads and signed zeros
   count). */
#define KT_EQ_DBITS(got, want_bits)                                                    \
    do {                                                                               \
        union { double d; unsigned long long u; } kt_v; kt_v.d = (got);                \
        unsigned long long kt_w = (unsigned long long)(want_bits);                     \
        if (kt_v.u == kt_w) KT_PASS_();                                                \
        else {                                                                         \
            kt_fail_begin(__FILE__, __LINE__, #got " bits == " #want_bits);            \
            kt_put(" got "); kt_put_hex(kt_v.u); kt_put(" want "); kt_put_hex(kt_w);    \
            kt_fail_end();                                                             \
        }                                                                              \
    } while (0)

#define KT_EQ_FBITS(got, want_bits)                                                    \
    do {                                                                               \
        union { float f; unsigned int u; } kt_v; kt_v.f = (got);                       \
        unsigned long long kt_w = (unsigned long long)(want_bits);                     \
        if (kt_v.u == kt_w) KT_PASS_();                                                \
        else {                                                                         \
            kt_fail_begin(__FILE__, __LINE__, #got " bits == " #want_bits);            \
            kt_put(" got "); kt_put_hex(kt_v.u); kt_put(" want "); kt_put_hex(kt_w);    \
            kt_fail_end();                                                             \
        }                                                                              \
    } while (0)

#ifdef __cplusplus
}
#endif

#endif
