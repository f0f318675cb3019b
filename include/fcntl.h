/* Opening files and controlling descriptors. */
#ifndef _FCNTL_H
#define _FCNTL_H

#include <kelto/cdefs.h>
#include <sys/types.h>

#define O_RDONLY 0
#define O_WRONLY 1
#define O_RDWR 2
#define O_ACCMODE 3
#define O_APPEND 0x4
#define O_CREAT 0x8
#define O_EXCL 0x10
#define O_TRUNC 0x20
#define O_NONBLOCK 0x40
#define O_NDELAY O_NONBLOCK
#define O_ASYNC 0x80
#define O_PATH 0x100          /* record the name only; no I/O */
#define O_DIRECTORY 0x200     /* the name must be a directory */
#define O_LITTLE_ENDIAN 0x2000 /* reads of 2, 4 and 8 bytes are byte-reversed */

#define AT_FDCWD (-100)
#define AT_SYMLINK_NOFOLLOW 0x100
#define AT_SYMLINK_FOLLOW 0x400

/* fcntl commands */
#define F_DUPFD 0
#define F_GETFD 1
#define F_SETFD 2
#define F_GETFL 3
#define F_SETFL 4
#define F_GETLK 100
#define F_SETLK 101
#define F_SETLKW 102
#define FD_CLOEXEC 1

/* record lock types */
#define F_RDLCK 1
#define F_UNLCK 2
#define F_WRLCK 3

#ifndef SEEK_SET
#define SEEK_SET 0
#define SEEK_CUR 1
#define SEEK_END 2
#endif

/* A record lock (32 bytes). */
struct flock {
    short l_type;
    short l_whence;
    int __l_reserved1;
    off_t l_start;
    off_t l_len;
    pid_t l_pid;
    int __l_reserved2;
};

__KELTO_BEGIN_DECLS
int open(const char *name, int flags, ...);
int openat(int dirfd, const char *name, int flags, ...);
int creat(const char *name, mode_t mode);
int close(int fd);
ssize_t read(int fd, void *buffer, size_t n);
ssize_t write(int fd, const void *buffer, size_t n);
int fcntl(int fd, int cmd, ...);
__KELTO_END_DECLS

#endif
