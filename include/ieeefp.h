/* Rounding mode, exception traps and sticky exception flags of the
 * floating-point unit. */
#ifndef _IEEEFP_H
#define _IEEEFP_H

#include <kelto/cdefs.h>

/* Rounding modes: the rounding field of the floating-point status register. */
typedef int fp_rnd;
#define FP_RN 0 /* to nearest */
#define FP_RZ 1 /* toward zero */
#define FP_RP 2 /* toward +infinity */
#define FP_RM 3 /* toward -infinity */

/* Exception bits, for the trap mask and the sticky flags alike. */
typedef int fp_except;
#define FP_X_INV 0x10 /* invalid operation */
#define FP_X_OFL 0x08 /* overflow */
#define FP_X_UFL 0x04 /* underflow */
#define FP_X_DZ 0x02  /* division by zero */
#define FP_X_IMP 0x01 /* inexact */

__KELTO_BEGIN_DECLS
fp_rnd fpgetround(void);
fp_rnd fpsetround(fp_rnd mode);
fp_except fpgetmask(void);
fp_except fpsetmask(fp_except mask);
fp_except fpgetsticky(void);
int finite(double x);
__KELTO_END_DECLS

#endif
