/* Character-set conversion. */
#ifndef _ICONV_H
#define _ICONV_H

#include <kelto/cdefs.h>
#define __need_size_t
#include <stddef.h>

/* A conversion descriptor: a 32-bit value; (iconv_t)-1 is the error value. */
typedef void *iconv_t;

__KELTO_BEGIN_DECLS
iconv_t iconv_open(const char *tocode, const char *fromcode);
size_t iconv(iconv_t cd, char **__KELTO_RESTRICT in, size_t *__KELTO_RESTRICT inbytesleft,
             char **__KELTO_RESTRICT out, size_t *__KELTO_RESTRICT outbytesleft);
int iconv_close(iconv_t cd);
__KELTO_END_DECLS

#endif
