/* strtod against the host C library: 140,000 texts from the seeded
 * generator of strtod_inputs.h, each compared bit for bit (and for its
 * range error) with the result that gen_strtod_reference.c obtained from
 * the host library under the same emulator (strtod_reference.inc):
 *   - 100,000 random decimal texts of 1 to 40 digits, to nearest;
 *   - 10,000 integers exactly half way between two doubles and their
 *     neighbours, to nearest;
 *   - 2,500 short decimal texts in each of the four rounding modes (the
 *     decimal path honours the mode only for texts it converts with one
 *     exact operation; longer ones are correctly rounded to nearest);
 *   - 5,000 hexadecimal constants in each of the four rounding modes.
 * Every text must be taken whole. */
#include <errno.h>
#include <stdlib.h>

#include "fp_rounding.h"
#include "kelto_test.h"
#include "strtod_inputs.h"
#include "strtod_reference.inc"

static unsigned char digit_of[256];

static void init_alphabet(void)
{
    const char *a = SR_ALPHABET;
    for (int i = 0; a[i] != '\0'; i++) digit_of[(unsigned char)a[i]] = (unsigned char)i;
}

static unsigned long long want_bits(const char *table, unsigned long i)
{
    const char *p = table + 11 * i;
    unsigned long long v = 0;
    for (int k = 0; k < 11; k++) v = (v << 6) | digit_of[(unsigned char)p[k]];
    return v;
}

static int want_erange(const char *flags, unsigned long i)
{
    return (digit_of[(unsigned char)flags[i / 6]] >> (i % 6)) & 1;
}

static unsigned long text_length(const char *s)
{
    unsigned long n = 0;
    while (s[n]) n++;
    return n;
}

static const char *const mode_names[4] = {"to nearest", "toward zero", "upward", "downward"};

/* Runs one class in `modes` rounding modes (mode-major order in the
   tables) and reports the first disagreements in full. */
static void run_class(int cls, unsigned long per_mode, int modes, const char *bits,
                      const char *flags)
{
    static unsigned long shown;
    char text[STRTOD_INPUT_MAX];
    init_alphabet();
    for (int mode = 0; mode < modes; mode++) {
        unsigned long bad = 0;
        for (unsigned long i = 0; i < per_mode; i++) {
            unsigned long row = (unsigned long)mode * per_mode + i;
            unsigned long long want = want_bits(bits, row);
            int erange = want_erange(flags, row);
            char *end = 0;
            union {
                double d;
                unsigned long long u;
            } got;
            strtod_input(cls, (unsigned int)i, text);
            errno = 0;
            set_rounding(mode);
            got.d = strtod(text, &end);
            int err = errno;
            set_rounding(0);
            if (got.u == want && end == text + text_length(text) &&
                err == (erange ? ERANGE : 0)) {
                kt_state.passed++;
                continue;
            }
            bad++;
            if (shown++ < 25) {
                kt_fail_begin(__FILE__, __LINE__, "strtod");
                kt_put(" (");
                kt_put(mode_names[mode]);
                kt_put(") case ");
                kt_put_uint(i);
                kt_put(" ");
                kt_put_str(text);
                kt_put(" got ");
                kt_put_hex(got.u);
                kt_put(" errno ");
                kt_put_int(err);
                kt_put(" end +");
                kt_put_int(end ? end - text : -1);
                kt_put(" want ");
                kt_put_hex(want);
                kt_put(erange ? " ERANGE" : " errno 0");
                kt_fail_end();
            } else {
                kt_state.failed++;
                kt_state.test_failed = 1;
            }
        }
        if (bad != 0) {
            kt_put("  ");
            kt_put_uint(bad);
            kt_put(" disagreements ");
            kt_note(mode_names[mode]);
        }
    }
}

KT_TEST(random_decimals)
{
    run_class(SI_DECIMAL, SR_DECIMAL_COUNT, 1, sr_decimal_bits, sr_decimal_erange);
}

KT_TEST(half_way_integers)
{
    run_class(SI_HALFWAY, SR_HALFWAY_COUNT, 1, sr_halfway_bits, sr_halfway_erange);
}

KT_TEST(short_decimals_every_mode)
{
    run_class(SI_DECIMAL_SHORT, SR_SHORT_COUNT, 4, sr_short_bits, sr_short_erange);
}

KT_TEST(hexadecimal_every_mode)
{
    run_class(SI_HEX, SR_HEX_COUNT, 4, sr_hex_bits, sr_hex_erange);
}

KT_MAIN(random_decimals, half_way_integers, short_decimals_every_mode, hexadecimal_every_mode)
