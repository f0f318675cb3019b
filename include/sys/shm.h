/* System V shared memory. */
#ifndef _SYS_SHM_H
#define _SYS_SHM_H

#include <kelto/cdefs.h>
#include <sys/ipc.h>

#define SHM_LOCK 11
#define SHM_UNLOCK 12

typedef unsigned long shmatt_t;

/* A segment's status (48 bytes). */
struct shmid_ds {
    struct ipc_perm shm_perm;
    int shm_segsz;          /* size in bytes */
    void *shm_addr;         /* the segment's memory */
    shmatt_t shm_nattch;    /* attaches */
    unsigned int shm_flags; /* private to the library */
    int __shm_reserved[3];
};

__KELTO_BEGIN_DECLS
int shmget(key_t key, size_t size, int flags);
void *shmat(int id, const void *address, int flags);
int shmdt(const void *address);
int shmctl(int id, int cmd, struct shmid_ds *buf);
int shmids(int *ids, unsigned int length, unsigned int *count);
__KELTO_END_DECLS

#endif
