/* Formatted error messages on the standard error stream. */
#ifndef _ERR_H
#define _ERR_H

#include <kelto/cdefs.h>

__KELTO_BEGIN_DECLS
void warn(const char *format, ...) __KELTO_PRINTF(1, 2);
/* The 0 tells the compiler to check only the format, since a va_list hides the argument types. */
void vwarn(const char *format, __builtin_va_list args) __KELTO_PRINTF(1, 0);
/* The x forms leave out the errno text, for failures that didn't set errno. */
void warnx(const char *format, ...) __KELTO_PRINTF(1, 2);
void vwarnx(const char *format, __builtin_va_list args) __KELTO_PRINTF(1, 0);
/* Doesn't return, so release resources before the call. */
void err(int status, const char *format, ...) __KELTO_NORETURN __KELTO_PRINTF(2, 3);
void verr(int status, const char *format, __builtin_va_list args) __KELTO_NORETURN
    __KELTO_PRINTF(2, 0);
void errx(int status, const char *format, ...) __KELTO_NORETURN __KELTO_PRINTF(2, 3);
void verrx(int status, const char *format, __builtin_va_list args) __KELTO_NORETURN
    __KELTO_PRINTF(2, 0);
__KELTO_END_DECLS

#endif
