// The BSD ieeefp controls: the rounding mode, the trap enables and the sticky
// exception flags of the calling task's floating-point status and control
// register. Each call reads the whole register, changes only its own field
// and writes the whole register back.

#include <ieeefp.h>

#include "math/math_internal.h"

using namespace kelto::math;

namespace {

// The exception bits of the controls: invalid 0x10, overflow 0x08, underflow
// 0x04, division by zero 0x02, inexact 0x01. In the register the enables sit
// three bits up (VE 0x80 ... XE 0x08), the sticky flags 25 bits up (VX
// 0x20000000 ... XX 0x02000000).
constexpr uint32 exception_bits = 0x1Fu;
constexpr int enable_shift = 3;
constexpr int sticky_shift = 25;

}  // namespace

KELTO_MATH_EXTERN int fpgetround(void) { return int(fpscr_read() & fpscr_rounding); }

KELTO_MATH_EXTERN int fpsetround(int mode)
{
    uint32 word = fpscr_read();
    uint32 old = word & fpscr_rounding;
    // The caller passes one of the four modes; the value is ORed in as given.
    fpscr_write((word & ~fpscr_rounding) | uint32(mode));
    return int(old);
}

KELTO_MATH_EXTERN int fpgetmask(void) { return int((fpscr_read() >> enable_shift) & exception_bits); }

KELTO_MATH_EXTERN int fpsetmask(int mask)
{
    uint32 word = fpscr_read();
    uint32 old = (word >> enable_shift) & exception_bits;
    word = (word & ~fpscr_enables) | ((uint32(mask) & exception_bits) << enable_shift);
    fpscr_write(word);
    return int(old);
}

KELTO_MATH_EXTERN int fpgetsticky(void) { return int((fpscr_read() >> sticky_shift) & exception_bits); }
