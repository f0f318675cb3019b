/* perror and the err and warn family: the mode (the program's argument)
 * picks the calls; run_file_test.sh compares the error output with the
 * exact texts and checks the exit status of the err forms, whose atexit
 * handler must still run. */
#include <err.h>
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void with_errno(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vwarn(format, args);
    va_end(args);
}

static void without_errno(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vwarnx(format, args);
    va_end(args);
}

static void exit_with_errno(int status, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    verr(status, format, args);
}

static void exit_without_errno(int status, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    verrx(status, format, args);
}

static void at_exit(void)
{
    fputs("atexit ran\n", stdout);
}

int main(int argc, char **argv)
{
    const char *mode = argc > 1 ? argv[1] : "";
    if (strcmp(mode, "reports") == 0) {
        errno = ENOENT;
        perror(NULL);
        errno = ENOENT;
        perror("");
        errno = ENOENT;
        perror("prefix");
        errno = 9999;
        perror("big");
        /* The first write of the line changes errno; the text is still
           that of the value at the call. */
        errno = ENOENT;
        warn("file %s", "a.txt");
        errno = EACCES;
        warn(NULL);
        warnx("count %d", 3);
        warnx(NULL);
        errno = ENOENT;
        with_errno("va %d %s", 1, "two");
        without_errno("vx %d", 2);
        return 0;
    }
    atexit(at_exit);
    if (strcmp(mode, "err") == 0) {
        errno = ENOENT;
        err(4, "open %s", "x");
    }
    if (strcmp(mode, "errx") == 0) errx(3, "bad %d", 7);
    if (strcmp(mode, "verr") == 0) {
        errno = EACCES;
        exit_with_errno(5, "v %s", "y");
    }
    if (strcmp(mode, "verrx") == 0) exit_without_errno(6, NULL);
    return 2;
}
