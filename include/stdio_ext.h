/* Inspection and control of a stream's buffer state. */
#ifndef _STDIO_EXT_H
#define _STDIO_EXT_H

#include <kelto/cdefs.h>
#include <stdio.h>

/* Types of __fsetlocking; the library always locks and accepts any type. */
#define FSETLOCKING_QUERY 0
#define FSETLOCKING_INTERNAL 1
#define FSETLOCKING_BYCALLER 2

__KELTO_BEGIN_DECLS
void _flushlbf(void);
int __fsetlocking(FILE *stream, int type);
int __fwriting(FILE *stream);
int __freading(FILE *stream);
int __freadable(FILE *stream);
int __fwritable(FILE *stream);
int __flbf(FILE *stream);
size_t __fbufsize(FILE *stream);
size_t __fpending(FILE *stream);
void __fpurge(FILE *stream);
int fpurge(FILE *stream);
/* Later single-item freads of 2, 4 or 8 bytes are byte-reversed. */
void __fset_little_endian(FILE *stream);
size_t __freadahead(FILE *stream);
void __freadptrinc(FILE *stream, size_t n);
__KELTO_END_DECLS

#endif
