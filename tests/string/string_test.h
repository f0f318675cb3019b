/* Shared fixture of the string tests: which processor variant set stands in
 * the main interface on this processor, page-aligned buffers, and small
 * reference routines written as plain loops (they call nothing of the
 * library, so a broken primitive cannot hide its own fault). */
#ifndef STRING_TEST_H
#define STRING_TEST_H

#include <errno.h>
#include <string.h>
#include <strings.h>

#include "kelto_test.h"
#include "../../platform/include/os/exec.h"

extern "C" ExecIFace *__sdk_IExec;

/* The variant set the open routine installs: the 4xx set on the 4xx
   family, otherwise the AltiVec set on a processor with a vector unit. */
enum variant_set { generic_set, ppc4xx_set, altivec_set };

static inline variant_set installed_set(void)
{
    uint32 family = 0, vector = 0;
    __sdk_IExec->GetCPUInfoTags(__sdk_IExec, GCIT_Family, &family, GCIT_VectorUnit, &vector,
                                TAG_DONE);
    if (family == CPUFAMILY_4XX) return ppc4xx_set;
    if (vector != VECTORTYPE_NONE) return altivec_set;
    return generic_set;
}

/* The set whose routine stands in a slot, given the installed set. */
static inline variant_set slot_set(variant_set set, int slot)
{
    static const int slots_4xx[] = {631, 632, 633, 636, 637, 638, 652, 653};
    static const int slots_altivec[] = {633, 637, 653, 659, 660};
    if (set == ppc4xx_set) {
        for (unsigned i = 0; i < sizeof slots_4xx / sizeof slots_4xx[0]; i++)
            if (slots_4xx[i] == slot) return ppc4xx_set;
    } else if (set == altivec_set) {
        for (unsigned i = 0; i < sizeof slots_altivec / sizeof slots_altivec[0]; i++)
            if (slots_altivec[i] == slot) return altivec_set;
    }
    return generic_set;
}

static inline const char *set_name(variant_set set)
{
    return set == ppc4xx_set ? "4xx" : set == altivec_set ? "AltiVec" : "generic";
}

static inline int sign_of(int v) { return (v > 0) - (v < 0); }

/* Three pages each, page aligned: data can be placed to end exactly at the
   end of a page. */
#define KT_PAGE 4096
static unsigned char area_a[3 * KT_PAGE] __attribute__((aligned(KT_PAGE), unused));
static unsigned char area_b[3 * KT_PAGE] __attribute__((aligned(KT_PAGE), unused));

/* Offsets 0 to 15 and the lengths around the block sizes of the routines. */
static const unsigned long test_lengths[] = {0,  1,  2,  3,  4,  5,   7,   8,   9,   15,  16,  17,
                                             23, 31, 32, 33, 47, 63,  64,  65,  127, 128, 129,
                                             255, 256, 257, 1000};
#define KT_LENGTHS (sizeof test_lengths / sizeof test_lengths[0])

/* A byte pattern with bytes above 127, never 0 when nonzero is set. */
static inline unsigned char pattern_byte(unsigned long i, unsigned seed, int nonzero)
{
    unsigned char b = (unsigned char)(i * 113u + seed * 29u + (i >> 8) * 7u + 0x85u);
    if (nonzero && b == 0) b = 0x9B;
    return b;
}

static inline void fill(unsigned char *p, unsigned long n, unsigned seed, int nonzero)
{
    for (unsigned long i = 0; i < n; i++) p[i] = pattern_byte(i, seed, nonzero);
}

static inline void set_bytes(unsigned char *p, unsigned char v, unsigned long n)
{
    for (unsigned long i = 0; i < n; i++) p[i] = v;
}

/* Labels a failing check of a sweep: the row number shows the case. */
static inline void case_label(long a, long b, long c)
{
    kt_state.row = (a * 100 + b) * 10000 + c;
}

/* Stops a sweep early once it has failed often enough to show the fault. */
static inline int too_many_failures(void) { return kt_state.failed > 40; }

#endif
