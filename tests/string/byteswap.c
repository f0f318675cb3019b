/* Byte swapping of values and of arrays of 2, 3, 4 and 8-byte units at
 * every source alignment: trailing bytes of an incomplete unit and counts of
 * zero or below write nothing, and swapping in place works. */
#include <byteswap.h>

#include "kelto_test.h"

KT_TEST(values)
{
    KT_EQ_HEX(bswap16(0x1234), 0x3412);
    KT_EQ_HEX(bswap16(0xFF00), 0x00FF);
    KT_EQ_HEX(bswap32(0x12345678), 0x78563412);
    KT_EQ_HEX(bswap32(0x80000001u), 0x01000080);
    KT_EQ_HEX(bswap64(0x0102030405060708ULL), 0x0807060504030201ULL);
    KT_EQ_HEX(bswap64(0xFF00000000000000ULL), 0xFFULL);
    KT_EQ_HEX(bswap24(0x123456), 0x563412);
    KT_EQ_HEX(bswap24(0x0000FF), 0xFF0000);
    KT_EQ_HEX(bswap24(0x800000), 0x000080);
    /* Bits above the low 24 are dropped: the 0xAB does not affect the result, which equals that of
       0x123456. */
    KT_EQ_HEX(bswap24(0xAB123456u), 0x563412);
}

/* Expected output of swapping units of size u over n bytes of src. */
static void reference(const unsigned char *src, unsigned char *dst, long n, int u)
{
    if (n <= 0) return;
    /* The condition leaves out an incomplete last unit: with n 7 and u 3, k takes 0 and 3, and the
       seventh byte keeps its filler. */
    for (long k = 0; k + u <= n; k += u)
        for (int i = 0; i < u; i++) dst[k + i] = src[k + u - 1 - i];
}

static void run(int u, long n, int off, int in_place)
{
    static unsigned char src[200], dst[200], want[200];
    for (int i = 0; i < 200; i++) {
        /* Since 37 is odd, the 200 values are all different, so a byte taken from a wrong place
           shows up. */
        src[i] = (unsigned char)(i * 37 + 11);
        dst[i] = 0xEE;
        want[i] = 0xEE;
    }
    unsigned char *s = src + off, *d = in_place ? src + off : dst + 8;
    if (in_place) {
        /* In place, bytes outside the swapped units must keep their source values, so the
           expectation starts as a copy of src. It is built before the call, which overwrites src. */
        for (int i = 0; i < 200; i++) want[i] = src[i];
        unsigned char copy[200];
        for (int i = 0; i < 200; i++) copy[i] = src[i];
        reference(copy + off, want + off, n, u);
    } else {
        reference(s, want + 8, n, u);
    }
    void *r = u == 2 ? swab(s, d, n) : u == 3 ? swab24(s, d, (unsigned long)n)
              : u == 4 ? swab32(s, d, n) : swab64(s, d, n);
    KT_EQ_PTR(r, d);
    /* All 200 bytes are compared, so a write before or after the range fails too. */
    KT_CHECK(kt_memeq(in_place ? src : dst, want, 200));
}

KT_TEST(arrays_every_alignment)
{
    static const long counts[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 15, 16, 17, 23, 24,
                                  25, 31, 32, 33, 40, 63, 64, 65, 100, 150};
    static const int units[] = {2, 3, 4, 8};
    for (int ui = 0; ui < 4; ui++) {
        for (int off = 0; off < 8; off++) {
            for (unsigned ci = 0; ci < sizeof counts / sizeof counts[0]; ci++) {
                /* The row packs the case into one number: unit 3, offset 5, count 17 gives 35017.
                   Counts stay below 1000, so the parts don't run together. */
                kt_state.row = units[ui] * 10000 + off * 1000 + (long)counts[ci];
                run(units[ui], counts[ci], off, 0);
                run(units[ui], counts[ci], off, 1);
            }
        }
    }
    kt_state.row = -1;
}

KT_TEST(examples)
{
    unsigned char in[8] = {1, 2, 3, 4, 5, 6, 7, 8}, out[8];
    for (int i = 0; i < 8; i++) out[i] = 0;
    /* Five bytes hold two whole pairs, so the fifth is not written. */
    swab(in, out, 5);
    unsigned char w5[8] = {2, 1, 4, 3, 0, 0, 0, 0};
    KT_EQ_MEM(out, w5, 8);
    for (int i = 0; i < 8; i++) out[i] = 0;
    /* A count below one unit, zero and a negative count must all leave out untouched, so one
       comparison serves the three calls. */
    swab(in, out, 1);
    swab(in, out, 0);
    swab(in, out, -4);
    unsigned char none[8] = {0};
    KT_EQ_MEM(out, none, 8);
    swab24(in, out, 7);
    unsigned char w24[8] = {3, 2, 1, 6, 5, 4, 0, 0};
    KT_EQ_MEM(out, w24, 8);
    for (int i = 0; i < 8; i++) out[i] = 0;
    swab32(in, out, 3);
    swab64(in, out, 7);
    swab32(in, out, -8);
    swab64(in, out, -8);
    KT_EQ_MEM(out, none, 8);
}

KT_MAIN(values, arrays_every_alignment, examples)
