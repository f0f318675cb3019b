// Reading the system clock: gettimeofday and time, and the library
// constructor that notes the time of the open and seeds rand().
#include <sys/time.h>
#include <time.h>

#include "../ground/ground.h"
#include "../platform/include/os/timezone.h"

// <time.h> makes `timezone` a macro over the program's offset variable;
// here the name is gettimeofday's record.
#undef timezone

static_assert(sizeof(time_t) == 4 && sizeof(timeval) == 8 && sizeof(struct timezone) == 8,
              "32-bit seconds and microseconds");

namespace {

// Seconds from 1970 to the system's epoch, 1 January 1978.
constexpr int32 epoch_offset = 252460800;

} // namespace

extern "C" int gettimeofday(timeval *tv, struct timezone *tz)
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
        tv->tv_sec = static_cast<time_t>(static_cast<int32>(now.seconds) + offset * 60 + epoch_offset);
        tv->tv_usec = static_cast<suseconds_t>(now.microseconds);
    }
    if (tz) {
        tz->tz_minuteswest = offset;
        tz->tz_dsttime = static_cast<int8>(dst);
    }
    return 0;
}

extern "C" time_t time(time_t *t)
{
    timeval tv;
    gettimeofday(&tv, nullptr);
    if (t) *t = tv.tv_sec;
    return tv.tv_sec;
}

extern "C" void __time_ctor(void)
{
    runtime_context *ctx = get_runtime_context();
    timeval tv;
    gettimeofday(&tv, nullptr);
    ctx->start_time[0] = static_cast<uint32>(tv.tv_sec);
    ctx->start_time[1] = static_cast<uint32>(tv.tv_usec);
    ctx->rand_seed = static_cast<uint64>(static_cast<int64>(time(nullptr)));
}
