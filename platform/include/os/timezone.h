// timezone.library: the system's time zone. Version 52, interface "main" 1.
#pragma once
#include "exec.h"

// Names are copied as at most 6 characters and a NUL (7-byte buffers).
#define TZA_TimezoneSTD (TAG_USER + 1) // char *: the standard zone name is copied there
#define TZA_UTCOffset (TAG_USER + 2)   // int32 *: minutes west of UTC (UTC = local + offset * 60)
#define TZA_DaylightSaving (TAG_USER + 3) // uint8 *: 1 while daylight saving time is in effect
#define TZA_Timezone (TAG_USER + 4)    // char *: the zone's name (here the standard name)
#define TZA_TimezoneDST (TAG_USER + 10) // char *: the daylight zone name is copied there

struct TimezoneIFace {
    InterfaceData data;
    uint32 (*Obtain)(TimezoneIFace *self);
    uint32 (*Release)(TimezoneIFace *self);
    void (*Expunge)(TimezoneIFace *self);
    Interface *(*Clone)(TimezoneIFace *self);
    // Fills the tagged outputs and returns how many it answered; the first
    // argument is reserved (NULL).
    uint32 (*GetTimezoneAttrs)(TimezoneIFace *self, APTR reserved, ...);
};
