// timer.device: the simulated system clock and delays.
//
// The system clock counts local time from 1 January 1978 in microseconds.
// At boot it starts from the host's time converted to local time by the
// simulated time zone (local = UTC - offset * 60); from then on it advances
// with the host's monotonic clock. TR_SETSYSTIME moves only the simulated
// clock: the host's clock is never touched. Every reading of the system time
// is later than the one before it, by at least a microsecond, so that two
// readings in quick succession never agree.
//
// Units: 0 (UNIT_MICROHZ), 1 (UNIT_VBLANK) and 2 (UNIT_ECLOCK) all delay by
// the relative time in the request; unit 3 (UNIT_WAITUNTIL) waits until the
// system clock reaches the time in the request, also when the clock is set
// (TR_SETSYSTIME) while it waits. A delay's microseconds may
// be 1,000,000 or more (they are added as they stand). A completed delay
// leaves {0, 0} in the request; an aborted one the time that was still left.
//
// Delays are served by one host thread that sleeps until the earliest
// deadline and replies each request when it falls due.
#include <chrono>
#include <condition_variable>
#include <map>
#include <thread>

#include "include/os/timer.h"
#include "libs/libs_internal.h"

namespace plat::libs {
namespace {

using Clock = std::chrono::steady_clock;
using Micros = std::chrono::microseconds;

constexpr uint32 kEClockFrequency = 1000000000u; // E-clock ticks per second (ns)

// One record for the whole device; never destroyed, so that the delay thread
// can outlive the static objects at process exit.
struct TimerState {
    std::mutex lock;
    Clock::time_point boot;
    int64_t sys_base_us = 0;  // system time at `boot`
    int64_t last_sys_us = -1; // the last system time handed out
    std::condition_variable wake;
    std::multimap<Clock::time_point, IORequest *> queue;
    std::map<IORequest *, std::multimap<Clock::time_point, IORequest *>::iterator> index;
    std::map<IORequest *, int64_t> until; // UNIT_WAITUNTIL requests: their system time
    bool thread_started = false;
};

TimerState &state()
{
    static TimerState *s = new TimerState;
    return *s;
}

int64_t elapsed_us(const TimerState &s, Clock::time_point now)
{
    return std::chrono::duration_cast<Micros>(now - s.boot).count();
}

// The system time in microseconds, strictly increasing. Call with the lock.
int64_t read_system_time(TimerState &s)
{
    int64_t now = s.sys_base_us + elapsed_us(s, Clock::now());
    if (now <= s.last_sys_us) now = s.last_sys_us + 1;
    s.last_sys_us = now;
    return now;
}

void set_system_time(TimerState &s, int64_t us)
{
    s.sys_base_us = us - elapsed_us(s, Clock::now());
    // The next reading starts from the new time, even when it lies in the past.
    s.last_sys_us = us - 1;
}

TimeVal to_timeval(int64_t us)
{
    if (us < 0) us = 0;
    TimeVal tv;
    tv.seconds = static_cast<uint32>(us / 1000000);
    tv.microseconds = static_cast<uint32>(us % 1000000);
    return tv;
}

int64_t from_timeval(const TimeVal &tv)
{
    return int64_t(tv.seconds) * 1000000 + tv.microseconds;
}

TimeRequest *as_time_request(IORequest *req)
{
    return reinterpret_cast<TimeRequest *>(req);
}

void complete(IORequest *req, int8 error)
{
    req->error = error;
    req->flags &= static_cast<uint8>(~IOF_QUICK);
    reply_io(req);
}

void delay_thread()
{
    TimerState &s = state();
    std::unique_lock<std::mutex> guard(s.lock);
    for (;;) {
        if (s.queue.empty()) {
            s.wake.wait(guard);
            continue;
        }
        const auto first = s.queue.begin();
        if (Clock::now() < first->first) {
            s.wake.wait_until(guard, first->first);
            continue;
        }
        IORequest *req = first->second;
        s.index.erase(req);
        s.until.erase(req);
        s.queue.erase(first);
        as_time_request(req)->time = TimeVal{0, 0};
        guard.unlock();
        complete(req, 0);
        guard.lock();
    }
}

// The host's moment at which the system clock reaches `sys_us` (lock held).
Clock::time_point moment_of(const TimerState &s, int64_t sys_us)
{
    return s.boot + Micros(sys_us - s.sys_base_us);
}

// Queues a delay of `us` microseconds (called with the lock held).
void queue_delay(TimerState &s, IORequest *req, int64_t us)
{
    const auto deadline = Clock::now() + Micros(us);
    s.index[req] = s.queue.emplace(deadline, req);
    if (!s.thread_started) {
        s.thread_started = true;
        std::thread(delay_thread).detach();
    }
    s.wake.notify_one();
}

int32 open_device(IORequest *req, uint32 unit, uint32)
{
    if (!req) return IOERR_OPENFAIL;
    if (unit > UNIT_WAITUNTIL) return IOERR_OPENFAIL;
    // A request that says its length must hold the time value.
    if (req->message.length != 0 && req->message.length < sizeof(TimeRequest))
        return IOERR_BADLENGTH;
    req->message.reserved = static_cast<uint16>(unit);
    req->error = 0;
    return 0;
}

void begin_io(IORequest *req)
{
    TimerState &s = state();
    TimeRequest *tr = as_time_request(req);
    req->error = 0;
    switch (req->command) {
    case TR_ADDREQUEST: {
        std::unique_lock<std::mutex> guard(s.lock);
        int64_t us = from_timeval(tr->time);
        if (req->message.reserved == UNIT_WAITUNTIL) us -= read_system_time(s);
        if (us <= 0) {
            guard.unlock();
            tr->time = TimeVal{0, 0};
            complete(req, 0);
            return;
        }
        req->flags &= static_cast<uint8>(~IOF_QUICK);
        queue_delay(s, req, us);
        if (req->message.reserved == UNIT_WAITUNTIL) s.until[req] = from_timeval(tr->time);
        return;
    }
    case TR_GETSYSTIME: {
        {
            std::lock_guard<std::mutex> guard(s.lock);
            tr->time = to_timeval(read_system_time(s));
        }
        complete(req, 0);
        return;
    }
    case TR_SETSYSTIME: {
        {
            std::lock_guard<std::mutex> guard(s.lock);
            set_system_time(s, from_timeval(tr->time));
            // The waits for a system time fall due at a new moment.
            for (const auto &[waiting, target] : s.until) {
                s.queue.erase(s.index[waiting]);
                s.index[waiting] = s.queue.emplace(moment_of(s, target), waiting);
            }
            s.wake.notify_one();
        }
        complete(req, 0);
        return;
    }
    default:
        complete(req, IOERR_NOCMD);
        return;
    }
}

// Takes a pending delay off the queue; false when it is not pending.
bool cancel(IORequest *req)
{
    TimerState &s = state();
    std::unique_lock<std::mutex> guard(s.lock);
    auto it = s.index.find(req);
    if (it == s.index.end()) return false;
    const auto remaining = it->second->first - Clock::now();
    s.queue.erase(it->second);
    s.index.erase(it);
    s.until.erase(req);
    guard.unlock();
    const int64_t us = std::chrono::duration_cast<Micros>(remaining).count();
    as_time_request(req)->time = to_timeval(us > 0 ? us : 0);
    complete(req, IOERR_ABORTED);
    return true;
}

// 0 when the request was aborted; IOERR_NOCMD when it was not in progress.
int32 abort_io(IORequest *req)
{
    return cancel(req) ? 0 : IOERR_NOCMD;
}

void close_device(IORequest *req)
{
    // A delay still pending on a closing request ends now as aborted, so
    // that nobody is left waiting for it.
    cancel(req);
}

// --- the device's interface

void GetSysTime(TimerIFace *, TimeVal *dest)
{
    if (!dest) return;
    TimerState &s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    *dest = to_timeval(read_system_time(s));
}

void GetUpTime(TimerIFace *, TimeVal *dest)
{
    if (!dest) return;
    *dest = to_timeval(elapsed_us(state(), Clock::now()));
}

void AddTime(TimerIFace *, TimeVal *dest, const TimeVal *src)
{
    if (!dest || !src) return;
    uint64 us = uint64(dest->microseconds) + src->microseconds;
    dest->seconds += src->seconds + static_cast<uint32>(us / 1000000);
    dest->microseconds = static_cast<uint32>(us % 1000000);
}

void SubTime(TimerIFace *, TimeVal *dest, const TimeVal *src)
{
    if (!dest || !src) return;
    int64_t us = int64_t(dest->microseconds) - src->microseconds;
    uint32 seconds = dest->seconds - src->seconds;
    while (us < 0) {
        us += 1000000;
        seconds--;
    }
    dest->seconds = seconds + static_cast<uint32>(us / 1000000);
    dest->microseconds = static_cast<uint32>(us % 1000000);
}

// 0 when equal, -1 when a is later than b, 1 when a is earlier than b.
int32 CmpTime(TimerIFace *, const TimeVal *a, const TimeVal *b)
{
    if (!a || !b) return 0;
    const int64_t x = from_timeval(*a), y = from_timeval(*b);
    return x == y ? 0 : (x > y ? -1 : 1);
}

uint32 ReadEClock(TimerIFace *, uint64 *dest)
{
    if (dest) {
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() -
                                                                           state().boot);
        *dest = static_cast<uint64>(ns.count());
    }
    return kEClockFrequency;
}

Library *base;
Interface *main_iface;

} // namespace

int64_t system_time_us()
{
    TimerState &s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.sys_base_us + elapsed_us(s, Clock::now());
}

void start_system_clock()
{
    TimerState &s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.boot = Clock::now();
    const int64_t utc_us =
        std::chrono::duration_cast<Micros>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    const int64_t local_us = utc_us - int64_t(time_zone().offset_minutes) * 60 * 1000000;
    s.sys_base_us = local_us - kAmigaEpochSeconds * 1000000;
    s.last_sys_us = -1;
}

void register_timer()
{
    BuiltinLibrary dev;
    dev.name = "timer.device";
    dev.version = 52;
    dev.revision = 1;
    dev.create = [] {
        return make_once(base, [] {
            return new_library("timer.device", NT_DEVICE, 52, 1,
                               "timer.device 52.1 (kelto platform)\r\n");
        });
    };
    dev.get_interface = [](Library *lib, const char *name, uint32 version) -> Interface * {
        if (std::strcmp(name, "main") != 0 || version > 1) return nullptr;
        return make_once(main_iface, [lib] {
            TimerIFace proto{};
            proto.GetSysTime = GetSysTime;
            proto.GetUpTime = GetUpTime;
            proto.AddTime = AddTime;
            proto.SubTime = SubTime;
            proto.CmpTime = CmpTime;
            proto.ReadEClock = ReadEClock;
            return build_interface(lib, "main", 1, proto);
        });
    };
    dev.open_device = open_device;
    dev.begin_io = begin_io;
    dev.abort_io = abort_io;
    dev.close_device = close_device;
    register_builtin(dev);
}

} // namespace plat::libs
