/* Buffering, transfers and positions on file streams: what reaches the file
 * at each step in full, line and no buffering; records straddling the
 * buffer size; getline on lines longer than the buffer; ftell, fseek,
 * fgetpos and fsetpos after mixed reads and writes; ungetc; the stream
 * locks and stdio_ext queries; errno left alone by successful calls. */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdio_ext.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kelto_test.h"

static FILE *volatile no_stream;

static long size_of(const char *name)
{
    struct stat st;
    return stat(name, &st) == 0 ? (long)st.st_size : -1;
}

static void make_file(const char *name, const char *text)
{
    FILE *f = fopen(name, "w");
    KT_CHECK(f != NULL);
    if (!f) return;
    KT_EQ_INT(fputs(text, f), 0);
    KT_EQ_INT(fclose(f), 0);
}

/* The byte of a test pattern at offset i (no period that divides the
   buffer size). */
static unsigned char pattern(unsigned long i)
{
    return (unsigned char)((i * 7 + i / 251) ^ (i >> 9));
}

KT_TEST(full_buffering_reaches_the_file_when_full)
{
    FILE *f = fopen("T:full", "w");
    long size = (long)__fbufsize(f);
    KT_EQ_INT(size, BUFSIZ + 31);
    KT_EQ_INT(fputs("abc\n", f), 0);
    KT_EQ_INT(size_of("T:full"), 0); /* a newline does not flush */
    KT_EQ_UINT(__fpending(f), 4);
    char *block = malloc((size_t)size);
    memset(block, 'z', (size_t)size);
    /* Filling the buffer writes it whole; the rest stays. */
    KT_EQ_UINT(fwrite(block, 1, (size_t)size - 4, f), (size_t)size - 4);
    KT_EQ_INT(size_of("T:full"), size);
    KT_EQ_UINT(__fpending(f), 0);
    KT_EQ_INT(fputc('!', f), '!');
    KT_EQ_INT(size_of("T:full"), size);
    KT_EQ_INT(fflush(f), 0);
    KT_EQ_INT(size_of("T:full"), size + 1);
    /* A block at least a buffer long goes straight to the file when the
       buffer is empty. */
    KT_EQ_UINT(fwrite(block, 1, (size_t)size, f), (size_t)size);
    KT_EQ_INT(size_of("T:full"), 2 * size + 1);
    KT_EQ_UINT(__fpending(f), 0);
    free(block);
    KT_EQ_INT(fclose(f), 0);
}

KT_TEST(line_and_no_buffering)
{
    FILE *f = fopen("T:line", "w");
    KT_EQ_INT(setvbuf(f, NULL, _IOLBF, 0), 0);
    KT_EQ_INT(__flbf(f), 1);
    KT_EQ_INT(fputs("ab", f), 0);
    KT_EQ_INT(size_of("T:line"), 0);
    KT_EQ_INT(fputs("c\nde", f), 0); /* up to the newline */
    KT_EQ_INT(size_of("T:line"), 4);
    KT_EQ_INT(fputc('\n', f), '\n');
    KT_EQ_INT(size_of("T:line"), 7);
    KT_EQ_INT(fprintf(f, "%d", 42), 2); /* formatted output flushes */
    KT_EQ_INT(size_of("T:line"), 9);
    KT_EQ_INT(setvbuf(f, NULL, _IONBF, 0), 0);
    KT_EQ_INT(__flbf(f), 0);
    KT_EQ_INT(fputc('x', f), 'x');
    KT_EQ_INT(size_of("T:line"), 10);
    KT_EQ_UINT(fwrite("yz", 1, 2, f), 2);
    KT_EQ_INT(size_of("T:line"), 12);
    KT_EQ_INT(fclose(f), 0);
    FILE *r = fopen("T:line", "r");
    char text[32];
    KT_EQ_UINT(fread(text, 1, sizeof text, r), 12);
    KT_EQ_MEM(text, "abc\nde\n42xyz", 12);
    KT_EQ_INT(feof(r), 1);
    KT_EQ_INT(fclose(r), 0);
}

/* Records of 1000 bytes and then of 777 go through the buffer boundaries
   in both directions; the file holds the pattern in order. */
KT_TEST(records_straddle_the_buffer)
{
    enum { total = 250000 };
    unsigned char *data = malloc(total);
    unsigned char *back = malloc(total);
    for (unsigned long i = 0; i < total; i++) data[i] = pattern(i);
    FILE *f = fopen("T:records", "w+");
    KT_EQ_UINT(fwrite(data, 1000, total / 1000, f), total / 1000);
    KT_EQ_INT(ftell(f), total);
    rewind(f);
    size_t done = 0;
    while (done < total) {
        size_t n = total - done < 777 ? total - done : 777;
        size_t got = fread(back + done, 1, n, f);
        KT_EQ_UINT(got, n);
        if (got != n) break;
        done += n;
    }
    KT_EQ_INT(memcmp(back, data, total), 0);
    KT_EQ_UINT(fread(back, 1, 1, f), 0);
    KT_EQ_INT(feof(f), 1);
    /* Items: a partial last item is not counted. */
    rewind(f);
    KT_EQ_INT(fseek(f, total - 2500, SEEK_SET), 0);
    KT_EQ_UINT(fread(back, 1000, 3, f), 2);
    KT_EQ_INT(memcmp(back, data + total - 2500, 2500), 0);
    KT_EQ_INT(fclose(f), 0);
    free(data);
    free(back);
}

KT_TEST(getline_long_lines)
{
    enum { long_line = 200000 };
    FILE *f = fopen("T:lines", "w");
    for (int i = 0; i < long_line; i++) fputc('a' + i % 26, f);
    fputs("\nshort\n\nlast", f);
    KT_EQ_INT(fclose(f), 0);

    f = fopen("T:lines", "r");
    char *line = NULL;
    size_t capacity = 0;
    KT_EQ_INT(getline(&line, &capacity, f), long_line + 1);
    KT_EQ_UINT(capacity, 262144); /* doubled from 256 */
    int wrong = 0;
    for (int i = 0; i < long_line; i++)
        if (line[i] != 'a' + i % 26) wrong++;
    KT_EQ_INT(wrong, 0);
    KT_EQ_INT(line[long_line], '\n');
    KT_EQ_INT(line[long_line + 1], '\0');
    KT_EQ_INT(getline(&line, &capacity, f), 6);
    KT_EQ_STR(line, "short\n");
    KT_EQ_INT(getline(&line, &capacity, f), 1);
    KT_EQ_STR(line, "\n");
    KT_EQ_INT(getline(&line, &capacity, f), 4); /* no newline at the end */
    KT_EQ_STR(line, "last");
    KT_EQ_INT(getline(&line, &capacity, f), -1);
    KT_EQ_INT(feof(f), 1);
    KT_EQ_INT(ferror(f), 0);
    /* getdelim with another delimiter, and fgets of a line longer than
       its buffer. */
    rewind(f);
    KT_EQ_INT(getdelim(&line, &capacity, 'c', f), 3);
    KT_EQ_STR(line, "abc");
    char part[10];
    KT_EQ_PTR(fgets(part, sizeof part, f), part);
    KT_EQ_STR(part, "defghijkl");
    free(line);
    KT_EQ_INT(fclose(f), 0);

    /* The capacity doubles from 256 while at most two bytes would be left:
       a line of 1000 bytes and its newline needs 1024, one of 1021 too, one
       of 1022 2048. */
    static const struct {
        int length;
        size_t capacity;
    } growth[] = {{1, 256}, {253, 256}, {254, 512}, {1000, 1024}, {1021, 1024}, {1022, 2048}};
    KT_FOR_CASES(i, growth)
    {
        f = fopen("T:grow", "w");
        for (int k = 0; k < growth[i].length; k++) fputc('g', f);
        fputc('\n', f);
        KT_EQ_INT(fclose(f), 0);
        f = fopen("T:grow", "r");
        char *grown = NULL;
        size_t size = 0;
        KT_EQ_INT(getline(&grown, &size, f), growth[i].length + 1);
        KT_EQ_UINT(size, growth[i].capacity);
        free(grown);
        KT_EQ_INT(fclose(f), 0);
    }

    KT_FAILS(getline(NULL, &capacity, f), -1, EINVAL);
}

KT_TEST(positions_after_mixed_io)
{
    make_file("T:pos", "0123456789");
    FILE *f = fopen("T:pos", "r+");
    KT_EQ_INT(fgetc(f), '0');
    KT_EQ_INT(ftell(f), 1); /* the descriptor stands at 10 */
    KT_EQ_INT(__freadahead(f), 9);
    /* A write after a read goes where the reading stopped. */
    KT_EQ_INT(fputc('X', f), 'X');
    KT_EQ_INT(ftell(f), 2);
    KT_EQ_INT(fgetc(f), '2');
    KT_EQ_INT(ftell(f), 3);
    KT_EQ_INT(fseek(f, -1, SEEK_END), 0);
    KT_EQ_INT(fputs("YZ", f), 0);
    KT_EQ_INT(ftell(f), 11);
    KT_EQ_INT(fseek(f, 0, SEEK_SET), 0);
    char text[16] = {0};
    KT_EQ_UINT(fread(text, 1, 15, f), 11);
    KT_EQ_STR(text, "0X2345678YZ");
    KT_EQ_INT(ftell(f), 11);
    KT_EQ_INT(fclose(f), 0);

    /* "a+": reads from anywhere (from the start at first), writes at the
       end. */
    make_file("T:app", "abc");
    f = fopen("T:app", "a+");
    KT_EQ_INT(ftell(f), 0);
    KT_EQ_INT(fgetc(f), 'a');
    KT_EQ_INT(ftell(f), 1);
    KT_EQ_INT(fseek(f, 0, SEEK_SET), 0);
    KT_EQ_INT(fgetc(f), 'a');
    KT_EQ_INT(ftell(f), 1);
    KT_EQ_INT(fputs("Z", f), 0);
    KT_EQ_INT(ftell(f), 4); /* pending output goes to the end */
    KT_EQ_INT(fflush(f), 0);
    KT_EQ_INT(ftell(f), 4);
    KT_EQ_INT(fseek(f, 1, SEEK_SET), 0);
    KT_EQ_INT(fgetc(f), 'b');
    KT_EQ_INT(fputs("W", f), 0);
    KT_EQ_INT(ftell(f), 5);
    rewind(f);
    memset(text, 0, sizeof text);
    KT_EQ_UINT(fread(text, 1, 15, f), 5);
    KT_EQ_STR(text, "abcZW");
    KT_EQ_INT(fclose(f), 0);

    /* ftell after writing 10 bytes to a new stream; fseeko takes the whole
       64-bit offset: 2^32 + 5 is past the end of this file, never byte 5. */
    f = fopen("T:ten", "w+");
    KT_EQ_INT(fputs("0123456789", f), 0);
    KT_EQ_INT(ftell(f), 10);
    KT_EQ_INT(ftello(f), 10);
    KT_EQ_INT(ftello64(f), 10);
    KT_EQ_INT(fseeko(f, 5, SEEK_SET), 0);
    KT_EQ_INT(fgetc(f), '5');
    fpos_t far = 0x100000005LL;
    KT_EQ_INT(fsetpos(f, &far) == 0 ? ftello(f) : 0x100000005LL, 0x100000005LL);
    KT_EQ_INT(fseeko(f, 0x100000005LL, SEEK_SET) == 0 ? ftello(f) : 0x100000005LL, 0x100000005LL);
    clearerr(f);
    KT_EQ_INT(fseeko(f, 6, SEEK_SET), 0);
    KT_EQ_INT(fgetc(f), '6');
    KT_EQ_INT(fseeko64(f, 2, SEEK_SET), 0);
    KT_EQ_INT(fgetc(f), '2');
    KT_EQ_INT(fseeko64(f, -3, SEEK_END), 0);
    KT_EQ_INT(fgetc(f), '7');
    KT_EQ_INT(fclose(f), 0);
}

KT_TEST(seeks_inside_the_buffer)
{
    make_file("T:buf", "abcdefghij");
    FILE *f = fopen("T:buf", "r");
    KT_EQ_INT(fgetc(f), 'a');
    KT_EQ_INT(f->read_count, 10);
    KT_EQ_INT(fseek(f, -1, SEEK_CUR), 0);
    KT_EQ_INT(f->read_position, 0); /* only the read position moved */
    KT_EQ_INT(f->read_count, 10);
    KT_EQ_INT(fgetc(f), 'a');
    KT_EQ_INT(fseek(f, 5, SEEK_SET), 0); /* relative: still inside */
    KT_EQ_INT(f->read_count, 10);
    KT_EQ_INT(fgetc(f), 'f');
    KT_EQ_INT(fseek(f, 4, SEEK_CUR), 0); /* exactly to the end of the data */
    KT_EQ_INT(f->read_count, 10);
    KT_EQ_INT(ftell(f), 10);
    KT_EQ_INT(fgetc(f), EOF);
    KT_EQ_INT(feof(f), 1);
    KT_EQ_INT(fseek(f, 2, SEEK_SET), 0); /* clears end of file */
    KT_EQ_INT(feof(f), 0);
    KT_EQ_INT(fgetc(f), 'c');
    /* Outside the buffer: the buffer is given back and the descriptor
       seeks; the system's files refuse a position past their end. */
    errno = 0;
    KT_EQ_INT(fseek(f, 50, SEEK_CUR), -1);
    KT_CHECK(errno != 0);
    KT_EQ_INT(ferror(f), 1);
    KT_EQ_INT(f->read_count, 0);
    clearerr(f);
    KT_EQ_INT(fgetc(f), 'd'); /* still where the stream stood */

    /* fgetpos and fsetpos come back to the same byte. */
    fpos_t where;
    fpos64_t where64;
    KT_EQ_INT(fseek(f, 3, SEEK_SET), 0);
    KT_EQ_INT(fgetpos(f, &where), 0);
    KT_EQ_INT(where, 3);
    KT_EQ_INT(fgetc(f), 'd');
    KT_EQ_INT(fgetc(f), 'e');
    KT_EQ_INT(fgetpos64(f, &where64), 0);
    KT_EQ_INT(where64, 5);
    KT_EQ_INT(fsetpos(f, &where), 0);
    KT_EQ_INT(fgetc(f), 'd');
    KT_EQ_INT(fsetpos64(f, &where64), 0);
    KT_EQ_INT(fgetc(f), 'f');

    /* rewind clears both flags before seeking. */
    KT_EQ_INT(fseek(f, 0, 3), -1);
    KT_EQ_INT(ferror(f), 1);
    KT_EQ_INT(fgetc(f), 'g'); /* a refused seek moves nothing */
    rewind(f);
    KT_EQ_INT(ferror(f), 0);
    KT_EQ_INT(fgetc(f), 'a');
    KT_EQ_INT(fclose(f), 0);
}

KT_TEST(positioning_bad_input)
{
    FILE *f = fopen("T:bad", "w+");
    static const int whences[] = {3, -1, 100};
    KT_FOR_CASES(i, whences)
    {
        clearerr(f);
        KT_FAILS(fseek(f, 0, whences[i]), -1, EBADF);
        KT_EQ_INT(ferror(f), 1);
        clearerr(f);
        KT_FAILS(fseeko64(f, 0, whences[i]), -1, EBADF);
    }
    /* A seek before the start is refused and the position stays. */
    KT_EQ_INT(fputs("abc", f), 0);
    KT_EQ_INT(fflush(f), 0);
    clearerr(f);
    KT_FAILS(fseek(f, -10, SEEK_SET), -1, EINVAL);
    KT_EQ_INT(ftell(f), 3);
    KT_EQ_INT(fclose(f), 0);

    fpos_t pos = 0;
    KT_FAILS(fseek(no_stream, 0, SEEK_SET), -1, EFAULT);
    KT_FAILS(ftell(no_stream), -1, EFAULT);
    KT_FAILS(fgetpos(no_stream, &pos), -1, EFAULT);
    KT_FAILS(fsetpos(stdin, NULL), -1, EFAULT);
    /* Standard input is a file here (the runner's), standard error a
       pipe or file: neither position call crashes on a stream that cannot
       seek; a refused fgetpos leaves the record alone. */
    pos = 12345;
    if (fgetpos(stderr, &pos) != 0) KT_EQ_INT(pos, 12345);
}

KT_TEST(pushing_back)
{
    make_file("T:unget", "xyz");
    FILE *f = fopen("T:unget", "r");
    /* Nothing read yet: one byte goes back all the same. */
    KT_EQ_INT(ungetc('q', f), 'q');
    KT_EQ_INT(fgetc(f), 'q');
    KT_EQ_INT(fgetc(f), 'x');
    KT_EQ_INT(fgetc(f), 'y');
    KT_EQ_INT(ungetc('B', f), 'B');
    KT_EQ_INT(ungetc('A', f), 'A');
    KT_EQ_INT(ftell(f), 0);
    KT_EQ_INT(fgetc(f), 'A');
    KT_EQ_INT(fgetc(f), 'B');
    KT_EQ_INT(fgetc(f), 'z');
    /* At end of file a byte goes back too, and clears the end. */
    KT_EQ_INT(fgetc(f), EOF);
    KT_EQ_INT(ungetc('!', f), '!');
    KT_EQ_INT(feof(f), 0);
    KT_EQ_INT(fgetc(f), '!');
    KT_EQ_INT(fgetc(f), EOF);
    /* After a seek into the file. */
    KT_EQ_INT(fseek(f, 1, SEEK_SET), 0);
    KT_EQ_INT(fgetc(f), 'y');
    KT_EQ_INT(ungetc('Q', f), 'Q');
    KT_EQ_INT(ftell(f), 1);
    KT_EQ_INT(fgetc(f), 'Q');
    KT_EQ_INT(fgetc(f), 'z');
    KT_EQ_INT(fclose(f), 0);
    /* The file itself is untouched. */
    f = fopen("T:unget", "r");
    char text[8] = {0};
    KT_EQ_UINT(fread(text, 1, 7, f), 3);
    KT_EQ_STR(text, "xyz");
    KT_EQ_INT(fclose(f), 0);
}

KT_TEST(stdio_ext_queries)
{
    make_file("T:ext", "hello");
    FILE *f = fopen("T:ext", "r+");
    KT_EQ_INT(__freading(f), 0);
    KT_EQ_INT(__fwriting(f), 0);
    KT_EQ_INT(__freadable(f), 1);
    KT_EQ_INT(__fwritable(f), 1);
    KT_EQ_INT(__fsetlocking(f, FSETLOCKING_BYCALLER), 0);
    KT_EQ_INT(fputs("12345", f), 0);
    KT_EQ_UINT(__fpending(f), 5);
    __fpurge(f);
    KT_EQ_UINT(__fpending(f), 0);
    KT_EQ_INT(fclose(f), 0);
    f = fopen("T:ext", "r");
    KT_EQ_INT(__freading(f), 1);
    KT_EQ_INT(__fwritable(f), 0);
    KT_EQ_UINT(__freadahead(f), 0);
    KT_EQ_INT(fgetc(f), 'h'); /* the purged bytes were never written */
    KT_EQ_UINT(__freadahead(f), 4);
    __freadptrinc(f, 2);
    KT_EQ_INT(fgetc(f), 'l');
    KT_EQ_INT(fpurge(f), 0);
    KT_EQ_UINT(__freadahead(f), 0);
    KT_EQ_INT(fclose(f), 0);
    f = fopen("T:ext", "w");
    KT_EQ_INT(__fwriting(f), 1);
    KT_EQ_INT(__freadable(f), 0);
    __fset_little_endian(f);
    KT_EQ_HEX(f->flags & 0x1000, 0x1000);
    KT_EQ_INT(fclose(f), 0);
}

KT_TEST(stream_locks)
{
    FILE *f = fopen("T:lock", "w");
    KT_EQ_INT(ftrylockfile(f), 0);
    errno = 0;
    KT_EQ_INT(ftrylockfile(f), -1); /* held, also by this task */
    KT_EQ_INT(errno, EBADF);
    /* Calls inside the hold take the lock again. */
    KT_EQ_INT(fputs("in", f), 0);
    KT_EQ_INT(ftell(f), 2);
    funlockfile(f);
    KT_EQ_HEX(f->flags & 0x400, 0);
    KT_EQ_INT(ftrylockfile(f), 0);
    funlockfile(f);
    flockfile(f);
    flockfile(f);
    funlockfile(f);
    KT_EQ_HEX(f->flags & 0x400, 0x400);
    funlockfile(f);
    KT_EQ_HEX(f->flags & 0x400, 0);
    funlockfile(f); /* not held: nothing happens */
    KT_EQ_INT(__funlockfile_pass(f, 77), 77);
    KT_FAILS(ftrylockfile(no_stream), -1, EFAULT);
    errno = 0;
    flockfile(no_stream);
    KT_EQ_INT(errno, EFAULT);
    KT_EQ_INT(fclose(f), 0);
    KT_FAILS(ftrylockfile(f), -1, EBADF);
}

/* A successful stream call leaves errno as it was: a program reports
   the error of an earlier call after writing to a stream. */
KT_TEST(errno_survives_successful_calls)
{
    make_file("T:errno", "some text\n");
    char line[32];
    fpos_t pos;
    errno = ENOENT;
    FILE *f = fopen("T:errno", "r+");
    KT_EQ_INT(errno, ENOENT);
    FILE *g = fopen("T:errno_new", "w");
    KT_EQ_INT(errno, ENOENT);
    KT_EQ_INT(fputs("new", g), 0);
    KT_EQ_INT(fclose(g), 0);
    KT_EQ_INT(remove("T:errno_new"), 0);
    g = tmpfile();
    KT_EQ_INT(fclose(g), 0);
    KT_CHECK(tmpnam(NULL) != NULL);
    KT_EQ_INT(errno, ENOENT);
    KT_EQ_INT(fputs("x", stderr), 0);
    KT_EQ_INT(fgetc(f), 's');
    KT_CHECK(fgets(line, sizeof line, f) != NULL);
    KT_EQ_INT(fseek(f, 0, SEEK_SET), 0);
    KT_EQ_INT(ftell(f), 0);
    KT_EQ_INT(fgetpos(f, &pos), 0);
    KT_EQ_INT(fputc('S', f), 'S');
    KT_EQ_INT(fflush(f), 0);
    KT_EQ_INT(feof(f), 0);
    KT_EQ_INT(ferror(f), 0);
    KT_EQ_INT(fileno(f) >= 3, 1);
    flockfile(f);
    KT_EQ_INT(feof(f), 0); /* the lock is busy: tried, not taken */
    funlockfile(f);
    KT_EQ_INT(fclose(f), 0);
    KT_EQ_INT(errno, ENOENT);
}

/* A 4-byte buffer over a 10-byte file: after two bytes are read, SEEK_CUR
 * by one less than the unread bytes, by exactly them, by one more, and one
 * backward; ftell and the next byte show where each landed. */
KT_TEST(seeks_around_the_buffered_input)
{
    make_file("T:near", "0123456789");
    static const struct {
        long offset;
        long position; /* ftell afterwards */
    } rows[] = {{1, 3}, {2, 4}, {3, 5}, {-1, 1}};
    KT_FOR_CASES(i, rows)
    {
        FILE *f = fopen("T:near", "r");
        KT_CHECK(f != NULL);
        if (!f) continue;
        char small[4];
        KT_EQ_INT(setvbuf(f, small, _IOFBF, sizeof small), 0);
        KT_EQ_INT(fgetc(f), '0');
        KT_EQ_INT(fgetc(f), '1'); /* two bytes of the four unread */
        KT_EQ_INT(fseek(f, rows[i].offset, SEEK_CUR), 0);
        KT_EQ_INT(ftell(f), rows[i].position);
        KT_EQ_INT(fgetc(f), '0' + rows[i].position);
        KT_EQ_INT(ftell(f), rows[i].position + 1);
        KT_EQ_INT(fclose(f), 0);
    }
}

/* getline over empty lines, and over a newline that is the first byte of
 * the second fill of a 4-byte buffer. */
KT_TEST(getline_at_buffer_edges)
{
    static const struct {
        const char *text;
        const char *lines[4];
    } rows[] = {
        {"\n\nx\n", {"\n", "\n", "x\n", NULL}},
        {"abcd\nef\n", {"abcd\n", "ef\n", NULL}},
        {"abc\nd", {"abc\n", "d", NULL}},
    };
    KT_FOR_CASES(i, rows)
    {
        make_file("T:lines", rows[i].text);
        FILE *f = fopen("T:lines", "r");
        KT_CHECK(f != NULL);
        if (!f) continue;
        char small[4];
        KT_EQ_INT(setvbuf(f, small, _IOFBF, sizeof small), 0);
        char *line = NULL;
        size_t capacity = 0;
        for (int k = 0; rows[i].lines[k]; k++) {
            KT_EQ_INT(getline(&line, &capacity, f), (long)strlen(rows[i].lines[k]));
            KT_EQ_STR(line, rows[i].lines[k]);
        }
        KT_EQ_INT(getline(&line, &capacity, f), -1);
        KT_EQ_INT(feof(f), 1);
        KT_EQ_INT(ferror(f), 0);
        free(line);
        KT_EQ_INT(fclose(f), 0);
    }
}

/* fread of a small file to its end in requests of 1, 777, the buffer's size
 * and twice it, buffered and unbuffered: the bytes in order, then end of
 * file and no error, so that a loop on feof ends. */
KT_TEST(fread_to_the_end)
{
    enum { file_size = 3000, buffer_size = 512 };
    static unsigned char data[file_size], back[file_size + 2 * buffer_size];
    for (unsigned long i = 0; i < file_size; i++) data[i] = pattern(i);
    FILE *f = fopen("T:blocks", "w");
    KT_EQ_UINT(fwrite(data, 1, file_size, f), file_size);
    KT_EQ_INT(fclose(f), 0);
    static const size_t requests[] = {1, 777, buffer_size, 2 * buffer_size};
    static const int modes[] = {_IOFBF, _IONBF};
    for (unsigned m = 0; m < 2; m++) {
        KT_FOR_CASES(i, requests)
        {
            f = fopen("T:blocks", "r");
            KT_CHECK(f != NULL);
            if (!f) continue;
            KT_EQ_INT(setvbuf(f, NULL, modes[m], buffer_size), 0);
            size_t total = 0;
            int calls = 0;
            while (!feof(f) && !ferror(f) && calls < file_size + 10) {
                total += fread(back + total, 1, requests[i], f);
                calls++;
            }
            KT_EQ_UINT(total, file_size);
            KT_EQ_INT(feof(f), 1);
            KT_EQ_INT(ferror(f), 0);
            KT_CHECK(kt_memeq(back, data, file_size));
            /* End of file stays; a read of nothing keeps it. */
            KT_EQ_UINT(fread(back, 1, 0, f), 0);
            KT_EQ_INT(feof(f), 1);
            KT_EQ_INT(fclose(f), 0);
        }
    }
}

KT_MAIN(full_buffering_reaches_the_file_when_full, line_and_no_buffering,
        records_straddle_the_buffer, getline_long_lines, positions_after_mixed_io,
        seeks_inside_the_buffer, positioning_bad_input, pushing_back, stdio_ext_queries,
        stream_locks, errno_survives_successful_calls, seeks_around_the_buffered_input,
        getline_at_buffer_edges, fread_to_the_end)
