/* Which routine stands in each slot that the open routine may give a
 * processor variant: on the 4xx family slots 631-633, 636-638, 652 and 653
 * hold the 4xx set, on a processor with a vector unit slots 633, 637, 653,
 * 659 and 660 hold the AltiVec set, and on any other processor every slot
 * keeps its generic function.
 *
 * A program cannot ask for the address of a generic function, so the slots
 * are identified three ways:
 *  - exactly, where a second slot of the same function exists: bcmp (662),
 *    index (668) and rindex (669) pass control to the generic memcmp, strchr
 *    and strrchr, so slots 653, 637 and 638 hold a variant exactly when they
 *    differ from those;
 *  - by the instructions of the routine: the 4xx routines are built on the
 *    string instructions (lswx, lswi, stswx, stswi) and dlmzb, the AltiVec
 *    routines on vector instructions and VRSAVE, and the generic routines,
 *    compiled for every PowerPC, use neither;
 *  - by the results the variants are allowed to give differently (the 4xx
 *    comparisons return -1, 0 or 1; the variants set no errno).
 */
#include "string_test.h"

extern "C" Interface *IKelto;

static variant_set the_set;

static void *slot_entry(int slot)
{
    return reinterpret_cast<void **>(reinterpret_cast<uint8 *>(IKelto) +
                                     INTERFACE_METHOD_OFFSET(0))[slot];
}

/* Where control goes from an entry: through an unconditional branch among
   its first few instructions (a second slot's stub, or a routine that only
   passes its work on, such as bzero to memset). */
static const uint32 *follow(const void *entry)
{
    const uint32 *code = static_cast<const uint32 *>(entry);
    for (int hops = 0; hops < 3; hops++) {
        int i = 0;
        for (; i < 4; i++) {
            uint32 op = code[i] >> 26;
            if (op == 16 || op == 18 || op == 19) break; /* the first branch */
        }
        if (i == 4 || (code[i] >> 26) != 18 || (code[i] & 3) != 0) break;
        int32 displacement = (int32)((code[i] & 0x03FFFFFCu) << 6) >> 6;
        code = reinterpret_cast<const uint32 *>(reinterpret_cast<const uint8 *>(code + i) +
                                                displacement);
    }
    return code;
}

enum fingerprint { plain = 0, string_insns = 1, vector_insns = 2 };

/* The instruction classes among the first words of a routine. A variant is
   searched over its first kilobyte (its vector or string code may follow a
   byte path for short lengths); a generic routine over its first 64 words,
   which stay clear of the variants' code that the library places after the
   generic routines. */
static int fingerprint_of(const void *entry, int words)
{
    const uint32 *code = follow(entry);
    int found = plain;
    for (int i = 0; i < words; i++) {
        uint32 w = code[i];
        uint32 op = w >> 26, xo = (w >> 1) & 0x3FF;
        if (op == 4) found |= vector_insns;
        if (op != 31) continue;
        switch (xo) {
        case 533: case 597: case 661: case 725: /* lswx lswi stswx stswi */
        case 78:                                /* dlmzb */
            found |= string_insns;
            break;
        case 6: case 38: case 7: case 39: case 71: case 103: case 359: /* vector loads */
        case 135: case 167: case 199: case 231: case 487:              /* vector stores */
        case 342: case 822: case 758:                                  /* dst dss dcba */
            found |= vector_insns;
            break;
        case 339: case 467: /* mfspr, mtspr: VRSAVE is SPR 256 */
            if (((w >> 11) & 0x3FF) == 8) found |= vector_insns;
            break;
        default:
            break;
        }
    }
    return found;
}

KT_TEST(exact_slots)
{
    /* The generic functions, through their second slots. */
    const void *memcmp_generic = follow(slot_entry(662));
    const void *strchr_generic = follow(slot_entry(668));
    const void *strrchr_generic = follow(slot_entry(669));
    KT_EQ_INT(follow(slot_entry(653)) != memcmp_generic, slot_set(the_set, 653) != generic_set);
    KT_EQ_INT(follow(slot_entry(637)) != strchr_generic, slot_set(the_set, 637) != generic_set);
    KT_EQ_INT(follow(slot_entry(638)) != strrchr_generic, slot_set(the_set, 638) != generic_set);
    /* The generic routines themselves carry neither fingerprint. */
    KT_EQ_INT(fingerprint_of(memcmp_generic, 64), plain);
    KT_EQ_INT(fingerprint_of(strchr_generic, 64), plain);
    KT_EQ_INT(fingerprint_of(strrchr_generic, 64), plain);
}

KT_TEST(instruction_fingerprints)
{
    static const struct {
        int slot;
        int fingerprint_4xx;     /* of the 4xx routine */
        int fingerprint_altivec; /* of the AltiVec routine (when it has one) */
    } slots[] = {
        {631, string_insns, plain}, {632, string_insns, plain},
        {633, string_insns, vector_insns}, {636, string_insns, plain},
        {637, string_insns, plain}, /* the AltiVec strchr is a word scan */
        {638, string_insns, plain}, {652, string_insns, plain},
        {653, plain, vector_insns}, /* the 4xx memcmp compares plain words */
        {659, plain, vector_insns}, {660, plain, vector_insns},
    };
    KT_FOR_CASES(i, slots) {
        variant_set s = slot_set(the_set, slots[i].slot);
        int want = s == ppc4xx_set ? slots[i].fingerprint_4xx
                   : s == altivec_set ? slots[i].fingerprint_altivec
                                      : plain;
        if (s == generic_set) KT_EQ_INT(fingerprint_of(slot_entry(slots[i].slot), 64), plain);
        else KT_EQ_INT(fingerprint_of(slot_entry(slots[i].slot), 256) & want, want);
    }
    /* Neighbouring slots that never get a variant stay plain: bcopy and
       bzero on the 4xx, strcmp on a vector unit, memmove and memset
       everywhere. */
    static const int never[] = {634, 635, 651, 654, 655};
    KT_FOR_CASES(i, never) KT_EQ_INT(fingerprint_of(slot_entry(never[i]), 64), plain);
}

KT_TEST(variant_results)
{
    char a[20] = "abcdefghijklmnopqr", b[20] = "abcdefghijklmnopqz";
    /* ab against abc: 0 minus the byte 99 for the generic routines. */
    KT_EQ_INT(strcmp("ab", "abc"), the_set == ppc4xx_set ? -1 : -99);
    KT_EQ_INT(strncmp("ab", "abc", 5), the_set == ppc4xx_set ? -1 : -99);
    KT_EQ_INT(strcoll("ab", "abc"), -99);
    /* A difference after 16 bytes. */
    KT_EQ_INT(memcmp(a, b, 18), the_set == generic_set ? 'r' - 'z' : -1);
    KT_EQ_INT(memcmp(a, b, 16), 0);
    KT_EQ_INT(bcmp(a, b, 18), 'r' - 'z');
    b[3] = 'a';
    KT_EQ_INT(memcmp(a, b, 16), the_set == ppc4xx_set ? 1 : 'd' - 'a');
    /* Zero lengths: only the generic routines set EFAULT. */
    errno = 0;
    KT_EQ_PTR(memchr(a, 'a', 0), NULL);
    KT_EQ_INT(errno, the_set == ppc4xx_set ? 0 : EFAULT);
    errno = 0;
    KT_EQ_INT(memcmp(a, b, 0), 0);
    KT_EQ_INT(errno, the_set == generic_set ? EFAULT : 0);
    errno = 0;
    bcopy(a, b, 0);
    KT_EQ_INT(errno, the_set == altivec_set ? 0 : EFAULT);
    /* The 4xx strchr reduces c to its low byte, also before the first
       8-byte boundary. */
    char text[24] = "xA-yyyyyyyyyyyyyAz";
    for (int off = 0; off < 8; off++) {
        kt_state.row = off;
        KT_EQ_PTR(strchr(text + off, 0x141), off <= 1 ? text + 1 : text + 16);
        KT_EQ_PTR(strchr(text + off, 0x100), text + 18);
    }
    kt_state.row = -1;
}

KT_TEST(sets_lie_together)
{
    /* The routines of one set are distinct and lie in one piece of the
       library's code. */
    static const int slots_4xx[] = {631, 632, 633, 636, 637, 638, 652, 653};
    static const int slots_altivec[] = {633, 637, 653, 659, 660};
    const int *slots = the_set == ppc4xx_set ? slots_4xx : slots_altivec;
    unsigned count = the_set == ppc4xx_set ? 8 : the_set == altivec_set ? 5 : 0;
    unsigned long low = ~0ul, high = 0;
    for (unsigned i = 0; i < count; i++) {
        unsigned long a = (unsigned long)slot_entry(slots[i]);
        if (a < low) low = a;
        if (a > high) high = a;
        for (unsigned j = 0; j < i; j++) KT_CHECK(slot_entry(slots[j]) != slot_entry(slots[i]));
    }
    if (count) KT_CHECK(high - low < 0x4000);
    KT_CHECK(1);
}

static void setup(void)
{
    the_set = installed_set();
    kt_note(set_name(the_set));
}

KT_MAIN(setup, exact_slots, instruction_fingerprints, variant_results, sets_lie_together)
