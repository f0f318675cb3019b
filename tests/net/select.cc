/* select, poll and their signal-mask forms over a socket, a pipe and the
 * console together: readiness of each kind, timeouts, and an exec signal
 * that wakes the wait and comes back in the mask. */
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "kelto_test.h"
#include "net_peer.h"

namespace {

struct signaller {
    Task *target;
    uint32 signal;
    uint32 ticks;
    volatile int done;
};

int32 signal_later(APTR data)
{
    signaller *s = static_cast<signaller *>(data);
    peer::delay(s->ticks);
    __sdk_IExec->Signal(__sdk_IExec, s->target, s->signal);
    __atomic_store_n(&s->done, 1, __ATOMIC_SEQ_CST);
    return 0;
}

void start_signaller(signaller *s, const char *name)
{
    s->target = __sdk_IExec->FindTask(__sdk_IExec, nullptr);
    s->done = 0;
    peer::dos()->CreateNewProcTags(peer::dos(), NP_Entry, (uint32)(uintptr_t)signal_later,
                                   NP_EntryData, (uint32)(uintptr_t)s, NP_Name,
                                   (uint32)(uintptr_t)name, TAG_DONE);
}

void wait_done(signaller *s)
{
    for (int i = 0; i < 1000 && !__atomic_load_n(&s->done, __ATOMIC_SEQ_CST); i++) peer::delay(1);
    while (__sdk_IExec->FindTask(__sdk_IExec, "signaller")) peer::delay(1);
}

long elapsed_ms(const timeval &a, const timeval &b)
{
    return (b.tv_sec - a.tv_sec) * 1000 + (b.tv_usec - a.tv_usec) / 1000;
}

KT_TEST(socket_pipe_and_console_together)
{
    int sv[2], p[2];
    KT_EQ_INT(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    KT_EQ_INT(pipe(p), 0);
    fd_set r, w;
    int top = sv[1] > p[0] ? sv[1] : p[0];
    /* Nothing readable: a timeout, the sets cleared. */
    FD_ZERO(&r);
    FD_SET(sv[1], &r);
    FD_SET(p[0], &r);
    timeval tv = {0, 100000}, t0, t1;
    gettimeofday(&t0, NULL);
    KT_EQ_INT(select(top + 1, &r, NULL, NULL, &tv), 0);
    gettimeofday(&t1, NULL);
    KT_CHECK(!FD_ISSET(sv[1], &r) && !FD_ISSET(p[0], &r));
    KT_CHECK(elapsed_ms(t0, t1) >= 80);
    /* The pipe has data: only the pipe is readable. */
    KT_EQ_INT(write(p[1], "abc", 3), 3);
    FD_ZERO(&r);
    FD_SET(sv[1], &r);
    FD_SET(p[0], &r);
    tv.tv_sec = 2;
    tv.tv_usec = 0;
    KT_EQ_INT(select(top + 1, &r, NULL, NULL, &tv), 1);
    KT_CHECK(FD_ISSET(p[0], &r));
    KT_CHECK(!FD_ISSET(sv[1], &r));
    /* Then the socket as well. */
    KT_EQ_INT(write(sv[0], "z", 1), 1);
    FD_ZERO(&r);
    FD_SET(sv[1], &r);
    FD_SET(p[0], &r);
    tv.tv_sec = 2;
    KT_EQ_INT(select(top + 1, &r, NULL, NULL, &tv), 2);
    KT_CHECK(FD_ISSET(p[0], &r) && FD_ISSET(sv[1], &r));
    /* Writable: the socket, the pipe's write end and the console output. */
    FD_ZERO(&w);
    FD_SET(sv[0], &w);
    FD_SET(p[1], &w);
    FD_SET(1, &w);
    tv.tv_sec = 0;
    tv.tv_usec = 0;
    int n = select((sv[0] > p[1] ? sv[0] : p[1]) + 1, NULL, &w, NULL, &tv);
    KT_EQ_INT(n, 3);
    KT_CHECK(FD_ISSET(sv[0], &w) && FD_ISSET(p[1], &w) && FD_ISSET(1, &w));
    /* poll over the same descriptors. */
    struct pollfd fds[4] = {{sv[1], POLLIN, 0}, {p[0], POLLIN, 0}, {p[1], POLLOUT, 0}, {-1, POLLIN, 9}};
    KT_EQ_INT(poll(fds, 4, 1000), 3);
    KT_EQ_INT(fds[0].revents, POLLIN);
    KT_EQ_INT(fds[1].revents, POLLIN);
    KT_EQ_INT(fds[2].revents, POLLOUT);
    KT_EQ_INT(fds[3].revents, 9);
    char buf[8];
    KT_EQ_INT(read(p[0], buf, sizeof buf), 3);
    KT_EQ_INT(read(sv[1], buf, 1), 1);
    fds[2].fd = -1;
    gettimeofday(&t0, NULL);
    KT_EQ_INT(poll(fds, 3, 100), 0);
    gettimeofday(&t1, NULL);
    KT_EQ_INT(fds[0].revents, 0);
    KT_EQ_INT(fds[1].revents, 0);
    KT_CHECK(elapsed_ms(t0, t1) >= 80);
    /* A closed descriptor's entry gets no events. */
    close(p[1]);
    close(p[0]);
    struct pollfd closed = {p[0], POLLIN, 5};
    KT_EQ_INT(poll(&closed, 1, 0), 0);
    KT_EQ_INT(closed.revents, 0);
    close(sv[0]);
    close(sv[1]);
    errno = 0;
    KT_EQ_INT(poll(NULL, 1, 0), -1);
    KT_EQ_INT(errno, EFAULT);
}

KT_TEST(signal_mask_wakes_the_wait)
{
    int sig = __sdk_IExec->AllocSignal(__sdk_IExec, -1);
    KT_CHECK(sig >= 0);
    const uint32 bit = 1u << sig;
    int sv[2];
    KT_EQ_INT(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    int p[2];
    KT_EQ_INT(pipe(p), 0);
    /* Sockets only, then a pipe and a socket, then a pipe alone. */
    const int sets[3][2] = {{sv[1], -1}, {sv[1], p[0]}, {p[0], -1}};
    KT_FOR_CASES(i, sets) {
        signaller s = {nullptr, bit, 10, 0};
        start_signaller(&s, "signaller");
        fd_set r;
        FD_ZERO(&r);
        int top = 0;
        for (int k = 0; k < 2; k++)
            if (sets[i][k] >= 0) {
                FD_SET(sets[i][k], &r);
                if (sets[i][k] > top) top = sets[i][k];
            }
        uint32 mask = bit;
        timeval tv = {10, 0}, t0, t1;
        gettimeofday(&t0, NULL);
        KT_EQ_INT(waitselect(top + 1, &r, NULL, NULL, &tv, &mask), 0);
        gettimeofday(&t1, NULL);
        KT_EQ_UINT(mask, bit);
        KT_CHECK(elapsed_ms(t0, t1) < 5000);
        /* The signal is no longer pending. */
        KT_EQ_UINT(__sdk_IExec->SetSignal(__sdk_IExec, 0, 0) & bit, 0);
        wait_done(&s);
    }
    /* A timeout without the signal leaves the mask 0. */
    uint32 mask = bit;
    fd_set r;
    FD_ZERO(&r);
    FD_SET(sv[1], &r);
    timeval tv = {0, 50000};
    KT_EQ_INT(waitselect(sv[1] + 1, &r, NULL, NULL, &tv, &mask), 0);
    KT_EQ_UINT(mask, 0);
    /* waitpoll with a signal already pending returns at once. */
    __sdk_IExec->SetSignal(__sdk_IExec, bit, bit);
    struct pollfd fd = {sv[1], POLLIN, 0};
    mask = bit;
    KT_EQ_INT(waitpoll(&fd, 1, 5000, &mask), 0);
    KT_EQ_UINT(mask, bit);
    KT_EQ_UINT(__sdk_IExec->SetSignal(__sdk_IExec, 0, 0) & bit, 0);
    /* A zero timeout with a mask waits 10 milliseconds. */
    mask = bit;
    timeval zero = {0, 0}, t0, t1;
    FD_ZERO(&r);
    FD_SET(sv[1], &r);
    gettimeofday(&t0, NULL);
    KT_EQ_INT(waitselect(sv[1] + 1, &r, NULL, NULL, &zero, &mask), 0);
    gettimeofday(&t1, NULL);
    KT_CHECK(elapsed_ms(t0, t1) >= 5);
    __sdk_IExec->FreeSignal(__sdk_IExec, sig);
    close(p[0]);
    close(p[1]);
    close(sv[0]);
    close(sv[1]);
}

} // namespace

/* select on one descriptor for reading: its count, the descriptor's bit
   kept; timeout_ms < 0 waits without limit. */
int select_read(int fd, long timeout_ms)
{
    fd_set r;
    FD_ZERO(&r);
    FD_SET(fd, &r);
    timeval tv = {timeout_ms / 1000, (timeout_ms % 1000) * 1000};
    int n = select(fd + 1, &r, NULL, NULL, timeout_ms < 0 ? NULL : &tv);
    if (n > 0 && !FD_ISSET(fd, &r)) return -100;
    return n;
}

KT_TEST(end_of_file_is_readable)
{
    /* A child's output ends: 4 bytes, then the writer closes. An event loop
       reads them, then sees the end. */
    static const long timeouts[] = {1000, 0};
    KT_FOR_CASES(i, timeouts) {
        int p[2];
        KT_EQ_INT(pipe(p), 0);
        KT_EQ_INT(write(p[1], "data", 4), 4);
        close(p[1]);
        KT_EQ_INT(select_read(p[0], timeouts[i]), 1);
        char buf[8];
        KT_EQ_INT(read(p[0], buf, sizeof buf), 4);
        const int at_end = select_read(p[0], timeouts[i]);
        KT_EQ_INT(at_end, 1);
        /* Only when the timed wait saw it: without a limit, a wait that
           missed the end would never return. */
        if (at_end == 1) KT_EQ_INT(select_read(p[0], -1), 1);
        KT_EQ_INT(read(p[0], buf, sizeof buf), 0);
        struct pollfd fds = {p[0], POLLIN, 0};
        KT_EQ_INT(poll(&fds, 1, (int)timeouts[i]), 1);
        KT_EQ_INT(fds.revents, POLLIN | POLLHUP);
        if (fds.revents) {
            fds.revents = 0;
            KT_EQ_INT(poll(&fds, 1, -1), 1);
            KT_EQ_INT(fds.revents, POLLIN | POLLHUP);
        }
        close(p[0]);
    }
    /* With data waiting and the writer open, POLLIN alone. */
    int p[2];
    KT_EQ_INT(pipe(p), 0);
    KT_EQ_INT(write(p[1], "x", 1), 1);
    struct pollfd fds = {p[0], POLLIN, 0};
    KT_EQ_INT(poll(&fds, 1, 1000), 1);
    KT_EQ_INT(fds.revents, POLLIN);
    close(p[0]);
    close(p[1]);

    /* A plain file is readable at its end too: a read gives 0 at once. */
    int fd = open("T:select_file", O_RDWR | O_CREAT | O_TRUNC, 0644);
    KT_CHECK(fd >= 0);
    KT_EQ_INT(write(fd, "abc", 3), 3);
    KT_EQ_INT(select_read(fd, 0), 1);
    fds.fd = fd;
    fds.revents = 0;
    KT_EQ_INT(poll(&fds, 1, 0), 1);
    KT_EQ_INT(fds.revents, POLLIN);
    if (select_read(fd, 1000) == 1) KT_EQ_INT(select_read(fd, -1), 1);
    close(fd);
    unlink("T:select_file");
}

KT_MAIN(socket_pipe_and_console_together, signal_mask_wakes_the_wait, end_of_file_is_readable)
