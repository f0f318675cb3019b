// System V message queues: msgget, msgsnd, msgrcv, msgctl, msgsnap, msgids.
// A queue is its 72-byte status record with a singly linked list of
// messages, an exec semaphore and two wait lists (senders waiting for room,
// receivers waiting for a message).
#include "ipc.h"

#include <string.h>

namespace {

using namespace kelto::ipc;

constexpr uint32 sender_waits = 0x800;
constexpr uint32 receiver_waits = 0x1000;

struct message {
    message *next;
    int32 length; // bytes of text
    int32 type;
    char text[];
};

MinList *send_list(msqid_ds *q)
{
    return static_cast<MinList *>(q->msg_send_waiters);
}

MinList *receive_list(msqid_ds *q)
{
    return static_cast<MinList *>(q->msg_receive_waiters);
}

ipc_table *table(runtime_resource *r)
{
    return &r->msg_table;
}

// Takes the table lock, finds the queue and holds its lock instead. NULL
// (errno EIDRM) when the id names no queue.
msqid_ds *open_queue(runtime_resource *r, int id)
{
    table_guard guard(table(r));
    msqid_ds *q = static_cast<msqid_ds *>(__ipc_lookup(table(r), id));
    if (!q) {
        __set_errno(EIDRM);
        return nullptr;
    }
    obtain(q->msg_lock);
    return q;
}

// Waits on one of the queue's lists, which is called with the queue's lock
// held and lets it go: marks the queue, sleeps until woken. False (errno
// ENOMEM) when no waiter could be made.
bool sleep_on(msqid_ds *q, MinList *list, uint32 mark)
{
    ipc_waiter *w = __ipc_add_waiter(list);
    if (!w) {
        release(q->msg_lock);
        __set_errno(ENOMEM);
        return false;
    }
    q->msg_perm.mode |= mark;
    release(q->msg_lock);
    __ipc_sleep(w);
    return true;
}

// Whether a message of `type` is chosen by the wanted type: 0 any, > 0 that
// type, < 0 the first whose type is at most its absolute value.
bool chosen(int32 type, long wanted)
{
    if (wanted == 0) return true;
    if (wanted > 0) return type == wanted;
    return type <= -wanted;
}

} // namespace

void kelto::ipc::msg_destroy(APTR object, int32)
{
    msqid_ds *q = static_cast<msqid_ds *>(object);
    for (message *m = reinterpret_cast<message *>(q->msg_first); m;) {
        message *next = m->next;
        shared_free(m);
        m = next;
    }
    __delete_semaphore(q->msg_lock);
    free_wait_list(send_list(q));
    free_wait_list(receive_list(q));
    shared_free(q);
}

extern "C" APTR __msg_queue_create(int32 key, int32 flags)
{
    msqid_ds *q = static_cast<msqid_ds *>(shared_alloc(sizeof(msqid_ds)));
    if (!q) return nullptr;
    q->msg_qbytes = 4096;
    q->msg_perm.key = key;
    q->msg_perm.mode = flags & 0x1ff;
    q->msg_lock = __create_semaphore();
    q->msg_send_waiters = new_wait_list();
    q->msg_receive_waiters = new_wait_list();
    if (!q->msg_lock || !q->msg_send_waiters || !q->msg_receive_waiters) {
        kelto::ipc::msg_destroy(q, 0);
        return nullptr;
    }
    return q;
}

extern "C" void __msg_queue_destroy(APTR queue, int32 id)
{
    kelto::ipc::msg_destroy(queue, id);
}

extern "C" int msgget(key_t key, int flags)
{
    runtime_resource *r = resource();
    if (!r) return (__set_errno(ENOMEM), -1);
    table_guard guard(table(r));
    int32 id = __ipc_get(table(r), key, flags, __msg_queue_create);
    if (id < 0) return (__set_errno(-id), -1);
    return id;
}

extern "C" int msgsnd(int id, const void *msgp, size_t size, int flags)
{
    if (!msgp) return (__set_errno(EFAULT), -1);
    // A message's type is positive: msgrcv's type 0 and the negative types
    // select by it, so no message may carry one of them.
    int32 type;
    memcpy(&type, msgp, sizeof type);
    if (type < 1) return (__set_errno(EINVAL), -1);
    runtime_resource *r = resource();
    if (!r) return (__set_errno(EIDRM), -1);
    for (;;) {
        msqid_ds *q = open_queue(r, id);
        if (!q) return -1;
        int result = 0;
        q->msg_lspid = own_pid();
        if (q->msg_qbytes - q->msg_cbytes < size) {
            if (size > q->msg_qbytes) {
                if (flags & MSG_NOERROR) result = 0;
                else result = (__set_errno(EINVAL), -1);
            } else if (flags & IPC_NOWAIT) {
                result = (__set_errno(EAGAIN), -1);
            } else {
                if (!sleep_on(q, send_list(q), sender_waits)) return -1;
                continue;
            }
        } else {
            message *m = static_cast<message *>(shared_alloc(sizeof(message) + size));
            if (!m) {
                result = (__set_errno(ENOMEM), -1);
            } else {
                m->length = static_cast<int32>(size);
                memcpy(&m->type, msgp, size + 4);
                if (q->msg_last) reinterpret_cast<message *>(q->msg_last)->next = m;
                else q->msg_first = reinterpret_cast<struct msg *>(m);
                q->msg_last = reinterpret_cast<struct msg *>(m);
                q->msg_qnum++;
                q->msg_cbytes += size;
                __ipc_wake_all(receive_list(q));
                q->msg_perm.mode &= ~receiver_waits;
            }
        }
        release(q->msg_lock);
        return result;
    }
}

extern "C" ssize_t msgrcv(int id, void *msgp, size_t size, long type, int flags)
{
    if (!msgp) return (__set_errno(EFAULT), -1);
    runtime_resource *r = resource();
    if (!r) return (__set_errno(EIDRM), -1);
    for (;;) {
        msqid_ds *q = open_queue(r, id);
        if (!q) return -1;
        message *previous = nullptr;
        message *m = reinterpret_cast<message *>(q->msg_first);
        while (m && !chosen(m->type, type)) {
            previous = m;
            m = m->next;
        }
        if (m) {
            ssize_t result;
            if (size >= static_cast<size_t>(m->length) || (flags & MSG_NOERROR)) {
                if (previous) previous->next = m->next;
                else q->msg_first = reinterpret_cast<struct msg *>(m->next);
                if (q->msg_last == reinterpret_cast<struct msg *>(m))
                    q->msg_last = reinterpret_cast<struct msg *>(previous);
                size_t n = size < static_cast<size_t>(m->length) ? size : m->length;
                memcpy(msgp, &m->type, n + 4);
                q->msg_cbytes -= m->length;
                q->msg_qnum--;
                q->msg_lrpid = own_pid();
                shared_free(m);
                __ipc_wake_all(send_list(q));
                q->msg_perm.mode &= ~sender_waits;
                // The number of bytes of text received.
                result = static_cast<ssize_t>(n);
            } else {
                result = (__set_errno(E2BIG), -1);
            }
            release(q->msg_lock);
            return result;
        }
        if (flags & IPC_NOWAIT) {
            release(q->msg_lock);
            return (__set_errno(ENOMSG), -1);
        }
        if (!sleep_on(q, receive_list(q), receiver_waits)) return -1;
    }
}

extern "C" int msgctl(int id, int cmd, struct msqid_ds *buf)
{
    runtime_resource *r = resource();
    if (!r) return (__set_errno(EIDRM), -1);
    table_guard guard(table(r));
    msqid_ds *q = static_cast<msqid_ds *>(__ipc_lookup(table(r), id));
    if (!q) return (__set_errno(EIDRM), -1);
    obtain(q->msg_lock);
    int result = 0;
    switch (cmd) {
    case IPC_RMID:
        __ipc_wake_all(send_list(q));
        __ipc_wake_all(receive_list(q));
        release(q->msg_lock);
        // Woken waiters go back to the table lookup, which this call holds
        // until the queue is gone: they find EIDRM.
        __ipc_remove(table(r), id, __msg_queue_destroy);
        return 0;
    case IPC_SET:
        if (!buf) result = (__set_errno(EFAULT), -1);
        else if (buf->msg_qbytes != 0) q->msg_qbytes = buf->msg_qbytes;
        else result = (__set_errno(EINVAL), -1);
        break;
    case IPC_STAT:
        if (!buf) result = (__set_errno(EFAULT), -1);
        else memcpy(buf, q, sizeof *buf);
        break;
    default:
        result = (__set_errno(EINVAL), -1);
        break;
    }
    release(q->msg_lock);
    return result;
}

extern "C" int msgsnap(int id, void *buf, size_t bufsize, long type)
{
    runtime_resource *r = resource();
    if (!r) return (__set_errno(EIDRM), -1);
    msqid_ds *q = open_queue(r, id);
    if (!q) return -1;
    int result = 0;
    uint32 need = q->msg_qnum * 11 + q->msg_cbytes + 8;
    if (bufsize < 8) {
        result = (__set_errno(EINVAL), -1);
    } else if (!buf) {
        result = (__set_errno(EFAULT), -1);
    } else if (bufsize < need) {
        uint32 *header = static_cast<uint32 *>(buf);
        header[0] = need;
        header[1] = 0;
    } else {
        uint8 *out = static_cast<uint8 *>(buf) + 8;
        uint32 count = 0;
        for (message *m = reinterpret_cast<message *>(q->msg_first); m; m = m->next) {
            if (!chosen(m->type, type)) continue;
            memcpy(out, &m->length, 4);
            memcpy(out + 4, &m->type, 4);
            memcpy(out + 8, m->text, m->length);
            out += 8 + ((m->length + 3) & ~3);
            count++;
        }
        uint32 *header = static_cast<uint32 *>(buf);
        header[0] = static_cast<uint32>(out - static_cast<uint8 *>(buf) - 8);
        header[1] = count;
    }
    release(q->msg_lock);
    return result;
}

extern "C" int msgids(int *buf, unsigned int nids, unsigned int *pnids)
{
    return list_ids(&runtime_resource::msg_table, buf, nids, pnids);
}
