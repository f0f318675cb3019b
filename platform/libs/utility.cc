// utility.library 52: comparison and case of ASCII text, formatting into a
// buffer, memory moves and fills, hooks, dates, tag lists, division, unique
// numbers and the pseudo-random generator at byte 260.
#include <atomic>

#include "include/os/utility.h"
#include "libs/libs_internal.h"

namespace plat::libs {
namespace {

char ascii_lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}
char ascii_upper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c;
}

// Case-insensitive comparison of at most n bytes (n < 0: whole strings);
// bytes compare as unsigned after folding to lower case.
int32 compare_nocase(const char *a, const char *b, int64_t n)
{
    for (int64_t i = 0; n < 0 || i < n; i++) {
        const int ca = static_cast<unsigned char>(ascii_lower(a[i]));
        const int cb = static_cast<unsigned char>(ascii_lower(b[i]));
        if (ca != cb) return ca - cb;
        if (ca == 0) break;
    }
    return 0;
}

int32 Stricmp(UtilityIFace *, const char *a, const char *b)
{
    return compare_nocase(a, b, -1);
}

int32 Strnicmp(UtilityIFace *, const char *a, const char *b, int32 n)
{
    if (n <= 0) return 0;
    return compare_nocase(a, b, n);
}

char ToUpper(UtilityIFace *, char c)
{
    return ascii_upper(c);
}

char ToLower(UtilityIFace *, char c)
{
    return ascii_lower(c);
}

void VSNPrintf(UtilityIFace *, char *buffer, uint32 size, const char *format, APTR args)
{
    if (!buffer || !size) return;
    if (!format) {
        buffer[0] = '\0';
        return;
    }
    // args is the caller's va_list, which on this processor is passed as a
    // pointer to its record.
    va_list ap;
    va_copy(ap, reinterpret_cast<std::decay_t<va_list>>(args));
    format_into(buffer, size, format, [&] { return va_arg(ap, uint32); });
    va_end(ap);
}

void SNPrintf(UtilityIFace *, char *buffer, uint32 size, const char *format, ...)
{
    if (!buffer || !size) return;
    if (!format) {
        buffer[0] = '\0';
        return;
    }
    va_list ap;
    va_start(ap, format);
    format_into(buffer, size, format, [&] { return va_arg(ap, uint32); });
    va_end(ap);
}

void MoveMem(UtilityIFace *, const void *src, void *dst, uint32 size)
{
    if (size) plat::copy_block(dst, src, size);
}

APTR SetMem(UtilityIFace *, void *dst, uint8 value, uint32 size)
{
    if (size) plat::fill_block(dst, value, size);
    return dst;
}

void ClearMem(UtilityIFace *, void *dst, uint32 size)
{
    if (size) plat::fill_block(dst, 0, size);
}

uint32 CallHookPkt(UtilityIFace *, Hook *hook, APTR object, APTR message)
{
    if (!hook || !hook->entry) return 0;
    return hook->entry(hook, object, message);
}

void Amiga2Date(UtilityIFace *, uint32 seconds, ClockData *result)
{
    if (!result) return;
    const int64_t days = seconds / 86400u;
    const uint32 rest = seconds % 86400u;
    const CivilDate d = civil_from_days(days);
    result->sec = static_cast<uint16>(rest % 60);
    result->min = static_cast<uint16>(rest / 60 % 60);
    result->hour = static_cast<uint16>(rest / 3600);
    result->mday = static_cast<uint16>(d.day);
    result->month = static_cast<uint16>(d.month);
    result->year = static_cast<uint16>(d.year);
    result->wday = static_cast<uint16>(weekday_from_days(days));
}

// Seconds of a calendar date; the fields are taken as they are (the
// arithmetic wraps modulo 2^32 like the seconds themselves).
uint32 date_to_seconds(const ClockData *date)
{
    const int64_t days = days_from_civil(date->year, date->month, date->mday);
    const int64_t s = days * 86400 + int64_t(date->hour) * 3600 + int64_t(date->min) * 60 +
                      date->sec;
    return static_cast<uint32>(s);
}

uint32 Date2Amiga(UtilityIFace *, const ClockData *date)
{
    if (!date) return 0;
    return date_to_seconds(date);
}

// The date's seconds when every field is in range and the date lies within
// the 32-bit seconds from 1978; 0 otherwise.
uint32 CheckDate(UtilityIFace *, const ClockData *date)
{
    if (!date) return 0;
    if (date->sec > 59 || date->min > 59 || date->hour > 23) return 0;
    if (date->month < 1 || date->month > 12 || date->year < 1978) return 0;
    if (date->mday < 1 || date->mday > days_in_month(date->year, date->month)) return 0;
    const int64_t days = days_from_civil(date->year, date->month, date->mday);
    const int64_t s = days * 86400 + int64_t(date->hour) * 3600 + int64_t(date->min) * 60 +
                      date->sec;
    if (s > 0xFFFFFFFFll) return 0;
    return static_cast<uint32>(s);
}

TagItem *NextTagItem(UtilityIFace *, const TagItem **cursor)
{
    if (!cursor) return nullptr;
    return const_cast<TagItem *>(next_tag(cursor));
}

TagItem *FindTagItem(UtilityIFace *, uint32 tag, const TagItem *list)
{
    const TagItem *cursor = list;
    while (const TagItem *item = next_tag(&cursor))
        if (item->tag == tag) return const_cast<TagItem *>(item);
    return nullptr;
}

uint32 GetTagData(UtilityIFace *self, uint32 tag, uint32 default_value, const TagItem *list)
{
    const TagItem *item = FindTagItem(self, tag, list);
    return item ? item->data : default_value;
}

// The quotient; a division by zero gives 0.
uint32 UDivMod32(UtilityIFace *, uint32 dividend, uint32 divisor)
{
    return divisor ? dividend / divisor : 0;
}

uint32 GetUniqueID(UtilityIFace *)
{
    static std::atomic<uint32> next{1};
    uint32 id = next.fetch_add(1);
    if (id == 0) id = next.fetch_add(1); // 0 is never handed out
    return id;
}

uint32 Strlcpy(UtilityIFace *, char *dst, const char *src, uint32 size)
{
    const uint32 len = static_cast<uint32>(std::strlen(src));
    if (size) {
        const uint32 n = len < size - 1 ? len : size - 1;
        std::memmove(dst, src, n);
        dst[n] = '\0';
    }
    return len;
}

// xorshift64* over the two state words (seconds high, microseconds low):
// the state advances by one xorshift step and the result is the high word of
// its product with an odd 64-bit constant. An all-zero state, the one fixed
// point of xorshift, is replaced by a constant first.
uint32 Random(UtilityIFace *, uint32 *state)
{
    if (!state) return 0;
    uint64 x = (uint64(state[0]) << 32) | state[1];
    if (x == 0) x = 0x9E3779B97F4A7C15ull;
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    state[0] = static_cast<uint32>(x >> 32);
    state[1] = static_cast<uint32>(x);
    return static_cast<uint32>((x * 0x2545F4914F6CDD1Dull) >> 32);
}

Library *base;
Interface *main_iface;

} // namespace

void register_utility()
{
    BuiltinLibrary lib;
    lib.name = "utility.library";
    lib.version = 52;
    lib.revision = 1;
    lib.create = [] {
        return make_once(base, [] {
            return new_library("utility.library", NT_LIBRARY, 52, 1,
                               "utility.library 52.1 (kelto platform)\r\n");
        });
    };
    lib.get_interface = [](Library *lib, const char *name, uint32 version) -> Interface * {
        if (std::strcmp(name, "main") != 0 || version > 1) return nullptr;
        return make_once(main_iface, [lib] {
            UtilityIFace proto{};
            proto.Stricmp = Stricmp;
            proto.Strnicmp = Strnicmp;
            proto.ToUpper = ToUpper;
            proto.ToLower = ToLower;
            proto.SNPrintf = SNPrintf;
            proto.VSNPrintf = VSNPrintf;
            proto.MoveMem = MoveMem;
            proto.SetMem = SetMem;
            proto.ClearMem = ClearMem;
            proto.CallHookPkt = CallHookPkt;
            proto.Amiga2Date = Amiga2Date;
            proto.Date2Amiga = Date2Amiga;
            proto.CheckDate = CheckDate;
            proto.FindTagItem = FindTagItem;
            proto.GetTagData = GetTagData;
            proto.NextTagItem = NextTagItem;
            proto.UDivMod32 = UDivMod32;
            proto.GetUniqueID = GetUniqueID;
            proto.Strlcpy = Strlcpy;
            proto.Random = Random;
            return build_interface(lib, "main", 1, proto);
        });
    };
    register_builtin(lib);
}

} // namespace plat::libs
