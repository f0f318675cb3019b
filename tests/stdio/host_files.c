/* Files shared with the host: a pattern written with fwrite in blocks of
 * changing sizes (the runner compares it byte for byte), host lines read
 * with fgets (the program makes the same lines and compares), and output
 * still buffered when the program ends with exit or by returning from
 * main; positions past 4 GiB in a sparse host file; two programs appending
 * to one file through fdopen; standard error's text when the program then
 * crashes. The mode is the program's argument; run_file_test.sh checks the
 * files. */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "kelto_test.h"

static const char *mode;

static unsigned char pattern(unsigned long i)
{
    return (unsigned char)((i * 7 + i / 251) ^ (i >> 9));
}

KT_TEST(write_pattern)
{
    enum { total = 300000 };
    static unsigned char data[total];
    for (unsigned long i = 0; i < total; i++) data[i] = pattern(i);
    FILE *f = fopen("HOSTDIR:pattern.bin", "wb");
    KT_CHECK(f != NULL);
    if (!f) return;
    /* Blocks of 1, 4096, 81950 (more than the buffer), 333 ... bytes. */
    static const size_t sizes[] = {1, 4096, 81950, 333, 7, 100000, 4096};
    size_t done = 0;
    for (int k = 0; done < total; k++) {
        size_t n = sizes[k % (sizeof sizes / sizeof sizes[0])];
        if (n > total - done) n = total - done;
        if (n == 1) KT_EQ_INT(fputc(data[done], f), data[done]);
        else KT_EQ_UINT(fwrite(data + done, 1, n, f), n);
        done += n;
    }
    KT_EQ_INT(fclose(f), 0);
}

KT_TEST(read_lines)
{
    FILE *f = fopen("HOSTDIR:lines.txt", "r");
    KT_CHECK(f != NULL);
    if (!f) return;
    static char line[100002];
    char piece[64];
    int wrong = 0, lines = 0;
    for (int k = 0; k < 200; k++) {
        /* A line comes in pieces of at most 63 bytes. */
        size_t length = 0;
        line[0] = '\0';
        while (fgets(piece, sizeof piece, f)) {
            size_t n = strlen(piece);
            memcpy(line + length, piece, n + 1);
            length += n;
            if (n && piece[n - 1] == '\n') break;
        }
        size_t want = k == 50 ? 100000 : (size_t)(k * 37 % 300);
        int last = k == 199;
        if (length != want + !last) wrong++;
        for (size_t i = 0; i < want && i < length; i++)
            if (line[i] != 'a' + k % 26) {
                wrong++;
                break;
            }
        if (!last && line[length - 1] != '\n') wrong++;
        lines++;
    }
    KT_EQ_INT(lines, 200);
    KT_EQ_INT(wrong, 0);
    KT_EQ_PTR(fgets(piece, sizeof piece, f), NULL);
    KT_EQ_INT(feof(f), 1);
    KT_EQ_INT(fclose(f), 0);
}

/* Both streams stay open with their data in the buffer. */
static void leave_buffered(void)
{
    FILE *f = fopen("HOSTDIR:ended.txt", "w");
    FILE *g = fopen("HOSTDIR:second.txt", "a");
    KT_CHECK(f && g);
    if (!f || !g) return;
    KT_EQ_INT(fputs("first line\nno newline at the end", f), 0);
    KT_EQ_INT(fputs("appended\n", g), 0);
    KT_CHECK(f->write_count > 0 && g->write_count > 0);
}

/* The runner made sparse.bin 5 GiB long, all zeros. */
KT_TEST(positions_past_4_gib)
{
    const long long far = 0x100000005LL;
    FILE *f = fopen("HOSTDIR:sparse.bin", "r+");
    KT_CHECK(f != NULL);
    if (!f) return;
    KT_EQ_INT(fseeko(f, far, SEEK_SET), 0);
    KT_EQ_INT(ftello(f), far);
    KT_EQ_INT(fputc('Z', f), 'Z');
    KT_EQ_INT(ftello(f), far + 1);
    /* A position beyond a long is not reported as another one. */
    errno = 0;
    KT_EQ_INT(ftell(f), -1);
    KT_EQ_INT(errno, EOVERFLOW);
    fpos_t at = 0;
    KT_EQ_INT(fgetpos(f, &at), 0);
    KT_EQ_INT(at, far + 1);
    KT_EQ_INT(fseeko(f, 5, SEEK_SET), 0);
    KT_EQ_INT(fgetc(f), 0); /* byte 5 untouched */
    at = far;
    KT_EQ_INT(fsetpos(f, &at), 0);
    KT_EQ_INT(fgetc(f), 'Z');
    KT_EQ_INT(fseeko(f, -2, SEEK_CUR), 0);
    KT_EQ_INT(ftello(f), far - 1);
    KT_EQ_INT(fgetc(f), 0);
    KT_EQ_INT(fgetc(f), 'Z');
    KT_EQ_INT(fseeko(f, 0, SEEK_END), 0);
    KT_EQ_INT(ftello(f), 5LL << 30);
    KT_EQ_INT(fclose(f), 0);
}

/* One of two programs that append 300 lines each to one file through
 * fdopen(fd, "w") over an O_APPEND descriptor. */
static const char *tag = "";
KT_TEST(append_through_fdopen)
{
    int fd = open("HOSTDIR:shared.log", O_WRONLY | O_APPEND);
    KT_CHECK(fd >= 0);
    FILE *f = fd >= 0 ? fdopen(fd, "w") : NULL;
    KT_CHECK(f != NULL);
    if (!f) return;
    for (int i = 0; i < 300; i++) {
        KT_CHECK(fprintf(f, "%s %03d\n", tag, i) > 0);
        KT_EQ_INT(fflush(f), 0);
    }
    KT_EQ_INT(fclose(f), 0);
}

/* Text on standard error, then a crash: the text is out already. */
static void crash_after_stderr(void)
{
    fprintf(stderr, "line %d\n", 1);
    fputs("line 2\n", stderr);
    fwrite("line 3\n", 1, 7, stderr);
    fputc('!', stderr);
    fputc('\n', stderr);
    *(volatile int *)0 = 1;
}

int main(int argc, char **argv)
{
    mode = argc > 1 ? argv[1] : "";
    if (strcmp(mode, "sparse") == 0) {
        static const kt_fn fns[] = {positions_past_4_gib};
        return kt_run(fns, 1, "positions_past_4_gib");
    }
    if (strcmp(mode, "append") == 0) {
        /* The first program starts the second, which appends at the same
           time, and waits for it at the end. */
        FILE *other = NULL;
        if (argc > 2) {
            tag = argv[2];
        } else {
            char command[512];
            snprintf(command, sizeof command, "\"%s\" append B", argv[0]);
            other = popen(command, "r");
            if (!other) return 3;
            tag = "A";
        }
        static const kt_fn fns[] = {append_through_fdopen};
        int status = kt_run(fns, 1, "append_through_fdopen");
        if (other && pclose(other) != 0) status = 1;
        return status;
    }
    if (strcmp(mode, "crash") == 0) {
        crash_after_stderr();
        return 0;
    }
    if (strcmp(mode, "write") == 0) {
        static const kt_fn fns[] = {write_pattern};
        return kt_run(fns, 1, "write_pattern");
    }
    if (strcmp(mode, "read") == 0) {
        static const kt_fn fns[] = {read_lines};
        return kt_run(fns, 1, "read_lines");
    }
    if (strcmp(mode, "exit") == 0 || strcmp(mode, "return") == 0) {
        static const kt_fn fns[] = {leave_buffered};
        int status = kt_run(fns, 1, "leave_buffered");
        if (strcmp(mode, "exit") == 0) exit(status);
        return status;
    }
    return 2;
}
