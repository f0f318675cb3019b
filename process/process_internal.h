// Internal declarations of the processes-and-time subsystem: the program's
// timer connection (one synchronous delay at a time) and the interval-timer
// process.
#pragma once

// The run-time record first: the public headers below define macros
// (environ, errno, timezone ...) that would change its declaration.
#include "../ground/ground.h"

#include <errno.h>
#include <signal.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include "../platform/include/os/locale.h"

// <time.h> makes `timezone` a macro for the zone offset; inside the library
// the name belongs to the record.
#undef timezone
#undef daylight
#undef tzname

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

// The default locale's GMT offset in minutes west of UTC, read under the
// locale lock; 0 without a default locale.
int32 read_gmt_offset(runtime_context *ctx);

// The zone that local time is in: seconds east of UTC (a parsed TZ string's
// offset, else the locale's GMT offset) and whether the time-zone service
// reports daylight saving in effect for it.
struct local_zone {
    int32 east_seconds;
    bool daylight;
};
local_zone zone_in_force(runtime_context *ctx);

// The English names of the "C" locale's days and months.
extern const char *const weekday_full[7];
extern const char *const weekday_abbrev[7];
extern const char *const month_full[12];
extern const char *const month_abbrev[12];

} // namespace kelto::process

KELTO_EXTERN void *__calloc_r(runtime_context *ctx, size_t count, size_t size);
KELTO_EXTERN void *__malloc_r(runtime_context *ctx, size_t size);
KELTO_EXTERN void __free_r(runtime_context *ctx, void *p);

// Calendar arithmetic shared by the time conversions, strftime and strptime.
// Days from 1970-01-01 of a date (months outside 1-12 move the year).
KELTO_EXTERN int64 __days_from_civil(int64 year, int32 month, int32 day);
// The weekday (0 = Sunday) of a date.
KELTO_EXTERN int32 __day_of_week(int64 year, int32 month, int32 day);
// Seconds since 1970 of a tm read as UTC, every field normalised (64-bit).
KELTO_EXTERN int64 __tm_to_seconds(const struct tm *t);
// The calendar fields of seconds since 1970; -1 when the year does not fit.
KELTO_EXTERN int32 __seconds_to_tm(int64 s, struct tm *out);
// The calendar fields of t moved east by east_seconds, plus an hour when
// daylight is set; the zone fields of *out are the caller's.
KELTO_EXTERN struct tm *__time_to_tm(int32 t, int32 east_seconds, int32 daylight, struct tm *out);
// The fixed asctime text in at most size - 1 characters and a NUL.
KELTO_EXTERN char *__asctime_core(const struct tm *t, char *buf, uint32 size);
// The decimal digits of v, zero-padded to `digits`, in at most size - 1
// characters and a NUL.
KELTO_EXTERN char *__utoa_padded(uint32 v, char *buf, uint32 size, uint32 digits);
// The program's 256-byte login-name area (getlogin), or NULL without memory.
KELTO_EXTERN char *__login_area(runtime_context *ctx);
// Date stamps (local time since 1978, by the locale's GMT offset) and time_t.
KELTO_EXTERN time_t __datestamp_to_time(const DateStamp *ds);
KELTO_EXTERN int32 __time_to_datestamp(time_t t, DateStamp *ds);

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

// Frees every IPC object still in the tables (the resource is going).
KELTO_EXTERN void __ipc_release_all(runtime_resource *resource);
// Applies and drops the calling program's semaphore adjustments.
KELTO_EXTERN void __sem_undo_exit(runtime_context *ctx);

// The library constructors and destructors of the process subsystem.
KELTO_EXTERN void __usergroup_init(void);
KELTO_EXTERN void __usergroup_exit(void);
KELTO_EXTERN void __timer_device_setup(void);
KELTO_EXTERN void __timer_device_teardown(void);
KELTO_EXTERN void __timezone_ctor(void);
KELTO_EXTERN void __timezone_dtor(void);
KELTO_EXTERN void __time_ctor(void);
