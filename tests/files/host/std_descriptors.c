/* The standard descriptors answer for what the shell gave the program:
 * argv[1] holds one digit per descriptor 0, 1 and 2, 1 where the host gave
 * a terminal and 0 where it gave a file or a pipe. isatty, ttyname and the
 * termios calls must agree with it. Run by std_descriptors.py. */
#include <errno.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include "kelto_test.h"

static const char *expected = "";

KT_TEST(standard_descriptors_follow_their_handles)
{
    KT_EQ_INT(strlen(expected), 3);
    for (int fd = 0; fd < 3 && expected[fd]; fd++) {
        int terminal = expected[fd] == '1';
        KT_EQ_INT(isatty(fd), terminal);
        struct termios t;
        memset(&t, 0, sizeof t);
        errno = 0;
        if (terminal) {
            KT_EQ_INT(tcgetattr(fd, &t), 0);
            KT_CHECK(ttyname(fd) != NULL);
        } else {
            KT_FAILS(tcgetattr(fd, &t), -1, ENOTTY);
            KT_FAILS(tcsetattr(fd, TCSANOW, &t), -1, ENOTTY);
            KT_CHECK(ttyname(fd) == NULL);
        }
    }
}

int main(int argc, char **argv)
{
    if (argc > 1) expected = argv[1];
    static const kt_fn tests[] = {standard_descriptors_follow_their_handles};
    return kt_run(tests, 1, "standard_descriptors_follow_their_handles");
}
