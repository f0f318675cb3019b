/* Writing to a file system that fills up: run_filling_disk.sh mounts a
 * 64 KiB tmpfs and runs this source twice on it, built against the host's
 * C library (REFERENCE, the directory as its argument) and as a test of this
 * library (the tmpfs assigned as FULL:, glibc's lines on standard input).
 * Each scenario writes a file past the end of the space in 100-byte pieces
 * over a 5001-byte buffer (so that the two libraries write the same
 * blocks) and reports the calls that failed (with errno), the first error
 * flag, fclose, the size the file has and whether it holds what was written
 * without a hole; the test compares each line with glibc's. */
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#ifndef REFERENCE
#include "kelto_test.h"
#endif

enum { piece = 100, buffer_size = 5001, most = 200000 };

static unsigned char data[most], back[most];
static char stream_buffer[buffer_size];
static const char *directory;

#ifdef REFERENCE
static void report(const char *line)
{
    printf("%s\n", line);
}
#else
static int lines = 0;
/* Compares one line with the next of glibc's. */
static void report(const char *line)
{
    char want[128];
    if (!fgets(want, sizeof want, stdin)) want[0] = '\0';
    size_t n = strlen(want);
    if (n && want[n - 1] == '\n') want[n - 1] = '\0';
    kt_state.row = lines++;
    KT_EQ_STR(line, want);
    kt_state.row = -1;
}
#endif

static const char *error_name(int e)
{
    static char text[16];
    if (e == ENOSPC) return "ENOSPC";
    snprintf(text, sizeof text, "%d", e);
    return text;
}

static void reportf(const char *what, long k, long result, int e)
{
    char line[128];
    snprintf(line, sizeof line, "%s %ld: %ld %s", what, k, result, error_name(e));
    report(line);
}

/* What the file holds: its size and whether it is the written data's start. */
static void report_file(const char *name)
{
    struct stat st;
    char line[128];
    long size = stat(name, &st) == 0 ? (long)st.st_size : -1;
    FILE *f = fopen(name, "r");
    size_t got = f ? fread(back, 1, sizeof back, f) : 0;
    if (f) fclose(f);
    snprintf(line, sizeof line, "size %ld, read %lu, %s", size, (unsigned long)got,
             memcmp(back, data, got) == 0 ? "the data's start" : "not the data's start");
    report(line);
    remove(name);
}

/* kind 0: fwrite pieces; 1: fwrite and fflush after each; 2: fputc bytes. */
static void scenario(const char *title, int kind, long total)
{
    char name[256];
    snprintf(name, sizeof name, "%s%s", directory, title);
    report(title);
    FILE *f = fopen(name, "w");
    if (!f) {
        reportf("fopen", 0, 0, errno);
        return;
    }
    setvbuf(f, stream_buffer, _IOFBF, buffer_size);
    int flagged = 0;
    long calls = kind == 2 ? total : total / piece;
    for (long k = 0; k < calls; k++) {
        errno = 0;
        if (kind == 2) {
            int r = fputc(data[k], f);
            if (r != data[k]) reportf("fputc", k, r, errno);
        } else {
            size_t r = fwrite(data + k * piece, 1, piece, f);
            if (r != piece) reportf("fwrite", k, (long)r, errno);
            if (kind == 1) {
                errno = 0;
                int flushed = fflush(f);
                if (flushed != 0) reportf("fflush", k, flushed, errno);
            }
        }
        if (!flagged && ferror(f)) {
            flagged = 1;
            reportf("ferror", k, 1, 0);
        }
    }
    errno = 0;
    int closed = fclose(f);
    reportf("fclose", 0, closed, closed ? errno : 0);
    report_file(name);
}

static void run_all(void)
{
    for (unsigned long i = 0; i < most; i++) data[i] = (unsigned char)(i * 7 + i / 253);
    scenario("pieces", 0, 70000);
    scenario("flushed", 1, 70000);
    scenario("large", 0, most);
    scenario("bytes", 2, 70000);
    report("end");
}

#ifdef REFERENCE
int main(int argc, char **argv)
{
    if (argc < 2) return 2;
    directory = argv[1];
    run_all();
    return 0;
}
#else
KT_TEST(writes_past_the_end_of_the_space)
{
    directory = "FULL:";
    run_all();
}

KT_MAIN(writes_past_the_end_of_the_space)
#endif
