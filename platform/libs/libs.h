// The platform's built-in libraries and devices other than exec and dos:
// utility, elf, timer.device, bsdsocket, usergroup, timezone, locale,
// diskfont, intuition and version, and exec's "debug" interface.
//
// What the simulation does differently from the real system:
// - intuition.library has no screen: a requester is written to the host's
//   standard error and answered at once with 0, never waiting for a choice.
// - elf.library maps objects with the host's dynamic loader, which runs the
//   initialisers of an object when it maps it (LoadSeg, DLOpen) and its
//   finalisers when it unmaps it; InitSHLibs therefore has nothing to run.
// - timer.device keeps a simulated system clock: TR_SETSYSTIME never sets
//   the host's clock.
// - locale.library knows one locale (English, "C"-like conventions, UTF-8).
// - bsdsocket.library and usergroup.library keep each opener's settings per
//   task (task records are never reused); the socket and user database calls
//   come later.
#pragma once

#include <string>

#include "include/os/exec.h"

namespace plat {

// Registers every built-in library and device of this folder with
// register_builtin. boot() calls it once, after exec is up and before the
// first program runs; it also starts the simulated system clock.
void register_builtin_libraries();

// exec's "debug" interface, version 1 (ObtainDebugSymbol and
// ReleaseDebugSymbol over the host's dladdr). Created on first call and kept;
// exec's GetInterface(exec base, "debug", 1) answers with it.
Interface *make_debug_interface();

// The simulated time zone, shared by timezone.library, the locale's GMT
// offset and the system clock. Read from the environment of the kelto-run
// process at register_builtin_libraries():
//   KELTO_TZ_OFFSET_MINUTES  minutes west of UTC (UTC = local + offset * 60), default 0
//   KELTO_TZ_NAME            standard zone name, default "UTC"
//   KELTO_TZ_DST_NAME        daylight zone name, default ""
//   KELTO_TZ_DAYLIGHT        1 while daylight saving time is in effect, default 0
// The system tree's setting, the global variable "Sys/Timezone" (the file
// ENV:Sys/Timezone), replaces them when it holds a zone in the POSIX form
//   std offset [dst [offset] [,start[/time],end[/time]]]
// with Jn, n and Mm.w.d rules: the zone's names and standard offset, and a
// daylight rule by which timezone.library answers whether daylight saving is
// in effect at the system clock's current time. The system clock runs in the
// zone's standard time.
struct ZoneRule {
    char kind = 0;      // 'J' (1-365, no leap day), 'D' (0-365) or 'M'
    int32 day = 0;      // J and D: the day; M: the weekday 0-6
    int32 month = 0;    // M: 1-12
    int32 week = 0;     // M: 1-5 (5 = the last)
    int32 seconds = 7200; // local time of the switch
};
struct TimeZone {
    int32 offset_minutes = 0;
    std::string std_name = "UTC";
    std::string dst_name;
    bool daylight = false;
    bool has_rule = false;        // the rule below decides `daylight`
    int32 dst_offset_minutes = 0; // minutes west while daylight saving is in effect
    ZoneRule start, end;
};
TimeZone time_zone();
// The zone's standard offset in minutes west, without a copy of the record.
int32 time_zone_offset_minutes();
// Parses a zone in the POSIX form above; false when it is not one.
bool parse_zone(const std::string &text, TimeZone &zone);
// Whether daylight saving is in effect at `utc` (seconds since 1970) by the
// zone's rule (its fixed flag when it has none).
bool daylight_at(const TimeZone &zone, int64_t utc);
// Reads the system tree's zone setting, when there is one, and makes it the
// time zone, with the system clock moved to that zone's standard time.
void load_zone_setting();
// Replaces the time zone. The system clock keeps running as it is (changing
// the zone does not move the local clock); new locale records and
// GetTimezoneAttrs answer with the new values.
void set_time_zone(const TimeZone &zone);

} // namespace plat
