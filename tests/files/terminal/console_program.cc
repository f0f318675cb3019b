/* The console program that run_terminal.py drives over a host
 * pseudo-terminal: raw and canonical input, VMIN/VTIME, ISIG, output
 * processing and the window size. Before each input it wants it writes a
 * marker "<Xn>" to the console; the driver types the keys that belong to
 * it. argv[1] picks the group; the report goes to the debug output. */
#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

#include "kelto_test.h"

namespace {

void marker(const char *m) { write(1, m, strlen(m)); }

volatile int interrupts;
void on_interrupt(int) { interrupts++; }

long elapsed_ms(const struct timeval &from)
{
    struct timeval now;
    gettimeofday(&now, nullptr);
    return (now.tv_sec - from.tv_sec) * 1000 + (now.tv_usec - from.tv_usec) / 1000;
}

KT_TEST(raw_input)
{
    struct termios t, out;
    KT_EQ_INT(tcgetattr(0, &t), 0);
    KT_EQ_HEX(t.c_lflag, 7);
    KT_EQ_HEX(t.c_cflag, 0x114);
    KT_EQ_HEX(t.c_iflag, 0);
    KT_EQ_INT(cfgetispeed(&t), 9600);
    KT_EQ_INT(cfgetospeed(&t), 9600);
    KT_EQ_INT(t.tty_type, 1);
    static const unsigned char cc[12] = {3, 28, 127, 24, 4, 1, 0, 0, 17, 19, 26, 23};
    KT_EQ_MEM(t.c_cc, cc, 12);
    KT_EQ_INT(tcgetattr(1, &out), 0); /* the settings of descriptor 0 */
    KT_EQ_MEM(&out, &t, sizeof t);

    char buf[16];
    cfmakeraw(&t);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    KT_EQ_INT(tcsetattr(0, TCSANOW, &t), 0);
    marker("<R1>");
    KT_EQ_INT(read(0, buf, sizeof buf), 1); /* one key, no Return */
    KT_EQ_INT(buf[0], 'x');

    /* VMIN 0, VTIME 0: nothing waiting gives 0 at once. */
    t.c_cc[VMIN] = 0;
    KT_EQ_INT(tcsetattr(0, TCSANOW, &t), 0);
    KT_EQ_INT(read(0, buf, sizeof buf), 0);
    /* VMIN 0, VTIME 5: 0 after half a second. */
    t.c_cc[VTIME] = 5;
    KT_EQ_INT(tcsetattr(0, TCSANOW, &t), 0);
    struct timeval start;
    gettimeofday(&start, nullptr);
    KT_EQ_INT(read(0, buf, sizeof buf), 0);
    KT_CHECK(elapsed_ms(start) >= 450);

    /* VMIN 3: the read waits for the third byte. */
    t.c_cc[VMIN] = 3;
    t.c_cc[VTIME] = 0;
    KT_EQ_INT(tcsetattr(0, TCSANOW, &t), 0);
    marker("<R2>");
    KT_EQ_INT(read(0, buf, sizeof buf), 3);
    KT_EQ_MEM(buf, "abc", 3);

    /* ISIG: the interrupt character raises SIGINT and stays in the data. */
    t.c_cc[VMIN] = 1;
    t.c_lflag |= ISIG;
    KT_EQ_INT(tcsetattr(0, TCSAFLUSH, &t), 0);
    signal(SIGINT, on_interrupt);
    marker("<R3>");
    KT_EQ_INT(read(0, buf, sizeof buf), 1);
    KT_EQ_INT(buf[0], 3);
    KT_EQ_INT(interrupts, 1);
    signal(SIGINT, SIG_DFL);

    /* Input processing: CR becomes LF with ICRNL. */
    t.c_iflag = ICRNL;
    KT_EQ_INT(tcsetattr(0, TCSANOW, &t), 0);
    marker("<R4>");
    KT_EQ_INT(read(0, buf, sizeof buf), 1);
    KT_EQ_INT(buf[0], '\n');

    errno = 0;
    KT_EQ_INT(lseek(0, 0, SEEK_SET), -1);
    KT_EQ_INT(errno, EINVAL);

    /* Output processing on descriptor 1: LF becomes CR LF. */
    KT_EQ_INT(tcgetattr(1, &out), 0);
    out.c_oflag = OPOST | ONLCR;
    KT_EQ_INT(tcsetattr(1, TCSANOW, &out), 0);
    KT_EQ_INT(write(1, "a\n", 2), 2);
    out.c_oflag = OPOST | 0x10; /* CR dropped */
    KT_EQ_INT(tcsetattr(1, TCSANOW, &out), 0);
    KT_EQ_INT(write(1, "b\r\n", 3), 3);
    out.c_oflag = 0;
    KT_EQ_INT(tcsetattr(1, TCSANOW, &out), 0);
    KT_EQ_INT(write(1, "c\n", 2), 2);
    marker("<R5>");
    /* The program ends with the console raw: the settings come back. */
}

KT_TEST(canonical_input)
{
    char buf[64];
    /* Cooked with echo: the console edits the line (erase and kill). */
    marker("<C1>");
    KT_EQ_INT(read(0, buf, sizeof buf), 4);
    KT_EQ_MEM(buf, "abd\n", 4);
    marker("<C2>");
    KT_EQ_INT(read(0, buf, sizeof buf), 3);
    KT_EQ_MEM(buf, "ok\n", 3);

    /* Canonical without echo: the library's editor, showing nothing. */
    struct termios t;
    KT_EQ_INT(tcgetattr(0, &t), 0);
    t.c_lflag = ICANON | ISIG;
    KT_EQ_INT(tcsetattr(0, TCSANOW, &t), 0);
    marker("<C3>");
    KT_EQ_INT(read(0, buf, sizeof buf), 3); /* a b c backspace Return */
    KT_EQ_MEM(buf, "ab\n", 3);
    marker("<C4>");
    KT_EQ_INT(read(0, buf, sizeof buf), 3); /* z z kill o k Return */
    KT_EQ_MEM(buf, "ok\n", 3);
    marker("<C5>");
    KT_EQ_INT(read(0, buf, sizeof buf), 4); /* a c, cursor left, b, Return */
    KT_EQ_MEM(buf, "abc\n", 4);
    marker("<C6>");
    KT_EQ_INT(read(0, buf, 2), 2); /* the buffer ends the line */
    KT_EQ_MEM(buf, "pq", 2);
    tcflush(0, TCIFLUSH);
    t.c_lflag = ISIG | ICANON | ECHO;
    KT_EQ_INT(tcsetattr(0, TCSANOW, &t), 0);
    marker("<C7>");
    KT_EQ_INT(read(0, buf, sizeof buf), 2); /* the flushed key is gone */
    KT_EQ_MEM(buf, "z\n", 2);
}

KT_TEST(window_size)
{
    struct winsize ws;
    memset(&ws, 0xFF, sizeof ws);
    KT_EQ_INT(ioctl(5, TIOCGWINSZ, &ws), 0); /* any descriptor: the output console */
    KT_EQ_INT(ws.ws_row, 30);
    KT_EQ_INT(ws.ws_col, 100);
    KT_EQ_INT(ws.ws_xpixel, 800);
    KT_EQ_INT(ws.ws_ypixel, 240);
    ws.ws_row = 20;
    ws.ws_col = 60;
    KT_EQ_INT(ioctl(1, TIOCSWINSZ, &ws), 0);
    marker("<W1>"); /* the console is cooked again */
    char buf[16];
    KT_EQ_INT(read(0, buf, sizeof buf), 3);
    KT_EQ_MEM(buf, "ok\n", 3);
}

KT_TEST(abort_in_raw_mode)
{
    struct termios t;
    KT_EQ_INT(tcgetattr(0, &t), 0);
    cfmakeraw(&t);
    KT_EQ_INT(tcsetattr(0, TCSANOW, &t), 0);
    marker("<A1>");
    abort();
}

} // namespace

int main(int argc, char **argv)
{
    static const struct {
        const char *name;
        kt_fn fn;
    } groups[] = {{"raw", raw_input},
                  {"canonical", canonical_input},
                  {"window", window_size},
                  {"abort", abort_in_raw_mode}};
    for (const auto &g : groups)
        if (argc > 1 && strcmp(argv[1], g.name) == 0) return kt_run(&g.fn, 1, g.name);
    return 20;
}
