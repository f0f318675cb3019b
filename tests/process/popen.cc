/* popen and pclose: reading a child's whole output, feeding its input until
 * the end of file that pclose's close gives it, the child's status from
 * pclose, repeated rounds that leave nothing behind (the run's memory check
 * sees what is left), and bad modes and streams. The child is this program
 * started again with a role. */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kelto_test.h"

namespace {

const char *self_path;

int other_main(int, char **argv)
{
    const char *role = argv[1];
    if (!strcmp(role, "print")) {
        /* 20,000 numbered lines, then the code 5. */
        for (int i = 0; i < 20000; i++) printf("line %d\n", i);
        return 5;
    }
    if (!strcmp(role, "count")) {
        /* Reads its input to the end; the code says whether it got all. */
        long bytes = 0;
        int c;
        while ((c = getchar()) != EOF) bytes += c == 'x';
        return bytes == 100000 ? 0 : 1;
    }
    if (!strcmp(role, "silent")) return 0;
    return 99;
}

FILE *start(const char *role, const char *mode)
{
    char line[512];
    snprintf(line, sizeof line, "\"%s\" %s", self_path, role);
    return popen(line, mode);
}

KT_TEST(reading_the_whole_output)
{
    FILE *f = start("print", "r");
    KT_CHECK(f != nullptr);
    if (!f) return;
    char buf[64], want[64];
    int lines = 0;
    bool in_order = true;
    while (fgets(buf, sizeof buf, f)) {
        snprintf(want, sizeof want, "line %d\n", lines);
        if (strcmp(buf, want)) in_order = false;
        lines++;
    }
    KT_EQ_INT(lines, 20000);
    KT_CHECK(in_order);
    KT_EQ_INT(pclose(f), 5);
    /* The child was reaped by pclose. */
    KT_EQ_INT(waitpid(-1, nullptr, WNOHANG), -1);
    KT_EQ_INT(errno, ECHILD);
}

KT_TEST(feeding_the_input)
{
    FILE *f = start("count", "w");
    KT_CHECK(f != nullptr);
    if (!f) return;
    for (int i = 0; i < 100000; i++) fputc('x', f);
    /* The child ends only at end of file: pclose must close first. */
    KT_EQ_INT(pclose(f), 0);
}

KT_TEST(rounds_leave_nothing)
{
    for (int i = 0; i < 20; i++) {
        FILE *f = start("silent", i % 2 ? "r" : "w");
        KT_CHECK(f != nullptr);
        if (!f) return;
        if (i % 2) KT_EQ_INT(fgetc(f), EOF);
        KT_EQ_INT(pclose(f), 0);
    }
    KT_EQ_INT(waitpid(-1, nullptr, WNOHANG), -1);
    KT_EQ_INT(errno, ECHILD);
}

KT_TEST(bad_input)
{
    const char *bad_modes[] = {"r+", "wb+", "x", "", "+"};
    KT_FOR_CASES(i, bad_modes)
    {
        errno = 0;
        KT_EQ_PTR(start("silent", bad_modes[i]), nullptr);
        KT_EQ_INT(errno, EINVAL);
    }
    KT_EQ_PTR(popen(nullptr, "r"), nullptr);
    KT_EQ_INT(errno, EFAULT);
    KT_EQ_PTR(popen("x", nullptr), nullptr);
    KT_EQ_INT(errno, EFAULT);
    KT_EQ_INT(pclose(nullptr), -1);
    KT_EQ_INT(errno, EFAULT);
    /* "rb" is accepted. */
    FILE *f = start("silent", "rb");
    KT_CHECK(f != nullptr);
    if (f) KT_EQ_INT(pclose(f), 0);
    /* A stream that is no popen stream. */
    FILE *plain = fopen("plain.file", "w");
    KT_CHECK(plain != nullptr);
    KT_EQ_INT(pclose(plain), -1);
    KT_EQ_INT(errno, ECHILD);
    fclose(plain);
    remove("plain.file");
    /* An unknown command: the shell's failure code. */
    f = popen("no-such-command-here", "r");
    KT_CHECK(f != nullptr);
    if (f) {
        KT_EQ_INT(fgetc(f), EOF);
        KT_EQ_INT(pclose(f), 10);
    }
}

} // namespace

int main(int argc, char **argv)
{
    self_path = argv[0];
    if (argc > 1) return other_main(argc, argv);
    static const kt_fn tests[] = {reading_the_whole_output, feeding_the_input,
                                  rounds_leave_nothing, bad_input};
    return kt_run(tests, sizeof tests / sizeof tests[0],
                  "reading_the_whole_output, feeding_the_input, rounds_leave_nothing, bad_input");
}
