/* System V IPC: an uncontended semaphore operation, a semaphore round trip
 * with a second program (each side wakes the other), a message sent and
 * received through one queue, and a shared segment made, attached,
 * detached and removed. */
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/sem.h>
#include <sys/shm.h>

#include "bench.h"

#ifdef BENCH_GLIBC
#include <sys/wait.h>
#endif
#include <unistd.h>

/* The host's semctl takes its fourth argument as a union (passed by
   reference here). */
static void set_value(int set, int n, int value)
{
#ifdef BENCH_GLIBC
    union {
        int val;
        void *buf;
    } v = {.val = value};
    semctl(set, n, SETVAL, v);
#else
    semctl(set, n, SETVAL, value);
#endif
}

/* The round trip: this program raises semaphore 0 and waits for 1; the
   partner program waits for 0 and raises 1, until the set is removed. */
static int pong_set = -1;

static int partner(int set)
{
    struct sembuf down = {0, -1, 0}, up = {1, 1, 0};
    while (semop(set, &down, 1) == 0 && semop(set, &up, 1) == 0) {
    }
    return 0;
}

static void semop_round_trip(uint32_t calls)
{
    struct sembuf up = {0, 1, 0}, down = {1, -1, 0};
    for (uint32_t i = 0; i < calls; i++) {
        semop(pong_set, &up, 1);
        semop(pong_set, &down, 1);
    }
}

static void semop_uncontended(uint32_t calls)
{
    int set = semget(IPC_PRIVATE, 1, IPC_CREAT | 0600);
    BENCH_CHECK(set >= 0);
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
        BENCH_CHECK(semop(set, &down, 1) == 0);
        BENCH_CHECK(semop(set, &up, 1) == 0);
    }
    semctl(set, 0, IPC_RMID);
}

static void message_round_trip(uint32_t calls)
{
    int q = msgget(IPC_PRIVATE, IPC_CREAT | 0600);
    BENCH_CHECK(q >= 0);
    struct {
        long type;
        char text[64];
    } m;
    memset(&m, 'x', sizeof m);
    m.type = 1;
    for (uint32_t i = 0; i < calls; i++) {
        BENCH_CHECK(msgsnd(q, &m, sizeof m.text, 0) == 0);
        BENCH_CHECK(msgrcv(q, &m, sizeof m.text, 0, 0) == (ssize_t)sizeof m.text);
    }
    msgctl(q, IPC_RMID, NULL);
}

/* One segment made (under `key`), attached, written, detached and removed. */
static void one_segment(key_t key)
{
    int id = shmget(key, 4096, IPC_CREAT | 0600);
    BENCH_CHECK(id >= 0);
    char *p = shmat(id, NULL, 0);
    BENCH_CHECK(p != (char *)-1);
    p[0] = 1;
    BENCH_KEEP(p);
    BENCH_CHECK(shmdt(p) == 0);
    BENCH_CHECK(shmctl(id, IPC_RMID, NULL) == 0);
}

static void segment_cycle(uint32_t calls)
{
    for (uint32_t i = 0; i < calls; i++) one_segment(IPC_PRIVATE);
}

/* The same cycles once 10,000 segments, and 10,000 queues and sets, have
   been made and removed before: the cost of a look-up should not grow with
   the objects a system has seen. */
static void after_earlier_objects(void)
{
    static int done;
    if (done) return;
    done = 1;
    for (int i = 0; i < 10000; i++) {
        one_segment(IPC_PRIVATE);
        int q = msgget(IPC_PRIVATE, IPC_CREAT | 0600);
        BENCH_CHECK(q >= 0 && msgctl(q, IPC_RMID, NULL) == 0);
        int set = semget(IPC_PRIVATE, 1, IPC_CREAT | 0600);
        BENCH_CHECK(set >= 0 && semctl(set, 0, IPC_RMID) == 0);
    }
}

static void segment_cycle_late(uint32_t calls)
{
    after_earlier_objects();
    segment_cycle(calls);
}

#define BENCH_KEY ((key_t)0x4b454c54)

/* A get by key of each kind, made and removed. */
static void keyed_cycle(uint32_t calls)
{
    after_earlier_objects();
    for (uint32_t i = 0; i < calls; i++) {
        one_segment(BENCH_KEY);
        int q = msgget(BENCH_KEY, IPC_CREAT | 0600);
        BENCH_CHECK(q >= 0 && msgctl(q, IPC_RMID, NULL) == 0);
        int set = semget(BENCH_KEY, 1, IPC_CREAT | 0600);
        BENCH_CHECK(set >= 0 && semctl(set, 0, IPC_RMID) == 0);
    }
}

static const struct bench_case cases[] = {
    {"semop_down_up", semop_uncontended, 2, 0},
    {"semop_round_trip_two_programs", semop_round_trip, 1, 0},
    {"msgsnd_msgrcv_64", message_round_trip, 1, 0},
    {"shmget_shmat_shmdt_rmid_4k", segment_cycle, 1, 0},
    {"shm_cycle_after_10000", segment_cycle_late, 1, 0},
    {"keyed_get_rmid_3_kinds_after_10000", keyed_cycle, 3, 0},
};

int main(int argc, char **argv)
{
    if (argc > 2 && !strcmp(argv[1], "partner")) return partner(atoi(argv[2]));
    pong_set = semget(IPC_PRIVATE, 2, IPC_CREAT | 0600);
    set_value(pong_set, 0, 0);
    set_value(pong_set, 1, 0);
#ifdef BENCH_GLIBC
    pid_t child = fork();
    if (child == 0) _exit(partner(pong_set));
#else
    char number[16];
    int n = 0, v = pong_set;
    char digits[16];
    do digits[n++] = (char)('0' + v % 10);
    while (v /= 10);
    for (int i = 0; i < n; i++) number[i] = digits[n - 1 - i];
    number[n] = 0;
    char *const args[] = {argv[0], (char *)"partner", number, NULL};
    spawnv(P_NOWAIT, argv[0], args);
#endif
    int r = bench_main(cases, sizeof(cases) / sizeof(cases[0]));
    semctl(pong_set, 0, IPC_RMID);
#ifdef BENCH_GLIBC
    waitpid(child, NULL, 0);
#endif
    return r;
}
