/* carg and cargf: the argument of a complex value, delivered twice. The
 * floating-point result register holds the angle, and the general registers
 * hold the complex value (angle, +0) as register images: for carg r3:r4 the
 * angle and r5:r6 zero, for cargf r3 the angle and r4 zero. The complex
 * argument arrives in the registers in which the angle routines take it, so
 * they are called with the registers as they are. */

	.text
	.align 2

	.globl carg
	.type carg,@function
carg:
	mflr 0
	stwu 1,-32(1)
	stw 0,36(1)
	bl __carg_angle
	stfd 1,8(1)
	lwz 3,8(1)
	lwz 4,12(1)
	li 5,0
	li 6,0
	lwz 0,36(1)
	addi 1,1,32
	mtlr 0
	blr
	.size carg,.-carg

	.globl cargf
	.type cargf,@function
cargf:
	mflr 0
	stwu 1,-32(1)
	stw 0,36(1)
	bl __cargf_angle
	stfs 1,8(1)
	lwz 3,8(1)
	li 4,0
	lwz 0,36(1)
	addi 1,1,32
	mtlr 0
	blr
	.size cargf,.-cargf

	.section .note.GNU-stack,"",@progbits
