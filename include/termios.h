/* Terminal control of consoles. */
#ifndef _TERMIOS_H
#define _TERMIOS_H

#include <kelto/cdefs.h>
#include <sys/types.h>

typedef unsigned int tcflag_t;
typedef unsigned char cc_t;
/* A speed is the rate itself in bits per second. */
typedef unsigned int speed_t;

#define NCCS 16

/* Terminal settings (48 bytes). */
struct termios {
    tcflag_t c_iflag;
    tcflag_t c_oflag;
    tcflag_t c_cflag;
    tcflag_t c_lflag;
    cc_t c_cc[NCCS];
    speed_t c_ispeed;
    speed_t c_ospeed;
    int tty_type;     /* 1 console, 2 serial, 0 not filled in */
    int tty_reserved;
};

/* c_cc indices */
#define VINTR 0
#define VQUIT 1
#define VERASE 2
#define VKILL 3
#define VEOF 4
#define VMIN 5
#define VEOL 6
#define VTIME 7
#define VSTART 8
#define VSTOP 9
#define VSUSP 10
#define VWERASE 11

/* c_iflag */
#define IGNBRK 0x1
#define BRKINT 0x2
#define IGNPAR 0x4
#define INPCK 0x10
#define ISTRIP 0x20
#define INLCR 0x40
#define IGNCR 0x80
#define ICRNL 0x100
#define PARMRK 0x400
#define IXANY 0x800
#define IXOFF 0x1000
#define IXON 0x10000

/* c_oflag */
#define OPOST 0x1
#define ONLCR 0x2
#define OCRNL 0x4
#define ONLRET 0x8 /* output CR becomes LF (when OCRNL is clear) */
#define ONOCR 0x10 /* output CR is dropped */

/* c_cflag */
#define CSIZE 0x7
#define CS5 0x1
#define CS6 0x2
#define CS7 0x3
#define CS8 0x4
#define CSTOPB 0x8
#define CREAD 0x10
#define PARENB 0x20
#define PARODD 0x40
#define HUPCL 0x80
#define CLOCAL 0x100

/* c_lflag */
#define ISIG 0x1
#define ICANON 0x2
#define ECHO 0x4
#define ECHOE 0x8
#define ECHOK 0x10
#define ECHONL 0x20
#define NOFLSH 0x40
#define TOSTOP 0x80
#define IEXTEN 0x100

/* tcsetattr actions */
#define TCSANOW 0
#define TCSADRAIN 1
#define TCSAFLUSH 2

/* tcflush queues */
#define TCIFLUSH 0
#define TCOFLUSH 1
#define TCIOFLUSH 2

/* tcflow actions */
#define TCOOFF 0
#define TCOON 1
#define TCIOFF 2
#define TCION 3

#define B0 0
#define B50 50
#define B75 75
#define B110 110
#define B134 134
#define B150 150
#define B200 200
#define B300 300
#define B600 600
#define B1200 1200
#define B1800 1800
#define B2400 2400
#define B4800 4800
#define B9600 9600
#define B19200 19200
#define B31250 31250
#define B38400 38400
#define B57600 57600
#define B115200 115200
#define B230400 230400
#define B460800 460800
#define B576000 576000
#define B1152000 1152000

__KELTO_BEGIN_DECLS
int tcgetattr(int fd, struct termios *t);
int tcsetattr(int fd, int action, const struct termios *t);
int tcsendbreak(int fd, int duration);
int tcdrain(int fd);
int tcflush(int fd, int queue);
int tcflow(int fd, int action);
/* Raw mode settings; 0, or -1 for a NULL record. */
int cfmakeraw(struct termios *t);
speed_t cfgetispeed(const struct termios *t);
speed_t cfgetospeed(const struct termios *t);
int cfsetispeed(struct termios *t, speed_t speed);
int cfsetospeed(struct termios *t, speed_t speed);
__KELTO_END_DECLS

#endif
