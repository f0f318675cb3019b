/* setjmp/longjmp for processors with a vector unit: the generic layout at
 * the first multiple of 16 in the buffer, then VRSAVE at +248 and v20-v31 at
 * +256..+447. Installed into the main interface by Open; the library itself
 * always uses the generic pair. */

	.text
	.align 2

	.globl __setjmp_altivec
	.type __setjmp_altivec,@function
__setjmp_altivec:
	addi 3,3,15
	rlwinm 3,3,0,0,27	/* base = (buf + 15) & ~15 */
	stw 1,0(3)
	stw 2,4(3)
	stw 13,8(3)
	stmw 14,12(3)
	mflr 0
	stw 0,84(3)
	mfcr 0
	stw 0,88(3)
	stfd 14,96(3)
	stfd 15,104(3)
	stfd 16,112(3)
	stfd 17,120(3)
	stfd 18,128(3)
	stfd 19,136(3)
	stfd 20,144(3)
	stfd 21,152(3)
	stfd 22,160(3)
	stfd 23,168(3)
	stfd 24,176(3)
	stfd 25,184(3)
	stfd 26,192(3)
	stfd 27,200(3)
	stfd 28,208(3)
	stfd 29,216(3)
	stfd 30,224(3)
	stfd 31,232(3)
	mfspr 0,256		/* VRSAVE */
	stw 0,248(3)
	li 5,256
	stvx 20,3,5
	li 5,272
	stvx 21,3,5
	li 5,288
	stvx 22,3,5
	li 5,304
	stvx 23,3,5
	li 5,320
	stvx 24,3,5
	li 5,336
	stvx 25,3,5
	li 5,352
	stvx 26,3,5
	li 5,368
	stvx 27,3,5
	li 5,384
	stvx 28,3,5
	li 5,400
	stvx 29,3,5
	li 5,416
	stvx 30,3,5
	li 5,432
	stvx 31,3,5
	li 3,0
	blr
	.size __setjmp_altivec,.-__setjmp_altivec

	.globl __longjmp_altivec
	.type __longjmp_altivec,@function
__longjmp_altivec:
	addi 3,3,15
	rlwinm 3,3,0,0,27
	li 5,256
	lvx 20,3,5
	li 5,272
	lvx 21,3,5
	li 5,288
	lvx 22,3,5
	li 5,304
	lvx 23,3,5
	li 5,320
	lvx 24,3,5
	li 5,336
	lvx 25,3,5
	li 5,352
	lvx 26,3,5
	li 5,368
	lvx 27,3,5
	li 5,384
	lvx 28,3,5
	li 5,400
	lvx 29,3,5
	li 5,416
	lvx 30,3,5
	li 5,432
	lvx 31,3,5
	lwz 0,248(3)
	mtspr 256,0
	lfd 14,96(3)
	lfd 15,104(3)
	lfd 16,112(3)
	lfd 17,120(3)
	lfd 18,128(3)
	lfd 19,136(3)
	lfd 20,144(3)
	lfd 21,152(3)
	lfd 22,160(3)
	lfd 23,168(3)
	lfd 24,176(3)
	lfd 25,184(3)
	lfd 26,192(3)
	lfd 27,200(3)
	lfd 28,208(3)
	lfd 29,216(3)
	lfd 30,224(3)
	lfd 31,232(3)
	lwz 0,88(3)
	mtcrf 0xff,0
	lwz 0,84(3)
	mtlr 0
	lwz 1,0(3)
	lwz 2,4(3)
	lwz 13,8(3)
	lmw 14,12(3)
	mr 3,4
	cmpwi 0,3,0
	bnelr
	li 3,1
	blr
	.size __longjmp_altivec,.-__longjmp_altivec

	.section .note.GNU-stack,"",@progbits
