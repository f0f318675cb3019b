/* System V IPC: an uncontended semaphore operation, a message sent and
 * received through one queue, and a shared segment made, attached,
 * detached and removed. */
#include <string.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/sem.h>
#include <sys/shm.h>

#include "bench.h"

static void semop_uncontended(uint32_t calls)
{
    int set = semget(IPC_PRIVATE, 1, IPC_CREAT | 0600);
    struct sembuf down = {0, -1, 0}, up = {0, 1, 0};
    /* A new set's value differs between the systems; and the host's semctl
       takes its fourth argument as a union (passed by reference here). */
#ifdef BENCH_GLIBC
    union {
        int val;
        void *buf;
    } one = {.val = 1};
    semctl(set, 0, SETVAL, one);
#else
    semctl(set, 0, SETVAL, 1);
#endif
    for (uint32_t i = 0; i < calls; i++) {
        semop(set, &down, 1);
        semop(set, &up, 1);
    }
    semctl(set, 0, IPC_RMID);
}

static void message_round_trip(uint32_t calls)
{
    int q = msgget(IPC_PRIVATE, IPC_CREAT | 0600);
    struct {
        long type;
        char text[64];
    } m;
    memset(&m, 'x', sizeof m);
    m.type = 1;
    for (uint32_t i = 0; i < calls; i++) {
        msgsnd(q, &m, sizeof m.text, 0);
        BENCH_KEEP(msgrcv(q, &m, sizeof m.text, 0, 0));
    }
    msgctl(q, IPC_RMID, NULL);
}

static void segment_cycle(uint32_t calls)
{
    for (uint32_t i = 0; i < calls; i++) {
        int id = shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600);
        char *p = shmat(id, NULL, 0);
        if (p != (char *)-1) {
            p[0] = 1;
            BENCH_KEEP(p);
            shmdt(p);
        }
        shmctl(id, IPC_RMID, NULL);
    }
}

static const struct bench_case cases[] = {
    {"semop_down_up", semop_uncontended, 2, 0},
    {"msgsnd_msgrcv_64", message_round_trip, 1, 0},
    {"shmget_shmat_shmdt_rmid_4k", segment_cycle, 1, 0},
};

BENCH_MAIN(cases)
