/* The group database. */
#ifndef _GRP_H
#define _GRP_H

#include <kelto/cdefs.h>
#include <sys/types.h>

/* Describes a group entry and declares lookup by name or number, sequential reading of the
   database, and the calls that set a process's supplementary groups. */
struct group {
    char *gr_name;
    char *gr_passwd;
    gid_t gr_gid;
    char **gr_mem; /* member names, NULL-terminated */
};

__KELTO_BEGIN_DECLS
struct group *getgrnam(const char *name);
struct group *getgrgid(gid_t gid);
struct group *getgrent(void);
void setgrent(void);
void endgrent(void);
int initgroups(const char *name, gid_t group);
int setgroups(int count, const gid_t *list);
__KELTO_END_DECLS

#endif
