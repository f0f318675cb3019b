// select and poll over the descriptor table. Sockets go to the socket
// library's WaitSelect; every other descriptor (consoles, pipes, files) is
// tested with dos calls once per clock tick, since the system has no common
// wait for both kinds. An exec signal mask makes the wait end also when one
// of its signals arrives; Ctrl-C interrupts a wait while break checks are on.
#include "net_internal.h"

#include "../files/files_internal.h"
#include "../platform/include/os/bsdsocket.h"

#include <poll.h>
#include <string.h>
#include <sys/select.h>

namespace kelto::net {
namespace {

// Rounds up to whole 32-bit words: 32 bits need one word, 33 need two. A count of 0 gives no
// words, which is how a highest number of -1 plus 1 comes out below.
inline uint32 words_for(int32 bits) { return bits > 0 ? static_cast<uint32>(bits + 31) / 32 : 0; }
// Bit n is counted from the low end of word n / 32, so 35 is bit 3 of word 1. There is no range
// check here: callers keep n inside the words they allocated.
inline bool bit(const uint32 *set, int32 n) { return set[n / 32] >> (n % 32) & 1; }
inline void set_bit(uint32 *set, int32 n) { set[n / 32] |= 1u << (n % 32); }
inline void clear_bit(uint32 *set, int32 n) { set[n / 32] &= ~(1u << (n % 32)); }

// The descriptor record of j, looked up under the table lock.
fd_record *lookup(runtime_context *ctx, int32 j)
{
    __io_tables_lock(ctx);
    fd_record *record = __fd_lookup(ctx, j);
    __io_tables_unlock(ctx);
    return record;
}

// A running count of 1/50 second ticks, for comparing with a deadline. Day 1, minute 2, tick 5
// gives (1440 + 2) * 3000 + 5 = 4326005. The sum is 64 bits wide because a day is 4320000 ticks,
// and 32 signed bits would overflow after 497 days.
int64 ticks_now()
{
    DateStamp ds;
    IDOS->DateStampNow(IDOS, &ds);
    return (static_cast<int64>(ds.days) * 1440 + ds.minute) * 3000 + ds.tick;
}

// The pointers all lead into one block owned by __select_core. Socket sets are indexed by socket
// number, poll sets by descriptor number. The waits overwrite the sets with results, so the copies
// keep the original request for the next pass.
struct work_sets {
    uint32 *sock[3];     // socket numbers of the read, write and except sets
    uint32 *poll[2];     // descriptors to poll for reading and writing
    uint32 *sock_copy[3];
    uint32 *poll_copy[2];
    uint32 sock_words, poll_words;
};

// Sorts the caller's set into socket numbers and descriptors to poll;
// returns the highest socket number + 1 seen.
int32 split_set(runtime_context *ctx, int32 nfds, const uint32 *in, uint32 *sock, uint32 *poll_set)
{
    // Stays 0 when the set names no socket, which the caller takes as having nothing for
    // WaitSelect.
    int32 count = 0;
    for (int32 j = 0; j < nfds; j++) {
        if (!bit(in, j)) continue;
        // Held until the record has been examined and its flags changed; each way out of the loop
        // body releases it.
        __io_tables_lock(ctx);
        fd_record *record = __fd_lookup(ctx, j);
        // A number without a record drops out of the wait and raises no error; the merge at the
        // end leaves its bit clear.
        if (!record) {
            __io_tables_unlock(ctx);
            continue;
        }
        const uint32 flags = record->flags;
        // The socket number need not equal the descriptor: descriptor 5 holding socket 2 sets bit
        // 2 and raises count to at least 3, the form WaitSelect expects.
        if (flags & fd_flag::socket) {
            set_bit(sock, record->handle);
            if (record->handle + 1 > count) count = record->handle + 1;
        } else if ((flags & fd_flag::borrowed) && !(flags & fd_flag::interactive)) {
            // borrowed handles that are no console cannot be watched
        } else {
            // These flags stay in the record after the call. They are set before the poll_set
            // test, so naming the descriptor in the except set alone is enough.
            if (record->handle == 0) record->flags |= fd_flag::line_mode | fd_flag::nonblocking;
            // Null for the except set: only sockets are watched for exceptional conditions.
            if (poll_set) {
                // Consoles and marked descriptors are polled without a look at the object. Others
                // must be files or pipe ends; a descriptor of another kind, or one that cannot be
                // examined, is not watched.
                if (record->flags & (fd_flag::interactive | fd_flag::select_skip)) {
                    set_bit(poll_set, j);
                } else if (ExamineData *data = IDOS->ExamineObjectTags(
                               IDOS, EX_FileHandleInput, record->handle, TAG_DONE)) {
                    if ((record->flags & fd_flag::filesystem) ||
                        static_cast<int32>(data->type) == pipe_end_type)
                        set_bit(poll_set, j);
                    IDOS->FreeDosObject(IDOS, DOS_EXAMINEDATA, data);
                }
            }
        }
        __io_tables_unlock(ctx);
    }
    return count;
}

// A descriptor without a console: a plain file is always readable (a read
// gives data or, at its end, end of file at once, without waiting); a pipe
// when a read would not wait, also at its end; anything else while the
// object holds data.
bool has_data(fd_record *record)
{
    if (record->flags & fd_flag::filesystem) return true;
    const BPTR handle = static_cast<BPTR>(record->handle);
    ExamineData *data = IDOS->ExamineObjectTags(IDOS, EX_FileHandleInput, handle, TAG_DONE);
    if (!data) return false;
    // WaitForChar takes microseconds, so a timeout of 1 amounts to a test and hardly delays the
    // pass.
    const bool ready = static_cast<int32>(data->type) == -5 ? IDOS->WaitForChar(IDOS, handle, 1) != 0
                                                             : data->file_size != 0;
    // The examination data belongs to the caller of ExamineObjectTags; ready is worked out first
    // because it reads from it.
    IDOS->FreeDosObject(IDOS, DOS_EXAMINEDATA, data);
    return ready;
}

// Whether descriptor j is the read end of a pipe at its end: empty, and a
// read would not wait (every writer has closed).
bool pipe_at_end(runtime_context *ctx, int32 j)
{
    fd_record *record = lookup(ctx, j);
    // Sockets are turned away before their number could be taken for a dos file handle.
    if (!record || !(record->flags & fd_flag::readable) || (record->flags & fd_flag::socket) ||
        record->handle == 0)
        return false;
    const BPTR handle = static_cast<BPTR>(record->handle);
    ExamineData *data = IDOS->ExamineObjectTags(IDOS, EX_FileHandleInput, handle, TAG_DONE);
    if (!data) return false;
    // The size test matters: with 10 bytes still unread a read would not wait either, yet the pipe
    // is not at its end. The hang-up therefore shows only once the data has been drained.
    const bool end = static_cast<int32>(data->type) == -5 && data->file_size == 0 &&
                     IDOS->WaitForChar(IDOS, handle, 0);
    IDOS->FreeDosObject(IDOS, DOS_EXAMINEDATA, data);
    return end;
}

// The order of the tests decides the answer, since a record can carry several of these flags.
// mixed tells that sockets are waited for in the same call; then shortcuts that answer true
// without a test are not taken, as they would end the wait before a socket had its chance.
bool readable(runtime_context *ctx, int32 j, bool mixed)
{
    fd_record *record = lookup(ctx, j);
    if (!record) return false;
    const uint32 flags = record->flags;
    if (!(flags & fd_flag::readable)) return false;
    const BPTR handle = static_cast<BPTR>(record->handle);
    if (flags & fd_flag::select_skip) return mixed ? IDOS->WaitForChar(IDOS, IDOS->Input(IDOS), 1) : true;
    // Comes before the nonblocking test, so a descriptor in termios mode is asked for real input
    // even when it is also nonblocking.
    if (flags & fd_flag::termios) return IDOS->WaitForChar(IDOS, handle, 1);
    // A read on a nonblocking descriptor returns at once, so without sockets in the wait it counts
    // as ready.
    if (!mixed && (flags & fd_flag::nonblocking)) return true;
    if (flags & fd_flag::interactive)
        return IDOS->WaitForChar(IDOS, j == 0 ? IDOS->Input(IDOS) : handle, 1);
    return has_data(record);
}

// Goes by the flags alone and never asks the object. A writable descriptor in the write set thus
// ends the wait in the first pass.
bool writable(runtime_context *ctx, int32 j, bool mixed)
{
    fd_record *record = lookup(ctx, j);
    if (!record) return false;
    return (record->flags & fd_flag::writable) || (mixed && (record->flags & fd_flag::select_skip));
}

// Runs WaitSelect and its break handling; the signals it returned go to
// *returned.
int32 wait_sockets(runtime_context *ctx, int32 count, work_sets &w, void *timeout,
                   uint32 remembered, uint32 *returned)
{
    SocketIFace *s = reinterpret_cast<SocketIFace *>(ctx->isocket);
    // Zero while break checks are off, which takes Ctrl-C out of the wait and out of the test
    // below.
    const uint32 brk = ctx->break_checks_enabled ? ctx->break_signal_mask : 0;
    // Goes in as the signals that may end the wait and comes back as those that arrived.
    uint32 signals = remembered | brk;
    const int32 r = s->WaitSelect(s, count, w.sock[0], w.sock[1], w.sock[2], timeout, &signals);
    // The leading brk test is needed: with a mask of 0 the comparison would be 0 == 0 and take
    // each return for a break.
    if ((r < 0 && __get_errno() == EINTR) || (brk && (signals & brk) == brk)) {
        // The caller still has to see the errno of WaitSelect, whatever the break check does to
        // it.
        const int32 kept = __get_errno();
        // WaitSelect has taken the break signal off the task; it is made pending again so that
        // __check_break finds it.
        IExec->SetSignal(IExec, brk, brk);
        __check_break(ctx);
        __set_errno_r(ctx, kept);
    }
    *returned = r < 0 ? 0 : signals;
    return r;
}

} // namespace
} // namespace kelto::net

using namespace kelto::net;

// Measures the request, splits it into socket and poll sets, then waits in one of two ways:
// sockets alone block in WaitSelect, all else goes through a loop that tests once per tick. On -1
// the caller's sets keep their contents, because results are merged only when the outcome is 0 or
// more.
extern "C" int32 __select_core(int32 nfds, uint32 *rd, uint32 *wr, uint32 *ex, timeval *timeout,
                               uint32 *mask)
{
    runtime_context *ctx = get_runtime_context();
    // The mask is input and output in one. It is read and cleared before the checks, so error
    // returns report no signals.
    const uint32 remembered = mask ? *mask : 0;
    if (mask) *mask = 0;
    if (nfds < 0) {
        __set_errno_r(ctx, EINVAL);
        return -1;
    }
    if (timeout && (timeout->tv_sec < 0 || timeout->tv_usec < 0 || timeout->tv_usec >= 1000000)) {
        __set_errno_r(ctx, EINVAL);
        return -1;
    }
    uint32 *caller[3] = {rd, wr, ex};
    // Starting at -1 makes a kind that does not occur come out as 0 words.
    int32 max_socket = -1, max_polled = -1;
    // This pass only finds the highest numbers, because the sets must be sized before split_set
    // can fill them.
    for (int32 j = 0; j < nfds; j++) {
        bool wanted = false;
        for (uint32 *set : caller) wanted |= set && bit(set, j);
        if (!wanted) continue;
        fd_record *record = lookup(ctx, j);
        if (!record) continue;
        if (record->flags & fd_flag::socket) {
            if (record->handle > max_socket) max_socket = record->handle;
        } else if (j > max_polled) {
            max_polled = j;
        }
    }
    work_sets w;
    w.sock_words = words_for(max_socket + 1);
    w.poll_words = words_for(max_polled + 1);
    // Five sets and their five copies. With sockets up to 40 and polled descriptors up to 3 that
    // is 2 * (3 * 2 + 2 * 1) = 16 words.
    const uint32 total = 2 * (3 * w.sock_words + 2 * w.poll_words);
    // At least one word is requested, so a call without descriptors does not ask for an empty
    // block and take a null answer for failure.
    uint32 *block = static_cast<uint32 *>(__malloc_r(ctx, (total ? total : 1) * 4));
    if (!block) return -1;
    memset(block, 0, (total ? total : 1) * 4);
    uint32 *p = block;
    for (int i = 0; i < 3; i++, p += w.sock_words) w.sock[i] = p;
    for (int i = 0; i < 2; i++, p += w.poll_words) w.poll[i] = p;
    for (int i = 0; i < 3; i++, p += w.sock_words) w.sock_copy[i] = p;
    for (int i = 0; i < 2; i++, p += w.poll_words) w.poll_copy[i] = p;

    int32 count = 0;
    for (int i = 0; i < 3; i++) {
        if (!caller[i]) continue;
        const int32 c = split_set(ctx, nfds, caller[i], w.sock[i], i < 2 ? w.poll[i] : nullptr);
        if (c > count) count = c;
    }
    // Taken from the bits and not from max_polled, since split_set may have dropped each
    // descriptor that was counted there.
    bool any_polled = false;
    for (int i = 0; i < 2; i++)
        for (uint32 k = 0; k < w.poll_words; k++) any_polled |= w.poll[i][k] != 0;
    const bool any_sockets = count > 0;
    const uint32 brk = ctx->break_checks_enabled ? ctx->break_signal_mask : 0;

    int32 result = 0;
    if (any_sockets && !any_polled) {
        uint32 returned;
        int32 tv[2];
        if (timeout) {
            tv[0] = timeout->tv_sec;
            tv[1] = timeout->tv_usec;
        }
        result = wait_sockets(ctx, count, w, timeout ? tv : nullptr, remembered, &returned);
        // A break signal is reported only if the caller's own mask had it.
        if (mask) *mask = remembered & returned;
    } else {
        // False also when nothing at all is watched; the loop then serves as a plain delay until
        // the deadline or a signal.
        const bool mixed = any_sockets;
        const bool zero = timeout && timeout->tv_sec == 0 && timeout->tv_usec == 0;
        int64 deadline = 0;
        // At 20000 microseconds per tick, 2.5 seconds are 100 + 25 ticks. Fractions are cut off,
        // so 10 ms adds nothing.
        if (timeout)
            deadline = ticks_now() + static_cast<int64>(timeout->tv_sec) * 50 + timeout->tv_usec / 20000;
        for (uint32 i = 0; i < 3; i++) memcpy(w.sock_copy[i], w.sock[i], w.sock_words * 4);
        for (uint32 i = 0; i < 2; i++) memcpy(w.poll_copy[i], w.poll[i], w.poll_words * 4);
        for (;;) {
            __check_break(ctx);
            if (mixed && mask) {
                // CheckSignal clears what it reports, so these signals are not seen again by a
                // later wait.
                const uint32 got = IDOS->CheckSignal(IDOS, remembered);
                if (got) {
                    *mask = got;
                    result = 0;
                    // The sets still hold the request here; left as they are, the merge would
                    // report each watched descriptor as ready.
                    for (int i = 0; i < 3; i++) memset(w.sock[i], 0, w.sock_words * 4);
                    for (int i = 0; i < 2; i++) memset(w.poll[i], 0, w.poll_words * 4);
                    break;
                }
            }
            // Gives up the processor for a tick so the loop does not spin. A zero timeout skips it
            // and tests at once.
            if (!zero) IDOS->Delay(IDOS, 1);
            int32 pass = 0;
            if (mixed) {
                // A zero timeout makes WaitSelect a mere test; the waiting is done by Delay.
                int32 tv[2] = {0, 0};
                uint32 returned;
                const int32 r = wait_sockets(ctx, count, w, tv, remembered, &returned);
                if (r < 0) {
                    result = -1;
                    break;
                }
                // Break signals are left out because wait_sockets has dealt with them already.
                const uint32 got = remembered & returned & ~brk;
                if (mask && got) {
                    IExec->SetSignal(IExec, 0, got);
                    *mask = got;
                    result = 0;
                    for (int i = 0; i < 3; i++) memset(w.sock[i], 0, w.sock_words * 4);
                    for (int i = 0; i < 2; i++) memset(w.poll[i], 0, w.poll_words * 4);
                    break;
                }
                pass = r;
            }
            for (int32 j = 0; j <= max_polled; j++) {
                const bool want_r = w.poll_words && bit(w.poll[0], j);
                const bool want_w = w.poll_words && bit(w.poll[1], j);
                if (!want_r && !want_w) continue;
                bool ready = false;
                if (want_r) {
                    // What remains set after the pass is the result; descriptors that are not
                    // ready lose their bit.
                    if (readable(ctx, j, mixed)) ready = true;
                    else clear_bit(w.poll[0], j);
                }
                if (want_w) {
                    if (writable(ctx, j, mixed)) ready = true;
                    else clear_bit(w.poll[1], j);
                }
                pass += ready;
            }
            // Without sockets the signals are looked at after the tests, so the descriptors found
            // ready in this pass are returned along with them. SetSignal with 0, 0 only reads; the
            // second call clears what is reported.
            if (!mixed && mask) {
                const uint32 got = IExec->SetSignal(IExec, 0, 0) & remembered & ~brk;
                if (got) {
                    IExec->SetSignal(IExec, 0, got);
                    *mask = got;
                    result = pass;
                    break;
                }
            }
            if (pass > 0) {
                result = pass;
                break;
            }
            // Tested after a full pass, so a zero or expired timeout still gets one look at the
            // descriptors.
            if (zero || (timeout && ticks_now() >= deadline)) {
                result = 0;
                break;
            }
            // Brings the request back, since this pass has cleared the bits of all that was not
            // ready.
            for (uint32 i = 0; i < 3; i++) memcpy(w.sock[i], w.sock_copy[i], w.sock_words * 4);
            for (uint32 i = 0; i < 2; i++) memcpy(w.poll[i], w.poll_copy[i], w.poll_words * 4);
        }
    }
    if (result >= 0) {
        // __select_merge_results: the caller's sets get what is ready.
        for (int i = 0; i < 3; i++) {
            uint32 *set = caller[i];
            if (!set) continue;
            for (int32 j = 0; j < nfds; j++) clear_bit(set, j);
            for (int32 j = 0; j < nfds; j++) {
                fd_record *record = lookup(ctx, j);
                if (!record) continue;
                if (record->flags & fd_flag::socket) {
                    // The loop visits all open descriptors below nfds, also unrequested ones; the
                    // bound keeps a higher socket number from reading past the set.
                    if (record->handle <= max_socket && bit(w.sock[i], record->handle)) set_bit(set, j);
                } else if (i < 2 && j <= max_polled && bit(w.poll[i], j)) {
                    set_bit(set, j);
                }
            }
        }
    }
    __free_r(ctx, block);
    return result;
}

extern "C" int select(int nfds, fd_set *rd, fd_set *wr, fd_set *ex, struct timeval *timeout)
{
    return __select_core(nfds, reinterpret_cast<uint32 *>(rd), reinterpret_cast<uint32 *>(wr),
                         reinterpret_cast<uint32 *>(ex), timeout, nullptr);
}

extern "C" int waitselect(int nfds, fd_set *rd, fd_set *wr, fd_set *ex, struct timeval *timeout,
                          uint32 *signals)
{
    // Gives a pure test with signals one tick of waiting in the polling loop: 10 ms is not zero,
    // so Delay runs once, but it adds no ticks to the deadline, so the loop ends after one pass.
    timeval ten_ms = {0, 10000};
    if (signals && timeout && timeout->tv_sec == 0 && timeout->tv_usec == 0) timeout = &ten_ms;
    return __select_core(nfds, reinterpret_cast<uint32 *>(rd), reinterpret_cast<uint32 *>(wr),
                         reinterpret_cast<uint32 *>(ex), timeout, signals);
}

extern "C" int32 __poll_core(struct pollfd *fds, uint32 nfds, int32 timeout_ms, uint32 *mask)
{
    runtime_context *ctx = get_runtime_context();
    if (!fds && nfds) {
        __set_errno_r(ctx, EFAULT);
        return -1;
    }
    // 8 words of 32 bits hold descriptors 0 to 255, the range accepted below.
    uint32 sets[3][8] = {};
    int32 n = 0;
    for (uint32 i = 0; i < nfds; i++) {
        const int32 fd = fds[i].fd;
        if (fd < 0 || fd > 255) continue;
        __io_tables_lock(ctx);
        fd_record *record = __fd_lookup(ctx, fd);
        if (record) {
            if (fds[i].events & POLLIN) set_bit(sets[0], fd);
            if (fds[i].events & POLLOUT) set_bit(sets[1], fd);
            if (fds[i].events & POLLPRI) set_bit(sets[2], fd);
            if (record->handle == 0)
                record->flags |= fd_flag::select_skip | fd_flag::interactive | fd_flag::nonblocking |
                                 fd_flag::readable;
            else if (record->handle == 1 || record->handle == 2)
                record->flags |= fd_flag::select_skip | fd_flag::interactive | fd_flag::writable;
            if (fd + 1 > n) n = fd + 1;
        }
        __io_tables_unlock(ctx);
    }
    timeval tv;
    timeval *timeout = nullptr;
    // 1500 ms become 1 second and 500000 microseconds. A negative value leaves the pointer null,
    // which waits without limit.
    if (timeout_ms >= 0) {
        tv.tv_sec = timeout_ms / 1000;
        tv.tv_usec = timeout_ms % 1000 * 1000;
        timeout = &tv;
    }
    fd_set *r = reinterpret_cast<fd_set *>(sets[0]), *w = reinterpret_cast<fd_set *>(sets[1]),
           *x = reinterpret_cast<fd_set *>(sets[2]);
    const int32 result = mask ? waitselect(n, r, w, x, timeout, mask) : select(n, r, w, x, timeout);
    if (result < 0) return result;
    for (uint32 i = 0; i < nfds; i++) {
        const int32 fd = fds[i].fd;
        if (fd < 0) continue;
        short revents = 0;
        if (fd <= 255) {
            if (bit(sets[2], fd)) revents = POLLPRI;
            else if (bit(sets[0], fd)) revents = POLLIN;
            if (bit(sets[1], fd)) revents |= POLLOUT;
            // A pipe whose writers have all closed has hung up.
            if ((revents & POLLIN) && pipe_at_end(ctx, fd)) revents |= POLLHUP;
        }
        fds[i].revents = revents;
    }
    return result;
}

extern "C" int poll(struct pollfd *fds, nfds_t nfds, int timeout_ms)
{
    return __poll_core(fds, nfds, timeout_ms, nullptr);
}

extern "C" int waitpoll(struct pollfd *fds, nfds_t nfds, int timeout_ms, uint32 *signals)
{
    return __poll_core(fds, nfds, timeout_ms, signals);
}
