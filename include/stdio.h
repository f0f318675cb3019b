/* Standard input and output. */
#ifndef _STDIO_H
#define _STDIO_H

#include <kelto/cdefs.h>
#include <kelto/types.h>
#define __need_size_t
#define __need_NULL
#include <stddef.h>

#ifndef __KELTO_DEF_ssize_t
#define __KELTO_DEF_ssize_t
typedef __kelto_ssize_t ssize_t;
#endif
#ifndef __KELTO_DEF_off_t
#define __KELTO_DEF_off_t
typedef __kelto_off_t off_t;
typedef __kelto_off_t off64_t;
#endif

/* A stream position: one signed 64-bit value. */
typedef __kelto_off_t fpos_t;
typedef __kelto_off_t fpos64_t;

struct runtime_context;
struct fd_action_message;

/* One stream (152 bytes). The layout is fixed: the byte macros below read
 * and advance the buffer fields directly. The unread input is buffer
 * [read_position, read_count); the pending output is buffer[0, write_count). */
typedef struct __sFILE {
    __UINT32_TYPE__ flags;              /* buffer mode (bits 0-1) and stream flags */
    unsigned char *buffer;              /* the current I/O buffer */
    long long buffer_size;              /* its capacity */
    long long read_position;            /* index of the next unread byte */
    long long read_count;               /* valid bytes after the last fill */
    long long write_count;              /* output bytes not yet written */
    __kelto_mbstate_t mb_state;         /* state of the wide-character functions */
    __UINT32_TYPE__ flags2;             /* second flag word */
    unsigned char reserved1[20];
    long long (*action_hook)(struct runtime_context *context, struct __sFILE *stream,
                             struct fd_action_message *message);
    int slot;                           /* index in the stream table, -1 for none */
    int fd;                             /* descriptor of a file stream, -1 for none */
    char *string;                       /* string streams: the string */
    long long string_capacity;
    long long string_position;
    long long string_length;
    unsigned char reserved2[8];
    void *owned_buffer;                 /* buffer freed with the stream, or NULL */
    char *temp_name;                    /* tmpfile: the file's name */
    __UINT32_TYPE__ temp_dir_lock;      /* tmpfile: lock on its directory */
    unsigned char single_byte[4];       /* buffer of an unbuffered stream */
    void *mutex;                        /* the stream's lock, NULL for none */
    void *lock_owner;                   /* the process that holds it */
    short buffer_from_system;           /* owned_buffer came from the system */
    unsigned char reserved3[6];
} FILE;

/* Buffer modes (bits 0-1 of flags). */
#define _IOFBF 0
#define _IOLBF 1
#define _IONBF 2

#define BUFSIZ 81920
#define EOF (-1)
#define FOPEN_MAX 64
#define FILENAME_MAX 1024
#define L_tmpnam 10
#define TMP_MAX 262144
#define P_tmpdir "T:"
#define L_ctermid 9

#ifndef SEEK_SET
#define SEEK_SET 0
#define SEEK_CUR 1
#define SEEK_END 2
#endif

__KELTO_BEGIN_DECLS

FILE *__get_stdin(void);
FILE *__get_stdout(void);
FILE *__get_stderr(void);
#define stdin (__get_stdin())
#define stdout (__get_stdout())
#define stderr (__get_stderr())

FILE *fopen(const char *__KELTO_RESTRICT name, const char *__KELTO_RESTRICT mode);
FILE *fopen64(const char *__KELTO_RESTRICT name, const char *__KELTO_RESTRICT mode);
FILE *freopen(const char *__KELTO_RESTRICT name, const char *__KELTO_RESTRICT mode,
              FILE *__KELTO_RESTRICT stream);
FILE *freopen64(const char *__KELTO_RESTRICT name, const char *__KELTO_RESTRICT mode,
                FILE *__KELTO_RESTRICT stream);
FILE *fdopen(int fd, const char *mode);
FILE *fdopen64(int fd, const char *mode);
int fclose(FILE *stream);
int fflush(FILE *stream);
int setvbuf(FILE *__KELTO_RESTRICT stream, char *__KELTO_RESTRICT buffer, int mode, size_t size);
void setbuf(FILE *__KELTO_RESTRICT stream, char *__KELTO_RESTRICT buffer);
int fileno(FILE *stream);
FILE *popen(const char *command, const char *mode);
int pclose(FILE *stream);
FILE *tmpfile(void);
FILE *tmpfile64(void);
char *tmpnam(char *buffer);
char *tempnam(const char *dir, const char *prefix);
char *ctermid(char *buffer);
int remove(const char *name);
int rename(const char *old_name, const char *new_name);
void perror(const char *text);
/* Discards buffered input and pending output (also in <stdio_ext.h>). */
int fpurge(FILE *stream);

/* Positioning: fseek and ftell use 32-bit offsets; fseeko uses the low
 * 32 bits of its offset; the 64 forms are 64-bit throughout. */
int fseek(FILE *stream, long offset, int whence);
long ftell(FILE *stream);
int fseeko(FILE *stream, off_t offset, int whence);
off_t ftello(FILE *stream);
int fseeko64(FILE *stream, off64_t offset, int whence);
off64_t ftello64(FILE *stream);
void rewind(FILE *stream);
int fgetpos(FILE *__KELTO_RESTRICT stream, fpos_t *__KELTO_RESTRICT pos);
int fsetpos(FILE *stream, const fpos_t *pos);
int fgetpos64(FILE *__KELTO_RESTRICT stream, fpos64_t *__KELTO_RESTRICT pos);
int fsetpos64(FILE *stream, const fpos64_t *pos);

/* Characters, lines and blocks. */
int fgetc(FILE *stream);
int getc(FILE *stream);
int getchar(void);
int ungetc(int c, FILE *stream);
int fputc(int c, FILE *stream);
int putc(int c, FILE *stream);
int putchar(int c);
char *fgets(char *__KELTO_RESTRICT buffer, int n, FILE *__KELTO_RESTRICT stream);
char *gets(char *buffer);
int fputs(const char *__KELTO_RESTRICT text, FILE *__KELTO_RESTRICT stream);
int puts(const char *text);
ssize_t getline(char **__KELTO_RESTRICT line, size_t *__KELTO_RESTRICT capacity,
                FILE *__KELTO_RESTRICT stream);
ssize_t getdelim(char **__KELTO_RESTRICT line, size_t *__KELTO_RESTRICT capacity, int delimiter,
                 FILE *__KELTO_RESTRICT stream);
size_t fread(void *__KELTO_RESTRICT buffer, size_t size, size_t count,
             FILE *__KELTO_RESTRICT stream);
size_t fwrite(const void *__KELTO_RESTRICT buffer, size_t size, size_t count,
              FILE *__KELTO_RESTRICT stream);
int feof(FILE *stream);
int ferror(FILE *stream);
void clearerr(FILE *stream);

/* Stream locks. */
void flockfile(FILE *stream);
int ftrylockfile(FILE *stream);
void funlockfile(FILE *stream);
/* funlockfile(stream), then returns value. */
int __funlockfile_pass(FILE *stream, int value);

/* Formatted output. */
int printf(const char *__KELTO_RESTRICT format, ...) __KELTO_PRINTF(1, 2);
int fprintf(FILE *__KELTO_RESTRICT stream, const char *__KELTO_RESTRICT format, ...)
    __KELTO_PRINTF(2, 3);
int dprintf(int fd, const char *__KELTO_RESTRICT format, ...) __KELTO_PRINTF(2, 3);
int sprintf(char *__KELTO_RESTRICT buffer, const char *__KELTO_RESTRICT format, ...)
    __KELTO_PRINTF(2, 3);
int snprintf(char *__KELTO_RESTRICT buffer, size_t size, const char *__KELTO_RESTRICT format,
             ...) __KELTO_PRINTF(3, 4);
int asprintf(char **__KELTO_RESTRICT result, const char *__KELTO_RESTRICT format, ...)
    __KELTO_PRINTF(2, 3);
int vprintf(const char *__KELTO_RESTRICT format, __builtin_va_list args) __KELTO_PRINTF(1, 0);
int vfprintf(FILE *__KELTO_RESTRICT stream, const char *__KELTO_RESTRICT format,
             __builtin_va_list args) __KELTO_PRINTF(2, 0);
int vdprintf(int fd, const char *__KELTO_RESTRICT format, __builtin_va_list args)
    __KELTO_PRINTF(2, 0);
int vsprintf(char *__KELTO_RESTRICT buffer, const char *__KELTO_RESTRICT format,
             __builtin_va_list args) __KELTO_PRINTF(2, 0);
int vsnprintf(char *__KELTO_RESTRICT buffer, size_t size, const char *__KELTO_RESTRICT format,
              __builtin_va_list args) __KELTO_PRINTF(3, 0);
int vasprintf(char **__KELTO_RESTRICT result, const char *__KELTO_RESTRICT format,
              __builtin_va_list args) __KELTO_PRINTF(2, 0);

/* Formatted input. */
int scanf(const char *__KELTO_RESTRICT format, ...) __KELTO_SCANF(1, 2);
int fscanf(FILE *__KELTO_RESTRICT stream, const char *__KELTO_RESTRICT format, ...)
    __KELTO_SCANF(2, 3);
int sscanf(const char *__KELTO_RESTRICT text, const char *__KELTO_RESTRICT format, ...)
    __KELTO_SCANF(2, 3);
int vscanf(const char *__KELTO_RESTRICT format, __builtin_va_list args) __KELTO_SCANF(1, 0);
int vfscanf(FILE *__KELTO_RESTRICT stream, const char *__KELTO_RESTRICT format,
            __builtin_va_list args) __KELTO_SCANF(2, 0);
int vsscanf(const char *__KELTO_RESTRICT text, const char *__KELTO_RESTRICT format,
            __builtin_va_list args) __KELTO_SCANF(2, 0);

/* The byte paths without locking. The header's inline forms serve a byte
 * from or into the buffer; anything else goes to the library. (Code that
 * defines these functions names them in parentheses or #undefs them.) */
int getc_unlocked(FILE *stream);
int getchar_unlocked(void);
int putc_unlocked(int c, FILE *stream);
int putchar_unlocked(int c);
/* Writes the pending output after an inline putc stored a byte; returns the
 * last pending byte, or -1. */
int __putc_flush(FILE *stream);

__KELTO_END_DECLS

static __inline__ int __kelto_getc_unlocked(FILE *__stream)
{
    if (__stream != 0 && (__stream->flags & 0x2C) == 0x28 && (__stream->flags & 3) != _IONBF &&
        __stream->read_position < __stream->read_count)
        return __stream->buffer[(__kelto_size_t)__stream->read_position++];
    return (getc_unlocked)(__stream);
}

/* The buffer takes the byte only while the stream holds no unread input;
 * otherwise the library gives that input back first. */
static __inline__ int __kelto_putc_unlocked(int __c, FILE *__stream)
{
    if (__stream != 0 && (__stream->flags & 0x30) == 0x30 && (__stream->flags & 3) != _IONBF &&
        __stream->read_count == 0 && __stream->write_count < __stream->buffer_size) {
        unsigned char __byte = (unsigned char)__c;
        __stream->buffer[(__kelto_size_t)__stream->write_count++] = __byte;
        if (__byte == '\n' && (__stream->flags & 3) == _IOLBF)
            return __putc_flush(__stream);
        return __byte;
    }
    return (putc_unlocked)(__c, __stream);
}

#define getc_unlocked(stream) __kelto_getc_unlocked(stream)
#define putc_unlocked(c, stream) __kelto_putc_unlocked((c), (stream))
#define getchar_unlocked() __kelto_getc_unlocked(stdin)
#define putchar_unlocked(c) __kelto_putc_unlocked((c), stdout)

#endif
