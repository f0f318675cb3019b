// Socket descriptors: socket() and accept() put a bsdsocket socket number
// into a descriptor record whose action hook serves read, write, close,
// fcntl and fstat; the socket calls resolve the descriptor, hand their
// arguments to the socket library unchanged and return its result. The
// socket library sets errno itself; the calls here set it only for what
// they detect (NULL pointers, bad descriptors). Unix-domain addresses are
// served over loopback TCP with a system-wide registry of paths and ports.
#include "net_internal.h"

#include "../files/files_internal.h"
#include "../platform/include/os/bsdsocket.h"

#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

KELTO_EXTERN APTR __create_mutex(void);

namespace kelto::net {
namespace {

constexpr uint32 socket_flags = fd_flag::in_use | fd_flag::socket | fd_flag::writable |
                                fd_flag::readable; // 0xA3
// Both ends are included, which leaves 5535 ports, one for each registered name.
constexpr int32 unix_port_first = 30000, unix_port_last = 35534;

inline SocketIFace *isock(runtime_context *ctx)
{
    return reinterpret_cast<SocketIFace *>(ctx->isocket);
}

// A descriptor record for a new socket number: a vacant slot (the table
// grows by ten when full) with its own lock. -1 with errno on failure.
int32 install_socket(runtime_context *ctx, fd_lock **lock_out)
{
    // The slot is only found here, not marked as taken. The caller must hold the table lock until
    // __init_fd has filled the record, or another task could be given the same slot.
    int32 fd = __find_vacant_fd(ctx);
    if (fd < 0) {
        if (__fd_table_grow(ctx, 0) < 0) return -1;
        fd = __find_vacant_fd(ctx);
        if (fd < 0) {
            __set_errno_r(ctx, ENOMEM);
            return -1;
        }
    }
    // Passes to the caller, who hands it to __init_fd or deletes it when the socket cannot be
    // made.
    fd_lock *lock = __fd_lock_create(ctx);
    if (!lock) {
        __set_errno_r(ctx, ENOMEM);
        return -1;
    }
    *lock_out = lock;
    return fd;
}

// The loopback address of the Unix-domain emulation.
void loopback_address(sockaddr_in &a, int32 port)
{
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    // Port and address are stored without a byte swap, which relies on the host being big-endian,
    // as network order is.
    a.sin_port = static_cast<in_port_t>(port);
    a.sin_addr.s_addr = INADDR_LOOPBACK;
}

// The registry lives in a system-wide resource, which is how one program finds the names bound by
// another. Null when there is no such resource; resources are not closed after use.
runtime_resource *resource()
{
    return static_cast<runtime_resource *>(IExec->OpenResource(IExec, RESOURCE_NAME));
}

// Argument of __port_not_taken: the port that the registry scan looks for.
struct port_probe {
    int32 candidate;
};

// Copies a Unix-domain path into a cleared entry; false (ENAMETOOLONG)
// when the path does not end within the entry's 1024 bytes.
bool entry_path(runtime_context *ctx, socket_path_entry &entry, const sockaddr *addr)
{
    // Supplies the terminating zero, as the copy below moves only the n characters of the path.
    memset(&entry, 0, sizeof entry);
    // In this address form the family is the first byte and the path begins right after it.
    const char *path = reinterpret_cast<const char *>(addr) + 1;
    uint32 n = 0;
    while (n < sizeof entry.path && path[n]) n++;
    // A path of 1023 characters fits with its zero; one of 1024 is refused.
    if (n == sizeof entry.path) {
        __set_errno_r(ctx, ENAMETOOLONG);
        return false;
    }
    memcpy(entry.path, path, n);
    return true;
}

bool is_unix_address(const sockaddr *addr)
{
    return reinterpret_cast<const uint8 *>(addr)[0] == AF_UNIX;
}

// Declared ahead for bind, connect and listen, which stand before the definitions.
int32 unix_bind(runtime_context *ctx, int32 fd, fd_record *record, const sockaddr *addr);
int32 unix_connect(runtime_context *ctx, fd_record *record, const sockaddr *addr);
int32 unix_listen_elsewhere(runtime_context *ctx, fd_record *record, int32 backlog);

} // namespace
} // namespace kelto::net

using namespace kelto::net;

// Callback for __hashmap_scan. It returns false on the entry that holds the candidate port, which
// ends the scan; a scan that comes back true has met no such entry, so the port is free in the
// registry.
extern "C" bool __port_not_taken(const void *element, void *data)
{
    return static_cast<int32>(static_cast<const socket_path_entry *>(element)->port) !=
           static_cast<port_probe *>(data)->candidate;
}

// Tells a number that is not open (EBADF) from one that is open but no socket (ENOTSOCK). It takes
// no lock of its own.
extern "C" fd_record *__get_socket_descriptor(runtime_context *ctx, int32 fd)
{
    fd_record *record = __fd_lookup(ctx, fd);
    if (!record) {
        __set_errno_r(ctx, EBADF);
        return nullptr;
    }
    if (!(record->flags & fd_flag::socket)) {
        __set_errno_r(ctx, ENOTSOCK);
        return nullptr;
    }
    return record;
}

// Serves the file-level calls on a socket descriptor. Failures are returned as -1 with the code in
// message->error, so the errno the library has set is copied over after each failed call.
extern "C" int64 __socket_action_handler(runtime_context *ctx, fd_record *record,
                                         fd_action_message *message)
{
    SocketIFace *s = isock(ctx);
    // Close is handled apart from the other actions because it changes the table: it takes the
    // table lock first and the record's lock second, while the others need the record's lock only.
    if (message->action == fd_action::close) {
        __io_tables_lock(ctx);
        // Kept in a local, since the record is wiped before the end.
        fd_lock *lock = record->lock;
        if (lock) kelto::files::take_lock(lock, kelto::core::calling_task());
        int64 result = 0;
        // Another descriptor still uses the same socket. Only this record leaves the chain;
        // socket, registered name and lock live on for the others.
        if (record->alias_of || record->alias_next) {
            __unlink_descriptor_alias(ctx, record);
            if (lock) kelto::files::give_lock(lock);
        } else {
            // A socket marked keep_open keeps its registered name too; only the descriptor goes.
            if (!(record->flags & fd_flag::keep_open)) {
                if (runtime_resource *r = resource()) {
                    uint32 position = 0;
                    void *element;
                    // The record does not know its path, so the entry is searched by the record's
                    // address. The loop must stop after the deletion, which changes the map it
                    // walks over.
                    while (__hashmap_iter(r->socket_path_map, &position, &element)) {
                        socket_path_entry *e = static_cast<socket_path_entry *>(element);
                        if (e->descriptor == record) {
                            __hashmap_delete(r->socket_path_map, e);
                            break;
                        }
                    }
                }
                result = s->CloseSocket(s, record->handle);
                // The error is reported, but the descriptor is released all the same.
                if (result < 0) message->error = __get_errno();
            }
            if (lock) {
                // Given back before it is deleted.
                kelto::files::give_lock(lock);
                __fd_lock_delete(ctx, lock);
            }
        }
        // Clears all flags, in_use among them, so the slot can serve a new descriptor.
        memset(record, 0, sizeof *record);
        __io_tables_unlock(ctx);
        return result;
    }
    __fd_record_lock(record);
    int64 result;
    switch (message->action) {
    case fd_action::read:
        result = s->recv(s, record->handle, message->data, message->size, 0);
        if (result < 0) message->error = __get_errno();
        break;
    case fd_action::write:
        result = s->send(s, record->handle, message->data, message->size, 0);
        if (result < 0) message->error = __get_errno();
        break;
    case fd_action::seek:
        message->error = ESPIPE;
        result = -1;
        break;
    case fd_action::set_blocking: {
        // The message says whether to block, FIONBIO whether not to: argument 0 becomes 1, all
        // else 0.
        int32 value = message->argument == 0 ? 1 : 0;
        result = s->IoctlSocket(s, record->handle, SOCKET_FIONBIO, &value);
        if (result < 0) message->error = __get_errno();
        break;
    }
    case fd_action::set_async: {
        int32 value = message->argument != 0 ? 1 : 0;
        result = s->IoctlSocket(s, record->handle, SOCKET_FIOASYNC, &value);
        if (result < 0) message->error = __get_errno();
        break;
    }
    case fd_action::stat: {
        uint8 *st = static_cast<uint8 *>(__malloc_r(ctx, stat_buffer_size));
        if (!st) {
            message->error = ENOMEM;
            result = -1;
            break;
        }
        // The record is an examination record marked as a socket's, with
        // the current date; fstat recognises the mark and frees it.
        memset(st, 0, stat_buffer_size);
        ExamineData *data = reinterpret_cast<ExamineData *>(st);
        data->type = stat_mark_socket;
        IDOS->DateStampNow(IDOS, &data->date);
        message->stat_record = st;
        result = 0;
        break;
    }
    // Not one of the socket's actions; reported as a bad descriptor.
    default:
        message->error = EBADF;
        result = -1;
        break;
    }
    __fd_record_unlock(record);
    return result;
}

extern "C" int socket(int domain, int type, int protocol)
{
    runtime_context *ctx = get_runtime_context();
    // Held from the search for a slot until the record is filled in, so that no other task gets
    // the same slot.
    __io_tables_lock(ctx);
    fd_lock *lock = nullptr;
    int32 fd = install_socket(ctx, &lock);
    if (fd < 0) {
        __io_tables_unlock(ctx);
        return -1;
    }
    // Ping programs ask for ICMP over a datagram socket; the library is given the raw type
    // instead.
    if (type == SOCK_DGRAM && protocol == IPPROTO_ICMP) type = SOCK_RAW;
    // A Unix-domain socket is an Internet socket from the start. Its path comes into play only in
    // bind and connect.
    if (domain == AF_UNIX) domain = AF_INET;
    SocketIFace *s = isock(ctx);
    const int32 handle = s->socket(s, domain, type, protocol);
    if (handle < 0) {
        // The slot was never marked as taken, so the lock is all there is to undo.
        __fd_lock_delete(ctx, lock);
        __io_tables_unlock(ctx);
        // Run after the table is unlocked, so break handling does not start while this task holds
        // the table.
        __check_break(ctx);
        return -1;
    }
    __init_fd(ctx->descriptors[fd], __socket_action_handler, handle, socket_flags, lock);
    __io_tables_unlock(ctx);
    __check_break(ctx);
    return fd;
}

extern "C" int accept(int fd, struct sockaddr *addr, socklen_t *addrlen)
{
    runtime_context *ctx = get_runtime_context();
    __io_tables_lock(ctx);
    fd_record *record = __get_socket_descriptor(ctx, fd);
    // Unlocked before the library's accept, which may block for long; other tasks can use the
    // descriptor table meanwhile.
    __io_tables_unlock(ctx);
    if (!record) return -1;
    SocketIFace *s = isock(ctx);
    const int32 handle = s->accept(s, record->handle, addr, addrlen);
    if (handle < 0) {
        __check_break(ctx);
        return -1;
    }
    __io_tables_lock(ctx);
    fd_lock *lock = nullptr;
    // The slot is sought only once a connection exists, so none is tied up during the wait.
    const int32 nfd = install_socket(ctx, &lock);
    if (nfd < 0) {
        __io_tables_unlock(ctx);
        // Without a descriptor nobody could reach the accepted connection, so it is closed here.
        // errno is set afterwards because CloseSocket may change it.
        s->CloseSocket(s, handle);
        __set_errno_r(ctx, ENOMEM);
        __check_break(ctx);
        return -1;
    }
    __init_fd(ctx->descriptors[nfd], __socket_action_handler, handle, socket_flags, lock);
    __io_tables_unlock(ctx);
    __check_break(ctx);
    return nfd;
}

// The common frame of the thin calls: pointer checks, the descriptor
// lookup, the call, the break check.
#define SOCKET_CALL(pointers_ok, call)                                                        \
    runtime_context *ctx = get_runtime_context();                                             \
    if (!(pointers_ok)) {                                                                     \
        __set_errno_r(ctx, EFAULT);                                                           \
        return -1;                                                                            \
    }                                                                                         \
    fd_record *record = __get_socket_descriptor(ctx, fd);                                     \
    if (!record) return -1;                                                                   \
    SocketIFace *s = isock(ctx);                                                              \
    const auto result = (call);                                                               \
    __check_break(ctx);                                                                       \
    return result;

namespace kelto::net {
namespace {

// bind and connect: a Unix-domain address goes to the loopback emulation,
// any other to the socket library unchanged.
template <class Unix, class Call>
int32 address_call(int fd, const sockaddr *addr, Unix &&unix_form, Call &&call)
{
    runtime_context *ctx = get_runtime_context();
    // Has to precede the family test, which reads the first byte of the address.
    if (!addr) {
        __set_errno_r(ctx, EFAULT);
        return -1;
    }
    fd_record *record = __get_socket_descriptor(ctx, fd);
    if (!record) return -1;
    // The Unix forms do their own break check, so this path returns directly.
    if (is_unix_address(addr)) return unix_form(ctx, record);
    SocketIFace *s = isock(ctx);
    const int32 result = call(s, record->handle);
    __check_break(ctx);
    return result;
}

} // namespace
} // namespace kelto::net

extern "C" int bind(int fd, const struct sockaddr *addr, socklen_t addrlen)
{
    // addrlen counts only for the library's bind; a Unix-domain path ends at its zero byte.
    // unix_bind also gets the descriptor number, which it needs for setsockopt.
    return address_call(
        fd, addr, [&](runtime_context *ctx, fd_record *record) { return unix_bind(ctx, fd, record, addr); },
        [&](SocketIFace *s, int32 handle) { return s->bind(s, handle, addr, addrlen); });
}

extern "C" int connect(int fd, const struct sockaddr *addr, socklen_t addrlen)
{
    return address_call(
        fd, addr, [&](runtime_context *ctx, fd_record *record) { return unix_connect(ctx, record, addr); },
        [&](SocketIFace *s, int32 handle) { return s->connect(s, handle, addr, addrlen); });
}

extern "C" int getpeername(int fd, struct sockaddr *addr, socklen_t *addrlen)
{
    // The macro relies on the parameter being called fd, and supplies ctx, record and s to the
    // call expression. That expression is evaluated only after the pointer and descriptor checks
    // have passed, so record is valid in it.
    SOCKET_CALL(addr && addrlen, s->getpeername(s, record->handle, addr, addrlen))
}

extern "C" int getsockname(int fd, struct sockaddr *addr, socklen_t *addrlen)
{
    SOCKET_CALL(addr && addrlen, s->getsockname(s, record->handle, addr, addrlen))
}

extern "C" int getsockopt(int fd, int level, int name, void *value, socklen_t *valuelen)
{
    SOCKET_CALL(value && valuelen, s->getsockopt(s, record->handle, level, name, value, valuelen))
}

extern "C" int setsockopt(int fd, int level, int name, const void *value, socklen_t valuelen)
{
    SOCKET_CALL(value, s->setsockopt(s, record->handle, level, name, value, valuelen))
}

extern "C" int listen(int fd, int backlog)
{
    runtime_context *ctx = get_runtime_context();
    fd_record *record = __get_socket_descriptor(ctx, fd);
    if (!record) return -1;
    SocketIFace *s = isock(ctx);
    int32 result = s->listen(s, record->handle, backlog);
    // Address reuse lets two sockets bind the same port, so a clash may show only at listen. For a
    // socket with a registered Unix-domain name the emulation then moves to another port; for
    // others the error stands.
    if (result < 0 && __get_errno() == EADDRINUSE) result = unix_listen_elsewhere(ctx, record, backlog);
    __check_break(ctx);
    return result;
}

extern "C" ssize_t recv(int fd, void *buf, size_t len, int flags)
{
    SOCKET_CALL(buf, s->recv(s, record->handle, buf, static_cast<int32>(len), flags))
}

extern "C" ssize_t recvfrom(int fd, void *buf, size_t len, int flags, struct sockaddr *from,
                            socklen_t *fromlen)
{
    // from and fromlen are not checked, since a caller who does not want the sender's address
    // passes null for them.
    SOCKET_CALL(buf, s->recvfrom(s, record->handle, buf, static_cast<int32>(len), flags, from, fromlen))
}

extern "C" ssize_t recvmsg(int fd, struct msghdr *msg, int flags)
{
    SOCKET_CALL(msg, s->recvmsg(s, record->handle, msg, flags))
}

extern "C" ssize_t send(int fd, const void *buf, size_t len, int flags)
{
    SOCKET_CALL(buf, s->send(s, record->handle, buf, static_cast<int32>(len), flags))
}

// The same path as send(), for callers that already hold a runtime context; it is used instead of
// the current task's for the lookup, errno and break check.
extern "C" int32 __send_ctx(runtime_context *ctx, int32 fd, const void *buf, int32 len, int32 flags)
{
    if (!buf) {
        __set_errno_r(ctx, EFAULT);
        return -1;
    }
    fd_record *record = __get_socket_descriptor(ctx, fd);
    if (!record) return -1;
    SocketIFace *s = isock(ctx);
    const int32 result = s->send(s, record->handle, buf, len, flags);
    __check_break(ctx);
    return result;
}

extern "C" ssize_t sendmsg(int fd, const struct msghdr *msg, int flags)
{
    SOCKET_CALL(msg, s->sendmsg(s, record->handle, msg, flags))
}

extern "C" ssize_t sendto(int fd, const void *buf, size_t len, int flags, const struct sockaddr *to,
                          socklen_t tolen)
{
    // Unlike recvfrom, the address is required here: a null destination gives EFAULT.
    SOCKET_CALL(buf && to, s->sendto(s, record->handle, buf, static_cast<int32>(len), flags, to, tolen))
}

extern "C" int shutdown(int fd, int how)
{
    SOCKET_CALL(true, s->shutdown(s, record->handle, how))
}

extern "C" long gethostid(void)
{
    SocketIFace *s = isock(get_runtime_context());
    return static_cast<long>(s->gethostid(s));
}

extern "C" int gethostname(char *name, size_t len)
{
    runtime_context *ctx = get_runtime_context();
    if (!name) {
        __set_errno_r(ctx, EFAULT);
        return -1;
    }
    SocketIFace *s = isock(ctx);
    return s->gethostname(s, name, static_cast<int32>(len));
}

// Binds to a port of the low range. A port given in the address is bound directly; otherwise the
// socket is switched to the low range and the library picks the port. Families other than IPv4 and
// IPv6 give EPFNOSUPPORT.
extern "C" int bindresvport_sa(int fd, struct sockaddr *sa)
{
    runtime_context *ctx = get_runtime_context();
    uint8 local[128];
    bool callers = sa != nullptr;
    uint8 family;
    // Without an address the family is taken from the socket itself.
    if (!sa) {
        socklen_t len = sizeof local;
        if (getsockname(fd, reinterpret_cast<sockaddr *>(local), &len) < 0) return -1;
        family = local[1];
        // Leaves a wildcard address with port 0, so the test of the port bytes below goes on to
        // the range selection.
        memset(local, 0, sizeof local);
        sa = reinterpret_cast<sockaddr *>(local);
    } else {
        family = reinterpret_cast<uint8 *>(sa)[1];
    }
    socklen_t length;
    int level, option;
    // 16 and 28 are the sizes of an IPv4 and an IPv6 socket address; the protocol level and option
    // differ likewise.
    if (family == AF_INET) {
        length = 16;
        level = IPPROTO_IP;
        option = IP_PORTRANGE;
    } else if (family == AF_INET6) {
        length = 28;
        level = IPPROTO_IPV6;
        option = IPV6_PORTRANGE;
    } else {
        __set_errno_r(ctx, EPFNOSUPPORT);
        return -1;
    }
    uint8 *b = reinterpret_cast<uint8 *>(sa);
    b[0] = static_cast<uint8>(length);
    b[1] = family;
    // Bytes 2 and 3 hold the port in both address forms. Testing them one by one for nonzero needs
    // no regard for byte order.
    if (b[2] || b[3]) return bind(fd, sa, length);
    int32 old = 0;
    socklen_t old_len = 4;
    // Remembers the present range so that it can be put back if the bind fails.
    int r = getsockopt(fd, level, option, &old, &old_len);
    if (r < 0) return r;
    int32 low = IP_PORTRANGE_LOW;
    r = setsockopt(fd, level, option, &low, 4);
    if (r < 0) return r;
    r = bind(fd, sa, length);
    // The calls below may overwrite errno; when one of them fails, the value left by bind is
    // restored.
    const int32 kept = __get_errno();
    if (r < 0) {
        if (setsockopt(fd, level, option, &old, 4) < 0) __set_errno_r(ctx, kept);
    } else if (callers) {
        // Lets the caller see the port that was chosen. A failure here does not turn the
        // successful bind into an error.
        socklen_t l = length;
        if (getsockname(fd, sa, &l) < 0) __set_errno_r(ctx, kept);
    }
    return r;
}

namespace kelto::net {
namespace {

int32 unix_bind(runtime_context *ctx, int32 fd, fd_record *record, const sockaddr *addr)
{
    runtime_resource *r = resource();
    if (!r) {
        __set_errno_r(ctx, EFAULT);
        return -1;
    }
    socket_path_entry entry;
    if (!entry_path(ctx, entry, addr)) return -1;
    // The loopback port stands only for the name, and the registry gives
    // it to one name at a time: address reuse is set on every bind, so that
    // a port whose earlier connection is still winding down (TIME_WAIT)
    // can serve the next name at once. For a name already registered a
    // refusal is reported as the name being in use.
    const bool registered = __hashmap_get(r->socket_path_map, &entry) != nullptr;
    int32 one = 1;
    // For a name not yet registered a refusal is passed over and the port search goes ahead.
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, 4) == -1 && registered) {
        __set_errno_r(ctx, EADDRINUSE);
        return -1;
    }
    // The port is also the host's: one that a listening socket of the host
    // holds (another host program's, another simulated system's) is
    // refused by the host's bind, and the next port free in the registry
    // is tried.
    SocketIFace *s = isock(ctx);
    int32 result = -1;
    int32 port = unix_port_first;
    // The inner loop skips ports the registry has given out, the outer one moves on when the host
    // refuses. With 30000 and 30001 registered and 30002 held by the host, the inner loop stops at
    // 30002, its bind fails, and 30003 is tried next.
    for (;; port++) {
        for (; port <= unix_port_last; port++) {
            port_probe probe{port};
            if (__hashmap_scan(r->socket_path_map, __port_not_taken, &probe)) break;
        }
        if (port > unix_port_last) {
            __set_errno_r(ctx, EADDRINUSE);
            break;
        }
        sockaddr_in a;
        loopback_address(a, port);
        // Goes to the library directly, not through bind(), as the address is already the loopback
        // one.
        result = s->bind(s, record->handle, &a, 16);
        // Only a port in use is worth another try; other errors would meet the next port as well.
        if (result == 0 || __get_errno() != EADDRINUSE) break;
    }
    // False only after the search ran out, when port has become 35535; then nothing is registered.
    if (port <= unix_port_last) {
        // The name is registered also when the bind failed; it goes with
        // the socket's close.
        entry.port = static_cast<uint32>(port);
        // The record's address is what close and unix_listen_elsewhere later search by.
        entry.descriptor = record;
        __hashmap_set(r->socket_path_map, &entry);
    }
    __check_break(ctx);
    return result;
}

// A Unix-domain name's socket whose listen the host refused: another
// socket of the host, bound to the same port with address reuse before
// either listened, listens there first. The name moves to a new socket on
// the next port free in the registry and the host's, which listens at once;
// the descriptor keeps its number and its blocking mode. -1 (EADDRINUSE)
// for any other socket.
int32 unix_listen_elsewhere(runtime_context *ctx, fd_record *record, int32 backlog)
{
    runtime_resource *r = resource();
    // An aliased descriptor shares its socket number with other records. Moving one would leave
    // the others with a closed socket, so the listen error is returned unchanged.
    if (!r || record->alias_of || record->alias_next) return -1;
    socket_path_entry *entry = nullptr;
    uint32 position = 0;
    void *element;
    while (__hashmap_iter(r->socket_path_map, &position, &element)) {
        socket_path_entry *e = static_cast<socket_path_entry *>(element);
        if (e->descriptor == record) {
            entry = e;
            break;
        }
    }
    if (!entry) {
        __set_errno_r(ctx, EADDRINUSE);
        return -1;
    }
    SocketIFace *s = isock(ctx);
    // Starts behind the current port, which the host has just refused.
    for (int32 port = static_cast<int32>(entry->port) + 1;; port++) {
        for (; port <= unix_port_last; port++) {
            port_probe probe{port};
            if (__hashmap_scan(r->socket_path_map, __port_not_taken, &probe)) break;
        }
        if (port > unix_port_last) break;
        // Each try takes a fresh socket, since one that is bound cannot be bound to a second port.
        const int32 moved = s->socket(s, AF_INET, SOCK_STREAM, 0);
        if (moved < 0) return -1;
        int32 one = 1;
        sockaddr_in a;
        loopback_address(a, port);
        if (s->setsockopt(s, moved, SOL_SOCKET, SO_REUSEADDR, &one, 4) == 0 &&
            s->bind(s, moved, &a, 16) == 0 && s->listen(s, moved, backlog) == 0) {
            // one still holds 1, which is also the value that turns nonblocking mode on.
            if (record->flags & fd_flag::nonblocking) s->IoctlSocket(s, moved, SOCKET_FIONBIO, &one);
            // The old socket goes only when the new one listens; a failure before this point
            // leaves the descriptor with its old socket and port.
            s->CloseSocket(s, record->handle);
            record->handle = moved;
            // From now on a connect to the name is led to the new port.
            entry->port = static_cast<uint32>(port);
            return 0;
        }
        // Read before CloseSocket, which may set errno itself.
        const int32 e = __get_errno();
        s->CloseSocket(s, moved);
        if (e != EADDRINUSE) {
            __set_errno_r(ctx, e);
            return -1;
        }
    }
    __set_errno_r(ctx, EADDRINUSE);
    return -1;
}

// Looks the path up in the registry and connects to its loopback port; the file system is not
// consulted. A name nobody has bound gives ENOTCONN.
int32 unix_connect(runtime_context *ctx, fd_record *record, const sockaddr *addr)
{
    runtime_resource *r = resource();
    if (!r) {
        __set_errno_r(ctx, EFAULT);
        return -1;
    }
    socket_path_entry key;
    if (!entry_path(ctx, key, addr)) return -1;
    const socket_path_entry *entry =
        static_cast<const socket_path_entry *>(__hashmap_get(r->socket_path_map, &key));
    if (!entry) {
        __set_errno_r(ctx, ENOTCONN);
        return -1;
    }
    sockaddr_in a;
    loopback_address(a, static_cast<int32>(entry->port));
    SocketIFace *s = isock(ctx);
    const int32 result = s->connect(s, record->handle, &a, 16);
    __check_break(ctx);
    return result;
}

} // namespace
} // namespace kelto::net

// Builds the pair from loopback TCP: a temporary listener, a socket that connects to it and the
// socket that accept returns. The requested domain, type and protocol are ignored, so the result
// is always a stream pair.
extern "C" int socketpair(int, int, int, int sv[2])
{
    runtime_context *ctx = get_runtime_context();
    __set_errno_r(ctx, 0);
    if (!sv) {
        __set_errno_r(ctx, EINVAL);
        return -1;
    }
    // -1 marks an end as not opened, so the cleanup closes only what exists.
    sv[0] = sv[1] = -1;
    const int listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener < 0) return -1;
    sockaddr_in a;
    // Port 0 lets the library choose a free one; getsockname then writes the chosen port back into
    // a for the connect.
    loopback_address(a, 0);
    socklen_t len = 16;
    int32 one = 1;
    // The steps depend on this order, and the chain stops at the first that fails.
    bool ok = setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, 4) != -1 &&
              bind(listener, reinterpret_cast<sockaddr *>(&a), 16) != -1 &&
              getsockname(listener, reinterpret_cast<sockaddr *>(&a), &len) != -1 &&
              listen(listener, 1) != -1;
    if (ok) {
        // The length is the first byte of the address, the one connect() compares with AF_UNIX;
        // zero cannot match it.
        a.sin_len = 0;
        sv[0] = socket(AF_INET, SOCK_STREAM, 0);
        // Connecting before accepting works within one task, because the listener's queue
        // completes the connection on its own.
        ok = sv[0] != -1 && connect(sv[0], reinterpret_cast<sockaddr *>(&a), 16) != -1;
    }
    if (ok) {
        sv[1] = accept(listener, nullptr, nullptr);
        ok = sv[1] != -1;
    }
    // The listener has done its work either way; a connected pair does not depend on it.
    close(listener);
    if (ok) return 0;
    if (sv[0] != -1) close(sv[0]);
    if (sv[1] != -1) close(sv[1]);
    sv[0] = sv[1] = -1;
    // Set after the closes, which may change errno. Failures past the creation of the listener are
    // all reported as EFAULT.
    __set_errno_r(ctx, EFAULT);
    return -1;
}
