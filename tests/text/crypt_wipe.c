/* After a hash no copy of the password is left in the stack the call used:
 * the area below the caller's frame holds no run of the key's bytes, neither
 * as they are, shifted left by one (the DES key buffer) nor byte-reversed in
 * 4-byte groups (MD5's little-endian words). A control copy left on purpose
 * shows that the scan finds what is there. */
#include <crypt.h>
#include <string.h>

#include "kelto_test.h"

static const char marker[] = "Zq7#Lp2@Wx9!Kd4^Mn6%Rt8&Vb3*Hs5(Jg1)Fy0~Qc";
#define MARKER_LENGTH (sizeof marker - 1)
#define WINDOW 6

static int matches(const unsigned char *p, const unsigned char *want, unsigned long n)
{
    for (unsigned long i = 0; i < n; i++)
        if (p[i] != want[i]) return 0;
    return 1;
}

/* Counts runs of the marker in the 64 KiB below this function's frame. */
static __attribute__((noinline)) unsigned long leftovers(unsigned long key_length)
{
    /* The stack pointer of this frame; everything below it is dead. */
    const unsigned char *top = (const unsigned char *)__builtin_frame_address(0) - 64;
    const unsigned char *bottom = top - 65536;
    unsigned char shifted[WINDOW], reversed[4];
    unsigned long found = 0;
    for (unsigned long j = 0; j + WINDOW <= key_length; j++) {
        const unsigned char *plain = (const unsigned char *)marker + j;
        for (int i = 0; i < WINDOW; i++) shifted[i] = (unsigned char)(plain[i] << 1);
        for (const unsigned char *p = bottom; p + WINDOW <= top; p++)
            if (matches(p, plain, WINDOW) || matches(p, shifted, WINDOW)) found++;
    }
    for (unsigned long g = 0; 4 * g + 4 <= key_length; g++) {
        for (int i = 0; i < 4; i++) reversed[i] = (unsigned char)marker[4 * g + 3 - i];
        for (const unsigned char *p = bottom; p + 4 <= top; p++)
            if (matches(p, reversed, 4)) found++;
    }
    return found;
}

/* Leaves a copy of the marker at the bottom of its dead frame, below the
 * frame of leftovers. */
static __attribute__((noinline)) void leave_copy(void)
{
    volatile char copy[4096];
    for (unsigned long i = 0; i < sizeof copy; i++) copy[i] = 0;
    for (unsigned long i = 0; i < MARKER_LENGTH; i++) copy[i] = marker[i];
}

/* Clears the area the scan looks at, so that each case starts clean. */
static __attribute__((noinline)) void clear_below(void)
{
    volatile char area[70000];
    for (unsigned long i = 0; i < sizeof area; i++) area[i] = 0;
}

KT_TEST(the_scan_finds_a_copy)
{
    clear_below();
    leave_copy();
    KT_CHECK(leftovers(MARKER_LENGTH) > 0);
}

KT_TEST(no_password_left_after_a_hash)
{
    static const char *const settings[] = {
        "$1$abcdefgh$", "$5$rounds=1000$abcdefgh$", "$6$rounds=1000$abcdefgh$",
        "$2a$04$abcdefghijklmnopqrstuu", "$2x$04$abcdefghijklmnopqrstuu", "ab", "_J9..CCCC",
    };
    KT_FOR_CASES(i, settings) {
        clear_below();
        char *r = crypt(marker, settings[i]);
        KT_CHECK(strlen(r) > 2);
        KT_EQ_UINT(leftovers(MARKER_LENGTH), 0);
    }
    /* Settings refused after the key was taken in wipe it too. */
    static const char *const refused[] = {"_J9.!CCCC", "_....CCCC", "$2a$03$abcdefghijklmnopqrstuu"};
    KT_FOR_CASES(i, refused) {
        clear_below();
        struct crypt_data data;
        KT_EQ_STR(crypt_r(marker, refused[i], &data), "*");
        KT_EQ_UINT(leftovers(MARKER_LENGTH), 0);
    }
}

KT_MAIN(the_scan_finds_a_copy, no_password_left_after_a_hash)
