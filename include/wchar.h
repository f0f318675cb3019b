/* Wide characters and strings, multibyte conversion, wide streams. A wide
 * character is a signed 32-bit code. */
#ifndef _WCHAR_H
#define _WCHAR_H

#include <kelto/cdefs.h>
#include <kelto/types.h>
#define __need_size_t
#define __need_wchar_t
#define __need_NULL
#include <stddef.h>

#ifndef __KELTO_DEF_wint_t
#define __KELTO_DEF_wint_t
/* Declares wide-character text handling: conversion to and from multibyte text, string and memory
   operations, number parsing, and stream input and output. The restartable conversions keep a
   partly read character in an mbstate_t, so one state must follow one text from call to call.
   Types shared with other headers are guarded, and wctype.h repeats the wint_t and WEOF
   definitions under the same tests, so the two can be included in either order. */
typedef __kelto_wint_t wint_t;
#endif
#ifndef __KELTO_DEF_mbstate_t
#define __KELTO_DEF_mbstate_t
typedef __kelto_mbstate_t mbstate_t;
#endif
#ifndef __KELTO_DEF_locale_t
#define __KELTO_DEF_locale_t
typedef __kelto_locale_t locale_t;
#endif

#ifndef WEOF
/* The cast gives the value the type wint_t, so it compares directly with the results of fgetwc and
   btowc. */
#define WEOF ((wint_t)-1)
#endif
/* Taken from the compiler, so the limits always match its wchar_t. */
#define WCHAR_MIN __WCHAR_MIN__
#define WCHAR_MAX __WCHAR_MAX__

/* Declared at file scope so that the prototypes below can use pointers to them without time.h or
   the stream header. First named inside a parameter list, each would be a separate type local to
   that prototype. */
struct tm;
struct __sFILE;

__KELTO_BEGIN_DECLS

wint_t btowc(int c);
int wctob(wint_t c);
int mbsinit(const mbstate_t *ps);
size_t mbrlen(const char *__KELTO_RESTRICT s, size_t n, mbstate_t *__KELTO_RESTRICT ps);
/* (size_t)-1 means an invalid sequence and (size_t)-2 an incomplete one. Both are huge unsigned
   values, so test for them before adding the result to a pointer. */
size_t mbrtowc(wchar_t *__KELTO_RESTRICT pwc, const char *__KELTO_RESTRICT s, size_t n,
               mbstate_t *__KELTO_RESTRICT ps);
size_t wcrtomb(char *__KELTO_RESTRICT s, wchar_t wc, mbstate_t *__KELTO_RESTRICT ps);
/* With a dst, *src is moved to where conversion stopped, or set to NULL once the terminator was
   converted. With a NULL dst the call only counts, and *src stays put. */
size_t mbsrtowcs(wchar_t *__KELTO_RESTRICT dst, const char **__KELTO_RESTRICT src, size_t len,
                 mbstate_t *__KELTO_RESTRICT ps);
/* nms limits the bytes read from *src, while len limits the wide characters stored in dst. */
size_t mbsnrtowcs(wchar_t *__KELTO_RESTRICT dst, const char **__KELTO_RESTRICT src, size_t nms,
                  size_t len, mbstate_t *__KELTO_RESTRICT ps);
size_t wcsrtombs(char *__KELTO_RESTRICT dst, const wchar_t **__KELTO_RESTRICT src, size_t len,
                 mbstate_t *__KELTO_RESTRICT ps);
size_t wcsnrtombs(char *__KELTO_RESTRICT dst, const wchar_t **__KELTO_RESTRICT src, size_t nwc,
                  size_t len, mbstate_t *__KELTO_RESTRICT ps);

wchar_t *wcscpy(wchar_t *__KELTO_RESTRICT d, const wchar_t *__KELTO_RESTRICT s);
/* Counts here are wide characters, not bytes. A source of n or more characters leaves d without a
   terminator; a shorter one is padded with nulls up to n. */
wchar_t *wcsncpy(wchar_t *__KELTO_RESTRICT d, const wchar_t *__KELTO_RESTRICT s, size_t n);
wchar_t *wcpcpy(wchar_t *__KELTO_RESTRICT d, const wchar_t *__KELTO_RESTRICT s);
wchar_t *wcpncpy(wchar_t *__KELTO_RESTRICT d, const wchar_t *__KELTO_RESTRICT s, size_t n);
wchar_t *wcscat(wchar_t *__KELTO_RESTRICT d, const wchar_t *__KELTO_RESTRICT s);
/* n limits what is taken from s, and the terminator is extra: with n = 3, up to 4 wide characters
   are written after the existing text. */
wchar_t *wcsncat(wchar_t *__KELTO_RESTRICT d, const wchar_t *__KELTO_RESTRICT s, size_t n);
size_t wcslen(const wchar_t *s);
size_t wcsnlen(const wchar_t *s, size_t n);
/* The copy is allocated, and the caller frees it. */
wchar_t *wcsdup(const wchar_t *s);
int wcscmp(const wchar_t *a, const wchar_t *b);
int wcsncmp(const wchar_t *a, const wchar_t *b, size_t n);
int wcscasecmp(const wchar_t *a, const wchar_t *b);
int wcsncasecmp(const wchar_t *a, const wchar_t *b, size_t n);
int wcscasecmp_l(const wchar_t *a, const wchar_t *b, locale_t loc);
int wcsncasecmp_l(const wchar_t *a, const wchar_t *b, size_t n, locale_t loc);
int wcscoll(const wchar_t *a, const wchar_t *b);
int wcscoll_alt(const wchar_t *a, const wchar_t *b);
int wcscoll_l(const wchar_t *a, const wchar_t *b, locale_t loc);
/* Returns the length needed without the terminator. A result of n or more means d was too small
   and its contents can't be used. */
size_t wcsxfrm(wchar_t *__KELTO_RESTRICT d, const wchar_t *__KELTO_RESTRICT s, size_t n);
size_t wcsxfrm_l(wchar_t *__KELTO_RESTRICT d, const wchar_t *__KELTO_RESTRICT s, size_t n,
                 locale_t loc);
wchar_t *wcschr(const wchar_t *s, wchar_t c);
wchar_t *wcsrchr(const wchar_t *s, wchar_t c);
wchar_t *wcspbrk(const wchar_t *s, const wchar_t *set);
size_t wcsspn(const wchar_t *s, const wchar_t *set);
size_t wcscspn(const wchar_t *s, const wchar_t *set);
wchar_t *wcsstr(const wchar_t *__KELTO_RESTRICT s, const wchar_t *__KELTO_RESTRICT w);
/* Writes terminators into s, so s can't be a literal. Pass s on the first call and NULL
   afterwards; *save holds the position between calls. */
wchar_t *wcstok(wchar_t *__KELTO_RESTRICT s, const wchar_t *__KELTO_RESTRICT delim,
                wchar_t **__KELTO_RESTRICT save);
wchar_t *wmemchr(const wchar_t *s, wchar_t c, size_t n);
int wmemcmp(const wchar_t *a, const wchar_t *b, size_t n);
/* The areas must not overlap; wmemmove is the one for that case. */
wchar_t *wmemcpy(wchar_t *__KELTO_RESTRICT d, const wchar_t *__KELTO_RESTRICT s, size_t n);
wchar_t *wmemmove(wchar_t *d, const wchar_t *s, size_t n);
wchar_t *wmemset(wchar_t *d, wchar_t c, size_t n);
/* Columns on a terminal, not storage: 0 for a null character, -1 for one that can't be printed. */
int wcwidth(wchar_t c);
int wcswidth(const wchar_t *s, size_t n);

double wcstod(const wchar_t *__KELTO_RESTRICT s, wchar_t **__KELTO_RESTRICT end);
float wcstof(const wchar_t *__KELTO_RESTRICT s, wchar_t **__KELTO_RESTRICT end);
long double wcstold(const wchar_t *__KELTO_RESTRICT s, wchar_t **__KELTO_RESTRICT end);
/* *end receives the first character not used. If it equals s, no number was found, which the
   result 0 alone doesn't show. */
long wcstol(const wchar_t *__KELTO_RESTRICT s, wchar_t **__KELTO_RESTRICT end, int base);
unsigned long wcstoul(const wchar_t *__KELTO_RESTRICT s, wchar_t **__KELTO_RESTRICT end,
                      int base);
long long wcstoll(const wchar_t *__KELTO_RESTRICT s, wchar_t **__KELTO_RESTRICT end, int base);
unsigned long long wcstoull(const wchar_t *__KELTO_RESTRICT s, wchar_t **__KELTO_RESTRICT end,
                            int base);

/* maxsize counts wide characters including the terminator. A result of 0 means the text did not
   fit, or was empty. */
size_t wcsftime(wchar_t *__KELTO_RESTRICT w, size_t maxsize,
                const wchar_t *__KELTO_RESTRICT format, const struct tm *__KELTO_RESTRICT tm);

/* Wide-oriented streams. */
int fwide(struct __sFILE *stream, int mode);
wint_t fgetwc(struct __sFILE *stream);
wint_t getwc(struct __sFILE *stream);
wint_t getwchar(void);
wint_t ungetwc(wint_t c, struct __sFILE *stream);
/* Stores at most n - 1 characters and a terminator, and keeps the newline if it was read. */
wchar_t *fgetws(wchar_t *__KELTO_RESTRICT ws, int n, struct __sFILE *__KELTO_RESTRICT stream);
wint_t fputwc(wchar_t c, struct __sFILE *stream);
wint_t putwc(wchar_t c, struct __sFILE *stream);
wint_t putwchar(wchar_t c);
int fputws(const wchar_t *__KELTO_RESTRICT ws, struct __sFILE *__KELTO_RESTRICT stream);
int wprintf(const wchar_t *__KELTO_RESTRICT format, ...);
int fwprintf(struct __sFILE *__KELTO_RESTRICT stream, const wchar_t *__KELTO_RESTRICT format,
             ...);
/* Unlike snprintf, a text that doesn't fit gives a negative result, not the length needed:
   L"hello" needs n of at least 6. */
int swprintf(wchar_t *__KELTO_RESTRICT ws, size_t n, const wchar_t *__KELTO_RESTRICT format, ...);
/* The compiler's own list type is used here, so this header doesn't need stdarg.h. */
int vwprintf(const wchar_t *__KELTO_RESTRICT format, __builtin_va_list args);
int vfwprintf(struct __sFILE *__KELTO_RESTRICT stream, const wchar_t *__KELTO_RESTRICT format,
              __builtin_va_list args);
int vswprintf(wchar_t *__KELTO_RESTRICT ws, size_t n, const wchar_t *__KELTO_RESTRICT format,
              __builtin_va_list args);
int wscanf(const wchar_t *__KELTO_RESTRICT format, ...);
int fwscanf(struct __sFILE *__KELTO_RESTRICT stream, const wchar_t *__KELTO_RESTRICT format, ...);
int swscanf(const wchar_t *__KELTO_RESTRICT ws, const wchar_t *__KELTO_RESTRICT format, ...);
int vwscanf(const wchar_t *__KELTO_RESTRICT format, __builtin_va_list args);
int vfwscanf(struct __sFILE *__KELTO_RESTRICT stream, const wchar_t *__KELTO_RESTRICT format,
             __builtin_va_list args);
int vswscanf(const wchar_t *__KELTO_RESTRICT ws, const wchar_t *__KELTO_RESTRICT format,
             __builtin_va_list args);

__KELTO_END_DECLS

#endif
