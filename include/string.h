/* String and memory functions. */
#ifndef _STRING_H
#define _STRING_H

#include <kelto/cdefs.h>
#include <kelto/types.h>
#define __need_size_t
#define __need_NULL
#include <stddef.h>

#ifndef __KELTO_DEF_locale_t
#define __KELTO_DEF_locale_t
/* Declares two families of calls: the mem* routines work on blocks whose byte counts the caller
   gives, while most of the str* routines find the end of their text by its NUL. Parameters marked
   restrict must not overlap. The BSD names are declared here and again by <strings.h>, which is
   included at the end and adds the case-insensitive compares. */
typedef __kelto_locale_t locale_t;
#endif

__KELTO_BEGIN_DECLS

void *memcpy(void *__KELTO_RESTRICT dst, const void *__KELTO_RESTRICT src, size_t n);
/* No restrict here: the blocks may overlap, which memcpy does not allow. */
void *memmove(void *dst, const void *src, size_t n);
void *memset(void *block, int c, size_t n);
int memcmp(const void *a, const void *b, size_t n);
void *memchr(const void *s, int c, size_t n);
void *memrchr(const void *s, int c, size_t n);
void *memccpy(void *__KELTO_RESTRICT dst, const void *__KELTO_RESTRICT src, int c, size_t n);
/* Returns dst + n rather than dst, so that successive copies can be chained. */
void *mempcpy(void *__KELTO_RESTRICT dst, const void *__KELTO_RESTRICT src, size_t n);
void *memmem(const void *haystack, size_t haystack_len, const void *needle, size_t needle_len);

size_t strlen(const char *s);
size_t strnlen(const char *s, size_t n);
char *strcpy(char *__KELTO_RESTRICT dst, const char *__KELTO_RESTRICT src);
/* Pads with NULs up to n bytes, but adds no terminator when src has n or more characters: "abc"
   with n = 3 stores no NUL. */
char *strncpy(char *__KELTO_RESTRICT dst, const char *__KELTO_RESTRICT src, size_t n);
char *stpcpy(char *__KELTO_RESTRICT dst, const char *__KELTO_RESTRICT src);
char *stpncpy(char *__KELTO_RESTRICT dst, const char *__KELTO_RESTRICT src, size_t n);
/* Copies at most n - 1 bytes and a NUL; returns the bytes written with the NUL. */
size_t stccpy(char *__KELTO_RESTRICT dst, const char *__KELTO_RESTRICT src, size_t n);
/* Returns the length of src, not the bytes stored, so a result >= size means the text was cut:
   "hello" with size 4 stores "hel" and returns 5. */
size_t strlcpy(char *__KELTO_RESTRICT dst, const char *__KELTO_RESTRICT src, size_t size);
size_t strlcat(char *__KELTO_RESTRICT dst, const char *__KELTO_RESTRICT src, size_t size);
char *strcat(char *__KELTO_RESTRICT dst, const char *__KELTO_RESTRICT src);
/* n limits the characters taken from src, not the size of dst; dst needs room for its own text, up
   to n characters more and a NUL. */
char *strncat(char *__KELTO_RESTRICT dst, const char *__KELTO_RESTRICT src, size_t n);
int strcmp(const char *s1, const char *s2);
int strncmp(const char *s1, const char *s2, size_t n);
int strcoll(const char *s1, const char *s2);
size_t strxfrm(char *__KELTO_RESTRICT dst, const char *__KELTO_RESTRICT src, size_t n);
int strverscmp(const char *s1, const char *s2);
char *strchr(const char *s, int c);
char *strrchr(const char *s, int c);
/* Returns a pointer to the terminating NUL, not NULL, when c is absent. */
char *strchrnul(const char *s, int c);
size_t strspn(const char *s, const char *accept);
size_t strcspn(const char *s, const char *reject);
char *strpbrk(const char *s, const char *accept);
char *strstr(const char *haystack, const char *needle);
char *strcasestr(const char *haystack, const char *needle);
char *strnstr(const char *haystack, const char *needle, size_t len);
/* Keeps its position in *stringp and returns empty fields: "a,,b" split at "," gives "a", "" and
   "b", where strtok gives only "a" and "b". */
char *strsep(char **__KELTO_RESTRICT stringp, const char *__KELTO_RESTRICT delim);
char *strtok(char *__KELTO_RESTRICT s, const char *__KELTO_RESTRICT delim);
/* The position is kept in *save, so several strings can be split in turn; strtok has no such
   argument and remembers one position itself. */
char *strtok_r(char *__KELTO_RESTRICT s, const char *__KELTO_RESTRICT delim,
               char **__KELTO_RESTRICT save);
char *strdup(const char *s);
char *strndup(const char *s, size_t n);

char *strerror(int errnum);
/* 0, or -1 with errno EINVAL (no text) or ERANGE (buffer too small). */
int strerror_r(int errnum, char *buf, size_t buflen);
char *strsignal(int sig);

/* BSD forms, also declared in <strings.h>. */
void bcopy(const void *src, void *dst, size_t n);
void bzero(void *block, size_t n);
void explicit_bzero(void *block, size_t n);
int bcmp(const void *a, const void *b, size_t n);
char *index(const char *s, int c);
char *rindex(const char *s, int c);

__KELTO_END_DECLS

#include <strings.h>

#endif
