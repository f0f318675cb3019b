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

	/* r3 points at the saved state with the stack pointer at +0, r4 holds
	 * the value. The handlers the jump leaves are told first; r30 and r31
	 * carry r3 and r4 across the call, since every jump reloads them. */
	.macro leave_signal_handlers
	mr 30,3
	mr 31,4
	lwz 3,0(3)
	stwu 1,-16(1)
	bl __signal_frames_left
	mr 3,30
	mr 4,31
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
