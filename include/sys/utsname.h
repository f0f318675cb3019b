/* System identification. */
#ifndef _SYS_UTSNAME_H
#define _SYS_UTSNAME_H

#include <kelto/cdefs.h>

/* Identifies the system through uname, which fills six 65-byte arrays, each with room for 64
   characters and a NUL. */
#define SYS_NMLN 65

struct utsname {
    char sysname[SYS_NMLN];
    char nodename[SYS_NMLN];
    char release[SYS_NMLN];
    char version[SYS_NMLN];
    char machine[SYS_NMLN];
    char domainname[SYS_NMLN];
};

__KELTO_BEGIN_DECLS
int uname(struct utsname *name);
__KELTO_END_DECLS

#endif
