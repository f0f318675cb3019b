/* String and memory routines for the PowerPC 4xx family, built on the load
 * and store string instructions (lswx, lswi, stswx) and on dlmzb, which
 * gives the position (1 to 8) of the leftmost zero byte of a register pair,
 * 8 with CR0[EQ] set when there is none, and leaves that position in the
 * byte count of XER. The open routine installs them in the main interface
 * on a 4xx processor; nothing inside the library calls them.
 *
 * They test no pointers and set no errno. The comparisons return -1, 0 or 1.
 * The scans read whole aligned 8- and 16-byte blocks, which may lie past the
 * end of a string but never in a page that holds none of its bytes; the
 * comparisons load words at any alignment, but only while both addresses
 * are at least 8 bytes before the end of their 4 KB page.
 */

	.text

/* Advances \p (not r5-r8) to the NUL of its string: single bytes up to an
   8-byte boundary, one 8-byte block up to a 16-byte boundary, then 16-byte
   blocks. Uses r0, r5-r9, XER and CR0. */
.macro FIND_NUL p
.Lbytes\@:
	andi.	%r0,\p,7
	beq	.Lblock8\@
	lbz	%r0,0(\p)
	cmpwi	%r0,0
	beq	.Ldone\@
	addi	\p,\p,1
	b	.Lbytes\@
.Lblock8\@:
	andi.	%r0,\p,15
	beq	.Lblocks16\@
	li	%r0,8
	mtxer	%r0
	lswx	%r5,0,\p
	dlmzb.	%r0,%r5,%r6
	bne	.Lfound\@
	addi	\p,\p,8
.Lblocks16\@:
	li	%r9,16
.Lloop\@:
	mtxer	%r9
	lswx	%r5,0,\p
	dlmzb.	%r0,%r5,%r6
	bne	.Lfound\@
	dlmzb.	%r0,%r7,%r8
	addi	\p,\p,8
	bne	.Lfound\@
	addi	\p,\p,8
	b	.Lloop\@
.Lfound\@:
	add	\p,\p,%r0
	addi	\p,\p,-1
.Ldone\@:
.endm

/* \steps = the number of 8-byte steps both \a and \b can make in their
   pages: ((NOT address) >> 3) AND 0x1FF, the smaller of the two. */
.macro PAGE_STEPS steps, a, b, tmp
	not	\steps,\a
	rlwinm	\steps,\steps,29,23,31
	not	\tmp,\b
	rlwinm	\tmp,\tmp,29,23,31
	cmplw	\steps,\tmp
	ble	.Lsmaller\@
	mr	\steps,\tmp
.Lsmaller\@:
.endm

/* Replicates the low byte of \r (already masked) into all four bytes. */
.macro REPLICATE r
	rlwimi	\r,\r,8,16,23
	rlwimi	\r,\r,16,0,15
.endm

.macro FUNCTION name
	.globl	\name
	.hidden	\name
	.type	\name,@function
	.align	4
\name:
.endm

/* size_t __strlen_4xx(const char *s) */
FUNCTION __strlen_4xx
	mr	%r4,%r3
	FIND_NUL %r4
	subf	%r3,%r3,%r4
	blr
	.size	__strlen_4xx,.-__strlen_4xx

/* char *__strcpy_4xx(char *dst, const char *src): each block loaded from
   the source is stored at the matching destination offset with stswx; the
   block holding the NUL is stored with the count set to the NUL's position,
   so exactly the bytes through the NUL are written. */
FUNCTION __strcpy_4xx
	mr	%r10,%r3
.Lcpy_bytes:
	andi.	%r0,%r4,7
	beq	.Lcpy_block8
	lbz	%r0,0(%r4)
	stb	%r0,0(%r10)
	cmpwi	%r0,0
	beqlr
	addi	%r4,%r4,1
	addi	%r10,%r10,1
	b	.Lcpy_bytes
.Lcpy_block8:
	andi.	%r0,%r4,15
	beq	.Lcpy_blocks16
	li	%r0,8
	mtxer	%r0
	lswx	%r5,0,%r4
	dlmzb.	%r0,%r5,%r6
	bne	.Lcpy_last		/* XER holds the count through the NUL */
	li	%r0,8
	mtxer	%r0
	stswx	%r5,0,%r10
	addi	%r4,%r4,8
	addi	%r10,%r10,8
.Lcpy_blocks16:
	li	%r9,16
.Lcpy_loop:
	mtxer	%r9
	lswx	%r5,0,%r4
	dlmzb.	%r0,%r5,%r6
	bne	.Lcpy_last
	dlmzb.	%r11,%r7,%r8
	bne	.Lcpy_second
	mtxer	%r9
	stswx	%r5,0,%r10
	addi	%r4,%r4,16
	addi	%r10,%r10,16
	b	.Lcpy_loop
.Lcpy_second:
	addi	%r11,%r11,8		/* (addi with r0 would read 0) */
	mtxer	%r11
.Lcpy_last:
	stswx	%r5,0,%r10
	blr
	.size	__strcpy_4xx,.-__strcpy_4xx

/* char *__strchr_4xx(const char *s, int c): the low byte of c. */
FUNCTION __strchr_4xx
	andi.	%r4,%r4,0xff
	bne	.Lchr_bytes
	FIND_NUL %r3
	blr
.Lchr_bytes:
	andi.	%r0,%r3,7
	beq	.Lchr_blocks
	lbz	%r0,0(%r3)
	cmplw	%r0,%r4
	beqlr
	cmpwi	%r0,0
	beq	.Lchr_none
	addi	%r3,%r3,1
	b	.Lchr_bytes
.Lchr_blocks:
	REPLICATE %r4
	li	%r9,8
.Lchr_loop:
	mtxer	%r9
	lswx	%r5,0,%r3
	xor	%r7,%r5,%r4
	xor	%r8,%r6,%r4
	dlmzb.	%r10,%r7,%r8		/* position of the byte */
	mcrf	%cr1,%cr0
	dlmzb.	%r11,%r5,%r6		/* position of the NUL */
	bne	%cr1,.Lchr_match
	bne	.Lchr_none
	addi	%r3,%r3,8
	b	.Lchr_loop
.Lchr_match:
	beq	.Lchr_take		/* no NUL in the block */
	cmplw	%r10,%r11
	bgt	.Lchr_none		/* the NUL comes first */
.Lchr_take:
	add	%r3,%r3,%r10
	addi	%r3,%r3,-1
	blr
.Lchr_none:
	li	%r3,0
	blr
	.size	__strchr_4xx,.-__strchr_4xx

/* char *__strrchr_4xx(const char *s, int c): finds the NUL, then walks back
   in 8-byte blocks (lswi) that end at the NUL; the first block holding the
   byte is searched from its end. The bytes before the first whole block are
   searched one by one. */
FUNCTION __strrchr_4xx
	mr	%r12,%r3
	andi.	%r11,%r4,0xff
	FIND_NUL %r3
	cmpwi	%r11,0
	beqlr
	mr	%r4,%r11
	REPLICATE %r4
	mr	%r9,%r3			/* end of the part still to search */
.Lrchr_blocks:
	subf	%r0,%r12,%r9
	cmplwi	%r0,8
	blt	.Lrchr_bytes
	addi	%r10,%r9,-8
	lswi	%r5,%r10,8
	xor	%r5,%r5,%r4
	xor	%r6,%r6,%r4
	dlmzb.	%r0,%r5,%r6
	bne	.Lrchr_in_block
	mr	%r9,%r10
	b	.Lrchr_blocks
.Lrchr_in_block:
	lbzu	%r0,-1(%r9)
	cmplw	%r0,%r11
	bne	.Lrchr_in_block
	mr	%r3,%r9
	blr
.Lrchr_bytes:
	cmplw	%r9,%r12
	beq	.Lrchr_none
	lbzu	%r0,-1(%r9)
	cmplw	%r0,%r11
	bne	.Lrchr_bytes
	mr	%r3,%r9
	blr
.Lrchr_none:
	li	%r3,0
	blr
	.size	__strrchr_4xx,.-__strrchr_4xx

/* void *__memchr_4xx(const void *s, int c, size_t n) */
FUNCTION __memchr_4xx
	cmplwi	%r5,0
	beq	.Lmchr_none
	andi.	%r4,%r4,0xff
.Lmchr_bytes:
	andi.	%r0,%r3,7
	beq	.Lmchr_blocks
	lbz	%r0,0(%r3)
	cmplw	%r0,%r4
	beqlr
	addi	%r3,%r3,1
	addi	%r5,%r5,-1
	cmplwi	%r5,0
	beq	.Lmchr_none
	b	.Lmchr_bytes
.Lmchr_blocks:
	REPLICATE %r4
	li	%r9,8
.Lmchr_loop:
	mtxer	%r9
	lswx	%r6,0,%r3
	xor	%r6,%r6,%r4
	xor	%r7,%r7,%r4
	dlmzb.	%r0,%r6,%r7
	bne	.Lmchr_found
	cmplwi	%r5,8
	ble	.Lmchr_none
	addi	%r5,%r5,-8
	addi	%r3,%r3,8
	b	.Lmchr_loop
.Lmchr_found:
	cmplw	%r0,%r5
	bgt	.Lmchr_none		/* beyond the count */
	add	%r3,%r3,%r0
	addi	%r3,%r3,-1
	blr
.Lmchr_none:
	li	%r3,0
	blr
	.size	__memchr_4xx,.-__memchr_4xx

/* int __memcmp_4xx(const void *a, const void *b, size_t n): two words of
   each block per step while both pages and n allow it, otherwise up to 8
   bytes one at a time. */
FUNCTION __memcmp_4xx
	cmplwi	%r5,0
	beq	.Lmcmp_equal
.Lmcmp_outer:
	PAGE_STEPS %r6,%r3,%r4,%r7
	srwi	%r8,%r5,3
	cmplw	%r6,%r8
	ble	1f
	mr	%r6,%r8
1:	cmplwi	%r6,0
	beq	.Lmcmp_bytes
	mtctr	%r6
.Lmcmp_words:
	lwz	%r9,0(%r3)
	lwz	%r10,0(%r4)
	cmplw	%r9,%r10
	bne	.Lmcmp_differ
	lwz	%r9,4(%r3)
	lwz	%r10,4(%r4)
	cmplw	%r9,%r10
	bne	.Lmcmp_differ
	addi	%r3,%r3,8
	addi	%r4,%r4,8
	addi	%r5,%r5,-8
	bdnz	.Lmcmp_words
	cmplwi	%r5,0
	beq	.Lmcmp_equal
	b	.Lmcmp_outer
.Lmcmp_bytes:
	mr	%r6,%r5
	cmplwi	%r5,8
	ble	2f
	li	%r6,8
2:	mtctr	%r6
	subf	%r5,%r6,%r5
3:	lbz	%r9,0(%r3)
	lbz	%r10,0(%r4)
	cmplw	%r9,%r10
	bne	.Lmcmp_differ
	addi	%r3,%r3,1
	addi	%r4,%r4,1
	bdnz	3b
	cmplwi	%r5,0
	bne	.Lmcmp_outer
.Lmcmp_equal:
	li	%r3,0
	blr
.Lmcmp_differ:
	li	%r3,1
	bgtlr
	li	%r3,-1
	blr
	.size	__memcmp_4xx,.-__memcmp_4xx

/* The end of a word step of strcmp/strncmp when s1's two words (r8, r9)
   hold a NUL at position r0 (1 to 8): the words are compared up to and
   including that byte, the bytes after it shifted out. */
.macro NUL_STEP differ
	cmplwi	%r0,4
	bgt	.Lsecond\@
	subfic	%r0,%r0,4
	slwi	%r0,%r0,3
	srw	%r8,%r8,%r0
	srw	%r10,%r10,%r0
	cmplw	%r8,%r10
	bne	\differ
	li	%r3,0
	blr
.Lsecond\@:
	cmplw	%r8,%r10
	bne	\differ
	subfic	%r0,%r0,8
	slwi	%r0,%r0,3
	srw	%r9,%r9,%r0
	srw	%r11,%r11,%r0
	cmplw	%r9,%r11
	bne	\differ
	li	%r3,0
	blr
.endm

/* int __strcmp_4xx(const char *s1, const char *s2) */
FUNCTION __strcmp_4xx
.Lscmp_outer:
	PAGE_STEPS %r6,%r3,%r4,%r7
	cmplwi	%r6,0
	beq	.Lscmp_bytes
	mtctr	%r6
.Lscmp_words:
	lwz	%r8,0(%r3)
	lwz	%r9,4(%r3)
	lwz	%r10,0(%r4)
	lwz	%r11,4(%r4)
	dlmzb.	%r0,%r8,%r9
	bne	.Lscmp_nul
	cmplw	%r8,%r10
	bne	.Lscmp_differ
	cmplw	%r9,%r11
	bne	.Lscmp_differ
	addi	%r3,%r3,8
	addi	%r4,%r4,8
	bdnz	.Lscmp_words
	b	.Lscmp_outer
.Lscmp_nul:
	NUL_STEP .Lscmp_differ
.Lscmp_bytes:
	li	%r6,8
	mtctr	%r6
1:	lbz	%r8,0(%r3)
	lbz	%r10,0(%r4)
	cmplw	%r8,%r10
	bne	.Lscmp_differ
	cmpwi	%r8,0
	beq	.Lscmp_equal
	addi	%r3,%r3,1
	addi	%r4,%r4,1
	bdnz	1b
	b	.Lscmp_outer
.Lscmp_equal:
	li	%r3,0
	blr
.Lscmp_differ:
	li	%r3,1
	bgtlr
	li	%r3,-1
	blr
	.size	__strcmp_4xx,.-__strcmp_4xx

/* int __strncmp_4xx(const char *s1, const char *s2, size_t n): as
   __strcmp_4xx, also ending after n bytes (n taken as unsigned). */
FUNCTION __strncmp_4xx
	cmplwi	%r5,0
	beq	.Lsncmp_equal
.Lsncmp_outer:
	PAGE_STEPS %r6,%r3,%r4,%r7
	srwi	%r12,%r5,3
	cmplw	%r6,%r12
	ble	1f
	mr	%r6,%r12
1:	cmplwi	%r6,0
	beq	.Lsncmp_bytes
	mtctr	%r6
.Lsncmp_words:
	lwz	%r8,0(%r3)
	lwz	%r9,4(%r3)
	lwz	%r10,0(%r4)
	lwz	%r11,4(%r4)
	dlmzb.	%r0,%r8,%r9
	bne	.Lsncmp_nul
	cmplw	%r8,%r10
	bne	.Lsncmp_differ
	cmplw	%r9,%r11
	bne	.Lsncmp_differ
	addi	%r3,%r3,8
	addi	%r4,%r4,8
	addi	%r5,%r5,-8
	bdnz	.Lsncmp_words
	cmplwi	%r5,0
	beq	.Lsncmp_equal
	b	.Lsncmp_outer
.Lsncmp_nul:
	NUL_STEP .Lsncmp_differ
.Lsncmp_bytes:
	mr	%r6,%r5
	cmplwi	%r5,8
	ble	2f
	li	%r6,8
2:	mtctr	%r6
	subf	%r5,%r6,%r5
3:	lbz	%r8,0(%r3)
	lbz	%r10,0(%r4)
	cmplw	%r8,%r10
	bne	.Lsncmp_differ
	cmpwi	%r8,0
	beq	.Lsncmp_equal
	addi	%r3,%r3,1
	addi	%r4,%r4,1
	bdnz	3b
	cmplwi	%r5,0
	bne	.Lsncmp_outer
.Lsncmp_equal:
	li	%r3,0
	blr
.Lsncmp_differ:
	li	%r3,1
	bgtlr
	li	%r3,-1
	blr
	.size	__strncmp_4xx,.-__strncmp_4xx

	.section .note.GNU-stack,"",@progbits
