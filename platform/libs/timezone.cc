// timezone.library 52: the simulated time zone (see plat::time_zone), with
// the system tree's zone setting and its daylight rule.
#include <fstream>

#include "include/os/timezone.h"
#include "exec/exec_internal.h"
#include "libs/libs_internal.h"

namespace plat {

namespace {

// A read cursor over NUL-terminated text that the parsers below share by reference, each moving it
// past what it accepts. The closing NUL is neither a letter nor a digit, so scans stop there
// without a length check.
struct ZoneText {
    const char *at;
    bool letter() const { return (*at >= 'A' && *at <= 'Z') || (*at >= 'a' && *at <= 'z'); }
    bool digit(int ahead = 0) const { return at[ahead] >= '0' && at[ahead] <= '9'; }
};

// Leaves the cursor in place when no letter is found, which lets parse_zone use a false result to
// mean that the text has no daylight part.
bool zone_name(ZoneText &t, std::string &name)
{
    name.clear();
    while (t.letter()) name += *t.at++;
    return !name.empty();
}

// Up to three digits; false when there is none.
bool number(ZoneText &t, int32 &v)
{
    if (!t.digit()) return false;
    v = 0;
    for (int n = 0; t.digit(); n++) {
        // The limit keeps values at 999 or below, so neither this sum nor the seconds computed in
        // zone_time can overflow an int32.
        if (n == 3) return false;
        v = v * 10 + (*t.at++ - '0');
    }
    return true;
}

// [+|-]h[:m[:s]] in seconds; false when there is none.
bool zone_time(ZoneText &t, int32 &seconds, bool sign_allowed)
{
    int32 sign = 1;
    if (sign_allowed && (*t.at == '+' || *t.at == '-')) sign = *t.at++ == '-' ? -1 : 1;
    int32 h, m = 0, s = 0;
    if (!number(t, h)) return false;
    if (*t.at == ':') {
        t.at++;
        if (!number(t, m) || m > 59) return false;
        if (*t.at == ':') {
            t.at++;
            if (!number(t, s) || s > 59) return false;
        }
    }
    // The sign covers the whole time, not just the hours: "-5:30" gives -(5 * 3600 + 30 * 60) =
    // -19800.
    seconds = sign * (h * 3600 + m * 60 + s);
    return true;
}

// Reads one switch day: Jn, Mm.w.d or a bare day number, then an optional /time. After a false
// result the cursor may already stand beyond the closing NUL, because the separator tests advance
// it even on a mismatch, so the caller must stop parsing.
bool zone_rule(ZoneText &t, ZoneRule &r)
{
    r = ZoneRule{};
    if (*t.at == 'J') {
        t.at++;
        r.kind = 'J';
        if (!number(t, r.day) || r.day < 1 || r.day > 365) return false;
    } else if (*t.at == 'M') {
        t.at++;
        r.kind = 'M';
        if (!number(t, r.month) || r.month < 1 || r.month > 12 || *t.at++ != '.') return false;
        if (!number(t, r.week) || r.week < 1 || r.week > 5 || *t.at++ != '.') return false;
        if (!number(t, r.day) || r.day > 6) return false;
    } else {
        r.kind = 'D';
        if (!number(t, r.day) || r.day > 365) return false;
    }
    if (*t.at == '/') {
        t.at++;
        if (!zone_time(t, r.seconds, true)) return false;
    }
    return true;
}

// Days from 1970-01-01 to the rule's day in `year`.
int64_t rule_day(const ZoneRule &r, int64_t year)
{
    const int64_t jan1 = libs::days_from_civil(year, 1, 1) + libs::kAmigaEpochDays;
    // J days never count 29 February, so from day 60 on a leap year needs one more: J60 is 1 March
    // in every year. The bare form counts from 0 and includes the leap day.
    if (r.kind == 'J') return jan1 + r.day - 1 + (libs::is_leap_year(year) && r.day >= 60 ? 1 : 0);
    if (r.kind == 'D') return jan1 + r.day;
    const int64_t first = libs::days_from_civil(year, r.month, 1) + libs::kAmigaEpochDays;
    // Sunday is 0. The 11 is Thursday's 4 plus 7, which keeps the sum positive for days before
    // 1970, where the remainder can be negative.
    const int64_t first_wday = ((first % 7) + 11) % 7; // 1970-01-01 was a Thursday
    // For M10.5.0 in 2024, 1 October is a Tuesday (2), so the first Sunday is 5 days on, the 6th.
    // Four weeks more overshoots the month, and the loop below steps back to the 27th: week 5
    // means the last such weekday.
    int64_t day = first + (r.day - first_wday + 7) % 7 + 7 * (r.week - 1);
    const int64_t month_end = first + libs::days_in_month(year, r.month);
    while (day >= month_end) day -= 7;
    return day;
}

} // namespace

// Parses into a local zone and assigns it only at the end, so a rejected text leaves the caller's
// zone untouched.
bool parse_zone(const std::string &text, TimeZone &zone)
{
    TimeZone z;
    ZoneText t{text.c_str()};
    int32 offset;
    if (!zone_name(t, z.std_name) || !zone_time(t, offset, true)) return false;
    z.offset_minutes = offset / 60;
    z.dst_offset_minutes = z.offset_minutes;
    if (zone_name(t, z.dst_name)) {
        // Offsets are subtracted from UTC, so an hour of daylight saving makes them smaller:
        // "EST5EDT" gives 300 and 240 minutes. An offset written after the daylight name replaces
        // this default.
        z.dst_offset_minutes = z.offset_minutes - 60;
        if (zone_time(t, offset, true)) z.dst_offset_minutes = offset / 60;
        if (*t.at != ',') return false;
        t.at++;
        if (!zone_rule(t, z.start) || *t.at++ != ',' || !zone_rule(t, z.end)) return false;
        z.has_rule = true;
    }
    if (*t.at) return false;
    zone = z;
    return true;
}

bool daylight_at(const TimeZone &zone, int64_t utc)
{
    if (!zone.has_rule) return zone.daylight;
    // The switch to daylight saving is given in standard time, the switch
    // back in daylight time.
    const int64_t local = utc - int64_t(zone.offset_minutes) * 60;
    // Division truncates towards zero, so a negative time with a remainder needs one day less: -1
    // second belongs to day -1, not day 0.
    const int64_t year = libs::civil_from_days(local / 86400 - (local % 86400 < 0 ? 1 : 0) -
                                               libs::kAmigaEpochDays)
                             .year;
    // Adding the offset turns the rule's local time into UTC. With offsets of 300 and 240 minutes
    // and "/2" on both rules, the switches fall at 07:00 and 06:00 UTC.
    const int64_t start = rule_day(zone.start, year) * 86400 + zone.start.seconds +
                          int64_t(zone.offset_minutes) * 60;
    const int64_t end = rule_day(zone.end, year) * 86400 + zone.end.seconds +
                        int64_t(zone.dst_offset_minutes) * 60;
    if (start < end) return utc >= start && utc < end;
    return utc >= start || utc < end; // the southern hemisphere's summer spans the new year
}

// Without a readable first line the current zone simply stays. Trailing blanks and carriage
// returns are trimmed because parse_zone rejects leftover text.
void load_zone_setting()
{
    std::string host;
    if (!resolve_name("ENV:Sys/Timezone", host)) return;
    std::ifstream in(host);
    std::string line;
    if (!in || !std::getline(in, line)) return;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    TimeZone zone;
    if (!parse_zone(line, zone)) {
        const std::string text = "timezone: \"" + line + "\" in ENV:Sys/Timezone is no zone; it is ignored\n";
        debug_write(text.c_str(), text.size());
        return;
    }
    // The zone must be set before the clock restarts, since start_system_clock derives local time
    // from its offset. The restart also discards a time set through TR_SETSYSTIME.
    set_time_zone(zone);
    libs::start_system_clock();
}

} // namespace plat

namespace plat::libs {
namespace {

// Zone names are copied into the caller's buffer: at most this many
// characters and a NUL (callers pass 7-byte buffers without a size).
constexpr std::size_t kZoneNameMax = 6;

void copy_zone_name(uint32 dest, const std::string &name)
{
    char *out = reinterpret_cast<char *>(static_cast<uintptr>(dest));
    if (!out) return;
    const std::size_t n = name.size() < kZoneNameMax ? name.size() : kZoneNameMax;
    std::memcpy(out, name.data(), n);
    out[n] = '\0';
}

// Fills each tagged output; returns how many tags were answered.
uint32 timezone_attrs(const TagItem *tags)
{
    const TimeZone zone = time_zone();
    uint32 answered = 0;
    const TagItem *cursor = tags;
    while (const TagItem *item = next_tag(&cursor)) {
        // The tag's data is the address to write to. A zero address writes nothing, yet the tag
        // still counts as answered.
        const uint32 dest = item->data;
        switch (item->tag) {
        case TZA_TimezoneSTD:
        case TZA_Timezone:
            copy_zone_name(dest, zone.std_name);
            break;
        case TZA_TimezoneDST:
            copy_zone_name(dest, zone.dst_name);
            break;
        case TZA_UTCOffset:
            if (dest) *reinterpret_cast<int32 *>(static_cast<uintptr>(dest)) = zone.offset_minutes;
            break;
        case TZA_DaylightSaving:
            if (dest) {
                bool dst = zone.daylight;
                if (zone.has_rule) {
                    // Undoes the conversion in start_system_clock: the simulated clock holds
                    // standard local time since 1978, so the epoch and the offset are added back
                    // to get UTC. The answer thus follows the simulated clock, not the host's.
                    const int64_t utc = system_time_us() / 1000000 + kAmigaEpochSeconds +
                                        int64_t(zone.offset_minutes) * 60;
                    dst = daylight_at(zone, utc);
                }
                *reinterpret_cast<uint8 *>(static_cast<uintptr>(dest)) = dst ? 1 : 0;
            }
            break;
        default:
            // Continues the while loop, so an unknown tag skips the count below.
            continue;
        }
        answered++;
    }
    return answered;
}

// The first argument is reserved (NULL); the tags follow it.
uint32 GetTimezoneAttrs(TimezoneIFace *, APTR reserved, ...)
{
    va_list ap;
    va_start(ap, reserved);
    TagCollector tags(ap);
    va_end(ap);
    return timezone_attrs(tags.list());
}

Library *base;
Interface *main_iface;

} // namespace

void register_timezone()
{
    BuiltinLibrary lib;
    lib.name = "timezone.library";
    lib.version = 52;
    lib.revision = 1;
    lib.create = [] {
        return make_once(base, [] {
            return new_library("timezone.library", NT_LIBRARY, 52, 1,
                               "timezone.library 52.1 (kelto platform)\r\n");
        });
    };
    lib.get_interface = [](Library *lib, const char *name, uint32 version) -> Interface * {
        if (std::strcmp(name, "main") != 0 || version > 1) return nullptr;
        // The captured lib is the Library pointer passed to this callback, which hides the outer
        // BuiltinLibrary of the same name.
        return make_once(main_iface, [lib] {
            TimezoneIFace proto{};
            proto.GetTimezoneAttrs = GetTimezoneAttrs;
            return build_interface(lib, "main", 1, proto);
        });
    };
    register_builtin(lib);
}

} // namespace plat::libs
