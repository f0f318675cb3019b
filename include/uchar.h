/* UTF-16 and UTF-32 characters. */
#ifndef _UCHAR_H
#define _UCHAR_H

#include <kelto/cdefs.h>
#include <kelto/types.h>
#define __need_size_t
#include <stddef.h>

#ifndef __KELTO_DEF_mbstate_t
#define __KELTO_DEF_mbstate_t
/* Converts single characters between multibyte text and UTF-16 or UTF-32, with the caller's
   mbstate_t carrying unfinished input from one call to the next. */
typedef __kelto_mbstate_t mbstate_t;
#endif

#ifndef __cplusplus
/* C++ has these two names as keywords, so a typedef there would not compile. */
typedef __CHAR16_TYPE__ char16_t;
typedef __CHAR32_TYPE__ char32_t;
#endif

__KELTO_BEGIN_DECLS
size_t c16rtomb(char *__KELTO_RESTRICT s, char16_t c16, mbstate_t *__KELTO_RESTRICT ps);
/* A character above U+FFFF comes out as two units over two calls; the second returns (size_t)-3
   and reads no input. */
size_t mbrtoc16(char16_t *__KELTO_RESTRICT pc16, const char *__KELTO_RESTRICT s, size_t n,
                mbstate_t *__KELTO_RESTRICT ps);
size_t c32rtomb(char *__KELTO_RESTRICT s, char32_t c32, mbstate_t *__KELTO_RESTRICT ps);
size_t mbrtoc32(char32_t *__KELTO_RESTRICT pc32, const char *__KELTO_RESTRICT s, size_t n,
                mbstate_t *__KELTO_RESTRICT ps);
__KELTO_END_DECLS

#endif
