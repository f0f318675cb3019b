/* File-system statistics. */
#ifndef _SYS_STATVFS_H
#define _SYS_STATVFS_H

#include <kelto/cdefs.h>
#include <sys/types.h>

struct statvfs {
    unsigned long f_bsize;
    unsigned long f_frsize;
    fsblkcnt_t f_blocks;
    fsblkcnt_t f_bfree;
    fsblkcnt_t f_bavail;
    fsfilcnt_t f_files;
    fsfilcnt_t f_ffree;
    fsfilcnt_t f_favail;
    unsigned long f_fsid;
    unsigned long f_flag;
    unsigned long f_namemax;
    char f_mntfromname[256]; /* the device (getfsstat only) */
    char f_fstypename[36];   /* the file-system type (getfsstat only) */
};

#define ST_RDONLY 1

/* getfsstat modes */
#define MNT_WAIT 1
#define MNT_NOWAIT 2

__KELTO_BEGIN_DECLS
int statvfs(const char *__KELTO_RESTRICT name, struct statvfs *__KELTO_RESTRICT buf);
int fstatvfs(int fd, struct statvfs *buf);
/* One record per mounted device into buf (bufsize bytes); with buf NULL
 * only the count. */
int getfsstat(struct statvfs *buf, long bufsize, int mode);
__KELTO_END_DECLS

#endif
