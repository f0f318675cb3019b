/* Non-local jumps for 32-bit PowerPC.
 *
 * setjmp/longjmp save the full non-volatile state at the first multiple of 8
 * in the 472-byte buffer: +0 r1, +4 r2, +8 r13, +12..+83 r14-r31, +84 LR,
 * +88 CR, +96..+239 f14-f31.
 * sigsetjmp/_setjmp/siglongjmp/__longjmp keep the integer state only, at the
 * buffer's own address: +0 r1, +8 LR, +12..+83 r14-r31, +84 CR; bytes
 * 464..471 hold the mask-saved flag and the saved signal mask. */

#include "setjmp_regs.h"

	.text
	.align 2

	.globl setjmp
	.type setjmp,@function
	.globl __core_setjmp
	.hidden __core_setjmp
	.type __core_setjmp,@function
setjmp:
__core_setjmp:
	addi 3,3,7
	rlwinm 3,3,0,0,28	/* base = (buf + 7) & ~7 */
	save_base_state
	li 3,0
	blr
	.size setjmp,.-setjmp

	.globl longjmp
	.type longjmp,@function
	.globl __core_longjmp
	.hidden __core_longjmp
	.type __core_longjmp,@function
longjmp:
__core_longjmp:
	addi 3,3,7
	rlwinm 3,3,0,0,28
	leave_signal_handlers
	restore_base_state_and_return
	.size longjmp,.-longjmp

	.globl _setjmp
	.type _setjmp,@function
_setjmp:
	li 4,0
	/* fall through into sigsetjmp with savemask 0 */
	.size _setjmp,.-_setjmp

	.globl sigsetjmp
	.type sigsetjmp,@function
sigsetjmp:
	stw 1,0(3)
	mflr 0
	stw 0,8(3)
	stmw 14,12(3)
	mfcr 0
	stw 0,84(3)
	b __sigjmp_save
	.size sigsetjmp,.-sigsetjmp

	.globl __longjmp
	.type __longjmp,@function
__longjmp:
	leave_signal_handlers
	lwz 0,84(3)
	mtcrf 0xff,0
	lwz 0,8(3)
	mtlr 0
	lwz 1,0(3)
	lmw 14,12(3)
	mr 3,4
	blr
	.size __longjmp,.-__longjmp

	.hidden __signal_frames_left

	.section .note.GNU-stack,"",@progbits
