/* BSD string functions. */
#ifndef _STRINGS_H
#define _STRINGS_H

#include <kelto/cdefs.h>
#define __need_size_t
#include <stddef.h>

/* Declares the BSD block and string calls, the case-insensitive compares and the lowest-set-bit
   searches. */
__KELTO_BEGIN_DECLS

int strcasecmp(const char *s1, const char *s2);
int strncasecmp(const char *s1, const char *s2, size_t n);
/* Bits are numbered from 1, and 0 means none is set: ffs(8) is 4. */
int ffs(int i) __KELTO_CONST;
int ffsl(long i) __KELTO_CONST;
int ffsll(long long i) __KELTO_CONST;

/* The source comes first, the reverse of memmove. */
void bcopy(const void *src, void *dst, size_t n);
void bzero(void *block, size_t n);
void explicit_bzero(void *block, size_t n);
int bcmp(const void *a, const void *b, size_t n);
char *index(const char *s, int c);
char *rindex(const char *s, int c);

__KELTO_END_DECLS

#endif
