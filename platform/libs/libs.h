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
struct TimeZone {
    int32 offset_minutes = 0;
    std::string std_name = "UTC";
    std::string dst_name;
    bool daylight = false;
};
TimeZone time_zone();
// Replaces the time zone. The system clock keeps running as it is (changing
// the zone does not move the local clock); new locale records and
// GetTimezoneAttrs answer with the new values.
void set_time_zone(const TimeZone &zone);

} // namespace plat
