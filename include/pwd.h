/* The user database. */
#ifndef _PWD_H
#define _PWD_H

#include <kelto/cdefs.h>
#include <sys/types.h>

struct passwd {
    char *pw_name;
    char *pw_passwd;
    uid_t pw_uid;
    gid_t pw_gid;
    char *pw_gecos;
    char *pw_dir;
    char *pw_shell;
};

__KELTO_BEGIN_DECLS
struct passwd *getpwnam(const char *name);
struct passwd *getpwuid(uid_t uid);
/* 0, or an error number. */
int getpwnam_r(const char *name, struct passwd *pwd, char *buffer, size_t size,
               struct passwd **result);
/* A user that does not exist is no error: the return value is 0 and *result is NULL, so both need
   checking. The strings of *pwd lie in buffer. */
int getpwuid_r(uid_t uid, struct passwd *pwd, char *buffer, size_t size, struct passwd **result);
struct passwd *getpwent(void);
void setpwent(void);
void endpwent(void);
__KELTO_END_DECLS

#endif
