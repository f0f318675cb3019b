/* Compile-only check of the public headers from C: every header together,
 * the typed main interface (one field per slot, so every slot name must be
 * declared), the fixed layouts and constants, and the types of the macros
 * that stand for the program's variables. */
#include <kelto/all.h>
#include <interfaces/kelto.h>
#include <float.h>

#define KH_ASSERT(cond, what) _Static_assert(cond, what)
#include "layout.h"

#define KH_TYPE(expr, type) \
    KH_ASSERT(__builtin_types_compatible_p(__typeof__(expr), type), #expr " has type " #type)

/* C-only layouts. */
KH_SIZE(char16_t, 2);
KH_SIZE(char32_t, 4);
KH_SIZE(double complex, 16);
KH_SIZE(float complex, 8);
KH_SIZE(long double complex, 16);
KH_TYPE(off64_t, off_t);
KH_TYPE(fpos64_t, fpos_t);
KH_TYPE(sigjmp_buf, jmp_buf);

/* The variables: lvalues of the standard types. */
void variables(void);
void variables(void)
{
    int *e = &errno;
    int *h = &h_errno;
    char ***env = &environ;
    int *sg = &signgam;
    char *pc = &PC;
    short *os = &ospeed;
    char **up = &UP;
    char **bc = &BC;
    (void)e, (void)h, (void)env, (void)sg, (void)pc, (void)os, (void)up, (void)bc;
}
KH_TYPE(stdin, FILE *);
KH_TYPE(stdout, FILE *);
KH_TYPE(stderr, FILE *);
KH_TYPE(MB_CUR_MAX, size_t);
KH_TYPE(timezone, long);
KH_TYPE(daylight, int);
KH_TYPE(tzname, char **);

/* The classification macros take every floating type and give int. */
KH_TYPE(fpclassify(1.0f), int);
KH_TYPE(isnan(1.0), int);
KH_TYPE(isinf(1.0L), int);
KH_TYPE(isfinite(1), int);
KH_TYPE(isnormal(1.0f), int);
KH_TYPE(signbit(1.0L), int);
KH_TYPE(HUGE_VAL, double);
KH_TYPE(HUGE_VALF, float);
KH_TYPE(INFINITY, float);
KH_TYPE(NAN, float);

/* The stream byte macros work on any FILE expression without side effects
 * counted twice. */
int byte_macros(FILE *f);
int byte_macros(FILE *f)
{
    FILE *streams[1] = {f};
    int i = 0;
    int c = getc_unlocked(streams[i++]);
    c += putc_unlocked('x', streams[--i]);
    return c + getchar_unlocked() + putchar_unlocked('\n') + i;
}

/* The typed interface holds one pointer per slot after the 64-byte header. */
KH_OFF(struct KeltoIFace, Obtain, 64);
KH_OFF(struct KeltoIFace, program_start, 64 + 4 * 4);
KH_OFF(struct KeltoIFace, __errno, 64 + 4 * 138);
KH_OFF(struct KeltoIFace, strlen, 64 + 4 * 636);
KH_OFF(struct KeltoIFace, __get_stdin, 64 + 4 * 1067);
KH_OFF(struct KeltoIFace, canonicalize_file_name, 64 + 4 * 1100);
KH_SIZE(struct KeltoIFace, 64 + 4 * 1101);
KH_TYPE(((struct KeltoIFace *)0)->strlen, size_t (*)(const char *));
KH_TYPE(((struct KeltoIFace *)0)->program_start,
        int (*)(unsigned long, unsigned long, int (*)(int, char **), void (**)(void),
                void (**)(void), void *));
