/* Common definitions of the public headers: C linkage for C++, restrict,
 * attributes. Internal to the headers; programs do not include it. */
#ifndef KELTO_CDEFS_H
#define KELTO_CDEFS_H

#ifdef __cplusplus
#define __KELTO_BEGIN_DECLS extern "C" {
#define __KELTO_END_DECLS }
#else
#define __KELTO_BEGIN_DECLS
#define __KELTO_END_DECLS
#endif

#define __KELTO_RESTRICT __restrict
#define __KELTO_NORETURN __attribute__((__noreturn__))
#define __KELTO_RETURNS_TWICE __attribute__((__returns_twice__))
#define __KELTO_PRINTF(fmt, args) __attribute__((__format__(__printf__, fmt, args)))
#define __KELTO_SCANF(fmt, args) __attribute__((__format__(__scanf__, fmt, args)))
#define __KELTO_CONST __attribute__((__const__))

#endif
