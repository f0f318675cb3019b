// Message ports and messages. One lock guards every port's message list, so
// that a message's node type and its place in a list change together.
#include <cstring>

#include "exec_internal.h"
#include "exec_methods.h"

namespace plat {
namespace {

// Also the mutex that io_done waiters sleep with, so a type change made under it cannot slip in
// between a waiter's test and its sleep. Signals are sent after it is released.
std::mutex message_lock;
std::condition_variable io_done; // notified whenever an I/O request completes
std::mutex public_ports_lock;
std::vector<MsgPort *> public_ports;

// Stops at the end marker, the node whose succ is null, so an empty list gives false at once. The
// caller holds message_lock.
bool in_list(List *list, Node *node)
{
    for (Node *n = list->head; n && n->succ; n = n->succ)
        if (n == node) return true;
    return false;
}

void signal_port(MsgPort *port)
{
    // A port with another action, or without a task, gets its message but wakes nobody.
    if (port->flags == PA_SIGNAL && port->sig_task)
        exec::Signal(&exec_iface, port->sig_task, 1u << port->sig_bit);
}

// Queues `msg` with node type `type` and signals the port's task.
void queue(MsgPort *port, Message *msg, uint8 type)
{
    {
        std::lock_guard<std::mutex> g(message_lock);
        msg->node.type = type;
        exec::AddTail(&exec_iface, &port->msg_list, &msg->node);
    }
    signal_port(port);
}

} // namespace

void reply_io(IORequest *req)
{
    // Read before the type changes: once the lock is released a waiter may take the request as
    // completed and reuse it, so req is not touched after the block.
    MsgPort *port = req->message.reply_port;
    {
        std::lock_guard<std::mutex> g(message_lock);
        req->message.node.type = NT_REPLYMSG;
        // Without a reply port the request still completes, through its type alone, and sits in no
        // list.
        if (port) exec::AddTail(&exec_iface, &port->msg_list, &req->message.node);
        io_done.notify_all();
    }
    if (port) signal_port(port);
}

void wait_io_done(IORequest *req)
{
    std::unique_lock<std::mutex> lk(message_lock);
    // io_done is shared by all requests, so a waiter may wake for another one's completion and
    // tests its own type again.
    blocking_wait(lk, io_done, [req] { return req->message.node.type != NT_MESSAGE; });
}

// Whether a request has completed; when it has, it is taken off its reply
// port. The port's signal then tells whether messages are still waiting.
bool take_completed(IORequest *req)
{
    MsgPort *port = req->message.reply_port;
    bool more = false;
    {
        std::lock_guard<std::mutex> g(message_lock);
        if (req->message.node.type == NT_MESSAGE) return false;
        // GetMsg may have taken the request off the port already; unlinking a node that is in no
        // list would damage its old neighbours.
        if (port && in_list(&port->msg_list, &req->message.node))
            exec::Remove(&exec_iface, &req->message.node);
        if (port) more = port->msg_list.head->succ != nullptr;
    }
    if (port && port->flags == PA_SIGNAL && port->sig_task == current_task()) {
        uint32 bit = 1u << port->sig_bit;
        exec::SetSignal(&exec_iface, more ? bit : 0, bit);
    }
    return true;
}

bool io_in_progress(IORequest *req)
{
    std::lock_guard<std::mutex> g(message_lock);
    return req->message.node.type == NT_MESSAGE;
}

// Has to run before the request can complete; later it would overwrite the type set by reply_io,
// and wait_io_done would sleep on.
void mark_in_progress(IORequest *req)
{
    std::lock_guard<std::mutex> g(message_lock);
    req->message.node.type = NT_MESSAGE;
}

namespace exec {

void PutMsg(ExecIFace *, MsgPort *port, Message *msg)
{
    queue(port, msg, NT_MESSAGE);
}

Message *GetMsg(ExecIFace *self, MsgPort *port)
{
    std::lock_guard<std::mutex> g(message_lock);
    // The node keeps its type when it leaves the list, so a reply taken here still counts as
    // completed in take_completed.
    return reinterpret_cast<Message *>(RemHead(self, &port->msg_list));
}

void ReplyMsg(ExecIFace *, Message *msg)
{
    if (!msg) return;
    MsgPort *port = msg->reply_port;
    if (!port) {
        std::lock_guard<std::mutex> g(message_lock);
        msg->node.type = NT_FREEMSG;
        return;
    }
    queue(port, msg, NT_REPLYMSG);
}

Message *WaitPort(ExecIFace *self, MsgPort *port)
{
    // The list is tested before each sleep, since the signal may be left over from a message
    // already taken. The message found stays on the port; GetMsg removes it. The lock is dropped
    // before Wait because queue needs it to add a message.
    for (;;) {
        {
            std::lock_guard<std::mutex> g(message_lock);
            Node *first = port->msg_list.head;
            if (first->succ) return reinterpret_cast<Message *>(first);
        }
        Wait(self, 1u << port->sig_bit);
    }
}

void AddPort(ExecIFace *self, MsgPort *port)
{
    // Empties the list, so the port must not hold messages yet.
    NewList(self, &port->msg_list);
    port->node.type = NT_MSGPORT;
    std::lock_guard<std::mutex> g(public_ports_lock);
    // Goes in behind ports of equal or higher priority: with 5, 0, 0 listed, a new 0 goes last and
    // a 3 goes after the 5. FindPort therefore returns the highest, then oldest, port of a name.
    auto it = public_ports.begin();
    while (it != public_ports.end() && (*it)->node.pri >= port->node.pri) ++it;
    public_ports.insert(it, port);
}

void RemPort(ExecIFace *, MsgPort *port)
{
    std::lock_guard<std::mutex> g(public_ports_lock);
    for (auto it = public_ports.begin(); it != public_ports.end(); ++it) {
        if (*it == port) {
            public_ports.erase(it);
            return;
        }
    }
}

MsgPort *FindPort(ExecIFace *, const char *name)
{
    if (!name) return nullptr;
    // The lock covers the search only; the caller must see to it that the port stays alive while
    // the pointer is used.
    std::lock_guard<std::mutex> g(public_ports_lock);
    for (MsgPort *p : public_ports)
        if (p->node.name && std::strcmp(p->node.name, name) == 0) return p;
    return nullptr;
}

bool port_is_public(MsgPort *port)
{
    std::lock_guard<std::mutex> g(public_ports_lock);
    for (MsgPort *p : public_ports)
        if (p == port) return true;
    return false;
}

} // namespace exec
} // namespace plat
