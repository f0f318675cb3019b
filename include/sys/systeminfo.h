/* System information strings. */
#ifndef _SYS_SYSTEMINFO_H
#define _SYS_SYSTEMINFO_H

#include <kelto/cdefs.h>

#define SI_SYSNAME 1
#define SI_HOSTNAME 2
#define SI_RELEASE 3
#define SI_VERSION 4
#define SI_MACHINE 5
#define SI_ARCHITECTURE 6
#define SI_HW_SERIAL 7
#define SI_HW_PROVIDER 8
#define SI_SET_HOSTNAME 258 /* refused with EPERM */
#define SI_PLATFORM 513
#define SI_ISALIST 514

__KELTO_BEGIN_DECLS
/* Copies the answer into buf (count bytes) and returns its length, or -1. */
long sysinfo(int command, char *buf, long count);
__KELTO_END_DECLS

#endif
