/* Path name pattern expansion. */
#ifndef _GLOB_H
#define _GLOB_H

#include <kelto/cdefs.h>
#define __need_size_t
#include <stddef.h>

struct stat;
struct dirent;

typedef struct {
    int gl_pathc;   /* paths in gl_pathv after the reserved slots */
    int gl_matchc;  /* paths found by the last call */
    int gl_offs;    /* reserved NULL slots at the start (GLOB_DOOFFS) */
    int gl_flags;   /* the call's flags, plus GLOB_MAGCHAR */
    char **gl_pathv;
    int (*gl_errfunc)(const char *, int);
    /* replacements with GLOB_ALTDIRFUNC */
    void (*gl_closedir)(void *);
    struct dirent *(*gl_readdir)(void *);
    void *(*gl_opendir)(const char *);
    int (*gl_lstat)(const char *, struct stat *);
    int (*gl_stat)(const char *, struct stat *);
} glob_t;

#define GLOB_APPEND 0x0001
#define GLOB_DOOFFS 0x0002
#define GLOB_ERR 0x0004
#define GLOB_MARK 0x0008
#define GLOB_NOCHECK 0x0010
#define GLOB_NOSORT 0x0020
#define GLOB_ALTDIRFUNC 0x0040
#define GLOB_BRACE 0x0080
#define GLOB_MAGCHAR 0x0100
#define GLOB_NOMAGIC 0x0200
#define GLOB_LIMIT 0x0400
#define GLOB_TILDE 0x0800
#define GLOB_NOESCAPE 0x1000

#define GLOB_NOSPACE (-1)
#define GLOB_ABORTED (-2)
#define GLOB_NOMATCH (-3)

__KELTO_BEGIN_DECLS
int glob(const char *__KELTO_RESTRICT pattern, int flags, int (*errfunc)(const char *, int),
         glob_t *__KELTO_RESTRICT pglob);
void globfree(glob_t *pglob);
__KELTO_END_DECLS

#endif
