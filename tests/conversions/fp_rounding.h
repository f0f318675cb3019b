/* Sets the floating-point unit's rounding direction (the FPSCR's RN field):
 * 0 to nearest, 1 toward zero, 2 upward, 3 downward. Shared by the tests
 * of the conversions that honour it, in both builds of the differential
 * tests. */
#ifndef KELTO_TEST_FP_ROUNDING_H
#define KELTO_TEST_FP_ROUNDING_H

static inline void set_rounding(int mode)
{
    switch (mode) {
    case 0: __asm__ volatile("mtfsfi 7,0"); break;
    case 1: __asm__ volatile("mtfsfi 7,1"); break;
    case 2: __asm__ volatile("mtfsfi 7,2"); break;
    default: __asm__ volatile("mtfsfi 7,3"); break;
    }
}

#endif
