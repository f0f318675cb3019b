/* Record locks between two processes (the main process and a worker with a
 * process id of its own), fcntl's other commands, dup and dup2, lockf and
 * flock. */
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

#include "kelto_test.h"
#include "lock_range.h"
#include "worker.h"

namespace {

const char *const file_name = "T:locked";

int open_file()
{
    int fd = open(file_name, O_RDWR | O_CREAT, 0644);
    if (fd >= 0 && lseek(fd, 0, SEEK_END) == 0) write(fd, "0123456789abcdefghij", 20);
    return fd;
}


// The worker's requests: each opens its own descriptor of the file.
struct request {
    int cmd;
    struct flock lock;
    int result;
    int error;
    pid_t pid;
    bool keep_open; // the descriptor stays open (and locked) for later
    int fd;
};
request shared;

void other_process(worker::job *)
{
    shared.pid = getpid();
    int fd = shared.fd >= 0 ? shared.fd : open_file();
    errno = 0;
    shared.result = fcntl(fd, shared.cmd, &shared.lock);
    shared.error = errno;
    if (shared.keep_open) shared.fd = fd;
    else close(fd);
}

// Runs one request on another process and waits for it.
bool from_other_process(int cmd, struct flock lock, bool keep_open = false)
{
    shared.cmd = cmd;
    shared.lock = lock;
    shared.keep_open = keep_open;
    shared.result = -2;
    static worker::job job;
    if (!worker::start(&job, other_process, "lock worker")) return false;
    return worker::wait(&job);
}

KT_TEST(a_write_lock_keeps_another_process_out_until_the_holder_closes)
{
    shared.fd = -1;
    int fd = open_file();
    struct flock mine = range(F_WRLCK, 0, 10);
    KT_EQ_INT(fcntl(fd, F_SETLK, &mine), 0);

    // An overlapping request of another process fails at once.
    KT_CHECK(from_other_process(F_SETLK, range(F_WRLCK, 5, 10)));
    KT_EQ_INT(shared.result, -1);
    KT_EQ_INT(shared.error, EAGAIN);
    KT_CHECK(shared.pid != getpid());
    // Outside the range it succeeds.
    KT_CHECK(from_other_process(F_SETLK, range(F_WRLCK, 10, 5)));
    KT_EQ_INT(shared.result, 0);
    // F_GETLK names the holder.
    KT_CHECK(from_other_process(F_GETLK, range(F_RDLCK, 0, 0)));
    KT_EQ_INT(shared.result, 0);
    KT_EQ_INT(shared.lock.l_type, F_WRLCK);
    KT_EQ_INT(shared.lock.l_start, 0);
    KT_EQ_INT(shared.lock.l_len, 10);
    KT_EQ_INT(shared.lock.l_pid, getpid());
    // The holder itself sees no conflict with its own lock.
    struct flock probe = range(F_WRLCK, 0, 5);
    KT_EQ_INT(fcntl(fd, F_GETLK, &probe), 0);
    KT_EQ_INT(probe.l_type, F_UNLCK);
    // An unlock of part of the range frees that part only.
    struct flock other = range(F_UNLCK, 0, 5);
    KT_EQ_INT(fcntl(fd, F_SETLK, &other), 0);
    KT_CHECK(from_other_process(F_SETLK, range(F_WRLCK, 5, 10)));
    KT_EQ_INT(shared.error, EAGAIN);
    KT_CHECK(from_other_process(F_SETLK, range(F_WRLCK, 0, 5)));
    KT_EQ_INT(shared.result, 0);
    // Closing the holder's descriptor lets the other in.
    KT_EQ_INT(close(fd), 0);
    KT_CHECK(from_other_process(F_SETLK, range(F_WRLCK, 5, 10)));
    KT_EQ_INT(shared.result, 0);
}

KT_TEST(read_locks_share_and_write_locks_conflict_with_them)
{
    shared.fd = -1;
    int fd = open_file();
    struct flock mine = range(F_RDLCK, 0, 20);
    KT_EQ_INT(fcntl(fd, F_SETLK, &mine), 0);
    KT_CHECK(from_other_process(F_SETLK, range(F_RDLCK, 0, 20)));
    KT_EQ_INT(shared.result, 0);
    KT_CHECK(from_other_process(F_SETLK, range(F_WRLCK, 19, 1)));
    KT_EQ_INT(shared.result, -1);
    KT_EQ_INT(shared.error, EAGAIN);
    struct flock off = range(F_UNLCK, 0, 20);
    KT_EQ_INT(fcntl(fd, F_SETLK, &off), 0);
    KT_CHECK(from_other_process(F_SETLK, range(F_WRLCK, 19, 1)));
    KT_EQ_INT(shared.result, 0);
    close(fd);
}

struct waiter_state {
    int fd;
    int result;
};
waiter_state waiter;

void waiting_process(worker::job *)
{
    struct flock l = range(F_WRLCK, 0, 10);
    waiter.result = fcntl(waiter.fd, F_SETLKW, &l);
    close(waiter.fd);
}

KT_TEST(a_waiting_lock_is_granted_when_the_holder_lets_go)
{
    int fd = open_file();
    struct flock mine = range(F_WRLCK, 0, 10);
    KT_EQ_INT(fcntl(fd, F_SETLK, &mine), 0);
    waiter.fd = open_file();
    waiter.result = -2;
    static worker::job job;
    KT_CHECK(worker::start(&job, waiting_process, "lock waiter"));
    worker::dos()->Delay(worker::dos(), 10);
    KT_EQ_INT(__atomic_load_n(&job.done, __ATOMIC_SEQ_CST), 0); // still waiting
    struct flock off = range(F_UNLCK, 0, 10);
    KT_EQ_INT(fcntl(fd, F_SETLK, &off), 0);
    KT_CHECK(worker::wait(&job));
    KT_EQ_INT(waiter.result, 0);
    close(fd);
}

KT_TEST(flock_and_lockf_never_wait_on_a_conflict)
{
    shared.fd = -1;
    int fd = open_file();
    KT_EQ_INT(lockf(fd, F_TEST, 0), 0);
    KT_EQ_INT(flock(fd, LOCK_EX), 0);
    shared.fd = open_file();
    KT_CHECK(from_other_process(F_SETLK, range(F_RDLCK, 0, 1), true));
    KT_EQ_INT(shared.error, EAGAIN);
    KT_EQ_INT(flock(fd, LOCK_UN), 0);
    errno = 0;
    KT_EQ_INT(flock(fd, 3), -1);
    KT_EQ_INT(errno, EINVAL);
    errno = 0;
    KT_EQ_INT(lockf(fd, 9, 0), -1);
    KT_EQ_INT(errno, EINVAL);
    close(fd);
    close(shared.fd);
    shared.fd = -1;
}

KT_TEST(fcntl_commands_and_bad_requests)
{
    int fd = open_file();
    KT_EQ_INT(fcntl(fd, F_GETFD), 0);
    KT_EQ_INT(fcntl(fd, F_SETFD, FD_CLOEXEC), 0);
    KT_EQ_INT(fcntl(fd, F_GETFL), O_RDWR);
    errno = 0;
    KT_EQ_INT(fcntl(fd, 50), -1);
    KT_EQ_INT(errno, ENOSYS);
    errno = 0;
    KT_EQ_INT(fcntl(100, F_GETFD), -1);
    KT_EQ_INT(errno, EBADF);
    struct flock bad = range(7, 0, 1);
    errno = 0;
    KT_EQ_INT(fcntl(fd, F_SETLK, &bad), -1);
    KT_EQ_INT(errno, EINVAL);
    bad = range(F_RDLCK, -5, 1);
    errno = 0;
    KT_EQ_INT(fcntl(fd, F_SETLK, &bad), -1);
    KT_EQ_INT(errno, EINVAL);
    errno = 0;
    KT_EQ_INT(fcntl(fd, F_SETLK, nullptr), -1);
    KT_EQ_INT(errno, EBADF);
    int ro = open(file_name, O_RDONLY);
    struct flock w = range(F_WRLCK, 0, 1);
    errno = 0;
    KT_EQ_INT(fcntl(ro, F_SETLK, &w), -1);
    KT_EQ_INT(errno, EBADF);
    close(ro);

    // Duplicates: the lowest slot, a given slot, the same file.
    int copy = fcntl(fd, F_DUPFD, 20);
    KT_EQ_INT(copy, 20);
    int low = dup(fd);
    KT_CHECK(low > fd && low < 20);
    KT_EQ_INT(dup2(fd, fd), fd);
    errno = 0;
    KT_EQ_INT(dup2(fd, 65), -1);
    KT_EQ_INT(errno, EBADF);
    KT_EQ_INT(dup2(fd, 64), 64);
    KT_EQ_INT(lseek(copy, 3, SEEK_SET), 3);
    char c;
    KT_EQ_INT(read(64, &c, 1), 1);
    KT_EQ_INT(c, '3');
    // Closing the original leaves its duplicates working.
    KT_EQ_INT(close(fd), 0);
    KT_EQ_INT(read(low, &c, 1), 1);
    KT_EQ_INT(c, '4');
    // dup2 onto an open duplicate of the same file.
    KT_EQ_INT(dup2(low, copy), copy);
    KT_EQ_INT(read(copy, &c, 1), 1);
    KT_EQ_INT(c, '5');
    close(low);
    close(copy);
    close(64);
    errno = 0;
    KT_EQ_INT(dup(-1), -1);
    KT_EQ_INT(errno, EBADF);
}

} // namespace

KT_MAIN(a_write_lock_keeps_another_process_out_until_the_holder_closes,
        read_locks_share_and_write_locks_conflict_with_them,
        a_waiting_lock_is_granted_when_the_holder_lets_go, flock_and_lockf_never_wait_on_a_conflict,
        fcntl_commands_and_bad_requests)
