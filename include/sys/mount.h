/* File-system statistics in the statfs form. */
#ifndef _SYS_MOUNT_H
#define _SYS_MOUNT_H

#include <kelto/cdefs.h>
#include <sys/types.h>
#include <sys/statvfs.h>

/* Declares statfs and fstatfs, which describe a file system in a struct statfs, found by name or
   by open descriptor. */
typedef struct {
    int val[2];
} fsid_t;

#define MFSNAMELEN 16

struct statfs {
    long f_bsize;
    long f_iosize;
    long f_blocks;
    long f_bfree;
    long f_bavail;
    long f_files;
    long f_ffree;
    fsid_t f_fsid;
    long __f_reserved1;
    long f_flags;
    long __f_reserved2[2];
    char f_fstypename[MFSNAMELEN];
    char __f_reserved3[180];
};

/* f_flags */
#define MNT_RDONLY 0x1
/* MNT_WAIT and MNT_NOWAIT from <sys/statvfs.h> share this prefix and the values 1 and 2, but are
   getfsstat modes, not f_flags bits. */
#define MNT_SYNCHRONOUS 0x2
#define MNT_NOEXEC 0x4
#define MNT_NOSUID 0x8

__KELTO_BEGIN_DECLS
int statfs(const char *__KELTO_RESTRICT name, struct statfs *__KELTO_RESTRICT buf);
int fstatfs(int fd, struct statfs *buf);
__KELTO_END_DECLS

#endif
