/* The exec family: a program run in place of the caller (inside its
 * process), its arguments and environment, the PATH search of execvp, a
 * script with an interpreter line, and the failures after which the caller
 * goes on. The programs that call exec are children of the test (spawnv
 * with waiting), so the test reads their end as a status. */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "kelto_test.h"
#include "dos_access.h"

namespace {

const char *self_path;
char self_name[512]; /* the system's form: HOST:... */
char self_dir[512];
const char *self_leaf;

int other_main(int argc, char **argv)
{
    const char *role = argv[1];
    if (!strcmp(role, "exit")) return atoi(argv[2]);
    if (!strcmp(role, "check")) {
        /* The arguments and the environment the caller left. */
        if (argc != 5 || strcmp(argv[2], "two words") || strcmp(argv[3], "star*")) return 1;
        const char *v = getenv("EXEC_TEST");
        if (!v || strcmp(v, argv[4])) return 2;
        return 0;
    }
    if (!strcmp(role, "script")) {
        /* Run as the interpreter: its option, the script's path, the
           arguments. */
        if (argc != 5 || strcmp(argv[2], "script.file") || strcmp(argv[3], "one") ||
            strcmp(argv[4], "two"))
            return 30 + argc;
        return 0;
    }
    if (!strcmp(role, "execv")) {
        const char *v[] = {"x", "check", "two words", "star*", "passed on", nullptr};
        execv(self_name, const_cast<char *const *>(v));
        return 50 + errno;
    }
    if (!strcmp(role, "execl")) {
        execl(self_name, "x", "exit", "6", (char *)nullptr);
        return 50 + errno;
    }
    if (!strcmp(role, "execvp")) {
        /* A directory that lacks the program first, then the right one. */
        char path[600];
        snprintf(path, sizeof path, "RAM:;%s", self_dir);
        setenv("PATH", path, 1);
        setenv("PATH_SEPARATOR", ";", 1);
        const char *v[] = {"x", "exit", "8", nullptr};
        execvp(self_leaf, const_cast<char *const *>(v));
        return 50 + errno;
    }
    if (!strcmp(role, "execvp-passes-over")) {
        /* Entries that cannot hold the program come first: a file, a
           volume that does not exist, a directory that does not exist. */
        char path[1800];
        snprintf(path, sizeof path, "%s;NOVOLUME:;RAM:missing-dir;%s", self_name, self_dir);
        setenv("PATH", path, 1);
        setenv("PATH_SEPARATOR", ";", 1);
        const char *v[] = {"x", "exit", "9", nullptr};
        execvp(self_leaf, const_cast<char *const *>(v));
        return 50 + errno;
    }
    if (!strcmp(role, "execvp-current")) {
        /* "." and the empty entry are the current directory. */
        if (chdir(self_dir) != 0) return 98;
        setenv("PATH", argv[2], 1);
        setenv("PATH_SEPARATOR", ";", 1);
        const char *v[] = {"x", "exit", argv[3], nullptr};
        execvp(self_leaf, const_cast<char *const *>(v));
        return 50 + errno;
    }
    if (!strcmp(role, "execlp")) {
        setenv("PATH", self_dir, 1);
        setenv("PATH_SEPARATOR", ";", 1);
        execlp(self_leaf, "x", "exit", "4", (char *)nullptr);
        return 50 + errno;
    }
    if (!strcmp(role, "resident")) {
        const char *v[] = {"x", "exit", argv[3], nullptr};
        execv(argv[2], const_cast<char *const *>(v));
        return 50 + errno;
    }
    if (!strcmp(role, "run-script")) {
        const char *v[] = {"x", "one", "two", nullptr};
        execv("script.file", const_cast<char *const *>(v));
        return 50 + errno;
    }
    return 99;
}

int run_child(const char *role, const char *a = nullptr, const char *b = nullptr)
{
    const char *v[] = {"unused", role, a, b, nullptr};
    return spawnv(P_WAIT, self_path, const_cast<char *const *>(v));
}


KT_TEST(resident_commands)
{
    /* This program entered three times in the resident list. */
    BPTR seg = dos()->LoadSeg(dos(), self_name);
    KT_CHECK(seg != 0);
    KT_CHECK(dos()->AddSegment(dos(), "ResTest", seg, 0));
    KT_CHECK(dos()->AddSegment(dos(), "ResSystem", seg, CMD_SYSTEM));
    KT_CHECK(dos()->AddSegment(dos(), "ResInternal", seg, CMD_INTERNAL));
    /* A user entry is found without regard to case and counted while it
       runs. */
    KT_EQ_INT(run_child("resident", "restest", "12"), 12);
    ResidentSegment *user = dos()->FindSegment(dos(), "ResTest", nullptr, FALSE);
    KT_CHECK(user != nullptr);
    if (user) KT_EQ_INT(user->use_count, 0);
    /* A system entry with count -2 is taken; one with -1 is refused and the
       file system has no such program. */
    KT_EQ_INT(run_child("resident", "ResInternal", "13"), 13);
    KT_EQ_INT(run_child("resident", "ResSystem", "14"), 50 + ENOENT);
}

KT_TEST(exec_replaces_the_program)
{
    /* A variable of the system's environment reaches the new program. */
    int fd = open("ENV:EXEC_TEST", O_CREAT | O_TRUNC | O_WRONLY, 0644);
    KT_CHECK(fd >= 0);
    KT_EQ_INT(write(fd, "passed on", 9), 9);
    close(fd);
    KT_EQ_INT(run_child("execv"), 0);
    KT_EQ_INT(run_child("execl"), 6);
    KT_EQ_INT(run_child("execvp"), 8);
    KT_EQ_INT(run_child("execlp"), 4);
    KT_EQ_INT(run_child("execvp-passes-over"), 9);
    KT_EQ_INT(run_child("execvp-current", "RAM:;.", "10"), 10);
    KT_EQ_INT(run_child("execvp-current", "RAM:;;RAM:", "11"), 11);
    unlink("ENV:EXEC_TEST");
}

KT_TEST(script_with_interpreter_line)
{
    int fd = open("script.file", O_CREAT | O_TRUNC | O_WRONLY, 0755);
    KT_CHECK(fd >= 0);
    char line[600];
    int n = snprintf(line, sizeof line, "#!  %s   script  \nrest of the script\n", self_name);
    KT_EQ_INT(write(fd, line, n), n);
    close(fd);
    KT_EQ_INT(run_child("run-script"), 0);

    /* An interpreter line naming no program that exists. */
    fd = open("script.file", O_CREAT | O_TRUNC | O_WRONLY, 0755);
    n = snprintf(line, sizeof line, "#!no-such-interpreter\n");
    KT_EQ_INT(write(fd, line, n), n);
    close(fd);
    const char *v[] = {"x", nullptr};
    errno = 0;
    KT_EQ_INT(execv("script.file", const_cast<char *const *>(v)), -1);
    KT_EQ_INT(errno, ENOENT);
    unlink("script.file");
}

KT_TEST(failures_return_to_the_caller)
{
    const char *v[] = {"x", "exit", "1", nullptr};
    char *const *argv = const_cast<char *const *>(v);
    errno = 0;
    KT_EQ_INT(execv("no-such-program", argv), -1);
    KT_EQ_INT(errno, ENOENT);
    KT_EQ_INT(execve(nullptr, argv, nullptr), -1);
    KT_EQ_INT(errno, EFAULT);
    KT_EQ_INT(execv("", argv), -1);
    KT_EQ_INT(errno, ENOENT);
    KT_EQ_INT(execvp(nullptr, argv), -1);
    KT_EQ_INT(errno, ENOENT);
    KT_EQ_INT(execvp("", argv), -1);
    KT_EQ_INT(errno, ENOENT);
    setenv("PATH", "RAM:", 1);
    setenv("PATH_SEPARATOR", ";", 1);
    KT_EQ_INT(execvp("no-such-program", argv), -1);
    KT_EQ_INT(errno, ENOENT);
    KT_EQ_INT(execlp("no-such-program", "x", (char *)nullptr), -1);
    KT_EQ_INT(errno, ENOENT);
    /* Found nowhere, through the built-in list (PATH unset) or a list of
       entries that cannot hold it: ENOENT. */
    unsetenv("PATH");
    unsetenv("PATH_SEPARATOR");
    errno = 0;
    KT_EQ_INT(execvp("no-such-program", argv), -1);
    KT_EQ_INT(errno, ENOENT);
    char list[1200];
    snprintf(list, sizeof list, "%s;NOVOLUME:;RAM:missing-dir;;.", self_name);
    setenv("PATH", list, 1);
    setenv("PATH_SEPARATOR", ";", 1);
    errno = 0;
    KT_EQ_INT(execvp("no-such-program", argv), -1);
    KT_EQ_INT(errno, ENOENT);
    /* A text file that is no script and no program. */
    int fd = open("plain.txt", O_CREAT | O_TRUNC | O_WRONLY, 0644);
    KT_EQ_INT(write(fd, "hello\n", 6), 6);
    close(fd);
    KT_EQ_INT(execv("plain.txt", argv), -1);
    KT_EQ_INT(errno, ENOENT);
    unlink("plain.txt");
    /* A directory. */
    KT_EQ_INT(execv("RAM:", argv), -1);
    KT_CHECK(errno != 0);
}

} // namespace

int main(int argc, char **argv)
{
    self_path = argv[0];
    snprintf(self_name, sizeof self_name, "HOST:%s", self_path + 1);
    strcpy(self_dir, self_name);
    /* A program found by its name alone (in the current directory) has no
       directory in its name. */
    char *slash = strrchr(self_dir, '/');
    if (slash) *slash = 0;
    self_leaf = strrchr(self_path, '/') ? strrchr(self_path, '/') + 1 : self_path;
    if (argc > 1) return other_main(argc, argv);
    static const kt_fn tests[] = {exec_replaces_the_program, script_with_interpreter_line,
                                  resident_commands, failures_return_to_the_caller};
    return kt_run(tests, sizeof tests / sizeof tests[0],
                  "exec_replaces_the_program, script_with_interpreter_line, "
                  "resident_commands, failures_return_to_the_caller");
}
