/* System V message queues. */
#ifndef _SYS_MSG_H
#define _SYS_MSG_H

#include <kelto/cdefs.h>
#include <sys/ipc.h>

typedef unsigned long msgqnum_t;
typedef unsigned long msglen_t;

#define MSG_NOERROR 0x1000

struct msg;

/* A queue's status (72 bytes). */
struct msqid_ds {
    struct ipc_perm msg_perm;
    struct msg *msg_first;
    struct msg *msg_last;
    msglen_t msg_cbytes;   /* bytes of text in the queue */
    msgqnum_t msg_qnum;    /* messages in the queue */
    msglen_t msg_qbytes;   /* byte limit of the queue */
    pid_t msg_lspid;       /* last sender */
    pid_t msg_lrpid;       /* last receiver */
    time_t msg_stime;
    time_t msg_rtime;
    time_t msg_ctime;
    void *msg_lock;        /* private to the library */
    void *msg_send_waiters;
    void *msg_receive_waiters;
};

/* The caller's message buffer: the type, then the text. */
struct msgbuf {
    long mtype;
    char mtext[1];
};

__KELTO_BEGIN_DECLS
int msgget(key_t key, int flags);
int msgsnd(int id, const void *message, size_t size, int flags);
ssize_t msgrcv(int id, void *message, size_t size, long type, int flags);
int msgctl(int id, int cmd, struct msqid_ds *buf);
int msgsnap(int id, void *buf, size_t bufsize, long type);
int msgids(int *ids, unsigned int length, unsigned int *count);
__KELTO_END_DECLS

#endif
