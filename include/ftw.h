/* Walking file trees. */
#ifndef _FTW_H
#define _FTW_H

#include <kelto/cdefs.h>
#include <sys/types.h>
#include <sys/stat.h>

/* Type codes given to the callback. */
#define FTW_F 0   /* regular file */
#define FTW_D 1   /* directory, before its contents */
#define FTW_DP 2  /* directory, after its contents (FTW_DEPTH) */
#define FTW_SL 3  /* symbolic link (FTW_PHYS) */
#define FTW_SLN 4 /* symbolic link to nothing */
#define FTW_DNR 5 /* directory that cannot be read */
#define FTW_NS 6  /* examination failed */

/* nftw flags */
#define FTW_PHYS 0x1
#define FTW_MOUNT 0x2
#define FTW_DEPTH 0x4
#define FTW_CHDIR 0x8

struct FTW {
    int quit;  /* 0 when the callback is called; the callback may set it */
    int base;  /* offset of the last name in the path */
    int level; /* depth, 0 for the root */
};

__KELTO_BEGIN_DECLS
int ftw(const char *path, int (*fn)(const char *, const struct stat *, int), int depth);
int nftw(const char *path, int (*fn)(const char *, const struct stat *, int, struct FTW *),
         int depth, int flags);
__KELTO_END_DECLS

#endif
