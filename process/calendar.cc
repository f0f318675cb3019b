// Calendar time: the conversions between time_t and the broken-down tm
// record in both directions, the fixed texts of asctime and ctime, difftime,
// gettime_usec and ftime, and the conversions to and from the system's date
// stamps.
//
// The arithmetic is proleptic Gregorian over the whole range of time_t (and,
// for timegm and mktime, over every tm whose fields fit an int): the seconds
// of 1970 to 1977, before the system clock's own epoch, convert like any
// others. gmtime is UTC and nothing else; localtime applies the zone in force
// (a parsed TZ string, or the locale's GMT offset) and the daylight hour that
// the time-zone service reports, and mktime undoes exactly that.
#include "process_internal.h"

#include <sys/timeb.h>

namespace kelto::process {

namespace {

constexpr int32 seconds_per_day = 86400;
// Days from 0000-03-01 (the start of a March-based era) to 1970-01-01.
constexpr int32 days_to_unix_epoch = 719468;

template <typename T> constexpr T floor_div(T a, T b) {
    T q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

constexpr bool leap_year(int64 y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The date of a day count from 1970-01-01, in March-based eras of 400 years.
// T is int32 for every day of time_t's range and int64 beyond it.
template <typename T> struct civil_date {
    T year;
    int32 month; // 1-12
    int32 day;   // 1-31
    int32 yday;  // 0-365
};

template <typename T> civil_date<T> civil_from_days(T days) {
    days += days_to_unix_epoch;
    const T era = floor_div<T>(days, 146097);
    const int32 doe = static_cast<int32>(days - era * 146097);               // 0-146096
    const int32 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365; // 0-399
    const int32 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);               // 0-365, from 1 March
    const int32 mp = (5 * doy + 2) / 153;                                    // 0 = March
    civil_date<T> d;
    d.day = doy - (153 * mp + 2) / 5 + 1;
    d.month = mp < 10 ? mp + 3 : mp - 9;
    d.year = static_cast<T>(era * 400 + yoe + (d.month <= 2 ? 1 : 0));
    d.yday = doy >= 306 ? doy - 306 : doy + 59 + (leap_year(d.year) ? 1 : 0);
    return d;
}

// Days from 1970-01-01 to the given date (month 1-12).
int64 days_from_date(int64 year, int32 month, int32 day) {
    year -= month <= 2 ? 1 : 0;
    const int64 era = floor_div<int64>(year, 400);
    const int32 yoe = static_cast<int32>(year - era * 400);
    const int32 doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int32 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - days_to_unix_epoch;
}

// Fills the calendar fields of `out` from seconds since 1970 whose day count
// fits T; the zone fields are left to the caller.
template <typename T> bool fill_tm(T days, int32 secs_of_day, tm *out) {
    const civil_date<T> d = civil_from_days<T>(days);
    const int64 year = static_cast<int64>(d.year) - 1900;
    if (year < INT32_MIN || year > INT32_MAX)
        return false;
    out->tm_year = static_cast<int32>(year);
    out->tm_mon = d.month - 1;
    out->tm_mday = d.day;
    out->tm_yday = d.yday;
    int32 wd = static_cast<int32>((days % 7 + 11) % 7); // 1970-01-01 was a Thursday
    out->tm_wday = wd;
    out->tm_hour = secs_of_day / 3600;
    out->tm_min = secs_of_day / 60 % 60;
    out->tm_sec = secs_of_day % 60;
    return true;
}

// The calendar fields of time_t `t` moved by `shift` seconds (|shift| below
// two days), all in 32-bit arithmetic.
void split_time(int32 t, int32 shift, tm *out) {
    int32 days = t / seconds_per_day;
    int32 secs = t % seconds_per_day;
    if (secs < 0) {
        secs += seconds_per_day;
        days--;
    }
    secs += shift;
    while (secs < 0) {
        secs += seconds_per_day;
        days--;
    }
    while (secs >= seconds_per_day) {
        secs -= seconds_per_day;
        days++;
    }
    fill_tm<int32>(days, secs, out);
}

// The per-program result areas, made on first use.
struct time_results {
    tm gm_result;
    tm local_result;
    char asctime_buffer[40];
    char login_name[256];
};

time_results *results(runtime_context *ctx) {
    if (!ctx)
        return nullptr;
    if (!ctx->time_results)
        ctx->time_results = __calloc_r(ctx, 1, sizeof(time_results));
    return static_cast<time_results *>(ctx->time_results);
}

char gmt_name[] = "GMT";
char utc_name[] = "UTC";

// Appends `piece` to the text at `*at` as far as `room` (characters before
// the NUL) allows.
void append(char *buf, uint32 &at, uint32 room, const char *piece) {
    while (*piece && at < room)
        buf[at++] = *piece++;
}

void append_two(char *buf, uint32 &at, uint32 room, int32 v, int32 lo, int32 hi) {
    char digits[3] = {'-', '-', 0};
    if (v >= lo && v <= hi) {
        digits[0] = static_cast<char>('0' + v / 10);
        digits[1] = static_cast<char>('0' + v % 10);
    }
    append(buf, at, room, digits);
}

} // namespace

int32 read_gmt_offset(runtime_context *ctx) {
    // The default locale is opened with the library and closed with it, so
    // it stays in place while the program runs: its word is read without
    // the locale lock (which guards the category locales setlocale swaps).
    const Locale *def = ctx ? static_cast<const Locale *>(ctx->default_locale) : nullptr;
    return def ? __atomic_load_n(&def->gmt_offset, __ATOMIC_RELAXED) : 0;
}

local_zone zone_in_force(runtime_context *ctx) {
    local_zone z;
    // A parsed TZ string gives seconds east of UTC; the locale gives minutes
    // west (UTC = local + g * 60).
    z.east_seconds = ctx->tz_parsed ? ctx->tz_offset : -read_gmt_offset(ctx) * 60;
    // The daylight hour comes from the time-zone service; a TZ string
    // without a daylight zone never has one.
    z.daylight = false;
    if (ctx->itimezone && (!ctx->tz_parsed || ctx->tz_daylight))
        z.daylight = read_zone(ctx).dst_flag == 1;
    return z;
}

} // namespace kelto::process

using namespace kelto::process;

extern "C" {

int64 __days_from_civil(int64 year, int32 month, int32 day) {
    // Months outside 1-12 move into the neighbouring years.
    const int32 m0 = month - 1;
    year += floor_div<int32>(m0, 12);
    month = m0 - 12 * floor_div<int32>(m0, 12) + 1;
    return days_from_date(year, month, day);
}

int32 __day_of_week(int64 year, int32 month, int32 day) {
    const int64 days = __days_from_civil(year, month, 1) + static_cast<int64>(day) - 1;
    return static_cast<int32>(((days % 7) + 11) % 7);
}

int64 __tm_to_seconds(const tm *t) {
    int64 year = static_cast<int64>(t->tm_year) + 1900;
    int32 mon = t->tm_mon;
    year += floor_div<int32>(mon, 12);
    mon -= 12 * floor_div<int32>(mon, 12);
    const int64 days = days_from_date(year, mon + 1, 1) + static_cast<int64>(t->tm_mday) - 1;
    return days * seconds_per_day + static_cast<int64>(t->tm_hour) * 3600 +
           static_cast<int64>(t->tm_min) * 60 + t->tm_sec;
}

int32 __seconds_to_tm(int64 s, tm *out) {
    constexpr int64 limit = 31622400; // the seconds of a leap year
    if (s < -2147483648LL * limit || s > 2147483647LL * limit)
        return -1;
    const int64 days = floor_div<int64>(s, seconds_per_day);
    const int32 secs = static_cast<int32>(s - days * seconds_per_day);
    tm r = *out;
    if (!fill_tm<int64>(days, secs, &r))
        return -1;
    *out = r;
    return 0;
}

tm *__time_to_tm(int32 t, int32 east_seconds, int32 daylight, tm *out) {
    split_time(t, east_seconds + (daylight ? 3600 : 0), out);
    return out;
}

char *__utoa_padded(uint32 v, char *buf, uint32 size, uint32 digits) {
    if (!buf || size == 0)
        return buf;
    char tmp[12];
    uint32 n = 0;
    do {
        tmp[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    while (n < digits && n < sizeof tmp)
        tmp[n++] = '0';
    uint32 at = 0;
    while (n && at + 1 < size)
        buf[at++] = tmp[--n];
    buf[at] = 0;
    return buf;
}

char *__login_area(runtime_context *ctx) {
    time_results *r = results(ctx);
    return r ? r->login_name : nullptr;
}

struct tm *gmtime_r(const time_t *t, struct tm *out) {
    if (!t || !out) {
        __set_errno(EFAULT);
        return nullptr;
    }
    split_time(*t, 0, out);
    out->tm_isdst = 0;
    out->tm_gmtoff = 0;
    out->tm_zone = gmt_name;
    return out;
}

struct tm *gmtime(const time_t *t) {
    time_results *r = results(get_runtime_context());
    if (!r) {
        __set_errno(ENOMEM);
        return nullptr;
    }
    return gmtime_r(t, &r->gm_result);
}

} // extern "C"

namespace {

// Local time of t in zone z.
struct tm *local_fields(runtime_context *ctx, time_t t, const local_zone &z, struct tm *out) {
    __time_to_tm(t, z.east_seconds, z.daylight, out);
    out->tm_isdst = z.daylight ? 1 : 0;
    out->tm_gmtoff = ctx->tz_offset / 60;
    const char *std_name = ctx->tz_names[0] ? ctx->tz_names[0] : gmt_name;
    const char *dst_name = ctx->tz_names[1];
    out->tm_zone = z.daylight && dst_name && dst_name[0] ? dst_name : std_name;
    return out;
}

} // namespace

extern "C" {

struct tm *localtime_r(const time_t *t, struct tm *out) {
    runtime_context *ctx = get_runtime_context();
    if (!t || !out) {
        __set_errno_r(ctx, EFAULT);
        return nullptr;
    }
    return local_fields(ctx, *t, zone_in_force(ctx), out);
}

struct tm *localtime(const time_t *t) {
    time_results *r = results(get_runtime_context());
    if (!r) {
        __set_errno(ENOMEM);
        return nullptr;
    }
    return localtime_r(t, &r->local_result);
}

time_t mktime(struct tm *t) {
    runtime_context *ctx = get_runtime_context();
    if (!t) {
        __set_errno_r(ctx, EFAULT);
        return -1;
    }
    // The fields as local time of the zone in force; tm_isdst is not read:
    // the daylight hour is the service's, as in localtime.
    const local_zone z = zone_in_force(ctx);
    const int64 s = __tm_to_seconds(t) - z.east_seconds - (z.daylight ? 3600 : 0);
    if (s < INT32_MIN || s > INT32_MAX) {
        __set_errno_r(ctx, EOVERFLOW);
        return -1;
    }
    // The record in normal form, by the same zone reading.
    const time_t result = static_cast<time_t>(s);
    local_fields(ctx, result, z, t);
    return result;
}

time_t timegm(struct tm *t) {
    runtime_context *ctx = get_runtime_context();
    if (!t) {
        __set_errno_r(ctx, EFAULT);
        return -1;
    }
    const int64 s = __tm_to_seconds(t);
    if (s < INT32_MIN || s > INT32_MAX) {
        __set_errno_r(ctx, EOVERFLOW);
        return -1;
    }
    tm r = *t;
    if (__seconds_to_tm(s, &r) != 0) {
        __set_errno_r(ctx, EOVERFLOW);
        return -1;
    }
    r.tm_isdst = 0;
    r.tm_gmtoff = 0;
    r.tm_zone = utc_name;
    *t = r;
    return static_cast<time_t>(s);
}

char *__asctime_core(const struct tm *t, char *buf, uint32 size) {
    if (!t || !buf) {
        __set_errno(EFAULT);
        return nullptr;
    }
    if (size == 0)
        return nullptr;
    int32 wday = t->tm_wday;
    if (static_cast<uint32>(wday) > 6)
        wday = __day_of_week(static_cast<int64>(t->tm_year) + 1900, t->tm_mon + 1, t->tm_mday);
    const uint32 room = size - 1;
    uint32 at = 0;
    append(buf, at, room, weekday_abbrev[wday]);
    append(buf, at, room, " ");
    append(buf, at, room, static_cast<uint32>(t->tm_mon) <= 11 ? month_abbrev[t->tm_mon] : "---");
    append(buf, at, room, " ");
    append_two(buf, at, room, t->tm_mday, 1, 31);
    append(buf, at, room, " ");
    append_two(buf, at, room, t->tm_hour, 0, 23);
    append(buf, at, room, ":");
    append_two(buf, at, room, t->tm_min, 0, 59);
    append(buf, at, room, ":");
    append_two(buf, at, room, t->tm_sec, 0, 59);
    append(buf, at, room, " ");
    if (t->tm_year >= 0) {
        char year[12];
        __utoa_padded(static_cast<uint32>(t->tm_year) + 1900u, year, sizeof year, 1);
        append(buf, at, room, year);
    } else {
        append(buf, at, room, "----");
    }
    append(buf, at, room, "\n");
    buf[at] = 0;
    return buf;
}

char *asctime_r(const struct tm *t, char *buf) {
    return __asctime_core(t, buf, 40);
}

char *asctime(const struct tm *t) {
    time_results *r = results(get_runtime_context());
    if (!r) {
        __set_errno(ENOMEM);
        return nullptr;
    }
    return __asctime_core(t, r->asctime_buffer, sizeof r->asctime_buffer);
}

char *ctime(const time_t *t) {
    if (!t) {
        __set_errno(EFAULT);
        return nullptr;
    }
    return asctime(localtime(t));
}

char *ctime_r(const time_t *t, char *buf) {
    if (!t || !buf) {
        __set_errno(EFAULT);
        return nullptr;
    }
    tm local;
    return asctime_r(localtime_r(t, &local), buf);
}

double difftime(time_t t1, time_t t0) {
    return static_cast<double>(t1) - static_cast<double>(t0);
}

long long gettime_usec(void) {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return static_cast<int64>(tv.tv_sec) * 1000000 + tv.tv_usec;
}

int ftime(struct timeb *tb) {
    if (!tb) {
        __set_errno(EFAULT);
        return -1;
    }
    struct timeval tv;
    struct timezone tz;
    gettimeofday(&tv, &tz);
    tb->time = tv.tv_sec;
    tb->millitm = static_cast<unsigned short>(tv.tv_usec / 1000);
    tb->timezone = static_cast<short>(tz.tz_minuteswest);
    tb->dstflag = static_cast<short>(tz.tz_dsttime);
    return 0;
}

time_t __datestamp_to_time(const DateStamp *ds) {
    runtime_context *ctx = get_runtime_context();
    return ds->days * seconds_per_day + ds->minute * 60 + ds->tick / 50 + epoch_offset +
           read_gmt_offset(ctx) * 60;
}

int32 __time_to_datestamp(time_t t, DateStamp *ds) {
    runtime_context *ctx = get_runtime_context();
    const int32 s = t - epoch_offset - read_gmt_offset(ctx) * 60;
    ds->days = s / seconds_per_day;
    ds->minute = s % seconds_per_day / 60;
    ds->tick = s % 60 * 50;
    return 1;
}

} // extern "C"
