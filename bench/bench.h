/* Benchmark harness, shared by the two builds of every benchmark: the
 * program built against kelto.library and run in the simulated system, and
 * the same source built against the host's C library. Both run under the
 * same emulator, so their times compare directly.
 *
 *   #include "bench.h"
 *   static void copy_1k(uint32_t calls) { for (...) { ... BENCH_KEEP(p); } }
 *   static const struct bench_case cases[] = {
 *       {"memcpy_1k", copy_1k, 1, 0},   // name, function, operations per call, call cap
 *   };
 *   BENCH_MAIN(cases)
 *
 * Each case prints one line "name ns/op": the function is called with a
 * count that grows until one measurement takes long enough, then measured
 * three times; the fastest of the three counts. A call cap of 0 means no
 * cap; set one where each call keeps memory (an allocator that never
 * reuses memory, for instance) so that the run stays bounded.
 *
 * Output goes through the system's own calls (dos.library in the kelto
 * build), not through the library's stdio, so that benchmarks of the lower
 * subsystems run before stdio does. */
#ifndef KELTO_BENCH_H
#define KELTO_BENCH_H

#include <stdint.h>
#include <stdlib.h>

#ifdef BENCH_GLIBC
#include <stdio.h>
#include <string.h>
#include <time.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

struct bench_case {
    const char *name;
    void (*run)(uint32_t calls);
    uint32_t ops_per_call;
    uint32_t max_calls;
};

/* Keeps the compiler from dropping a value or a store it cannot see used.
   An expression of type void, so it also fits inside comma expressions. */
#define BENCH_KEEP(value) ((void)({ __asm__ volatile("" : : "g"(value) : "memory"); 0; }))

#ifdef BENCH_GLIBC
static uint64_t bench_now_ns(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000000000u + (uint64_t)ts.tv_nsec;
}
static void bench_write(const char *text) { fputs(text, stdout); }
static void bench_close(void) { fflush(stdout); }
#else
/* bench_kelto.cc: timer.device's up time, dos.library's output. */
uint64_t bench_now_ns(void);
void bench_write(const char *text);
void bench_close(void);
#endif

/* Stops the benchmark when a case did not do the work it times (a listing
   that ended early, a read that came short): its time would compare
   nothing. The run then ends with a failure status. */
__attribute__((unused)) static void bench_fail(const char *where, const char *what)
{
    bench_write("bench: ");
    bench_write(where);
    bench_write(": ");
    bench_write(what);
    bench_write(" does not hold\n");
    bench_close();
    abort();
}
#define BENCH_CHECK(cond) ((cond) ? (void)0 : bench_fail(__func__, #cond))

/* A measurement should take at least this long for the microsecond clock
   of the system to resolve it well. */
#define BENCH_MIN_NS 40000000u

static char *bench_put_uint(char *out, uint64_t v)
{
    char digits[24];
    int n = 0;
    do {
        digits[n++] = (char)('0' + v % 10);
        v /= 10;
    } while (v);
    while (n) *out++ = digits[--n];
    return out;
}

static void bench_report(const char *name, uint64_t ns, uint64_t ops)
{
    char line[160];
    char *p = line;
    for (const char *s = name; *s && p < line + 100; s++) *p++ = *s;
    *p++ = ' ';
    /* ns per operation with one decimal. */
    uint64_t tenths = ops ? (ns * 10 + ops / 2) / ops : 0;
    p = bench_put_uint(p, tenths / 10);
    *p++ = '.';
    *p++ = (char)('0' + tenths % 10);
    *p++ = '\n';
    *p = 0;
    bench_write(line);
}

static void bench_one(const struct bench_case *c)
{
    uint32_t calls = 1;
    uint64_t elapsed;
    for (;;) {
        uint64_t start = bench_now_ns();
        c->run(calls);
        elapsed = bench_now_ns() - start;
        if (elapsed >= BENCH_MIN_NS) break;
        if (c->max_calls && calls * 2 > c->max_calls) break;
        if (calls >= 0x40000000u) break;
        calls *= 2;
    }
    uint64_t best = elapsed;
    for (int i = 0; i < 3; i++) {
        uint64_t start = bench_now_ns();
        c->run(calls);
        uint64_t t = bench_now_ns() - start;
        if (t < best) best = t;
    }
    bench_report(c->name, best, (uint64_t)calls * c->ops_per_call);
}

static int bench_main(const struct bench_case *cases, unsigned count)
{
    if (bench_now_ns() == 0) {
        bench_write("bench: no clock\n");
        bench_close();
        return 1;
    }
    for (unsigned i = 0; i < count; i++) bench_one(&cases[i]);
    bench_close();
    return 0;
}

#define BENCH_MAIN(cases)                                                              \
    int main(void) { return bench_main(cases, sizeof(cases) / sizeof((cases)[0])); }

/* BENCH_MAIN_TRAPPING(cases): the same, except that the host build catches an
 * illegal-instruction signal in a case and prints "trapped" in place of its
 * time (some of Debian's PowerPC mathematical functions use an instruction,
 * mffsl, that the emulator rejects on these processor models). Include
 * <setjmp.h> and <signal.h> before bench.h in the host build. */
#ifdef BENCH_GLIBC
#define BENCH_MAIN_TRAPPING(cases)                                                     \
    static sigjmp_buf bench_trap_jump;                                                 \
    static void bench_on_trap(int sig)                                                 \
    {                                                                                  \
        (void)sig;                                                                     \
        siglongjmp(bench_trap_jump, 1);                                                \
    }                                                                                  \
    int main(void)                                                                     \
    {                                                                                  \
        struct sigaction sa;                                                           \
        memset(&sa, 0, sizeof sa);                                                     \
        sa.sa_handler = bench_on_trap;                                                 \
        sigemptyset(&sa.sa_mask);                                                      \
        sigaction(SIGILL, &sa, NULL);                                                  \
        (void)bench_main;                                                              \
        for (volatile unsigned i = 0; i < sizeof(cases) / sizeof((cases)[0]); i++) {   \
            if (sigsetjmp(bench_trap_jump, 1) == 0) {                                  \
                bench_one(&(cases)[i]);                                                \
            } else {                                                                   \
                bench_write((cases)[i].name);                                          \
                bench_write(" trapped\n");                                             \
            }                                                                          \
        }                                                                              \
        bench_close();                                                                 \
        return 0;                                                                      \
    }
#else
#define BENCH_MAIN_TRAPPING(cases) BENCH_MAIN(cases)
#endif

#ifdef __cplusplus
}
#endif

#endif
