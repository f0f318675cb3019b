/* Formatted output and input on files opened by name: fprintf and vfprintf
 * write exactly what snprintf gives for the same format, also when the
 * output crosses the stream buffer many times over and when it is mixed with
 * seeks; fscanf reads back what was written; a stream that is not open for
 * the direction refuses with EBADF and sets its error indicator. */
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kelto_test.h"

static const char *const name = "T:printf_files";

static char *read_all(const char *file, long *size)
{
    FILE *f = fopen(file, "rb");
    KT_CHECK(f != NULL);
    if (!f) return NULL;
    KT_EQ_INT(fseek(f, 0, SEEK_END), 0);
    long n = ftell(f);
    rewind(f);
    char *buf = malloc((size_t)n + 1);
    KT_CHECK(buf != NULL);
    KT_EQ_INT((long)fread(buf, 1, (size_t)n, f), n);
    buf[n] = 0;
    KT_EQ_INT(fclose(f), 0);
    *size = n;
    return buf;
}

static int via_vfprintf(FILE *f, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int n = vfprintf(f, fmt, ap);
    va_end(ap);
    return n;
}

/* One line of mixed conversions for record i; the same text from snprintf
   is what the file must hold. */
#define LINE_FORMAT "%05d|%-8s|%+.3e|%g|%#x|%c|%10.4f|%lld|%%\n"
#define LINE_ARGS(i) (i), words[(i) % 4], (i) * 1.25e-3, 1.0 / ((i) + 1), (unsigned)(i) * 2654435761u, \
                     'a' + (i) % 26, (i) * -3.0625, (long long)(i) * 1000000007LL

static const char *const words[4] = {"alpha", "be", "", "delta-long-word"};

KT_TEST(fprintf_writes_what_snprintf_gives)
{
    FILE *f = fopen(name, "w");
    KT_CHECK(f != NULL);
    if (!f) return;
    /* 20,000 lines: several times the stream buffer. */
    long expected_size = 0;
    for (int i = 0; i < 20000; i++) {
        int n = (i & 1) ? fprintf(f, LINE_FORMAT, LINE_ARGS(i)) : via_vfprintf(f, LINE_FORMAT, LINE_ARGS(i));
        char line[256];
        int m = snprintf(line, sizeof line, LINE_FORMAT, LINE_ARGS(i));
        if (n != m) {
            KT_EQ_INT(n, m);
            break;
        }
        expected_size += n;
    }
    KT_EQ_INT(ferror(f), 0);
    KT_EQ_INT(fclose(f), 0);

    long size = 0;
    char *text = read_all(name, &size);
    KT_EQ_INT(size, expected_size);
    if (text && size == expected_size) {
        char *p = text;
        for (int i = 0; i < 20000; i++) {
            char line[256];
            int m = snprintf(line, sizeof line, LINE_FORMAT, LINE_ARGS(i));
            if (memcmp(p, line, (size_t)m) != 0) {
                KT_CHECK(!"file line differs from snprintf");
                kt_put_int(i);
                break;
            }
            p += m;
        }
    }
    free(text);
}

KT_TEST(fprintf_after_seeks_overwrites_in_place)
{
    FILE *f = fopen(name, "w+");
    KT_CHECK(f != NULL);
    if (!f) return;
    KT_EQ_INT(fprintf(f, "%s", "0123456789abcdef"), 16);
    KT_EQ_INT(fseek(f, 4, SEEK_SET), 0);
    KT_EQ_INT(fprintf(f, "[%02d]", 7), 4);
    KT_EQ_INT(ftell(f), 8);
    KT_EQ_INT(fseek(f, 0, SEEK_END), 0);
    KT_EQ_INT(fprintf(f, "%.2f", 2.5), 4);
    rewind(f);
    char buf[64] = {0};
    KT_CHECK(fgets(buf, sizeof buf, f) != NULL);
    KT_CHECK(kt_streq(buf, "0123[07]89abcdef2.50"));
    KT_EQ_INT(fclose(f), 0);
}

KT_TEST(fscanf_reads_back_what_fprintf_wrote)
{
    FILE *f = fopen(name, "w+");
    KT_CHECK(f != NULL);
    if (!f) return;
    for (int i = 0; i < 1000; i++) fprintf(f, "%d %s %.17g\n", i * 37 - 500, words[i % 4][0] ? words[i % 4] : "-", i / 7.0);
    rewind(f);
    int bad = 0;
    for (int i = 0; i < 1000; i++) {
        int v;
        char w[32];
        double d;
        if (fscanf(f, "%d %31s %lf", &v, w, &d) != 3 || v != i * 37 - 500 || d != i / 7.0 ||
            strcmp(w, words[i % 4][0] ? words[i % 4] : "-") != 0) {
            bad++;
        }
    }
    KT_EQ_INT(bad, 0);
    int v;
    KT_EQ_INT(fscanf(f, "%d", &v), EOF);
    KT_CHECK(feof(f) != 0);
    KT_EQ_INT(fclose(f), 0);
}

KT_TEST(wrong_direction_is_refused)
{
    FILE *f = fopen(name, "w");
    KT_CHECK(f != NULL);
    if (!f) return;
    KT_EQ_INT(fputs("12 34\n", f), 0);
    int v;
    errno = 0;
    KT_EQ_INT(fscanf(f, "%d", &v), EOF);
    KT_CHECK(ferror(f) != 0);
    KT_EQ_INT(fclose(f), 0);

    f = fopen(name, "r");
    KT_CHECK(f != NULL);
    if (!f) return;
    errno = 0;
    KT_CHECK(fprintf(f, "%d", 5) < 0);
    KT_EQ_INT(errno, EBADF);
    KT_CHECK(ferror(f) != 0);
    clearerr(f);
    /* the refused write left the input as it was */
    KT_EQ_INT(fscanf(f, "%d", &v), 1);
    KT_EQ_INT(v, 12);
    KT_EQ_INT(fclose(f), 0);
    KT_EQ_INT(remove(name), 0);
}

KT_MAIN(fprintf_writes_what_snprintf_gives, fprintf_after_seeks_overwrites_in_place,
        fscanf_reads_back_what_fprintf_wrote, wrong_direction_is_refused)
