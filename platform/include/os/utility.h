// utility.library: memory set, clear and move, case-insensitive comparison,
// formatted printing into a buffer, hooks, dates and a pseudo-random
// generator. Version 52, interface "main" version 1.
#pragma once
#include "exec.h"

// Calendar date of Amiga2Date/Date2Amiga (seconds since 1 January 1978).
struct ClockData {
    uint16 sec;
    uint16 min;
    uint16 hour;
    uint16 mday;
    uint16 month; // 1..12
    uint16 year;  // full year
    uint16 wday;  // 0 = Sunday
};

struct UtilityIFace {
    InterfaceData data;
    uint32 (*Obtain)(UtilityIFace *self);   // method 0, byte 64
    uint32 (*Release)(UtilityIFace *self);
    void (*Expunge)(UtilityIFace *self);
    Interface *(*Clone)(UtilityIFace *self);
    int32 (*Stricmp)(UtilityIFace *self, const char *a, const char *b);  // method 4
    int32 (*Strnicmp)(UtilityIFace *self, const char *a, const char *b, int32 n);
    char (*ToUpper)(UtilityIFace *self, char c);
    char (*ToLower)(UtilityIFace *self, char c);
    void (*SNPrintf)(UtilityIFace *self, char *buffer, uint32 size, const char *format, ...);
    // args: the caller's va_list (on this processor a pointer to its record).
    void (*VSNPrintf)(UtilityIFace *self, char *buffer, uint32 size, const char *format,
                      APTR args);
    void (*MoveMem)(UtilityIFace *self, const void *src, void *dst, uint32 size); // overlap-safe
    APTR (*SetMem)(UtilityIFace *self, void *dst, uint8 value, uint32 size);      // returns dst
    void (*ClearMem)(UtilityIFace *self, void *dst, uint32 size);
    uint32 (*CallHookPkt)(UtilityIFace *self, Hook *hook, APTR object, APTR message);
    void (*Amiga2Date)(UtilityIFace *self, uint32 seconds, ClockData *result);
    uint32 (*Date2Amiga)(UtilityIFace *self, const ClockData *date);
    uint32 (*CheckDate)(UtilityIFace *self, const ClockData *date); // 0 when invalid
    TagItem *(*FindTagItem)(UtilityIFace *self, uint32 tag, const TagItem *list);
    uint32 (*GetTagData)(UtilityIFace *self, uint32 tag, uint32 default_value,
                         const TagItem *list);
    TagItem *(*NextTagItem)(UtilityIFace *self, const TagItem **cursor);
    uint32 (*UDivMod32)(UtilityIFace *self, uint32 dividend, uint32 divisor);
    uint32 (*GetUniqueID)(UtilityIFace *self);
    // Copies at most size - 1 bytes and a NUL; returns strlen(src).
    uint32 (*Strlcpy)(UtilityIFace *self, char *dst, const char *src, uint32 size);
    uint32 reserved_methods[26];  // methods 23..48
    // Method 49, byte offset 260: one 32-bit pseudo-random value from the
    // 8-byte state, which it updates.
    uint32 (*Random)(UtilityIFace *self, uint32 *state);
};
static_assert(__builtin_offsetof(UtilityIFace, Random) == 260, "random generator at byte 260");
