/* Terminal control without a terminal: the settings functions on records,
 * and tcgetattr, tcsetattr, tcflush, tcdrain and ioctl on descriptors that
 * are no consoles (files, pipes, "NIL:", closed descriptors). The console
 * itself is driven over a host pseudo-terminal by run_terminal.py. */
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include "kelto_test.h"

namespace {

KT_TEST(speeds_and_raw_settings)
{
    struct termios t;
    memset(&t, 0, sizeof t);
    static const speed_t good[] = {0, 50, 134, 9600, 31250, 115200, 1152000};
    KT_FOR_CASES(i, good)
    {
        KT_EQ_INT(cfsetospeed(&t, good[i]), 0);
        KT_EQ_INT(cfgetospeed(&t), good[i]);
        KT_EQ_INT(cfsetispeed(&t, good[i]), 0);
        KT_EQ_INT(cfgetispeed(&t), good[i]);
    }
    cfsetospeed(&t, 9600);
    static const speed_t bad[] = {9601, 1, 14400, 2000000};
    KT_FOR_CASES(i, bad)
    {
        KT_FAILS(cfsetospeed(&t, bad[i]), -1, EINVAL);
        KT_FAILS(cfsetispeed(&t, bad[i]), -1, EINVAL);
        KT_EQ_INT(cfgetospeed(&t), 9600);
    }
    KT_FAILS(cfsetospeed(nullptr, 9600), -1, EFAULT);
    KT_FAILS((int)cfgetispeed(nullptr), -1, EFAULT);
    KT_FAILS(cfmakeraw(nullptr), -1, EFAULT);

    memset(&t, 0xFF, sizeof t);
    KT_EQ_INT(cfmakeraw(&t), 0);
    KT_EQ_HEX(t.c_iflag, ~0x105E3u);
    KT_EQ_HEX(t.c_oflag, ~(unsigned)OPOST);
    KT_EQ_HEX(t.c_cflag, (~0x27u) | 0x4);
    KT_EQ_HEX(t.c_lflag, ~0x127u);
    KT_EQ_INT(sizeof(struct termios), 48);
}

KT_TEST(descriptors_that_are_no_terminals)
{
    struct termios t;
    memset(&t, 0, sizeof t);
    int fd = open("T:tty_file", O_RDWR | O_CREAT | O_TRUNC, 0644);
    KT_CHECK(fd >= 0);
    KT_FAILS(tcgetattr(fd, &t), -1, ENOTTY);
    t.tty_type = 1;
    t.c_lflag = ICANON;
    KT_FAILS(tcsetattr(fd, TCSANOW, &t), -1, EIO);
    KT_FAILS(tcflush(fd, TCIFLUSH), -1, EBADF);
    KT_FAILS(tcsendbreak(fd, 0), -1, EBADF);
    KT_EQ_INT(tcdrain(fd), 0); /* a file is flushed */
    KT_EQ_INT(tcflow(fd, TCOON), 0);
    /* The descriptor still works as a file. */
    KT_EQ_INT(write(fd, "abc", 3), 3);
    KT_EQ_INT(lseek(fd, 0, SEEK_SET), 0);
    close(fd);

    int p[2];
    KT_EQ_INT(pipe(p), 0);
    KT_FAILS(tcgetattr(p[0], &t), -1, ENOTTY);
    KT_FAILS(tcgetattr(p[1], &t), -1, ENOTTY);
    t.tty_type = 0;
    KT_FAILS(tcsetattr(p[0], TCSANOW, &t), -1, ENOTTY);
    KT_EQ_INT(write(p[1], "x", 1), 1);
    char c = 0;
    KT_EQ_INT(read(p[0], &c, 1), 1);
    KT_EQ_INT(c, 'x');
    close(p[0]);
    close(p[1]);

    int nil = open("NIL:", O_RDWR);
    KT_FAILS(tcgetattr(nil, &t), -1, ENOTTY);
    close(nil);

    KT_FAILS(tcgetattr(40, &t), -1, EBADF);
    KT_FAILS(tcsetattr(40, TCSANOW, &t), -1, EBADF);
    KT_FAILS(tcdrain(-1), -1, EBADF);
    KT_FAILS(tcflow(40, TCOOFF), -1, EBADF);
    KT_FAILS(tcgetattr(0, nullptr), -1, EFAULT);
    KT_FAILS(tcsetattr(0, TCSANOW, nullptr), -1, EFAULT);
    t.tty_type = 2;
    KT_FAILS(tcsetattr(0, TCSANOW, &t), -1, ENXIO);
    t.tty_type = 7;
    KT_FAILS(tcsetattr(0, TCSANOW, &t), -1, ENOTTY);
}

KT_TEST(ioctl_requests)
{
    int fd = open("T:tty_ioctl", O_RDWR | O_CREAT | O_TRUNC, 0644);
    int one = 1, zero = 0;
    KT_EQ_INT(ioctl(fd, FIONBIO, &one), 0);
    KT_EQ_INT(ioctl(fd, FIONBIO, &zero), 0);
    KT_FAILS(ioctl(fd, FIONBIO, (int *)nullptr), -1, EFAULT);
    KT_FAILS(ioctl(fd, 0x12345678UL, &one), -1, 0);
    KT_FAILS(ioctl(40, FIONBIO, &one), -1, 0);
    KT_FAILS(ioctl(fd, TIOCGWINSZ, (struct winsize *)nullptr), -1, EFAULT);
    KT_FAILS(ioctl(fd, TIOCSWINSZ, (struct winsize *)nullptr), -1, EFAULT);
    close(fd);
}

KT_TEST(ioctl_on_a_socket_goes_to_the_socket_library)
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    KT_CHECK(s >= 0);
    struct sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    KT_EQ_INT(bind(s, (struct sockaddr *)&a, sizeof a), 0);
    KT_EQ_INT(listen(s, 1), 0);
    int one = 1, zero = 0;
    KT_EQ_INT(ioctl(s, FIONBIO, &one), 0);
    /* Non-blocking in the socket library: accept does not wait. */
    KT_FAILS(accept(s, nullptr, nullptr), -1, EAGAIN);
    KT_EQ_INT(ioctl(s, FIONBIO, &zero), 0);
    close(s);

    /* A request the library does not know itself is passed on as well. */
    int u = socket(AF_INET, SOCK_DGRAM, 0);
    KT_EQ_INT(bind(u, (struct sockaddr *)&a, sizeof a), 0);
    socklen_t len = sizeof a;
    KT_EQ_INT(getsockname(u, (struct sockaddr *)&a, &len), 0);
    KT_EQ_INT(sendto(u, "hello", 5, 0, (struct sockaddr *)&a, sizeof a), 5);
    int ready = -1;
    for (int i = 0; i < 100 && ready <= 0; i++) KT_EQ_INT(ioctl(u, FIONREAD, &ready), 0);
    KT_EQ_INT(ready, 5);
    close(u);
}

} // namespace

KT_TEST(foreground_process_group)
{
    /* Every program is its own process group, the foreground one of its
       console; no other group can be made the foreground. */
    KT_EQ_INT(getpgrp(), getpid());
    if (isatty(0)) {
        KT_EQ_INT(tcgetpgrp(0), getpgrp());
        KT_EQ_INT(tcsetpgrp(0, getpgrp()), 0);
        KT_FAILS(tcsetpgrp(0, getpgrp() + 1), -1, EPERM);
        KT_FAILS(tcsetpgrp(0, -1), -1, EINVAL);
    } else {
        // Standard input redirected to a file or pipe is no terminal.
        KT_FAILS(tcgetpgrp(0), -1, ENOTTY);
    }

    int fd = open("T:tty_pgrp", O_RDWR | O_CREAT | O_TRUNC, 0644);
    KT_CHECK(fd >= 0);
    KT_FAILS(tcgetpgrp(fd), -1, ENOTTY);
    KT_FAILS(tcsetpgrp(fd, getpgrp()), -1, ENOTTY);
    close(fd);
    int p[2];
    KT_EQ_INT(pipe(p), 0);
    KT_FAILS(tcgetpgrp(p[0]), -1, ENOTTY);
    close(p[0]);
    close(p[1]);
    KT_FAILS(tcgetpgrp(40), -1, EBADF);
    KT_FAILS(tcsetpgrp(-1, 1), -1, EBADF);
}

KT_MAIN(speeds_and_raw_settings, foreground_process_group, descriptors_that_are_no_terminals, ioctl_requests,
        ioctl_on_a_socket_goes_to_the_socket_library)
