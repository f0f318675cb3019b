// timer.device: unit 0 (UNIT_MICROHZ) and unit 1 (UNIT_VBLANK) both keep the
// system time; requests delay, read and set it. The device's interface
// ("main" 1, on the request's device) reads the time directly.
#pragma once
#include "exec.h"

#define UNIT_MICROHZ 0
#define UNIT_VBLANK 1
#define UNIT_ECLOCK 2
#define UNIT_WAITUNTIL 3

// TR_ADDREQUEST: units 0 to 2 delay by the relative time (microseconds may
// be 1,000,000 or more); unit 3 waits until the system time given. A
// completed delay leaves {0, 0} in the request, an aborted one
// (IOERR_ABORTED) the time that was still left.
#define TR_ADDREQUEST 9   // delay by time.tv
#define TR_GETSYSTIME 10  // read the system time into time.tv
#define TR_SETSYSTIME 11  // set the system time from time.tv

struct TimeRequest {
    IORequest request;
    TimeVal time;
};
static_assert(sizeof(TimeRequest) == 40, "timer request is 40 bytes");

struct TimerIFace {
    InterfaceData data;
    uint32 (*Obtain)(TimerIFace *self);
    uint32 (*Release)(TimerIFace *self);
    void (*Expunge)(TimerIFace *self);
    Interface *(*Clone)(TimerIFace *self);
    // Local time since 1 January 1978 (the system clock).
    void (*GetSysTime)(TimerIFace *self, TimeVal *dest);
    // Monotonic time since the system started.
    void (*GetUpTime)(TimerIFace *self, TimeVal *dest);
    // dest += src and dest -= src, normalised.
    void (*AddTime)(TimerIFace *self, TimeVal *dest, const TimeVal *src);
    void (*SubTime)(TimerIFace *self, TimeVal *dest, const TimeVal *src);
    // 0 when a equals b, -1 when a is later than b, 1 when a is earlier.
    int32 (*CmpTime)(TimerIFace *self, const TimeVal *a, const TimeVal *b);
    // Ticks since the system started into *dest; returns ticks per second.
    uint32 (*ReadEClock)(TimerIFace *self, uint64 *dest);
};
