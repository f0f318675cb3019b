/* File status and attributes. */
#ifndef _SYS_STAT_H
#define _SYS_STAT_H

#include <kelto/cdefs.h>
#include <sys/types.h>
#include <kelto/time_types.h>

/* A file's status (80 bytes). The three times are one date; each is a
 * timespec whose nanoseconds are always 0. */
struct stat {
    dev_t st_dev;     /* the handler's message port, 0 when unknown */
    ino_t st_ino;     /* low 32 bits of the object id */
    mode_t st_mode;
    nlink_t st_nlink;
    uid_t st_uid;
    gid_t st_gid;
    dev_t st_rdev;
    int __st_reserved1;
    off_t st_size;
    struct timespec st_atim;
    struct timespec st_mtim;
    struct timespec st_ctim;
    blksize_t st_blksize;
    blkcnt_t st_blocks;
    int __st_reserved2[2];
};
#define st_atime st_atim.tv_sec
#define st_mtime st_mtim.tv_sec
#define st_ctime st_ctim.tv_sec

#define S_IFMT 0170000
#define S_IFSOCK 0140000
#define S_IFLNK 0120000
#define S_IFREG 0100000
#define S_IFDIR 0040000
#define S_IFIFO 0010000

#define S_ISSOCK(m) (((m) & S_IFMT) == S_IFSOCK)
#define S_ISLNK(m) (((m) & S_IFMT) == S_IFLNK)
#define S_ISREG(m) (((m) & S_IFMT) == S_IFREG)
#define S_ISDIR(m) (((m) & S_IFMT) == S_IFDIR)
#define S_ISFIFO(m) (((m) & S_IFMT) == S_IFIFO)
#define S_ISCHR(m) 0
#define S_ISBLK(m) 0

#define S_ISUID 04000
#define S_ISGID 02000
#define S_ISVTX 01000
#define S_IRWXU 0700
#define S_IRUSR 0400
#define S_IWUSR 0200
#define S_IXUSR 0100
#define S_IRWXG 070
#define S_IRGRP 040
#define S_IWGRP 020
#define S_IXGRP 010
#define S_IRWXO 07
#define S_IROTH 04
#define S_IWOTH 02
#define S_IXOTH 01
#define S_IREAD S_IRUSR
#define S_IWRITE S_IWUSR
#define S_IEXEC S_IXUSR

/* tv_nsec values of utimensat and futimens */
#define UTIME_NOW 0x3FFFFFFF

__KELTO_BEGIN_DECLS
int stat(const char *__KELTO_RESTRICT name, struct stat *__KELTO_RESTRICT st);
int fstat(int fd, struct stat *st);
int lstat(const char *__KELTO_RESTRICT name, struct stat *__KELTO_RESTRICT st);
int chmod(const char *name, mode_t mode);
int fchmod(int fd, mode_t mode);
int mkdir(const char *name, mode_t mode);
int rmdir(const char *name);
mode_t umask(mode_t mask);
int utimensat(int dirfd, const char *name, const struct timespec times[2], int flags);
int futimens(int fd, const struct timespec times[2]);
__KELTO_END_DECLS

#endif
