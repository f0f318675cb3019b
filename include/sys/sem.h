/* System V semaphore sets. */
#ifndef _SYS_SEM_H
#define _SYS_SEM_H

#include <kelto/cdefs.h>
#include <sys/ipc.h>
#include <kelto/time_types.h>

#define SEM_UNDO 0x2000

/* semctl commands beside IPC_RMID, IPC_SET and IPC_STAT. The fourth
 * argument is passed by value: an int, a struct semid_ds pointer or an
 * unsigned short array. */
#define GETVAL 4
#define SETVAL 5
#define GETPID 6
#define GETNCNT 7
#define GETZCNT 8
#define SETALL 9
#define GETALL 10

/* One semaphore (20 bytes). */
struct sem {
    int semval;
    pid_t sempid;
    unsigned short semncnt;
    unsigned short semzcnt;
    void *sem_zero_waiters;  /* private to the library */
    void *sem_value_waiters;
};

/* A set's status (44 bytes). */
struct semid_ds {
    struct ipc_perm sem_perm;
    struct sem *sem_base;
    int sem_nsems;
    time_t sem_otime;
    time_t sem_ctime;
    int __sem_reserved;
    void *sem_lock; /* private to the library */
};

struct sembuf {
    unsigned short sem_num;
    short sem_op;
    short sem_flg;
};

__KELTO_BEGIN_DECLS
int semget(key_t key, int count, int flags);
int semop(int id, struct sembuf *ops, size_t count);
int semtimedop(int id, struct sembuf *ops, size_t count, const struct timespec *timeout);
int semctl(int id, int number, int cmd, ...);
int semids(int *ids, unsigned int length, unsigned int *count);
__KELTO_END_DECLS

#endif
