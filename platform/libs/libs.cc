// Registration of the built-in libraries, and the helpers they share: tag
// lists, library bases, calendar arithmetic and the simulated time zone.
#include <atomic>
#include <cstdlib>
#include <mutex>

#include "libs/libs_internal.h"

namespace plat {

namespace {

std::mutex &zone_mutex()
{
    static std::mutex *m = new std::mutex;
    return *m;
}

TimeZone &zone_storage()
{
    static TimeZone *zone = new TimeZone;
    return *zone;
}

// The zone's standard offset, kept beside the record for the dates of
// every examined object, which need nothing else of it.
std::atomic<int32> zone_offset{0};

TimeZone zone_from_environment()
{
    TimeZone zone;
    if (const char *v = std::getenv("KELTO_TZ_OFFSET_MINUTES")) {
        char *end = nullptr;
        long minutes = std::strtol(v, &end, 10);
        // Offsets beyond a day are no time zone; such a setting is ignored.
        if (end != v && *end == '\0' && minutes >= -24 * 60 && minutes <= 24 * 60)
            zone.offset_minutes = static_cast<int32>(minutes);
    }
    if (const char *v = std::getenv("KELTO_TZ_NAME"); v && *v) zone.std_name = v;
    if (const char *v = std::getenv("KELTO_TZ_DST_NAME")) zone.dst_name = v;
    if (const char *v = std::getenv("KELTO_TZ_DAYLIGHT")) zone.daylight = std::strcmp(v, "1") == 0;
    return zone;
}

} // namespace

TimeZone time_zone()
{
    std::lock_guard<std::mutex> lock(zone_mutex());
    return zone_storage();
}

void set_time_zone(const TimeZone &zone)
{
    std::lock_guard<std::mutex> lock(zone_mutex());
    zone_storage() = zone;
    zone_offset.store(zone.offset_minutes, std::memory_order_relaxed);
}

int32 time_zone_offset_minutes()
{
    return zone_offset.load(std::memory_order_relaxed);
}

void register_builtin_libraries()
{
    set_time_zone(zone_from_environment());
    libs::start_system_clock();
    libs::register_utility();
    libs::register_elf();
    libs::register_timer();
    libs::register_bsdsocket();
    libs::register_usergroup();
    libs::register_timezone();
    libs::register_locale();
    libs::register_intuition();
    libs::register_version();
}

namespace libs {

const TagItem *next_tag(const TagItem **cursor)
{
    const TagItem *item = *cursor;
    while (item) {
        switch (item->tag) {
        case TAG_DONE:
            item = nullptr;
            break;
        case TAG_IGNORE:
            item++;
            break;
        case TAG_MORE:
            item = reinterpret_cast<const TagItem *>(static_cast<uintptr>(item->data));
            break;
        case TAG_SKIP:
            item += 1 + item->data;
            break;
        default:
            *cursor = item + 1;
            return item;
        }
    }
    *cursor = nullptr;
    return nullptr;
}

std::vector<TagItem> collect_tags(va_list args)
{
    std::vector<TagItem> tags;
    for (;;) {
        TagItem item;
        item.tag = va_arg(args, uint32);
        if (item.tag == TAG_DONE) break;
        item.data = va_arg(args, uint32);
        tags.push_back(item);
        if (item.tag == TAG_MORE) break;
    }
    tags.push_back(TagItem{TAG_DONE, 0});
    return tags;
}

Library *new_library(const char *name, uint8 type, uint16 version, uint16 revision,
                     const char *id_string)
{
    // Bases of built-in libraries live as long as the system; exec keeps them.
    Library *lib = new Library{};
    lib->node.type = type;
    lib->node.name = name;
    lib->version = version;
    lib->revision = revision;
    lib->id_string = id_string;
    lib->pos_size = sizeof(Library);
    return lib;
}

// Days from civil dates: years are shifted to begin in March, so the leap
// day is the last day of a shifted year; eras of 400 years repeat exactly.
int64_t days_from_civil(int64_t year, unsigned month, unsigned day)
{
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yoe = year - era * 400;                                   // 0..399
    const int64_t mp = month > 2 ? month - 3 : month + 9;                   // March = 0
    const int64_t doy = (153 * mp + 2) / 5 + day - 1;                       // 0..365
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;              // 0..146096
    const int64_t days_1970 = era * 146097 + doe - 719468;
    return days_1970 - kAmigaEpochDays;
}

CivilDate civil_from_days(int64_t days)
{
    const int64_t z = days + kAmigaEpochDays + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    CivilDate d;
    d.day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
    d.month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
    d.year = yoe + era * 400 + (d.month <= 2 ? 1 : 0);
    return d;
}

unsigned weekday_from_days(int64_t days)
{
    const int64_t w = days % 7;
    return static_cast<unsigned>(w < 0 ? w + 7 : w);
}

bool is_leap_year(int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

unsigned days_in_month(int64_t year, unsigned month)
{
    static const unsigned char lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return lengths[month - 1] + (month == 2 && is_leap_year(year) ? 1 : 0);
}

} // namespace libs
} // namespace plat
