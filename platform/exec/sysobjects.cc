// System objects: AllocSysObjectTags / FreeSysObject. Each object is a
// tracked block; a small prefix before the object records its type and what
// the platform must undo when it is freed.
#include <cstring>
#include <new>

#include "exec_internal.h"
#include "exec_methods.h"

namespace plat {
namespace exec {
APTR create_pool(const TagItem *tags);
void delete_pool(APTR object);
APTR create_mutex(const TagItem *tags);
void delete_mutex(APTR object);
bool port_is_public(MsgPort *port);
} // namespace exec

namespace {

// Lies directly before the address handed to the caller. The tracked block starts here, so the
// prefix address, not the object's, goes to tracked_free.
struct ObjectPrefix {
    uint32 magic;
    uint32 type;
    Task *signal_owner; // a port's allocated signal belongs to this task
    int32 signal_bit;   // -1 when no signal was allocated
};
// Four fields of four bytes, which holds only with 32-bit pointers. Blocks are allocated on
// 16-byte boundaries, so an object 16 bytes in is aligned as well.
static_assert(sizeof(ObjectPrefix) == 16, "prefix keeps 16-byte alignment");
constexpr uint32 OBJECT_MAGIC = 0x4f424a21u; // "OBJ!"

// Valid only for objects made by alloc_object.
ObjectPrefix *prefix_of(APTR object)
{
    return reinterpret_cast<ObjectPrefix *>(static_cast<uint8 *>(object) - sizeof(ObjectPrefix));
}

// Allocates a cleared object of `size` bytes (plus room for a copied name).
void *alloc_object(uint32 type, uint32 size, const char *name, const char **name_copy)
{
    // Counts the terminating zero: "io" needs 3 bytes.
    uint32 name_len = name ? static_cast<uint32>(std::strlen(name)) + 1 : 0;
    uint8 *mem = static_cast<uint8 *>(tracked_alloc(
        sizeof(ObjectPrefix) + size + name_len, 16, BlockKind::sysobject, true, 0));
    if (!mem) return nullptr;
    ObjectPrefix *p = reinterpret_cast<ObjectPrefix *>(mem);
    p->magic = OBJECT_MAGIC;
    p->type = type;
    p->signal_owner = nullptr;
    p->signal_bit = -1;
    uint8 *object = mem + sizeof(ObjectPrefix);
    // The name is copied behind the object, into the same block, so it is freed with it: with size
    // 40 and "io" the block has 16 + 40 + 3 = 59 bytes and the copy starts at object + 40. Without
    // a name *name_copy is not written, so callers set it to null first.
    if (name && name_copy) {
        char *copy = reinterpret_cast<char *>(object + size);
        std::memcpy(copy, name, name_len);
        *name_copy = copy;
    }
    return object;
}

// The tag can enlarge an object but not shrink it: with a minimum of 92, a tag of 40 gives 92 and
// a tag of 120 gives 120.
uint32 size_tag(const TagItem *tags, uint32 tag, uint32 minimum)
{
    uint32 size = tag_data(tags, tag, minimum);
    return size < minimum ? minimum : size;
}

} // namespace

namespace exec {

// Pools and mutexes have their own makers; the other types get a cleared, prefixed block from
// alloc_object and then their fields. Null comes back for an unknown type or a failed allocation.
APTR AllocSysObject(ExecIFace *self, uint32 type, const TagItem *tags)
{
    switch (type) {
    case ASOT_IOREQUEST: {
        const IORequest *dup = reinterpret_cast<const IORequest *>(
            static_cast<uintptr>(tag_data(tags, ASOIOR_Duplicate, 0)));
        // A duplicate's own length is the minimum, so the copy below takes in the whole of it; a
        // larger size leaves the rest cleared.
        uint32 size = size_tag(tags, ASOIOR_Size,
                               dup ? dup->message.length : uint32(sizeof(IORequest)));
        IORequest *req = static_cast<IORequest *>(alloc_object(type, size, nullptr, nullptr));
        if (!req) return nullptr;
        // Must come before the fields set below, which replace what was copied. The duplicate's
        // reply port stays unless the tag gives another, even a null one.
        if (dup) std::memcpy(req, dup, std::min<uint32>(size, dup->message.length));
        if (has_tag(tags, ASOIOR_ReplyPort))
            req->message.reply_port = reinterpret_cast<MsgPort *>(
                static_cast<uintptr>(tag_data(tags, ASOIOR_ReplyPort, 0)));
        req->message.length = static_cast<uint16>(size);
        // A request never sent must count as completed, or wait_io_done would sleep on it. This
        // also replaces the NT_MESSAGE copied from a duplicate that is in progress.
        req->message.node.type = NT_REPLYMSG; // not in progress
        return req;
    }
    case ASOT_HOOK: {
        uint32 size = size_tag(tags, ASOHOOK_Size, sizeof(Hook));
        Hook *hook = static_cast<Hook *>(alloc_object(type, size, nullptr, nullptr));
        if (!hook) return nullptr;
        hook->entry = reinterpret_cast<HookEntry>(
            static_cast<uintptr>(tag_data(tags, ASOHOOK_Entry, 0)));
        hook->sub_entry = reinterpret_cast<APTR>(
            static_cast<uintptr>(tag_data(tags, ASOHOOK_Subentry, 0)));
        hook->data = reinterpret_cast<APTR>(static_cast<uintptr>(tag_data(tags, ASOHOOK_Data, 0)));
        return hook;
    }
    case ASOT_LIST: {
        bool min = tag_data(tags, ASOLIST_Min, FALSE) != 0;
        uint32 size = size_tag(tags, ASOLIST_Size, min ? sizeof(MinList) : sizeof(List));
        List *list = static_cast<List *>(alloc_object(type, size, nullptr, nullptr));
        if (!list) return nullptr;
        NewList(self, list);
        // A MinList has no type field; writing one would run past an object of the minimum size.
        if (!min) list->type = static_cast<uint8>(tag_data(tags, ASOLIST_Type, 0));
        return list;
    }
    // A Message begins with its Node, so both types share the allocation and the name; only the
    // tags and the remaining fields differ.
    case ASOT_NODE:
    case ASOT_MESSAGE: {
        bool msg = type == ASOT_MESSAGE;
        uint32 size = size_tag(tags, msg ? ASOMSG_Size : ASONODE_Size,
                               msg ? sizeof(Message) : sizeof(Node));
        const char *name = reinterpret_cast<const char *>(
            static_cast<uintptr>(tag_data(tags, msg ? ASOMSG_Name : ASONODE_Name, 0)));
        const char *copy = nullptr;
        Node *node = static_cast<Node *>(alloc_object(type, size, name, &copy));
        if (!node) return nullptr;
        node->name = copy;
        if (msg) {
            Message *m = reinterpret_cast<Message *>(node);
            m->reply_port = reinterpret_cast<MsgPort *>(
                static_cast<uintptr>(tag_data(tags, ASOMSG_ReplyPort, 0)));
            // The default is the full size allocated, with any room the size tag added.
            m->length = static_cast<uint16>(tag_data(tags, ASOMSG_Length, size));
            node->type = NT_MESSAGE;
        } else {
            node->type = static_cast<uint8>(tag_data(tags, ASONODE_Type, NT_UNKNOWN));
            node->pri = static_cast<int8>(tag_data(tags, ASONODE_Pri, 0));
        }
        return node;
    }
    case ASOT_PORT: {
        uint32 size = size_tag(tags, ASOPORT_Size, sizeof(MsgPort));
        const char *name = reinterpret_cast<const char *>(
            static_cast<uintptr>(tag_data(tags, ASOPORT_Name, 0)));
        const char *copy = nullptr;
        MsgPort *port = static_cast<MsgPort *>(alloc_object(type, size, name, &copy));
        if (!port) return nullptr;
        ObjectPrefix *p = prefix_of(port);
        port->node.type = NT_MSGPORT;
        port->node.name = copy;
        port->node.pri = static_cast<int8>(tag_data(tags, ASOPORT_Pri, 0));
        port->flags = static_cast<uint8>(tag_data(tags, ASOPORT_Action, PA_SIGNAL));
        port->sig_task = reinterpret_cast<Task *>(
            static_cast<uintptr>(tag_data(tags, ASOPORT_Target, 0)));
        // Without a target the calling task is signalled.
        if (!port->sig_task) port->sig_task = current_task();
        NewList(self, &port->msg_list);
        port->msg_list.type = NT_MESSAGE;
        if (tag_data(tags, ASOPORT_AllocSig, TRUE)) {
            // -1 lets AllocSignal choose any free bit; with the tag, that very bit is asked for.
            int32 want = has_tag(tags, ASOPORT_Signal)
                             ? static_cast<int32>(tag_data(tags, ASOPORT_Signal, 0))
                             : -1;
            int8 bit = AllocSignal(self, want);
            // The port is not public yet, so freeing its block undoes everything done so far.
            if (bit < 0) {
                tracked_free(p, BlockKind::sysobject, "AllocSysObject(port)");
                return nullptr;
            }
            port->sig_bit = static_cast<uint8>(bit);
            // The bit was allocated by the calling task, which need not be the port's target, so
            // that task is recorded for FreeSysObject.
            p->signal_owner = current_task();
            p->signal_bit = bit;
        } else {
            // The mask keeps the shift by sig_bit within 32 bits: 37 becomes 5. The prefix keeps
            // signal_bit at -1, so freeing the port leaves this bit alone.
            port->sig_bit = static_cast<uint8>(tag_data(tags, ASOPORT_Signal, SIGB_SINGLE) & 31);
        }
        // Comes last, since other tasks can find the port as soon as it is listed.
        if (tag_data(tags, ASOPORT_Public, FALSE)) AddPort(self, port);
        return port;
    }
    case ASOT_SEMAPHORE: {
        uint32 size = size_tag(tags, ASOSEM_Size, sizeof(SignalSemaphore));
        const char *name = reinterpret_cast<const char *>(
            static_cast<uintptr>(tag_data(tags, ASOSEM_Name, 0)));
        const char *copy = nullptr;
        SignalSemaphore *sem =
            static_cast<SignalSemaphore *>(alloc_object(type, size, name, &copy));
        if (!sem) return nullptr;
        // Name and priority are set first because InitSemaphore clears the record but carries
        // these two over. AddSemaphore initialises it once more and keeps them in the same way.
        sem->node.name = copy;
        sem->node.pri = static_cast<int8>(tag_data(tags, ASOSEM_Pri, 0));
        InitSemaphore(self, sem);
        if (tag_data(tags, ASOSEM_Public, FALSE)) AddSemaphore(self, sem);
        return sem;
    }
    case ASOT_MEMPOOL:
        return create_pool(tags);
    case ASOT_MUTEX:
        return create_mutex(tags);
    default:
        debug_printf("AllocSysObject: object type %lu is not supported\n",
                     static_cast<unsigned long>(type));
        return nullptr;
    }
}

APTR AllocSysObjectTags(ExecIFace *self, uint32 type, ...)
{
    va_list ap;
    va_start(ap, type);
    TagCollector tags(ap);
    va_end(ap);
    return AllocSysObject(self, type, tags.list());
}

void FreeSysObject(ExecIFace *self, uint32 type, APTR object)
{
    if (!object) return;
    // Pools and mutexes get no ObjectPrefix from alloc_object, so they must branch off before
    // prefix_of is used.
    if (type == ASOT_MEMPOOL) {
        delete_pool(object);
        return;
    }
    if (type == ASOT_MUTEX) {
        delete_mutex(object);
        return;
    }
    ObjectPrefix *p = prefix_of(object);
    // On a mismatch the object is reported and left as it is.
    if (p->magic != OBJECT_MAGIC || p->type != type) {
        debug_printf("FreeSysObject: 0x%08lx is not an object of type %lu\n",
                     static_cast<unsigned long>(reinterpret_cast<uintptr>(object)),
                     static_cast<unsigned long>(type));
        return;
    }
    if (type == ASOT_PORT) {
        MsgPort *port = static_cast<MsgPort *>(object);
        // Taken off the public list before its memory goes, or FindPort would walk over a freed
        // port.
        if (port_is_public(port)) RemPort(self, port);
        if (p->signal_bit >= 0) {
            // FreeSignal works on the calling task's signals, so it serves only when that task
            // owns the bit. For another owner the bit is cleared in its sig_alloc under its lock:
            // bit 20 clears 0x100000. If task_state finds no such task, nothing is given back.
            if (p->signal_owner == current_task()) {
                FreeSignal(self, p->signal_bit);
            } else if (TaskState *ts = task_state(p->signal_owner)) {
                std::lock_guard<std::mutex> g(ts->lock);
                ts->task->sig_alloc &= ~(1u << p->signal_bit);
            }
        }
    } else if (type == ASOT_SEMAPHORE) {
        // Called for private semaphores too; RemSemaphore compares addresses and ignores one that
        // is not listed.
        RemSemaphore(self, static_cast<SignalSemaphore *>(object));
    }
    // Has to precede tracked_free, after which the prefix may no longer be touched.
    p->magic = 0;
    tracked_free(p, BlockKind::sysobject, "FreeSysObject");
}

} // namespace exec
} // namespace plat
