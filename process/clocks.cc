// The POSIX clocks (realtime and monotonic, in 32-bit and 64-bit forms),
// their resolution, and setting the system clock.
#include "process_internal.h"

#include "../platform/include/os/timezone.h"

namespace kelto::process {

namespace {

constexpr clockid_t clock_realtime = CLOCK_REALTIME;         // 0
constexpr clockid_t clock_monotonic = CLOCK_MONOTONIC;       // 1
constexpr clockid_t clock_monotonic_raw = CLOCK_MONOTONIC_RAW; // 4, served as 1
constexpr clockid_t clock_realtime_coarse = CLOCK_REALTIME_COARSE; // 5, served as 0

// The realtime clock's seconds since 1970 from the system clock's local
// seconds since 1978 and the zone's offset in minutes west of UTC.
int32 unix_seconds(const TimeVal &local, int32 offset_minutes)
{
    // Unsigned device seconds become int32 before the signed offset is added, so a zone east of
    // UTC subtracts. With offset_minutes -60 and local.seconds 7200, the result is 7200 - 3600 +
    // epoch_offset, one hour after the 1978 epoch in UTC.
    return static_cast<int32>(local.seconds) + offset_minutes * 60 + epoch_offset;
}

} // namespace

// The zone service writes straight into the two fields, so a field it leaves alone keeps its
// default.
zone_state read_zone(runtime_context *ctx)
{
    // With no service the offset is 0, so local time counts as UTC. The flag 255 means unknown:
    // zone_in_force tests for exactly 1, so it adds no daylight hour then.
    zone_state zone = {0, 255};
    if (ctx->itimezone) {
        TimezoneIFace *itz = reinterpret_cast<TimezoneIFace *>(ctx->itimezone);
        itz->GetTimezoneAttrs(itz, nullptr, TZA_UTCOffset, &zone.offset_minutes,
                              TZA_DaylightSaving, &zone.dst_flag, TAG_DONE);
    }
    return zone;
}

// Gives the raw device reading, in local seconds since 1978; callers pass it through unix_seconds.
// Without a timer interface it reads 0.
TimeVal system_time(runtime_context *ctx)
{
    TimeVal tv = {0, 0};
    if (ctx->timer_iface) ctx->timer_iface->GetSysTime(ctx->timer_iface, &tv);
    return tv;
}

// Counts from system start, so neither epoch_offset nor the zone applies, and setting the system
// clock goes through a different device value.
TimeVal up_time(runtime_context *ctx)
{
    TimeVal tv = {0, 0};
    if (ctx->timer_iface) ctx->timer_iface->GetUpTime(ctx->timer_iface, &tv);
    return tv;
}

// Takes seconds on the system clock's own scale, so callers subtract epoch_offset and the zone
// first. It returns false when the port, the request or the device cannot be had, and each early
// return releases just what was obtained up to then.
bool set_system_time(uint32 seconds, uint32 microseconds)
{
    MsgPort *port = static_cast<MsgPort *>(IExec->AllocSysObjectTags(IExec, ASOT_PORT, TAG_DONE));
    if (!port) return false;
    TimeRequest *req = static_cast<TimeRequest *>(IExec->AllocSysObjectTags(
        IExec, ASOT_IOREQUEST, ASOIOR_ReplyPort, port, ASOIOR_Size, sizeof(TimeRequest),
        TAG_DONE));
    if (!req) {
        IExec->FreeSysObject(IExec, ASOT_PORT, port);
        return false;
    }
    if (IExec->OpenDevice(IExec, "timer.device", UNIT_VBLANK, &req->request, 0) != 0) {
        IExec->FreeSysObject(IExec, ASOT_IOREQUEST, req);
        IExec->FreeSysObject(IExec, ASOT_PORT, port);
        return false;
    }
    req->request.command = TR_SETSYSTIME;
    req->time.seconds = seconds;
    req->time.microseconds = microseconds;
    // DoIO waits for the request to finish, so the request is idle when it is freed below. The
    // order then reverses the setup: the device closes through the request, and the request goes
    // before its reply port.
    IExec->DoIO(IExec, &req->request);
    IExec->CloseDevice(IExec, &req->request);
    IExec->FreeSysObject(IExec, ASOT_IOREQUEST, req);
    IExec->FreeSysObject(IExec, ASOT_PORT, port);
    return true;
}

} // namespace kelto::process

using namespace kelto::process;

extern "C" int clock_gettime(clockid_t clock, struct timespec *ts)
{
    runtime_context *ctx = get_runtime_context();
    // The mask 1 | 4 lets through exactly 0, 1, 4 and 5. Clock 2 or 6 keeps bit 2 and is refused,
    // and a negative id keeps its high bits.
    if (static_cast<uint32>(clock) & ~static_cast<uint32>(clock_monotonic | clock_monotonic_raw)) {
        __set_errno_r(ctx, EINVAL);
        return -1;
    }
    if (!ts) {
        __set_errno_r(ctx, EFAULT);
        return -1;
    }
    if (clock == clock_monotonic || clock == clock_monotonic_raw) {
        TimeVal up = up_time(ctx);
        ts->tv_sec = static_cast<time_t>(up.seconds);
        // Microseconds below 1,000,000 stay in range here: 999,999 * 1000 is 999,999,000, which
        // fits a 32-bit long.
        ts->tv_nsec = static_cast<long>(up.microseconds * 1000);
        return 0;
    }
    // CLOCK_REALTIME and CLOCK_REALTIME_COARSE: the system clock moved from
    // its (standard) local time to UTC. The daylight hour is not added: it
    // is local time's, and UTC has none (time() and gettimeofday agree).
    zone_state zone = read_zone(ctx);
    TimeVal now = system_time(ctx);
    int32 seconds = unix_seconds(now, zone.offset_minutes);
    ts->tv_sec = seconds;
    ts->tv_nsec = static_cast<long>(now.microseconds * 1000);
    return 0;
}

// Seconds are worked out in int32, as in clock_gettime, and widened only when stored.
extern "C" int clock_gettime64(clockid_t clock, struct timespec64 *ts)
{
    runtime_context *ctx = get_runtime_context();
    // The unsigned comparison admits 0 and 1 alone; a negative id becomes a large number and fails
    // too.
    if (static_cast<uint32>(clock) > static_cast<uint32>(clock_monotonic)) {
        __set_errno_r(ctx, EINVAL);
        return -1;
    }
    if (!ts) {
        __set_errno_r(ctx, EFAULT);
        return -1;
    }
    zone_state zone = read_zone(ctx);
    TimeVal t;
    int32 seconds;
    if (clock == clock_monotonic) {
        t = up_time(ctx);
        seconds = static_cast<int32>(t.seconds);
    } else {
        t = system_time(ctx);
        seconds = unix_seconds(t, zone.offset_minutes);
    }
    // Seconds sign-extended at byte 0, nanoseconds at byte 12; the word at
    // byte 8 is left as it was.
    ts->tv_sec = static_cast<long long>(seconds);
    ts->tv_nsec = static_cast<long>(t.microseconds * 1000);
    return 0;
}

extern "C" int clock_getres(clockid_t clock, struct timespec *res)
{
    if (clock != clock_realtime && clock != clock_monotonic && clock != clock_monotonic_raw) {
        __set_errno(EINVAL);
        return -1;
    }
    // One millisecond; a NULL record only asks whether the clock exists.
    if (res) {
        res->tv_sec = 0;
        res->tv_nsec = 1000000;
    }
    return 0;
}

extern "C" int clock_settime(clockid_t clock, const struct timespec *ts)
{
    runtime_context *ctx = get_runtime_context();
    if (clock != clock_realtime) {
        __set_errno_r(ctx, EINVAL);
        return -1;
    }
    if (!ts) {
        __set_errno_r(ctx, EFAULT);
        return -1;
    }
    zone_state zone = read_zone(ctx);
    // Inverse of unix_seconds. For an offset of 60 minutes west, epoch_offset + 7200 becomes 3600
    // on the system clock, and reading it back adds the same 3600 and epoch_offset again.
    uint32 seconds = static_cast<uint32>(ts->tv_sec - epoch_offset - zone.offset_minutes * 60);
    // Division drops the part below a microsecond: 1999 ns is stored as 1.
    uint32 microseconds = static_cast<uint32>(ts->tv_nsec / 1000);
    if (!set_system_time(seconds, microseconds)) {
        __set_errno_r(ctx, EAGAIN);
        return -1;
    }
    // Success clears errno, so a caller that needs an earlier value must save it before the call.
    __set_errno_r(ctx, 0);
    return 0;
}

extern "C" int settimeofday(const struct timeval *tv, const struct timezone *tz)
{
    runtime_context *ctx = get_runtime_context();
    if (!tv) {
        __set_errno_r(ctx, EFAULT);
        return -1;
    }
    // The offset comes from the caller's record, not from read_zone as in clock_settime; a null tz
    // counts as 0 and tz_dsttime is not read.
    int32 west = tz ? tz->tz_minuteswest * 60 : 0;
    uint32 seconds = static_cast<uint32>(tv->tv_sec - epoch_offset - west);
    if (!set_system_time(seconds, static_cast<uint32>(tv->tv_usec))) {
        __set_errno_r(ctx, EPERM);
        return -1;
    }
    __set_errno_r(ctx, 0);
    return 0;
}

extern "C" int stime(const time_t *t)
{
    // Checked here because *t is read below, before settimeofday sees anything but the address of
    // the local tv.
    if (!t) {
        __set_errno(EFAULT);
        return -1;
    }
    struct timeval tv = {*t, 0};
    return settimeofday(&tv, nullptr);
}
