// strftime with the "C" formatter (or locale.library's FormatDate when the
// program's LC_TIME has a locale), and strptime for the "C" locale. Every
// output character of strftime goes through one output hook that fills the
// caller's buffer and never writes past its size.
#include "process_internal.h"
#include "../locale/locale_internal.h"

#include <locale.h>
#include <stdlib.h>
#include <wchar.h>

namespace kelto::process {

// The English names of the "C" locale, shared with asctime.
constinit const char *const weekday_full[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                               "Thursday", "Friday", "Saturday"};
// Indexed by tm_wday, with Sunday at 0. strptime searches the same tables and stores the index it
// finds, so the order of the names must stay as it is.
constinit const char *const weekday_abbrev[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constinit const char *const month_full[12] = {"January",   "February", "March",    "April",
                                              "May",       "June",     "July",     "August",
                                              "September", "October",  "November", "December"};
// Indexed by tm_mon, so January is 0 and December 11. The numeric conversions add or subtract 1
// where these tables do not.
constinit const char *const month_abbrev[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

namespace {

// Index 0 is the half before noon. strptime's %p relies on PM having index 1.
const char *const day_halves[2] = {"AM", "PM"};

// The state of one strftime call: where the next character goes, the room
// left before the NUL, and the count written (0 once something did not fit).
struct output_state {
    char *cursor;
    // Starts one below the buffer size, which keeps a byte back for the NUL that strftime stores
    // at the end.
    int32 room;
    uint32 count;
};

// A 0 character is dropped without using room or being counted, so a formatter that sends its own
// terminator does not disturb the result.
void put(output_state *out, char c) {
    if (c == 0)
        return;
    if (out->room <= 0) {
        // Once room is 0 it stays 0, so every later character comes here too and the count remains
        // 0. strftime returns that count, which is how an overflow reaches the caller. With a size
        // of 4, the text "abcd" leaves "abc" in the buffer and returns 0.
        out->count = 0;
        return;
    }
    *out->cursor++ = c;
    out->count++;
    out->room--;
}

void put_text(output_state *out, const char *s) {
    while (*s)
        put(out, *s++);
}

// A decimal number of at least `width` digits, padded with `pad`.
void put_number(output_state *out, int64 v, uint32 width, char pad = '0') {
    // A 64-bit value has at most 20 decimal digits, so 24 is enough. The padding is sent straight
    // to the output and does not use this array.
    char digits[24];
    uint32 n = 0;
    const bool negative = v < 0;
    // The magnitude is formed in unsigned arithmetic because negating the lowest int64 would
    // overflow as a signed value.
    uint64 u = negative ? 0 - static_cast<uint64>(v) : static_cast<uint64>(v);
    // The digits come out lowest first and are sent in reverse below. The do loop runs at least
    // once, so 0 yields one digit.
    do {
        digits[n++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u);
    // The sign goes before the padding and is not counted in the width: -5 with width 2 gives
    // "-05".
    if (negative)
        put(out, '-');
    for (uint32 i = n; i < width; i++)
        put(out, pad);
    while (n)
        put(out, digits[--n]);
}

// The remainder of C++ takes the sign of a, so a negative one is moved up by b. A tm_year of -1
// (1899) gives 99 for b = 100, not -1. b must be positive.
int32 floor_mod(int64 a, int32 b) {
    const int64 r = a % b;
    return static_cast<int32>(r < 0 ? r + b : r);
}

// Day of the year (0-365) of a date, from the calendar.
int32 day_of_year(int64 year, int32 month, int32 day) {
    // Subtracting the day number of 1 January from that of the date leaves leap years to
    // __days_from_civil. 1 March gives 59 in a common year and 60 in a leap year.
    return static_cast<int32>(__days_from_civil(year, month, day) - __days_from_civil(year, 1, 1));
}

} // namespace

} // namespace kelto::process

using namespace kelto::process;

extern "C" {

// The ISO 8601 week (weeks start on Monday; week 1 holds the year's first
// Thursday) of a date, and the year that week belongs to.
void __iso_week(int32 day, int32 month, int64 year, int32 *week, int64 *iso_year) {
    // The week is worked out from the date alone; tm_yday and tm_wday have no part in it, so %V,
    // %g and %G do not depend on the caller having filled them.
    const int32 yday = day_of_year(year, month, day);
    const int32 wd = (__day_of_week(year, month, day) + 6) % 7; // Monday 0
    // The numerator is at least 0 - 6 + 10 = 4, so the division never meets a negative value. A
    // result of 0 means the date falls in the last week of the year before, and 53 may mean week 1
    // of the next year.
    int32 w = (yday - wd + 10) / 7;
    int64 y = year;
    // A year has 53 ISO weeks when 1 January is a Thursday (3 here), or a Wednesday (2) in a leap
    // year, since it then holds 53 Thursdays.
    auto weeks_in = [](int64 yr) {
        const int32 jan1 = (__day_of_week(yr, 1, 1) + 6) % 7;
        const bool leap = (yr % 4 == 0 && yr % 100 != 0) || yr % 400 == 0;
        return (jan1 == 3 || (leap && jan1 == 2)) ? 53 : 52;
    };
    // Friday 1 January 2021 has yday 0 and wd 4, so w = 6 / 7 = 0. The date belongs to 2020, a
    // leap year that began on a Wednesday, hence week 53.
    if (w < 1) {
        y = year - 1;
        w = weeks_in(y);
    } else if (w > weeks_in(year)) {
        // Tuesday 31 December 2024 has yday 365 and wd 1, so w = 374 / 7 = 53. 2024 has 52 weeks,
        // so the date is in week 1 of 2025.
        y = year + 1;
        w = 1;
    }
    if (week)
        *week = w;
    if (iso_year)
        *iso_year = y;
}

// The message carries the character itself in the pointer value, not an address. hook->data must
// point to the output_state of the running call. Both formatters, the "C" one and FormatDate,
// share this state through the hook.
uint32 __strftime_put_char(Hook *hook, APTR, APTR message) {
    put(static_cast<output_state *>(hook->data),
        static_cast<char>(reinterpret_cast<uint32>(message)));
    return 0;
}

// Conversions that stand for several others call this function again with a fixed format and the
// same hook, so their output continues at the same cursor and under the same limit. The characters
// are put directly into hook->data; the hook's entry is not called here.
void __strftime_core(const char *format, const struct tm *t, Hook *hook) {
    output_state *out = static_cast<output_state *>(hook->data);
    // Widened before the addition, because a tm_year near the top of int would overflow when 1900
    // is added.
    const int64 year = static_cast<int64>(t->tm_year) + 1900;
    for (const char *f = format; *f; f++) {
        if (*f != '%') {
            put(out, *f);
            continue;
        }
        char c = *++f;
        // The E and O modifiers are skipped, so %Ey prints the same as %y.
        if (c == 'E' || c == 'O')
            c = *++f;
        // The format ended after the '%' or its modifier. Returning here also keeps the loop's f++
        // from stepping past the NUL.
        if (c == 0)
            return;
        switch (c) {
        case 'a':
            // The unsigned cast turns a negative index into a large one, so one comparison rejects
            // both sides of the range before the table is read.
            put_text(out, static_cast<uint32>(t->tm_wday) <= 6 ? weekday_abbrev[t->tm_wday] : "-");
            break;
        case 'A':
            put_text(out, static_cast<uint32>(t->tm_wday) <= 6 ? weekday_full[t->tm_wday] : "-");
            break;
        case 'b':
        case 'h':
            put_text(out, static_cast<uint32>(t->tm_mon) <= 11 ? month_abbrev[t->tm_mon] : "-");
            break;
        case 'B':
            if (static_cast<uint32>(t->tm_mon) <= 11)
                put_text(out, month_full[t->tm_mon]);
            break;
        case 'c':
            __strftime_core("%a %b %e %T %Y", t, hook);
            break;
        case 'C':
            put_number(out, year / 100, 2);
            break;
        case 'd':
            put_number(out, t->tm_mday, 2);
            break;
        case 'D':
        case 'x':
            __strftime_core("%m/%d/%y", t, hook);
            break;
        case 'e':
            put_number(out, t->tm_mday, 2, ' ');
            break;
        case 'F':
            __strftime_core("%Y-%m-%d", t, hook);
            break;
        case 'g':
        case 'G': {
            int64 iso_year;
            __iso_week(t->tm_mday, t->tm_mon + 1, year, nullptr, &iso_year);
            // For 1 January 2021 the ISO year is 2020, so %g prints 20 and %G prints 2020, while
            // %y and %Y print 21 and 2021.
            if (c == 'g')
                put_number(out, floor_mod(iso_year, 100), 2);
            else
                put_number(out, iso_year, 1);
            break;
        }
        case 'H':
            put_number(out, t->tm_hour, 2);
            break;
        case 'I': {
            // Hours 0 and 12 both leave 0, which is shown as 12; hour 13 leaves 1.
            const int32 h = floor_mod(t->tm_hour, 12);
            put_number(out, h == 0 ? 12 : h, 2);
            break;
        }
        case 'j':
            // Computed from the year, month and day, unlike %U and %W, which read tm_yday and
            // tm_wday. The + 1 turns the count from 0 into 001-366.
            put_number(out, day_of_year(year, t->tm_mon + 1, t->tm_mday) + 1, 3);
            break;
        case 'm':
            put_number(out, static_cast<int64>(t->tm_mon) + 1, 2);
            break;
        case 'M':
            put_number(out, t->tm_min, 2);
            break;
        case 'n':
            put(out, '\n');
            break;
        case 'p':
            put_text(out, day_halves[t->tm_hour < 12 ? 0 : 1]);
            break;
        case 'r':
            __strftime_core("%I:%M:%S %p", t, hook);
            break;
        case 'R':
            __strftime_core("%H:%M", t, hook);
            break;
        case 'S':
            put_number(out, t->tm_sec, 2);
            break;
        case 't':
            put(out, '\t');
            break;
        case 'T':
        case 'X':
            __strftime_core("%H:%M:%S", t, hook);
            break;
        case 'u':
            put_number(out, t->tm_wday == 0 ? 7 : t->tm_wday, 1);
            break;
        case 'U':
            // Counts the Sundays up to and including this day; days before the first Sunday are in
            // week 0. If 1 January is a Saturday, it gives (0 - 6 + 7) / 7 = 0, and the Sunday
            // after it gives (1 - 0 + 7) / 7 = 1.
            put_number(out, (static_cast<int64>(t->tm_yday) - t->tm_wday + 7) / 7, 2);
            break;
        case 'V': {
            int32 week;
            __iso_week(t->tm_mday, t->tm_mon + 1, year, &week, nullptr);
            put_number(out, week, 2);
            break;
        }
        case 'w':
            put_number(out, t->tm_wday, 1);
            break;
        case 'W':
            // The same count with Monday as the first day: (tm_wday + 6) % 7 renumbers the week so
            // that Monday is 0 and Sunday 6.
            put_number(out, (static_cast<int64>(t->tm_yday) - (t->tm_wday + 6) % 7 + 7) / 7, 2);
            break;
        case 'y':
            put_number(out, floor_mod(t->tm_year, 100), 2);
            break;
        case 'Y':
            put_number(out, year, 1);
            break;
        case 'z':
        case 'Z': {
            // The default locale's GMT offset, minutes west.
            const int32 g = read_gmt_offset(get_runtime_context());
            const int32 a = g < 0 ? -g : g;
            if (c == 'z') {
                put(out, g > 0 ? '-' : '+');
                put_number(out, a / 60, 2);
                put_number(out, a % 60, 2);
            } else {
                put_text(out, "GMT");
                // %Z shows whole hours, so an offset under an hour prints plain "GMT".
                if (a >= 60) {
                    put(out, g < 0 ? '+' : '-');
                    put_number(out, a / 60, 2);
                }
            }
            break;
        }
        default:
            put(out, c);
            break; // %% and every unknown conversion
        }
    }
}

size_t strftime(char *buf, size_t size, const char *format, const struct tm *t) {
    runtime_context *ctx = get_runtime_context();
    if (!buf || !format || !t) {
        __set_errno_r(ctx, EFAULT);
        return 0;
    }
    // With a size of 0 there is no room even for the NUL, so the buffer is not touched.
    if (size == 0)
        return 0;
    // size is at least 1 here, so size - 1 cannot wrap. Larger sizes are clamped because room is a
    // signed 32-bit count.
    output_state out = {buf, static_cast<int32>(size > 0x7fffffff ? 0x7fffffff : size - 1), 0};
    Hook hook = {};
    hook.entry = __strftime_put_char;
    hook.data = &out;
    // The locale lock keeps setlocale from replacing the LC_TIME locale
    // while its formatter runs; without one the "C" formatter needs no lock.
    Locale *time_locale = nullptr;
    // The first look is made without the lock, so programs that set no LC_TIME locale do not pay
    // for it. The pointer is read again under the lock, since setlocale may have cleared it in
    // between; in that case the lock is released at once. From here on, a non-null time_locale
    // means that the lock is held.
    if (ctx && __atomic_load_n(&ctx->category_locale[LC_TIME], __ATOMIC_ACQUIRE)) {
        __locale_lock(ctx);
        time_locale = static_cast<Locale *>(ctx->category_locale[LC_TIME]);
        if (!time_locale)
            __locale_unlock(ctx);
    }
    if (time_locale && ctx->ilocale) {
        // mktime normalises the structure it is given, and the caller's is const, so it works on a
        // copy.
        tm copy = *t;
        const time_t when = mktime(&copy);
        if (when == -1) {
            // This early return needs its own unlock, as it bypasses the one at the end.
            __locale_unlock(ctx);
            return 0;
        }
        DateStamp ds;
        __time_to_datestamp(when, &ds);
        LocaleIFace *il = reinterpret_cast<LocaleIFace *>(ctx->ilocale);
        il->FormatDate(il, time_locale, format, &ds, &hook);
    } else if (static_cast<uint32>(t->tm_wday) > 6) {
        tm copy = *t;
        copy.tm_wday =
            __day_of_week(static_cast<int64>(t->tm_year) + 1900, t->tm_mon + 1, t->tm_mday);
        __strftime_core(format, &copy, &hook);
    } else {
        __strftime_core(format, t, &hook);
    }
    if (time_locale)
        __locale_unlock(ctx);
    *out.cursor = 0;
    return out.count;
}

} // extern "C"

// ---------------------------------------------------------------------------
// strptime

namespace {

// Maps A-Z alone and leaves other bytes as they are, independent of the program's locale.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The range from '\t' to '\r' takes in the tab, line feed, vertical tab, form feed and carriage
// return.
bool space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The first name of the table that the input starts with, ignoring case;
// -1 when none does.
int32 match_name(const char *&s, const char *const *names, int32 count) {
    // On a match, s moves past the name's own length and no further: "Sunday" read with %a matches
    // "Sun" and leaves "day" for the rest of the format. Without a match s is unchanged.
    for (int32 i = 0; i < count; i++) {
        const char *n = names[i];
        uint32 k = 0;
        while (n[k] && s[k] && lower(s[k]) == lower(n[k]))
            k++;
        if (n[k] == 0) {
            s += k;
            return i;
        }
    }
    return -1;
}

// A number as strtol reads it (blanks, a sign, digits) within [lo, hi];
// false without digits or outside the range, so that a field never takes a
// value it cannot hold (minute 2239, month 77).
bool read_number(const char *&s, long &n, long lo, long hi) {
    const char *p = s;
    while (space(*p))
        p++;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-')
        p++;
    if (!(*p >= '0' && *p <= '9'))
        return false;
    // The magnitude, held just past the larger bound so that any number of
    // digits is read without overflow.
    const long long cap = (hi > -static_cast<long long>(lo) ? hi : -static_cast<long long>(lo)) + 1;
    long long v = 0;
    for (; *p >= '0' && *p <= '9'; p++)
        if (v < cap)
            v = v * 10 + (*p - '0');
    const long long value = negative ? -v : v;
    if (value < lo || value > hi)
        return false;
    // The caller's pointer and number change on success alone.
    n = value;
    s = p;
    return true;
}

// The range of the number of each numeric conversion.
struct number_range {
    char conversion;
    long lo, hi;
};

// Every conversion in strptime's numeric case needs an entry here; one without it would be left
// with the range 0 to 0. Seconds go up to 60 to admit a leap second.
constexpr number_range number_ranges[] = {
    {'C', 0, 99},  {'d', 1, 31}, {'e', 1, 31},  {'H', 0, 23}, {'k', 0, 23}, {'I', 1, 12},
    {'l', 1, 12},  {'j', 1, 366}, {'m', 1, 12}, {'M', 0, 59}, {'S', 0, 60}, {'u', 1, 7},
    {'w', 0, 6},   {'y', 0, 99}, {'U', 0, 53},  {'W', 0, 53}, {'V', 1, 53},
    // tm_year = n - 1900 must be an int.
    {'Y', -2147483647L + 1900, 2147483647L},
};

// The weekday and day of the year of the week-number conversions.
void set_week(struct tm *t, long yday, int32 k) {
    if (yday < 0) {
        t->tm_wday = k;
        t->tm_yday = 0;
    } else {
        t->tm_yday = static_cast<int32>(yday);
    }
}

} // namespace

// Returns the first input character not read, or NULL at the first mismatch. Fields stored before
// a mismatch stay changed, and fields the format does not mention keep the caller's values.
extern "C" char *strptime(const char *s, const char *format, struct tm *t) {
    if (!s || !format || !t) {
        __set_errno(EFAULT);
        return nullptr;
    }
    for (const char *f = format;; f++) {
        const char fc = *f;
        if (fc == 0)
            return const_cast<char *>(s);
        // White space in the format matches any run of it in the input, including none.
        if (space(fc)) {
            while (space(*s))
                s++;
            continue;
        }
        if (fc != '%') {
            if (*s != fc)
                return nullptr;
            s++;
            continue;
        }
        char c = *++f;
        // A lone '%' at the end of the format matches a '%' in the input.
        if (c == 0) {
            if (*s != '%')
                return nullptr;
            return const_cast<char *>(s + 1);
        }
        if (c == 'E' || c == 'O') {
            c = *++f;
            if (c == 0)
                return const_cast<char *>(s);
        }
        long n = 0;
        int32 i;
        const char *fixed = nullptr;
        switch (c) {
        case '%':
        case 'n':
        case 't': {
            const char want = c == '%' ? '%' : c == 'n' ? '\n' : '\t';
            if (*s != want)
                return nullptr;
            s++;
            break;
        }
        case 'a':
        case 'A':
            // An assignment inside the condition: i keeps the table index, which is directly the
            // value of tm_wday, or below, of tm_mon.
            if ((i = match_name(s, c == 'a' ? weekday_abbrev : weekday_full, 7)) < 0)
                return nullptr;
            t->tm_wday = i;
            break;
        case 'b':
        case 'h':
        case 'B':
            if ((i = match_name(s, c == 'B' ? month_full : month_abbrev, 12)) < 0)
                return nullptr;
            t->tm_mon = i;
            break;
        case 'p':
            if ((i = match_name(s, day_halves, 2)) < 0)
                return nullptr;
            // PM moves an hour of the morning to the afternoon; an hour
            // already past noon (from %H, or an earlier PM) stays, so the
            // field keeps its range 0-23.
            if (i == 1 && t->tm_hour >= 0 && t->tm_hour < 12)
                t->tm_hour += 12;
            break;
        // Reads no input and changes no field.
        case 'Z':
            break;
        case 'c':
            fixed = "%a %b %e %H:%M:%S %Y";
            break;
        case 'D':
            fixed = "%m/%d/%y";
            break;
        case 'r':
            fixed = "%I:%M:%S %p";
            break;
        case 'R':
            fixed = "%H:%M";
            break;
        case 'T':
        case 'X':
            fixed = "%H:%M:%S";
            break;
        case 'x':
            fixed = "%Y:%m:%d";
            break;
        case 'C':
        case 'd':
        case 'e':
        case 'H':
        case 'k':
        case 'I':
        case 'l':
        case 'j':
        case 'm':
        case 'M':
        case 'S':
        case 'u':
        case 'w':
        case 'y':
        case 'Y':
        case 'U':
        case 'V':
        case 'W': {
            long lo = 0, hi = 0;
            for (const number_range &r : number_ranges)
                if (r.conversion == c)
                    lo = r.lo, hi = r.hi;
            if (!read_number(s, n, lo, hi))
                return nullptr;
            const int32 v = static_cast<int32>(n);
            const int32 k = t->tm_year + 1900 > 1970 ? 1 : 4;
            switch (c) {
            case 'C':
                t->tm_year = v * 100 - 1900;
                break;
            case 'd':
            case 'e':
                t->tm_mday = v;
                break;
            case 'H':
            case 'k':
                t->tm_hour = v;
                break;
            case 'I':
            case 'l':
                // 12 is stored as 0, so that adding 12 for PM gives the right hour: "12:30 PM"
                // becomes 0 and then 12, while "12:30 AM" stays at 0.
                t->tm_hour = v == 12 ? 0 : v;
                break;
            case 'j':
                // The input counts days from 1, tm_yday from 0.
                t->tm_yday = v - 1;
                break;
            case 'm':
                t->tm_mon = v - 1;
                break;
            case 'M':
                t->tm_min = v;
                break;
            case 'S':
                t->tm_sec = v;
                break;
            case 'u':
                // Sunday is 7 in this conversion and 0 in tm_wday.
                t->tm_wday = v % 7;
                break;
            case 'w':
                t->tm_wday = v;
                break;
            case 'y':
                // Two-digit years from 70 belong to the 1900s and those below to the 2000s: 85 is
                // stored as 85 (1985) and 24 as 124 (2024).
                t->tm_year = v >= 70 ? v : v + 100;
                break;
            case 'Y':
                t->tm_year = v - 1900;
                break;
            case 'U':
                set_week(t, 7 * n + t->tm_wday - k, k);
                break;
            case 'W':
                set_week(t, 7 * n + (t->tm_wday + 6) % 7 - (k - 1), k);
                break;
            case 'V': {
                const int32 kv = t->tm_year + 1900 > 1970 ? 0 : 3;
                set_week(t, 7 * n + t->tm_wday - kv, kv);
                break;
            }
            }
            break;
        }
        default:
            // Any other conversion: a "%" in the input stands for it alone;
            // otherwise one character is skipped and the next must be c.
            if (*s == '%') {
                s++;
                break;
            }
            if (*s == 0 || s[1] != c)
                return nullptr;
            s += 2;
            break;
        }
        if (fixed) {
            // The compound conversions run through strptime again on the same structure, and the
            // outer format goes on where the inner one stopped reading.
            s = strptime(s, fixed, t);
            if (!s)
                return nullptr;
        }
    }
}

// wcsftime: the wide format in the current multibyte character set through
// strftime, and its output back to wide characters.
extern "C" size_t wcsftime(wchar_t *w, size_t maxsize, const wchar_t *format, const struct tm *t) {
    runtime_context *ctx = get_runtime_context();
    if (!w || !format || !t) {
        __set_errno_r(ctx, EFAULT);
        return 0;
    }
    if (maxsize == 0)
        return 0;
    // A first pass with no target gives the length without the NUL, or -1 when a character has no
    // multibyte form; w is then left untouched.
    const size_t format_bytes = wcstombs(nullptr, format, 0);
    if (format_bytes == static_cast<size_t>(-1))
        return 0;
    const size_t per_char = ctx->mb_cur_max > 0 ? static_cast<size_t>(ctx->mb_cur_max) : 1;
    constexpr size_t narrow_limit = 1u << 20;
    // Comparing with the quotient avoids an overflow in maxsize * per_char. The narrow buffer is
    // capped at 1 MiB however large the caller's is, and the byte added below is for the NUL.
    size_t narrow_size = maxsize > narrow_limit / per_char ? narrow_limit : maxsize * per_char;
    narrow_size += 1;
    char *narrow_format = static_cast<char *>(__malloc_r(ctx, format_bytes + 1));
    char *narrow = static_cast<char *>(__malloc_r(ctx, narrow_size));
    size_t result = 0;
    if (narrow_format && narrow) {
        wcstombs(narrow_format, format, format_bytes + 1);
        const size_t n = strftime(narrow, narrow_size, narrow_format, t);
        // strftime returns 0 both for output that did not fit and for empty output. An empty
        // format is let through as a real empty result.
        if (n > 0 || narrow_format[0] == 0) {
            const size_t wide = mbstowcs(nullptr, narrow, 0);
            // The length excludes the NUL, so it must be strictly below maxsize for the terminator
            // to fit as well.
            if (wide != static_cast<size_t>(-1) && wide < maxsize) {
                mbstowcs(w, narrow, maxsize);
                result = wide;
            }
        }
    } else {
        __set_errno_r(ctx, ENOMEM);
    }
    // Every result of 0 from here leaves an empty string in w; maxsize is known to be at least 1.
    if (result == 0)
        w[0] = 0;
    __free_r(ctx, narrow_format);
    __free_r(ctx, narrow);
    return result;
}
