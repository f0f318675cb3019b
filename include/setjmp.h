/* Non-local jumps. */
#ifndef _SETJMP_H
#define _SETJMP_H

#include <kelto/cdefs.h>

/* One buffer type of 472 bytes for both families: bytes 0-463 hold the
 * registers (the save area starts at the first 8- or 16-byte boundary
 * inside the buffer), 464-467 the mask-saved flag, 468-471 the saved
 * signal mask. */
typedef int jmp_buf[118];
typedef jmp_buf sigjmp_buf;

__KELTO_BEGIN_DECLS

int setjmp(jmp_buf env) __KELTO_RETURNS_TWICE;
void longjmp(jmp_buf env, int value) __KELTO_NORETURN;
/* A buffer filled by sigsetjmp or _setjmp is restored by siglongjmp or
 * __longjmp; one filled by setjmp by longjmp. */
int sigsetjmp(sigjmp_buf env, int savemask) __KELTO_RETURNS_TWICE;
int _setjmp(jmp_buf env) __KELTO_RETURNS_TWICE;
void siglongjmp(sigjmp_buf env, int value) __KELTO_NORETURN;
void __longjmp(jmp_buf env, int value) __KELTO_NORETURN;
#define _longjmp(env, value) __longjmp((env), (value))
/* Stores the mask-saved flag and, when savemask is set, the signal mask. */
int __sigjmp_save(sigjmp_buf env, int savemask);

__KELTO_END_DECLS

#endif
