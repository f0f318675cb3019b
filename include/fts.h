/* Traversal of file hierarchies. */
#ifndef _FTS_H
#define _FTS_H

#include <kelto/cdefs.h>
#include <sys/types.h>

struct stat;

typedef struct _ftsent {
    struct _ftsent *fts_cycle;  /* with FTS_DC: the ancestor this directory repeats */
    struct _ftsent *fts_parent; /* parent entry */
    struct _ftsent *fts_link;   /* next entry of the same directory */
    int __fts_align1;
    long long fts_number;       /* for the program */
    void *fts_pointer;          /* for the program */
    char *fts_accpath;          /* name to access the file with */
    char *fts_path;             /* the full path (shared buffer) */
    int fts_errno;
    int fts_symfd;
    unsigned int fts_pathlen;   /* strlen(fts_path) */
    unsigned int fts_namelen;   /* strlen(fts_name) */
    ino_t fts_ino;
    dev_t fts_dev;
    nlink_t fts_nlink;
    int fts_level;              /* -1 for the root parent, 0 for the roots */
    unsigned short fts_info;    /* FTS_ code */
    unsigned short fts_flags;
    unsigned short fts_instr;   /* fts_set instruction */
    unsigned short __fts_align2;
    struct stat *fts_statp;
    char fts_name[1];           /* the name, stored with the entry */
} FTSENT;

typedef struct {
    FTSENT *fts_cur;
    FTSENT *fts_child;
    FTSENT **fts_array;
    dev_t fts_dev;
    char *fts_path;
    int fts_rfd;
    int fts_pathlen;
    int fts_nitems;
    int (*fts_compar)(const FTSENT **, const FTSENT **);
    int fts_options;
} FTS;

/* fts_open options */
#define FTS_COMFOLLOW 0x1
#define FTS_LOGICAL 0x2
#define FTS_NOCHDIR 0x4
#define FTS_NOSTAT 0x8
#define FTS_PHYSICAL 0x10
#define FTS_SEEDOT 0x20
#define FTS_XDEV 0x40
#define FTS_WHITEOUT 0x80
#define FTS_NAMEONLY 0x100 /* internal */
#define FTS_STOP 0x200     /* internal */

/* fts_info */
#define FTS_D 1
#define FTS_DC 2
#define FTS_DEFAULT 3
#define FTS_DNR 4
#define FTS_DOT 5
#define FTS_DP 6
#define FTS_ERR 7
#define FTS_F 8
#define FTS_INIT 9
#define FTS_NS 10
#define FTS_NSOK 11
#define FTS_SL 12
#define FTS_SLNONE 13
#define FTS_W 14

/* fts_set instructions */
#define FTS_AGAIN 1
#define FTS_FOLLOW 2
#define FTS_NOINSTR 3
#define FTS_SKIP 4

__KELTO_BEGIN_DECLS
FTS *fts_open(char *const *argv, int options, int (*compar)(const FTSENT **, const FTSENT **));
FTSENT *fts_read(FTS *ftsp);
FTSENT *fts_children(FTS *ftsp, int options);
int fts_set(FTS *ftsp, FTSENT *f, int instr);
int fts_close(FTS *ftsp);
__KELTO_END_DECLS

#endif
