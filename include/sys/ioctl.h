/* Device control. */
#ifndef _SYS_IOCTL_H
#define _SYS_IOCTL_H

#include <kelto/cdefs.h>

/* Request encoding: parameter length in bits 16-28, direction in 29-31. */
#define IOCPARM_MASK 0x1FFF
#define IOC_VOID 0x20000000UL
#define IOC_OUT 0x40000000UL
#define IOC_IN 0x80000000UL
#define IOC_INOUT (IOC_IN | IOC_OUT)
#define _IOC(inout, group, num, len)                                                       \
    ((unsigned long)(inout) | (((unsigned long)(len) & IOCPARM_MASK) << 16) |             \
     ((unsigned long)(group) << 8) | (unsigned long)(num))
#define _IO(g, n) _IOC(IOC_VOID, (g), (n), 0)
#define _IOR(g, n, t) _IOC(IOC_OUT, (g), (n), sizeof(t))
#define _IOW(g, n, t) _IOC(IOC_IN, (g), (n), sizeof(t))
#define _IOWR(g, n, t) _IOC(IOC_INOUT, (g), (n), sizeof(t))

/* The console window's size. */
struct winsize {
    unsigned short ws_row;
    unsigned short ws_col;
    unsigned short ws_xpixel;
    unsigned short ws_ypixel;
};

#define TIOCGWINSZ 0x5413
#define TIOCSWINSZ 0x5414
#define FIONBIO 0x8004667EUL  /* int: non-blocking on/off */
#define FIOASYNC 0x8004667DUL /* int: asynchronous notification on/off */
#define FIONREAD 0x4004667FUL /* int: bytes ready to read (socket library) */

__KELTO_BEGIN_DECLS
int ioctl(int fd, unsigned long request, ...);
__KELTO_END_DECLS

#endif
