/* Copies one file to another with open, read and write: copy FROM TO.
 * Each failure is reported with the name and the text of its errno, and
 * the status is 10 (20 for a wrong command line). The copy is made in
 * blocks of 64 KiB; a short write is an error, not a silent loss. */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static char block[65536];

static int report(const char *what, const char *name)
{
    int error = errno;
    fputs("copy: ", stderr);
    fputs(what, stderr);
    fputs(" ", stderr);
    fputs(name, stderr);
    fputs(": ", stderr);
    fputs(strerror(error), stderr);
    fputs("\n", stderr);
    return 10;
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        fputs("usage: copy FROM TO\n", stderr);
        return 20;
    }
    int in = open(argv[1], O_RDONLY);
    if (in < 0) return report("cannot open", argv[1]);
    int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) {
        int status = report("cannot create", argv[2]);
        close(in);
        return status;
    }
    int status = 0;
    for (;;) {
        ssize_t n = read(in, block, sizeof block);
        if (n == 0) break;
        if (n < 0) {
            status = report("cannot read", argv[1]);
            break;
        }
        ssize_t done = 0;
        while (done < n) {
            ssize_t w = write(out, block + done, (size_t)(n - done));
            if (w <= 0) {
                if (w == 0) errno = ENOSPC;
                status = report("cannot write", argv[2]);
                break;
            }
            done += w;
        }
        if (status) break;
    }
    close(in);
    if (close(out) != 0 && !status) status = report("cannot close", argv[2]);
    return status;
}
