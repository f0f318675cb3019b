// Internal declarations of the processes-and-time subsystem: the program's
// timer connection (one synchronous delay at a time) and the interval-timer
// process.
#pragma once

// The run-time record first: the public headers below define macros
// (environ, errno, timezone ...) that would change its declaration.
#include "../core/core_internal.h"

#include <errno.h>
#include <signal.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

// <time.h> makes `timezone` a macro for the zone offset; inside the library
// the name belongs to the record.
#undef timezone

namespace kelto::process {

// Seconds from 1970 to the system's epoch, 1 January 1978.
constexpr int32 epoch_offset = AMIGA_EPOCH_OFFSET;

// Results of the delay operation.
enum delay_result : int32 {
    delay_done = 0,         // the time ran out (or Ctrl-C cut it short)
    delay_interrupted = 4,  // Ctrl-E cut it short (EINTR's number)
    delay_no_resources = 12 // no port or request (ENOMEM's number)
};

// timezone.library's offset in minutes west of UTC (0 without the library)
// and its daylight flag byte (255 when it gives none).
struct zone_state {
    int32 offset_minutes;
    uint8 dst_flag;
};
zone_state read_zone(runtime_context *ctx);

// The system clock (local time since 1978) or the monotonic clock of the
// program's timer; {0, 0} without the timer interface.
TimeVal system_time(runtime_context *ctx);
TimeVal up_time(runtime_context *ctx);

// Sets the system clock from local seconds since 1978 through a request of
// its own on timer.device unit 1. False when no port, request or device
// could be had.
bool set_system_time(uint32 seconds, uint32 microseconds);

} // namespace kelto::process

// The synchronous delay of the program's timer: runs the break check, then
// sends `command` with the time in *tv on a private request and waits for it,
// for Ctrl-C or for Ctrl-E. *tv receives the time left in the request.
// Returns 0, 4 (Ctrl-E) or 12 (no resources).
KELTO_EXTERN int32 __timer_device_wait(uint32 command, TimeVal *tv);

// Stops the interval-timer process of the caller's context and waits until
// it has gone; clears `itimer_process`.
KELTO_EXTERN void __itimer_stop(void);

// Entry of the interval-timer process "ITIMER_TASK".
KELTO_EXTERN int32 __itimer_process_entry(APTR data);
