/* The non-volatile register state shared by the generic and the AltiVec
 * setjmp/longjmp: r1, r2, r13, r14-r31, LR, CR and f14-f31 at fixed offsets
 * from the save area's base in r3. Included by the assembly files. */

	.macro save_base_state
	stw 1,0(3)
	stw 2,4(3)
	stw 13,8(3)
	stmw 14,12(3)		/* r14..r31 at +12..+83 */
	mflr 0
	stw 0,84(3)
	mfcr 0
	stw 0,88(3)
	.irp n,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31
	stfd \n,(96+8*(\n-14))(3)
	.endr
	.endm

	.macro restore_base_state_and_return
	.irp n,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31
	lfd \n,(96+8*(\n-14))(3)
	.endr
	lwz 0,88(3)
	mtcrf 0xff,0
	lwz 0,84(3)
	mtlr 0
	lwz 1,0(3)
	lwz 2,4(3)
	lwz 13,8(3)
	lmw 14,12(3)
	mr 3,4
	cmpwi 0,3,0		/* cr0 is volatile: free to use after the restore */
	bnelr
	li 3,1			/* a value of 0 returns 1 */
	blr
	.endm
