/* Child programs: system, spawnv waiting and not waiting, spawnvpe with its
 * descriptors and directory, waitpid and wait with their statuses, and the
 * child map left empty after the waits. The children are this program
 * started again with a role as its arguments; each ends on its own within a
 * second, which bounds every blocking wait here. */
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kelto_test.h"

namespace {

const char *self_path;

/* The arguments the "args" role expects after its role word. */
const char *const odd_arguments[] = {"plain", "with blank", "star*", "both * and blank",
                                     "quote\"inside", "tab\there", "last"};
const unsigned odd_count = sizeof odd_arguments / sizeof odd_arguments[0];

int other_main(int argc, char **argv)
{
    const char *role = argv[1];
    if (!strcmp(role, "exit")) {
        if (argc > 3) usleep(atoi(argv[3]) * 1000);
        return atoi(argv[2]);
    }
    if (!strcmp(role, "args")) {
        /* The empty argument was left out by spawnv. */
        if (static_cast<unsigned>(argc) != odd_count + 2) return 100 + argc;
        for (unsigned i = 0; i < odd_count; i++)
            if (strcmp(argv[i + 2], odd_arguments[i])) return 1 + i;
        return 0;
    }
    if (!strcmp(role, "abort")) abort();
    if (!strcmp(role, "term")) {
        raise(SIGTERM);
        return 0;
    }
    if (!strcmp(role, "print")) {
        printf("printed by the child\n");
        return 3;
    }
    if (!strcmp(role, "cwd")) {
        /* Its current directory ends in the name given. */
        char buf[1024];
        if (!getcwd(buf, sizeof buf)) return 2;
        size_t n = strlen(buf), m = strlen(argv[2]);
        return n >= m && !strcmp(buf + n - m, argv[2]) ? 0 : 1;
    }
    return 99;
}

/* argv of a child of this program: the unused first element, then the
   role and its words. */
struct child_args {
    const char *v[16];
    child_args(const char *a, const char *b = nullptr, const char *c = nullptr)
    {
        unsigned n = 0;
        v[n++] = "unused";
        v[n++] = a;
        if (b) v[n++] = b;
        if (c) v[n++] = c;
        v[n] = nullptr;
    }
    char *const *get() { return const_cast<char *const *>(v); }
};

/* waitpid with WNOHANG until the child has ended, up to about 5 s. */
pid_t wait_bounded(pid_t pid, int *status)
{
    for (int i = 0; i < 500; i++) {
        pid_t r = waitpid(pid, status, WNOHANG);
        if (r != 0) return r;
        usleep(10000);
    }
    return 0;
}

void expect_no_children()
{
    int status = 77;
    errno = 0;
    KT_EQ_INT(waitpid(-1, &status, WNOHANG), -1);
    KT_EQ_INT(errno, ECHILD);
    KT_EQ_INT(status, 0);
}

KT_TEST(system_runs_a_command)
{
    KT_EQ_INT(system(nullptr), 1);
    char line[512];
    snprintf(line, sizeof line, "\"%s\" exit 7", self_path);
    KT_EQ_INT(system(line), 7);
    snprintf(line, sizeof line, "\"%s\" exit 0", self_path);
    KT_EQ_INT(system(line), 0);
    /* A command nobody knows: the shell's failure code. */
    KT_EQ_INT(system("no-such-command-here"), 10);
    /* system leaves no child behind. */
    expect_no_children();
}

KT_TEST(spawnv_waiting)
{
    child_args seven("exit", "7");
    KT_EQ_INT(spawnv(P_WAIT, self_path, seven.get()), 7);
    child_args zero("exit", "0");
    errno = 55;
    KT_EQ_INT(spawnv(P_WAIT, self_path, zero.get()), 0);
    KT_EQ_INT(errno, 0);
    /* The arguments arrive as they were given (blanks, stars, quotes); the
       empty one is left out. */
    const char *v[16] = {"unused", "args"};
    unsigned n = 2;
    for (unsigned i = 0; i < odd_count; i++) {
        if (i == 3) v[n++] = "";
        v[n++] = odd_arguments[i];
    }
    v[n] = nullptr;
    KT_EQ_INT(spawnv(P_WAIT, self_path, const_cast<char *const *>(v)), 0);
    KT_EQ_INT(spawnvp(P_WAIT, self_path, seven.get()), 7);
    /* A child that was waited for is not reported again. */
    expect_no_children();
}

KT_TEST(spawnv_not_waiting)
{
    child_args late("exit", "5", "300");
    pid_t pid = spawnv(P_NOWAIT, self_path, late.get());
    KT_CHECK(pid > 0);
    KT_CHECK(pid != getpid());
    int status = -1;
    KT_EQ_INT(waitpid(pid, &status, WNOHANG), 0); /* still running */
    KT_EQ_INT(waitpid(pid, &status, 0), pid);
    KT_CHECK(WIFEXITED(status));
    KT_EQ_INT(WEXITSTATUS(status), 5);
    /* Reaped: the entry is gone. */
    KT_EQ_INT(waitpid(pid, &status, 0), -1);
    KT_EQ_INT(errno, ECHILD);

    /* WNOHANG after the end reaps it. */
    child_args quick("exit", "9");
    pid = spawnv(P_NOWAIT, self_path, quick.get());
    KT_CHECK(pid > 0);
    KT_EQ_INT(wait_bounded(pid, &status), pid);
    KT_EQ_INT(status, 9);
    expect_no_children();
}

KT_TEST(wait_for_several)
{
    struct {
        const char *code, *delay;
        pid_t pid;
        int seen;
    } kids[] = {{"11", "400", 0, 0}, {"12", "50", 0, 0}, {"13", "200", 0, 0}};
    for (auto &k : kids) {
        child_args a("exit", k.code, k.delay);
        k.pid = spawnv(P_NOWAIT, self_path, a.get());
        KT_CHECK(k.pid > 0);
    }
    for (int round = 0; round < 3; round++) {
        int status = -1;
        pid_t got = wait(&status);
        bool known = false;
        for (auto &k : kids)
            if (k.pid == got) {
                known = true;
                k.seen++;
                KT_EQ_INT(status, atoi(k.code));
            }
        KT_CHECK(known);
    }
    for (auto &k : kids) KT_EQ_INT(k.seen, 1);
    int status;
    KT_EQ_INT(wait(&status), -1);
    KT_EQ_INT(errno, ECHILD);
}

KT_TEST(abnormal_ends)
{
    /* abort and a terminating signal end the child; the status is its
       return code as the macros read it. */
    const char *roles[] = {"abort", "term"};
    for (const char *role : roles) {
        child_args a(role);
        pid_t pid = spawnv(P_NOWAIT, self_path, a.get());
        KT_CHECK(pid > 0);
        int status = 0;
        KT_EQ_INT(wait_bounded(pid, &status), pid);
        KT_CHECK(WIFEXITED(status));
        KT_EQ_INT(WEXITSTATUS(status), 20);
        KT_CHECK(!WIFSIGNALED(status));
    }
    expect_no_children();
}

KT_TEST(spawnvpe_descriptors_and_directory)
{
    /* The child's output goes to the descriptor given. */
    int fd = open("child.out", O_CREAT | O_TRUNC | O_RDWR, 0644);
    KT_CHECK(fd >= 0);
    child_args print("print");
    pid_t pid = spawnvpe(self_path, print.get(), nullptr, nullptr, -1, fd, -1);
    KT_CHECK(pid > 0);
    int status = -1;
    KT_EQ_INT(wait_bounded(pid, &status), pid);
    KT_EQ_INT(status, 3);
    char buf[64] = {0};
    KT_EQ_INT(lseek(fd, 0, SEEK_SET), 0);
    KT_EQ_INT(read(fd, buf, sizeof buf), 21);
    KT_EQ_STR(buf, "printed by the child\n");
    close(fd);
    unlink("child.out");

    /* All three -1: the child runs against NIL:. */
    pid = spawnvpe(self_path, print.get(), nullptr, nullptr, -1, -1, -1);
    KT_CHECK(pid > 0);
    KT_EQ_INT(wait_bounded(pid, &status), pid);
    KT_EQ_INT(status, 3);

    /* Its current directory. */
    KT_EQ_INT(mkdir("spawn.dir", 0755), 0);
    child_args cwd("cwd", "spawn.dir");
    pid = spawnvpe(self_path, cwd.get(), nullptr, "spawn.dir", -1, -1, -1);
    KT_CHECK(pid > 0);
    KT_EQ_INT(wait_bounded(pid, &status), pid);
    KT_EQ_INT(status, 0);
    rmdir("spawn.dir");

    /* Bad input. */
    KT_EQ_INT(spawnvpe(self_path, print.get(), nullptr, nullptr, 99, -1, -1), -1);
    KT_EQ_INT(errno, EBADF);
    KT_EQ_INT(spawnvpe(self_path, print.get(), nullptr, "no such dir", -1, -1, -1), -1);
    KT_EQ_INT(errno, ENOENT);
    expect_no_children();
}

KT_TEST(bad_input)
{
    child_args a("exit", "1");
    errno = 0;
    KT_EQ_INT(spawnv(0, self_path, a.get()), -1);
    KT_EQ_INT(errno, ENOSYS);
    KT_EQ_INT(spawnv(3, self_path, a.get()), -1);
    KT_EQ_INT(errno, ENOSYS);
    KT_EQ_INT(spawnv(P_WAIT, self_path, nullptr), -1);
    KT_EQ_INT(errno, EFAULT);
    KT_EQ_INT(spawnv(P_WAIT, nullptr, a.get()), -1);
    KT_EQ_INT(errno, EFAULT);
    KT_EQ_INT(spawnv(P_WAIT, "", a.get()), -1);
    KT_EQ_INT(errno, ENOENT);
    KT_EQ_INT(spawnvpe(self_path, nullptr, nullptr, nullptr, -1, -1, -1), -1);
    KT_EQ_INT(errno, EFAULT);
    /* A missing program run through the shell: its failure code. */
    KT_EQ_INT(spawnv(P_WAIT, "no-such-program", a.get()), 10);

    int status = 5;
    KT_EQ_INT(waitpid(-1, &status, 2), -1);
    KT_EQ_INT(errno, EINVAL);
    KT_EQ_INT(waitpid(12345, &status, 0), -1);
    KT_EQ_INT(errno, ECHILD);
    KT_EQ_INT(waitpid(-1, nullptr, 0), -1);
    KT_EQ_INT(errno, ECHILD);
    KT_EQ_INT(wait(nullptr), -1);
    KT_EQ_INT(errno, ECHILD);
    /* A pid that is not a child while a child runs. */
    child_args late("exit", "4", "100");
    pid_t pid = spawnv(P_NOWAIT, self_path, late.get());
    KT_EQ_INT(waitpid(getpid(), &status, WNOHANG), -1);
    KT_EQ_INT(errno, ECHILD);
    KT_EQ_INT(waitpid(-7, &status, WNOHANG), -1);
    KT_EQ_INT(errno, ECHILD);
    KT_EQ_INT(wait(nullptr), pid);
}

} // namespace

int main(int argc, char **argv)
{
    self_path = argv[0];
    if (argc > 1) return other_main(argc, argv);
    static const kt_fn tests[] = {system_runs_a_command,  spawnv_waiting, spawnv_not_waiting,
                                  wait_for_several,       abnormal_ends,
                                  spawnvpe_descriptors_and_directory, bad_input};
    return kt_run(tests, sizeof tests / sizeof tests[0],
                  "system_runs_a_command, spawnv_waiting, spawnv_not_waiting, wait_for_several, "
                  "abnormal_ends, spawnvpe_descriptors_and_directory, bad_input");
}
