/* System V IPC: message queues, semaphore sets and shared memory, within one
 * program and between two. The second program is this one started again
 * with a role as its arguments (through dos.library's asynchronous
 * SystemTags, so that these tests do not depend on spawn); it reports
 * through a shared-memory block. Every wait for the other program is
 * bounded here. */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <unistd.h>

#include "kelto_test.h"
#include "dos_access.h"

namespace {

const char *self_path;


/* What the other program reports. */
struct report {
    volatile int started;
    volatile int done;
    volatile int result;
    volatile int error;
    volatile long type;
    char text[256];
};

/* Starts this program again with `args`; false when it could not start. */
bool start_other(const char *args)
{
    char line[512];
    snprintf(line, sizeof line, "\"%s\" %s", self_path, args);
    BPTR in = dos()->Open(dos(), "NIL:", MODE_OLDFILE);
    BPTR out = dos()->Open(dos(), "NIL:", MODE_NEWFILE);
    int32 rc = dos()->SystemTags(dos(), line, SYS_Input, in, SYS_Output, out, SYS_Asynch, 1,
                                 TAG_DONE);
    if (rc != 0) {
        dos()->Close(dos(), in);
        dos()->Close(dos(), out);
    }
    return rc == 0;
}

/* Waits up to about `ms` milliseconds for a flag. */
bool wait_flag(volatile int *flag, int ms = 5000)
{
    for (int i = 0; i < ms / 10 && !*flag; i++) usleep(10000);
    return *flag != 0;
}

/* A shared block for one exchange with the other program. */
struct exchange {
    int id;
    report *r;
    exchange()
    {
        id = shmget(IPC_PRIVATE, sizeof(report), IPC_CREAT | 0600);
        r = static_cast<report *>(shmat(id, nullptr, 0));
    }
    ~exchange()
    {
        shmdt(r);
        shmctl(id, IPC_RMID, nullptr);
    }
};

int semval(int set, int n)
{
    return semctl(set, n, GETVAL);
}

// ---------------------------------------------------------------------------
// The roles of the other program.

int other_main(int argc, char **argv)
{
    if (argc < 3) return 20;
    report *r = static_cast<report *>(shmat(atoi(argv[2]), nullptr, 0));
    if (r == reinterpret_cast<report *>(-1)) return 21;
    const char *role = argv[1];
    int id = argc > 3 ? atoi(argv[3]) : -1;
    r->started = 1;
    errno = 0;
    if (!strcmp(role, "receive")) {
        struct {
            long type;
            char text[200];
        } m;
        r->result = static_cast<int>(msgrcv(id, &m, sizeof m.text, 0, 0));
        r->error = errno;
        if (r->result > 0) {
            r->type = m.type;
            memcpy(r->text, m.text, static_cast<size_t>(r->result));
        }
    } else if (!strcmp(role, "send")) {
        /* Five messages of 1,000 bytes into a 4,096-byte queue: the fifth
           waits for room. */
        struct {
            long type;
            char text[1000];
        } m;
        for (int i = 0; i < 5 && r->result == 0; i++) {
            m.type = i + 1;
            memset(m.text, 'a' + i, sizeof m.text);
            r->result = msgsnd(id, &m, sizeof m.text, 0);
            r->type = i + 1;
        }
        r->error = errno;
    } else if (!strcmp(role, "decrement")) {
        struct sembuf op = {0, -1, 0};
        r->result = semop(id, &op, 1);
        r->error = errno;
    } else if (!strcmp(role, "ping") || !strcmp(role, "pong")) {
        /* A round trip: the pinger raises semaphore 0 and waits for 1, the
           ponger waits for 0 and raises 1. */
        const bool ping = role[1] == 'i';
        const int rounds = argc > 4 ? atoi(argv[4]) : 0;
        struct sembuf up = {(unsigned short)(ping ? 0 : 1), 1, 0};
        struct sembuf down = {(unsigned short)(ping ? 1 : 0), -1, 0};
        int i = 0;
        for (; i < rounds; i++) {
            if (ping ? (semop(id, &up, 1) || semop(id, &down, 1)) : (semop(id, &down, 1) || semop(id, &up, 1)))
                break;
        }
        r->result = i;
        r->error = errno;
    } else if (!strcmp(role, "undo")) {
        /* Takes two units with SEM_UNDO and ends without giving them back. */
        struct sembuf op[2] = {{0, -2, SEM_UNDO}, {1, 3, SEM_UNDO}};
        r->result = semop(id, op, 2);
        r->error = errno;
    } else if (!strcmp(role, "write")) {
        char *p = static_cast<char *>(shmat(id, nullptr, 0));
        if (p == reinterpret_cast<char *>(-1)) {
            r->result = -1;
        } else {
            strcpy(r->text, p);
            strcpy(p, "written by the other program");
            r->result = shmdt(p);
        }
        r->error = errno;
    }
    r->done = 1;
    shmdt(r);
    return 0;
}

// ---------------------------------------------------------------------------
// Keys and the id tables.

KT_TEST(keys_and_tables)
{
    int fd = open("ftok.file", O_CREAT | O_WRONLY, 0644);
    KT_CHECK(fd >= 0);
    close(fd);
    key_t k1 = ftok("ftok.file", 'A');
    KT_CHECK(k1 != -1);
    KT_EQ_INT(ftok("ftok.file", 'A'), k1);
    KT_EQ_INT(k1 & 0xff, 'A');
    KT_CHECK(ftok("ftok.file", 'B') != k1);
    errno = 0;
    KT_EQ_INT(ftok("no such file", 'A'), -1);
    KT_EQ_INT(errno, ENOENT);
    KT_EQ_INT(ftok(nullptr, 'A'), -1);
    KT_EQ_INT(errno, EFAULT);
    unlink("ftok.file");

    /* Same key: same id; with IPC_EXCL: EEXIST; without IPC_CREAT: ENOENT. */
    int a = msgget(0x1234, IPC_CREAT | 0644);
    KT_CHECK(a >= 0);
    KT_EQ_INT(msgget(0x1234, IPC_CREAT), a);
    KT_EQ_INT(msgget(0x1234, 0), a);
    KT_EQ_INT(msgget(0x1234, IPC_CREAT | IPC_EXCL), -1);
    KT_EQ_INT(errno, EEXIST);
    KT_EQ_INT(msgget(0x4321, 0), -1);
    KT_EQ_INT(errno, ENOENT);
    struct msqid_ds ds;
    KT_EQ_INT(msgctl(a, IPC_STAT, &ds), 0);
    KT_EQ_INT(ds.msg_perm.key, 0x1234);
    KT_EQ_INT(ds.msg_perm.mode & 0x1ff, 0644);
    KT_EQ_INT(ds.msg_qbytes, 4096);

    /* A private key always takes a new slot at the end; a removed slot is
       reused by the next keyed create. */
    int p1 = msgget(IPC_PRIVATE, 0);
    int p2 = msgget(IPC_PRIVATE, 0);
    KT_CHECK(p1 > a);
    KT_EQ_INT(p2, p1 + 1);
    KT_EQ_INT(msgctl(p1, IPC_RMID, nullptr), 0);
    int p3 = msgget(IPC_PRIVATE, 0);
    KT_EQ_INT(p3, p2 + 1);
    int k = msgget(0x5555, IPC_CREAT);
    KT_EQ_INT(k, p1);

    int ids[64];
    unsigned int count = 99;
    KT_EQ_INT(msgids(ids, 64, &count), 0);
    KT_EQ_INT(count, 4);
    KT_EQ_INT(ids[0], a);
    KT_EQ_INT(msgids(ids, 1, &count), 0);
    KT_EQ_INT(count, 4);

    /* Removed ids give EIDRM everywhere. */
    int all[] = {a, p1, p2, p3};
    for (int id : all) KT_EQ_INT(msgctl(id, IPC_RMID, nullptr), 0);
    KT_EQ_INT(msgctl(a, IPC_STAT, &ds), -1);
    KT_EQ_INT(errno, EIDRM);
    KT_EQ_INT(msgctl(-1, IPC_STAT, &ds), -1);
    KT_EQ_INT(errno, EIDRM);
    KT_EQ_INT(msgctl(100000, IPC_RMID, nullptr), -1);
    KT_EQ_INT(errno, EIDRM);

    /* The 33rd object of a kind grows the table. */
    int many[40];
    for (int i = 0; i < 40; i++) many[i] = semget(IPC_PRIVATE, 1, 0600);
    KT_CHECK(many[39] >= 39);
    KT_EQ_INT(semval(many[39], 0), 1);
    for (int i = 0; i < 40; i++) KT_EQ_INT(semctl(many[i], 0, IPC_RMID), 0);
}

// ---------------------------------------------------------------------------
// Message queues.

struct small_message {
    long type;
    char text[100];
};

int send_text(int q, long type, const char *text, int flags = 0)
{
    small_message m;
    m.type = type;
    size_t n = strlen(text);
    memcpy(m.text, text, n);
    return msgsnd(q, &m, n, flags);
}

KT_TEST(message_order_and_sizes)
{
    int q = msgget(IPC_PRIVATE, 0600);
    KT_CHECK(q >= 0);
    KT_EQ_INT(send_text(q, 5, "five"), 0);
    KT_EQ_INT(send_text(q, 2, "two!!"), 0);
    KT_EQ_INT(send_text(q, 1, "one"), 0);
    KT_EQ_INT(send_text(q, 2, "second two"), 0);
    struct msqid_ds ds;
    KT_EQ_INT(msgctl(q, IPC_STAT, &ds), 0);
    KT_EQ_INT(ds.msg_qnum, 4);
    KT_EQ_INT(ds.msg_cbytes, 4 + 5 + 3 + 10);
    KT_EQ_INT(ds.msg_lspid, getpid());

    small_message m;
    /* Type -3: the first whose type is at most 3, in queue order. */
    KT_EQ_INT(msgrcv(q, &m, sizeof m.text, -3, 0), 5);
    KT_EQ_INT(m.type, 2);
    KT_EQ_MEM(m.text, "two!!", 5);
    /* Type 2: the next of that type. */
    KT_EQ_INT(msgrcv(q, &m, sizeof m.text, 2, 0), 10);
    KT_EQ_MEM(m.text, "second two", 10);
    KT_EQ_INT(msgrcv(q, &m, sizeof m.text, 2, IPC_NOWAIT), -1);
    KT_EQ_INT(errno, ENOMSG);
    /* Too small a buffer: E2BIG and the message stays; MSG_NOERROR cuts. */
    KT_EQ_INT(msgrcv(q, &m, 2, 0, 0), -1);
    KT_EQ_INT(errno, E2BIG);
    memset(m.text, 0, sizeof m.text);
    KT_EQ_INT(msgrcv(q, &m, 2, 0, MSG_NOERROR), 2);
    KT_EQ_INT(m.type, 5);
    KT_EQ_MEM(m.text, "fi\0", 3);
    KT_EQ_INT(msgrcv(q, &m, sizeof m.text, 0, 0), 3);
    KT_EQ_INT(msgctl(q, IPC_STAT, &ds), 0);
    KT_EQ_INT(ds.msg_qnum, 0);
    KT_EQ_INT(ds.msg_cbytes, 0);
    KT_EQ_INT(ds.msg_lrpid, getpid());
    KT_EQ_PTR(ds.msg_first, nullptr);
    KT_EQ_PTR(ds.msg_last, nullptr);

    /* The queue holds exactly msg_qbytes of text. */
    static char big[5000 + sizeof(long)];
    const long big_type = 1;
    memcpy(big, &big_type, sizeof big_type);
    KT_EQ_INT(msgsnd(q, big, 4096, IPC_NOWAIT), 0);
    KT_EQ_INT(msgsnd(q, big, 1, IPC_NOWAIT), -1);
    KT_EQ_INT(errno, EAGAIN);
    KT_EQ_INT(msgrcv(q, big, 5000, 0, 0), 4096);
    /* Beyond the limit: EINVAL, or nothing queued under MSG_NOERROR. */
    KT_EQ_INT(msgsnd(q, big, 5000, 0), -1);
    KT_EQ_INT(errno, EINVAL);
    KT_EQ_INT(msgsnd(q, big, 5000, MSG_NOERROR), 0);
    KT_EQ_INT(msgsnd(q, big, static_cast<size_t>(-1), 0), -1);
    KT_EQ_INT(errno, EINVAL);
    KT_EQ_INT(msgctl(q, IPC_STAT, &ds), 0);
    KT_EQ_INT(ds.msg_qnum, 0);

    /* IPC_SET changes the limit; zero is refused. */
    ds.msg_qbytes = 10;
    KT_EQ_INT(msgctl(q, IPC_SET, &ds), 0);
    KT_EQ_INT(send_text(q, 1, "0123456789"), 0);
    KT_EQ_INT(send_text(q, 1, "x", IPC_NOWAIT), -1);
    KT_EQ_INT(errno, EAGAIN);
    ds.msg_qbytes = 0;
    KT_EQ_INT(msgctl(q, IPC_SET, &ds), -1);
    KT_EQ_INT(errno, EINVAL);
    KT_EQ_INT(msgctl(q, 99, &ds), -1);
    KT_EQ_INT(errno, EINVAL);
    KT_EQ_INT(msgctl(q, IPC_STAT, nullptr), -1);
    KT_EQ_INT(errno, EFAULT);
    KT_EQ_INT(msgsnd(q, nullptr, 1, 0), -1);
    KT_EQ_INT(errno, EFAULT);
    /* A message's type is positive. */
    static const long bad_types[] = {0, -1, -2147483647L - 1};
    KT_FOR_CASES(i, bad_types) {
        small_message bad;
        bad.type = bad_types[i];
        memcpy(bad.text, "typeless", 8);
        errno = 0;
        KT_EQ_INT(msgsnd(q, &bad, 8, IPC_NOWAIT), -1);
        KT_EQ_INT(errno, EINVAL);
    }
    KT_EQ_INT(msgctl(q, IPC_STAT, &ds), 0);
    KT_EQ_INT(ds.msg_qnum, 1);
    KT_EQ_INT(msgrcv(q, nullptr, 1, 0, 0), -1);
    KT_EQ_INT(errno, EFAULT);
    KT_EQ_INT(msgctl(q, IPC_RMID, nullptr), 0);
    KT_EQ_INT(send_text(q, 1, "x"), -1);
    KT_EQ_INT(errno, EIDRM);
}

KT_TEST(message_snapshot)
{
    int q = msgget(IPC_PRIVATE, 0600);
    KT_EQ_INT(send_text(q, 7, "hello"), 0);
    KT_EQ_INT(send_text(q, 9, "12345678"), 0);
    uint32_t buf[16];
    KT_EQ_INT(msgsnap(q, buf, 10, 0), 0);
    KT_EQ_INT(buf[0], 8 + 13 + 22);
    KT_EQ_INT(buf[1], 0);
    KT_EQ_INT(msgsnap(q, buf, sizeof buf, 0), 0);
    KT_EQ_INT(buf[0], 16 + 16);
    KT_EQ_INT(buf[1], 2);
    KT_EQ_INT(buf[2], 5);
    KT_EQ_INT(buf[3], 7);
    KT_EQ_MEM(&buf[4], "hello", 5);
    KT_EQ_INT(buf[6], 8);
    KT_EQ_INT(buf[7], 9);
    KT_EQ_MEM(&buf[8], "12345678", 8);
    KT_EQ_INT(msgsnap(q, buf, sizeof buf, 9), 0);
    KT_EQ_INT(buf[1], 1);
    KT_EQ_INT(msgsnap(q, buf, 4, 0), -1);
    KT_EQ_INT(errno, EINVAL);
    KT_EQ_INT(msgsnap(q, nullptr, 64, 0), -1);
    KT_EQ_INT(errno, EFAULT);
    KT_EQ_INT(msgctl(q, IPC_RMID, nullptr), 0);
}

KT_TEST(messages_between_programs)
{
    exchange x;
    int q = msgget(IPC_PRIVATE, 0600);
    char args[64];

    /* A receiver waiting for a message gets it when it is sent. */
    snprintf(args, sizeof args, "receive %d %d", x.id, q);
    KT_CHECK(start_other(args));
    KT_CHECK(wait_flag(&x.r->started));
    usleep(100000);
    KT_EQ_INT(x.r->done, 0);
    KT_EQ_INT(send_text(q, 42, "across"), 0);
    KT_CHECK(wait_flag(&x.r->done));
    KT_EQ_INT(x.r->result, 6);
    KT_EQ_INT(x.r->type, 42);
    KT_EQ_MEM(x.r->text, "across", 6);

    /* A sender blocked on a full queue goes on when the reader drains it. */
    memset(x.r, 0, sizeof *x.r);
    snprintf(args, sizeof args, "send %d %d", x.id, q);
    KT_CHECK(start_other(args));
    for (int i = 0; i < 500 && x.r->type < 5; i++) usleep(10000);
    usleep(100000);
    KT_EQ_INT(x.r->done, 0); /* the fifth message waits */
    struct msqid_ds ds;
    KT_EQ_INT(msgctl(q, IPC_STAT, &ds), 0);
    KT_EQ_INT(ds.msg_qnum, 4);
    struct {
        long type;
        char text[1000];
    } m;
    KT_EQ_INT(msgrcv(q, &m, sizeof m.text, 0, 0), 1000);
    KT_EQ_INT(m.type, 1);
    KT_CHECK(wait_flag(&x.r->done));
    KT_EQ_INT(x.r->result, 0);
    for (int i = 2; i <= 5; i++) {
        KT_EQ_INT(msgrcv(q, &m, sizeof m.text, 0, IPC_NOWAIT), 1000);
        KT_EQ_INT(m.type, i);
        KT_EQ_INT(m.text[999], 'a' + i - 1);
    }
    KT_EQ_INT(msgctl(q, IPC_STAT, &ds), 0);
    KT_CHECK(ds.msg_lspid != getpid());
    KT_CHECK(ds.msg_lspid != 0);

    /* A waiting receiver is woken by the removal with EIDRM. */
    memset(x.r, 0, sizeof *x.r);
    snprintf(args, sizeof args, "receive %d %d", x.id, q);
    KT_CHECK(start_other(args));
    KT_CHECK(wait_flag(&x.r->started));
    usleep(100000);
    KT_EQ_INT(msgctl(q, IPC_RMID, nullptr), 0);
    KT_CHECK(wait_flag(&x.r->done));
    KT_EQ_INT(x.r->result, -1);
    KT_EQ_INT(x.r->error, EIDRM);
}

// ---------------------------------------------------------------------------
// Semaphore sets.

KT_TEST(semaphore_operations)
{
    int s = semget(IPC_PRIVATE, 3, 0600);
    KT_CHECK(s >= 0);
    for (int i = 0; i < 3; i++) KT_EQ_INT(semval(s, i), 1);
    struct semid_ds ds;
    KT_EQ_INT(semctl(s, 0, IPC_STAT, &ds), 0);
    KT_EQ_INT(ds.sem_nsems, 3);

    struct sembuf take = {0, -1, 0};
    KT_EQ_INT(semop(s, &take, 1), 0);
    KT_EQ_INT(semval(s, 0), 0);
    KT_EQ_INT(semctl(s, 0, GETPID), getpid());
    struct sembuf take_nowait = {0, -1, IPC_NOWAIT};
    KT_EQ_INT(semop(s, &take_nowait, 1), -1);
    KT_EQ_INT(errno, EAGAIN);
    struct sembuf zero = {0, 0, IPC_NOWAIT};
    KT_EQ_INT(semop(s, &zero, 1), 0);

    /* Two decrements in one call on a value of 1: all or nothing. */
    KT_EQ_INT(semctl(s, 1, SETVAL, 1), 0);
    struct sembuf two[2] = {{1, -1, IPC_NOWAIT}, {1, -1, IPC_NOWAIT}};
    KT_EQ_INT(semop(s, two, 2), -1);
    KT_EQ_INT(errno, EAGAIN);
    KT_EQ_INT(semval(s, 1), 1);
    /* Several semaphores at once; a failing last operation changes none. */
    struct sembuf mixed[3] = {{1, 2, 0}, {2, -1, 0}, {0, -1, IPC_NOWAIT}};
    KT_EQ_INT(semop(s, mixed, 3), -1);
    KT_EQ_INT(errno, EAGAIN);
    KT_EQ_INT(semval(s, 1), 1);
    KT_EQ_INT(semval(s, 2), 1);
    mixed[2].sem_op = 1;
    KT_EQ_INT(semop(s, mixed, 3), 0);
    unsigned short all[3];
    KT_EQ_INT(semctl(s, 0, GETALL, all), 0);
    KT_EQ_INT(all[0], 1);
    KT_EQ_INT(all[1], 3);
    KT_EQ_INT(all[2], 0);
    /* An increment earlier in the call lets a later decrement pass. */
    struct sembuf up_down[2] = {{2, 1, 0}, {2, -1, IPC_NOWAIT}};
    KT_EQ_INT(semop(s, up_down, 2), 0);
    KT_EQ_INT(semval(s, 2), 0);

    unsigned short set_all[3] = {4, 5, 6};
    KT_EQ_INT(semctl(s, 0, SETALL, set_all), 0);
    KT_EQ_INT(semval(s, 2), 6);

    /* Bad input. */
    struct sembuf outside = {3, 1, 0};
    KT_EQ_INT(semop(s, &outside, 1), -1);
    KT_EQ_INT(errno, EFBIG);
    KT_EQ_INT(semop(s, nullptr, 1), -1);
    KT_EQ_INT(errno, EFAULT);
    KT_EQ_INT(semop(s, &take, 0), 0);
    KT_EQ_INT(semctl(s, 3, GETVAL), -1);
    KT_EQ_INT(errno, EINVAL);
    KT_EQ_INT(semctl(s, -1, SETVAL, 1), -1);
    KT_EQ_INT(errno, EINVAL);
    KT_EQ_INT(semctl(s, 0, GETALL, nullptr), -1);
    KT_EQ_INT(errno, EFAULT);
    KT_EQ_INT(semctl(s, 0, IPC_STAT, nullptr), -1);
    KT_EQ_INT(errno, EFAULT);
    KT_EQ_INT(semctl(s, 0, 99), -1);
    KT_EQ_INT(errno, EINVAL);
    struct timespec ts = {1, 0};
    KT_EQ_INT(semtimedop(s, &take, 1, &ts), -1);
    KT_EQ_INT(errno, EINVAL);
    KT_EQ_INT(semget(IPC_PRIVATE, 0, 0600), -1);
    KT_EQ_INT(errno, EINVAL);
    KT_EQ_INT(semget(IPC_PRIVATE, -5, 0600), -1);
    KT_EQ_INT(errno, EINVAL);
    KT_EQ_INT(semget(IPC_PRIVATE, 1 << 30, 0600), -1);
    KT_EQ_INT(errno, EINVAL);
    KT_EQ_INT(semctl(s, 0, IPC_RMID), 0);
    KT_EQ_INT(semop(s, &take, 1), -1);
    KT_EQ_INT(errno, EIDRM);
    KT_EQ_INT(semctl(s, 0, GETVAL), -1);
    KT_EQ_INT(errno, EIDRM);
}

KT_TEST(semaphores_between_programs)
{
    exchange x;
    int s = semget(IPC_PRIVATE, 2, 0600);
    char args[64];
    KT_EQ_INT(semctl(s, 0, SETVAL, 0), 0);

    /* A decrementer sleeps until another program adds one. */
    snprintf(args, sizeof args, "decrement %d %d", x.id, s);
    KT_CHECK(start_other(args));
    KT_CHECK(wait_flag(&x.r->started));
    for (int i = 0; i < 500 && semctl(s, 0, GETNCNT) != 1; i++) usleep(10000);
    KT_EQ_INT(semctl(s, 0, GETNCNT), 1);
    KT_EQ_INT(x.r->done, 0);
    struct sembuf give = {0, 1, 0};
    KT_EQ_INT(semop(s, &give, 1), 0);
    KT_CHECK(wait_flag(&x.r->done));
    KT_EQ_INT(x.r->result, 0);
    KT_EQ_INT(semval(s, 0), 0);
    KT_EQ_INT(semctl(s, 0, GETNCNT), 0);

    /* SEM_UNDO: the adjustments are applied when that program ends. */
    memset(x.r, 0, sizeof *x.r);
    KT_EQ_INT(semctl(s, 0, SETVAL, 5), 0);
    KT_EQ_INT(semctl(s, 1, SETVAL, 1), 0);
    snprintf(args, sizeof args, "undo %d %d", x.id, s);
    KT_CHECK(start_other(args));
    KT_CHECK(wait_flag(&x.r->done));
    KT_EQ_INT(x.r->result, 0);
    int back = 0;
    for (int i = 0; i < 500 && !(back = semval(s, 0) == 5 && semval(s, 1) == 1); i++)
        usleep(10000);
    KT_EQ_INT(semval(s, 0), 5);
    KT_EQ_INT(semval(s, 1), 1);

    /* A waiter is woken by the removal with EIDRM. */
    memset(x.r, 0, sizeof *x.r);
    KT_EQ_INT(semctl(s, 0, SETVAL, 0), 0);
    snprintf(args, sizeof args, "decrement %d %d", x.id, s);
    KT_CHECK(start_other(args));
    for (int i = 0; i < 500 && semctl(s, 0, GETNCNT) != 1; i++) usleep(10000);
    KT_EQ_INT(semctl(s, 0, IPC_RMID), 0);
    KT_CHECK(wait_flag(&x.r->done));
    KT_EQ_INT(x.r->result, -1);
    KT_EQ_INT(x.r->error, EIDRM);
}

KT_TEST(semaphore_ping_pong_between_programs)
{
    /* Two programs hand a token back and forth 2,000 times, each waking the
       other through a semaphore: no wake-up may be lost. */
    exchange a, b;
    int s = semget(IPC_PRIVATE, 2, 0600);
    KT_EQ_INT(semctl(s, 0, SETVAL, 0), 0);
    KT_EQ_INT(semctl(s, 1, SETVAL, 0), 0);
    char args[80];
    snprintf(args, sizeof args, "pong %d %d 2000", b.id, s);
    KT_CHECK(start_other(args));
    snprintf(args, sizeof args, "ping %d %d 2000", a.id, s);
    KT_CHECK(start_other(args));
    KT_CHECK(wait_flag(&a.r->done, 60000));
    KT_CHECK(wait_flag(&b.r->done, 60000));
    KT_EQ_INT(a.r->result, 2000);
    KT_EQ_INT(b.r->result, 2000);
    KT_EQ_INT(semval(s, 0), 0);
    KT_EQ_INT(semval(s, 1), 0);
    KT_EQ_INT(semctl(s, 0, GETNCNT), 0);
    KT_EQ_INT(semctl(s, 1, GETNCNT), 0);
    semctl(s, 0, IPC_RMID);
}

// ---------------------------------------------------------------------------
// Shared memory.

KT_TEST(shared_memory)
{
    int a = shmget(IPC_PRIVATE, 4 * 1024 * 1024 - 1, 0600);
    int b = shmget(IPC_PRIVATE, 4 * 1024 * 1024 - 1, 0600);
    KT_CHECK(a >= 0);
    KT_CHECK(b >= 0);
    KT_EQ_INT(shmget(IPC_PRIVATE, 3, 0600), -1);
    KT_EQ_INT(errno, ENOMEM);
    KT_EQ_INT(shmctl(a, IPC_RMID, nullptr), 0);
    KT_EQ_INT(shmctl(b, IPC_RMID, nullptr), 0);
    KT_EQ_INT(shmget(IPC_PRIVATE, 8 * 1024 * 1024, 0600), -1);
    KT_EQ_INT(errno, ENOMEM);
    KT_EQ_INT(shmget(IPC_PRIVATE, static_cast<size_t>(-1), 0600), -1);
    KT_EQ_INT(errno, ENOMEM);

    /* A new segment has a size; size 0 only finds an existing one. */
    errno = 0;
    KT_EQ_INT(shmget(IPC_PRIVATE, 0, 0600), -1);
    KT_EQ_INT(errno, EINVAL);
    errno = 0;
    KT_EQ_INT(shmget(0x7778, 0, IPC_CREAT | 0600), -1);
    KT_EQ_INT(errno, EINVAL);
    KT_EQ_INT(shmget(0x7778, 10, 0), -1);
    KT_EQ_INT(errno, ENOENT);
    int s = shmget(0x7777, 1000, IPC_CREAT | 0640);
    KT_CHECK(s >= 0);
    KT_EQ_INT(shmget(0x7777, 5, 0), s);
    KT_EQ_INT(shmget(0x7777, 0, 0), s);
    char *p = static_cast<char *>(shmat(s, nullptr, 0));
    KT_CHECK(p != reinterpret_cast<char *>(-1));
    KT_EQ_INT(p[0], 0);
    KT_EQ_INT(p[999], 0);
    strcpy(p, "kept");
    /* Attaching again gives the same address and does not clear. */
    KT_EQ_PTR(shmat(s, p, 0), p);
    KT_EQ_STR(p, "kept");
    KT_EQ_PTR(shmat(s, p + 1, 0), reinterpret_cast<void *>(-1));
    KT_EQ_INT(errno, EINVAL);
    struct shmid_ds ds;
    KT_EQ_INT(shmctl(s, IPC_STAT, &ds), 0);
    KT_EQ_INT(ds.shm_segsz, 1000);
    KT_EQ_INT(ds.shm_nattch, 2);
    KT_EQ_INT(ds.shm_perm.mode & 0x1ff, 0640);
    KT_EQ_PTR(ds.shm_addr, p);

    /* The other program sees the text and leaves one of its own. */
    exchange x;
    char args[64];
    snprintf(args, sizeof args, "write %d %d", x.id, s);
    KT_CHECK(start_other(args));
    KT_CHECK(wait_flag(&x.r->done));
    KT_EQ_INT(x.r->result, 0);
    KT_EQ_STR(x.r->text, "kept");
    KT_EQ_STR(p, "written by the other program");
    KT_EQ_INT(shmctl(s, IPC_STAT, &ds), 0);
    KT_EQ_INT(ds.shm_nattch, 2);

    /* Removal while attached: usable until the last detach. */
    KT_EQ_INT(shmctl(s, IPC_RMID, nullptr), 0);
    KT_EQ_INT(shmctl(s, IPC_STAT, &ds), 0);
    KT_CHECK(ds.shm_perm.mode & 0x400);
    KT_EQ_INT(shmdt(p), 0);
    KT_EQ_STR(p, "written by the other program");
    KT_EQ_INT(shmdt(p), 0);
    KT_EQ_INT(shmctl(s, IPC_STAT, &ds), -1);
    KT_EQ_INT(errno, EIDRM);
    KT_EQ_INT(shmdt(p), -1);
    KT_EQ_INT(errno, EIDRM);
    int c = shmget(IPC_PRIVATE, 8 * 1024 * 1024 - 1 - sizeof(report), 0600);
    KT_CHECK(c >= 0); /* the bytes went back to the budget */
    KT_EQ_INT(shmctl(c, IPC_RMID, nullptr), 0);

    /* Bad input. */
    KT_EQ_INT(shmdt(&ds), -1);
    KT_EQ_INT(errno, EIDRM);
    KT_EQ_PTR(shmat(-1, nullptr, 0), reinterpret_cast<void *>(-1));
    KT_EQ_INT(errno, EIDRM);
    int d = shmget(IPC_PRIVATE, 16, 0600);
    KT_EQ_INT(shmdt(nullptr), -1);
    KT_EQ_INT(shmctl(d, IPC_STAT, nullptr), -1);
    KT_EQ_INT(errno, EFAULT);
    KT_EQ_INT(shmctl(d, 99, &ds), -1);
    KT_EQ_INT(errno, EINVAL);
    KT_EQ_INT(shmctl(d, SHM_LOCK, nullptr), 0);
    KT_EQ_INT(shmctl(d, SHM_UNLOCK, nullptr), 0);
    int ids[8];
    unsigned int n = 0;
    KT_EQ_INT(shmids(ids, 8, &n), 0);
    KT_EQ_INT(n, 2); /* d and the exchange block */
    KT_EQ_INT(shmctl(d, IPC_RMID, nullptr), 0);
}

} // namespace

int main(int argc, char **argv)
{
    self_path = argv[0];
    if (argc > 1) return other_main(argc, argv);
    static const kt_fn tests[] = {keys_and_tables,    message_order_and_sizes,
                                  message_snapshot,   messages_between_programs,
                                  semaphore_operations, semaphores_between_programs, semaphore_ping_pong_between_programs,
                                  shared_memory};
    return kt_run(tests, sizeof tests / sizeof tests[0],
                  "keys_and_tables, message_order_and_sizes, message_snapshot, "
                  "messages_between_programs, semaphore_operations, "
                  "semaphores_between_programs, semaphore_ping_pong_between_programs, shared_memory");
}
