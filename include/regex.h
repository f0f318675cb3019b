/* POSIX regular expressions. */
#ifndef _REGEX_H
#define _REGEX_H

#include <kelto/cdefs.h>
#define __need_size_t
#include <stddef.h>

typedef int regoff_t;

/* A compiled expression, allocated by the program. */
typedef struct {
    size_t re_nsub;     /* parenthesised groups of the pattern */
    void *re_automaton; /* the library's compiled form */
} regex_t;

/* A group's match: byte offsets into the subject, -1 and -1 when the group
 * took no part. */
typedef struct {
    regoff_t rm_so;
    regoff_t rm_eo;
} regmatch_t;

/* cflags */
#define REG_EXTENDED 1
#define REG_ICASE 2
#define REG_NEWLINE 4
#define REG_NOSUB 8

/* eflags */
#define REG_NOTBOL 1
#define REG_NOTEOL 2

/* results */
#define REG_NOMATCH 1
#define REG_BADPAT 2
#define REG_ECOLLATE 3
#define REG_ECTYPE 4
#define REG_EESCAPE 5
#define REG_ESUBREG 6
#define REG_EBRACK 7
#define REG_EPAREN 8
#define REG_EBRACE 9
#define REG_BADBR 10
#define REG_ERANGE 11
#define REG_ESPACE 12
#define REG_BADRPT 13

__KELTO_BEGIN_DECLS
int regcomp(regex_t *__KELTO_RESTRICT preg, const char *__KELTO_RESTRICT pattern, int cflags);
int regexec(const regex_t *__KELTO_RESTRICT preg, const char *__KELTO_RESTRICT string,
            size_t nmatch, regmatch_t *__KELTO_RESTRICT pmatch, int eflags);
void regfree(regex_t *preg);
size_t regerror(int errcode, const regex_t *__KELTO_RESTRICT preg, char *__KELTO_RESTRICT buffer,
                size_t size);
__KELTO_END_DECLS

#endif
