/* setjmp/longjmp for processors with a vector unit: the generic layout at
 * the first multiple of 16 in the buffer, then VRSAVE at +248 and v20-v31 at
 * +256..+447. Installed into the main interface by Open; the library itself
 * always uses the generic pair. */

#include "setjmp_regs.h"

	.text
	.align 2

	.globl __setjmp_altivec
	.type __setjmp_altivec,@function
__setjmp_altivec:
	addi 3,3,15
	rlwinm 3,3,0,0,27	/* base = (buf + 15) & ~15 */
	save_base_state
	mfspr 0,256		/* VRSAVE */
	stw 0,248(3)
	.irp n,20,21,22,23,24,25,26,27,28,29,30,31
	li 5,(256+16*(\n-20))
	stvx \n,3,5
	.endr
	li 3,0
	blr
	.size __setjmp_altivec,.-__setjmp_altivec

	.globl __longjmp_altivec
	.type __longjmp_altivec,@function
__longjmp_altivec:
	addi 3,3,15
	rlwinm 3,3,0,0,27
	leave_signal_handlers
	.irp n,20,21,22,23,24,25,26,27,28,29,30,31
	li 5,(256+16*(\n-20))
	lvx \n,3,5
	.endr
	lwz 0,248(3)
	mtspr 256,0
	restore_base_state_and_return
	.size __longjmp_altivec,.-__longjmp_altivec

	.hidden __signal_frames_left

	.section .note.GNU-stack,"",@progbits
