// Reading the system clock: gettimeofday and time, and the library
// constructor that notes the time of the open and seeds rand().
#include "../core/core_internal.h"
#include "../platform/include/os/timezone.h"

namespace {

struct kelto_timeval {
    int32 tv_sec;
    int32 tv_usec;
};

struct kelto_timezone {
    int32 tz_minuteswest;
    int32 tz_dsttime;
};

// Seconds from 1970 to the system's epoch, 1 January 1978.
constexpr int32 epoch_offset = 252460800;

} // namespace

extern "C" int gettimeofday(kelto_timeval *tv, kelto_timezone *tz)
{
    runtime_context *ctx = get_runtime_context();
    if (!ctx || !ctx->timer_iface) {
        if (tv) tv->tv_sec = tv->tv_usec = 0;
        if (tz) tz->tz_minuteswest = tz->tz_dsttime = 0;
        return 0;
    }
    int32 offset = 0;
    uint8 dst = 255;
    if (ctx->itimezone) {
        TimezoneIFace *itz = reinterpret_cast<TimezoneIFace *>(ctx->itimezone);
        itz->GetTimezoneAttrs(itz, nullptr, TZA_UTCOffset, &offset, TZA_DaylightSaving, &dst,
                              TAG_DONE);
    }
    TimeVal now;
    ctx->timer_iface->GetSysTime(ctx->timer_iface, &now);
    if (tv) {
        tv->tv_sec = static_cast<int32>(now.seconds) + offset * 60 + epoch_offset;
        tv->tv_usec = static_cast<int32>(now.microseconds);
    }
    if (tz) {
        tz->tz_minuteswest = offset;
        tz->tz_dsttime = static_cast<int8>(dst);
    }
    return 0;
}

extern "C" int32 time(int32 *t)
{
    kelto_timeval tv;
    gettimeofday(&tv, nullptr);
    if (t) *t = tv.tv_sec;
    return tv.tv_sec;
}

extern "C" void __time_ctor(void)
{
    runtime_context *ctx = get_runtime_context();
    kelto_timeval tv;
    gettimeofday(&tv, nullptr);
    ctx->start_time[0] = static_cast<uint32>(tv.tv_sec);
    ctx->start_time[1] = static_cast<uint32>(tv.tv_usec);
    ctx->rand_seed = static_cast<uint64>(static_cast<int64>(time(nullptr)));
}
