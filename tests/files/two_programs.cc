/* Two programs on one file (this program started again with a role as its
 * arguments): a holder and an unlinker, where only the unlinked object may
 * ever go and a new file under the old name stays; two lockers whose
 * partial unlocks split and merge ranges as POSIX record locks do; flock
 * waiting for another program's lock. Unix path mode throughout. */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kelto_test.h"
#include "lock_range.h"

namespace {

const char *self_path;
const char *const locked = "/tmp/ranges";

void put_file(const char *name, const char *text)
{
    int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        write(fd, text, strlen(text));
        close(fd);
    }
}

// The content of a file as text, "" when it is missing.
const char *text_of(const char *name)
{
    static char buffer[64];
    buffer[0] = 0;
    int fd = open(name, O_RDONLY);
    if (fd < 0) return "(missing)";
    int n = read(fd, buffer, sizeof buffer - 1);
    close(fd);
    buffer[n > 0 ? n : 0] = 0;
    return buffer;
}

// The hidden names that unlinked open files take, left in /tmp.
int leftovers()
{
    int n = 0;
    DIR *dir = opendir("/tmp");
    if (!dir) return -1;
    while (struct dirent *e = readdir(dir)) n += strncmp(e->d_name, ".kelto-deleted", 14) == 0;
    closedir(dir);
    return n;
}


int other_main(char **argv)
{
    const char *role = argv[1];
    if (!strcmp(role, "unlink-and-replace")) {
        // Unlinks a file another program holds open, then writes a new file
        // under the same name.
        if (unlink(argv[2]) != 0) return 1;
        if (access(argv[2], F_OK) == 0) return 2; // the name is free at once
        put_file(argv[2], "new");
        return strcmp(text_of(argv[2]), "new") == 0 ? 0 : 3;
    }
    if (!strcmp(role, "hold-unlink-replace")) {
        // Holds a file, unlinks it and writes a new one under its name; the
        // held descriptor stays open until the program ends.
        int fd = open(argv[2], O_RDONLY);
        if (fd < 0 || unlink(argv[2]) != 0) return 1;
        put_file(argv[2], "newer");
        char c;
        return read(fd, &c, 1) == 1 && c == 'o' ? 0 : 2;
    }
    if (!strcmp(role, "lock")) {
        // Tries a write lock: 0 granted, 1 refused (EAGAIN), 2 other error.
        int fd = open(locked, O_RDWR);
        struct flock l = range(F_WRLCK, atoi(argv[2]), atoi(argv[3]));
        if (fcntl(fd, F_SETLK, &l) == 0) return 0;
        return errno == EAGAIN ? 1 : 2;
    }
    if (!strcmp(role, "flock")) {
        // Waits for an exclusive flock, then leaves a mark.
        int fd = open(locked, O_RDWR);
        if (flock(fd, LOCK_EX) != 0) return 1;
        put_file("/tmp/flocked", "yes");
        return 0;
    }
    return 99;
}

// Starts this program with a role; the program's own name is an AmigaDOS
// name, given as such.
pid_t start(int mode, const char *role, const char *a = nullptr, const char *b = nullptr)
{
    const char *v[] = {"unused", role, a, b, nullptr};
    disable_unix_paths();
    pid_t r = spawnv(mode, self_path, const_cast<char *const *>(v));
    enable_unix_paths();
    return r;
}

int run(const char *role, const char *a = nullptr, const char *b = nullptr)
{
    return start(P_WAIT, role, a, b);
}

KT_TEST(an_unlinked_file_goes_and_a_new_one_under_its_name_stays)
{
    // Another program unlinks the file this one holds, then writes a new
    // file of the same name.
    put_file("/tmp/held", "old");
    int fd = open("/tmp/held", O_RDWR);
    KT_CHECK(fd >= 0);
    KT_EQ_INT(run("unlink-and-replace", "/tmp/held"), 0);
    KT_EQ_STR(text_of("/tmp/held"), "new");
    char back[4] = {};
    KT_EQ_INT(read(fd, back, 3), 3);
    KT_EQ_STR(back, "old");
    KT_EQ_INT(leftovers(), 1); // the unlinked file, still open here
    KT_EQ_INT(close(fd), 0);
    KT_EQ_STR(text_of("/tmp/held"), "new");
    KT_EQ_INT(leftovers(), 0);

    // One program holds, unlinks and replaces; the new file outlives its end.
    put_file("/tmp/held", "old");
    KT_EQ_INT(run("hold-unlink-replace", "/tmp/held"), 0);
    KT_EQ_STR(text_of("/tmp/held"), "newer");
    KT_EQ_INT(leftovers(), 0);

    // Within this program: the new file stays when the old one closes.
    put_file("/tmp/held", "old");
    fd = open("/tmp/held", O_RDONLY);
    int copy = dup(fd);
    KT_EQ_INT(unlink("/tmp/held"), 0);
    put_file("/tmp/held", "mine");
    KT_EQ_INT(close(fd), 0);
    KT_EQ_INT(leftovers(), 1);
    KT_EQ_INT(close(copy), 0);
    KT_EQ_STR(text_of("/tmp/held"), "mine");
    KT_EQ_INT(leftovers(), 0);
    unlink("/tmp/held");
}

KT_TEST(unlocking_part_of_a_range_splits_it)
{
    put_file(locked, "0123456789012345678901234567890123456789");
    int fd = open(locked, O_RDWR);
    struct flock l = range(F_WRLCK, 0, 30);
    KT_EQ_INT(fcntl(fd, F_SETLK, &l), 0);
    KT_EQ_INT(run("lock", "10", "10"), 1);

    // The middle of a lock: the rest on both sides stays locked.
    l = range(F_UNLCK, 10, 10);
    KT_EQ_INT(fcntl(fd, F_SETLK, &l), 0);
    struct {
        const char *start, *length;
        int answer;
    } const middle[] = {{"10", "10", 0}, {"9", "1", 1}, {"20", "1", 1}, {"0", "5", 1},
                        {"25", "5", 1},  {"30", "5", 0}};
    KT_FOR_CASES(i, middle) KT_EQ_INT(run("lock", middle[i].start, middle[i].length),
                                      middle[i].answer);
    // What the other process sees of the two pieces.
    struct flock probe = range(F_WRLCK, 10, 10);
    KT_EQ_INT(fcntl(fd, F_GETLK, &probe), 0);
    KT_EQ_INT(probe.l_type, F_UNLCK); // its own locks never conflict

    // An unlock over the two pieces and the gap between them.
    l = range(F_UNLCK, 5, 20);
    KT_EQ_INT(fcntl(fd, F_SETLK, &l), 0);
    struct {
        const char *start, *length;
        int answer;
    } const over_two[] = {{"5", "20", 0}, {"4", "1", 1}, {"25", "1", 1}, {"0", "30", 1}};
    KT_FOR_CASES(i, over_two) KT_EQ_INT(run("lock", over_two[i].start, over_two[i].length),
                                        over_two[i].answer);

    // The whole file (length 0) takes every lock.
    l = range(F_UNLCK, 0, 0);
    KT_EQ_INT(fcntl(fd, F_SETLK, &l), 0);
    KT_EQ_INT(run("lock", "0", "40"), 0);

    // Adjacent locks of one owner merge: one unlock of their union frees them.
    l = range(F_WRLCK, 0, 10);
    KT_EQ_INT(fcntl(fd, F_SETLK, &l), 0);
    l = range(F_WRLCK, 10, 10);
    KT_EQ_INT(fcntl(fd, F_SETLK, &l), 0);
    KT_EQ_INT(run("lock", "9", "2"), 1);
    l = range(F_UNLCK, 0, 20);
    KT_EQ_INT(fcntl(fd, F_SETLK, &l), 0);
    KT_EQ_INT(run("lock", "0", "20"), 0);

    // A lock to the end of the file, unlocked from a point on.
    l = range(F_WRLCK, 8, 0);
    KT_EQ_INT(fcntl(fd, F_SETLK, &l), 0);
    KT_EQ_INT(run("lock", "1000000", "1"), 1);
    l = range(F_UNLCK, 16, 0);
    KT_EQ_INT(fcntl(fd, F_SETLK, &l), 0);
    KT_EQ_INT(run("lock", "16", "100"), 0);
    KT_EQ_INT(run("lock", "15", "1"), 1);
    close(fd);
    KT_EQ_INT(run("lock", "0", "0"), 0);
}

KT_TEST(flock_waits_for_another_programs_lock)
{
    put_file(locked, "x");
    unlink("/tmp/flocked");
    int fd = open(locked, O_RDWR);
    KT_EQ_INT(flock(fd, LOCK_EX), 0);
    pid_t pid = start(P_NOWAIT, "flock");
    KT_CHECK(pid > 0);
    // The other program waits while the lock is held here.
    usleep(400000);
    int status = -1;
    KT_EQ_INT(waitpid(pid, &status, WNOHANG), 0);
    KT_EQ_INT(access("/tmp/flocked", F_OK), -1);
    KT_EQ_INT(flock(fd, LOCK_UN), 0);
    KT_EQ_INT(waitpid(pid, &status, 0), pid);
    KT_CHECK(WIFEXITED(status));
    KT_EQ_INT(WEXITSTATUS(status), 0);
    KT_EQ_STR(text_of("/tmp/flocked"), "yes");
    close(fd);
    unlink("/tmp/flocked");
}

} // namespace

int main(int argc, char **argv)
{
    self_path = argv[0];
    enable_unix_paths();
    if (argc > 1) return other_main(argv);
    static const kt_fn tests[] = {an_unlinked_file_goes_and_a_new_one_under_its_name_stays,
                                  unlocking_part_of_a_range_splits_it,
                                  flock_waits_for_another_programs_lock};
    return kt_run(tests, sizeof tests / sizeof tests[0],
                  "an_unlinked_file_goes_and_a_new_one_under_its_name_stays, "
                  "unlocking_part_of_a_range_splits_it, flock_waits_for_another_programs_lock");
}
