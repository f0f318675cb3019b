/* System V IPC: keys, flags and the common permission record. */
#ifndef _SYS_IPC_H
#define _SYS_IPC_H

#include <kelto/cdefs.h>
#include <sys/types.h>

/* The first 20 bytes of every IPC object's status record. Permissions are
 * recorded, not enforced. */
struct ipc_perm {
    uid_t uid;  /* owner's user id (0) */
    gid_t gid;  /* owner's group id (0) */
    mode_t mode; /* the low 9 bits of the creation flags, plus kind bits */
    int seq;    /* sequence number */
    key_t key;
};

#define IPC_PRIVATE ((key_t)0x80000000)
#define IPC_CREAT 0x200
#define IPC_EXCL 0x400
#define IPC_NOWAIT 0x800

#define IPC_RMID 1
#define IPC_SET 2
#define IPC_STAT 3

__KELTO_BEGIN_DECLS
key_t ftok(const char *path, int id);
__KELTO_END_DECLS

#endif
