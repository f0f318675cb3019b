// The program's time zone after tzset: the POSIX TZ string (std offset
// [dst [offset] [,start[/time],end[/time]]]) parsed into names and offsets,
// and the accessors of timezone, daylight and tzname.
//
// The transition rules of a TZ string are checked and kept, not applied:
// whether daylight saving is in effect always comes from the time-zone
// service (see zone_in_force).
#include "process_internal.h"

#include <stdlib.h>
#include <string.h>

namespace kelto::process {

namespace {

// Longest zone name of a TZ string (letters only).
constexpr uint32 zone_name_max = 15;
// Digit runs longer than this are no offset, day or time.
constexpr uint32 digits_max = 6;

struct tz_rule {
    int32 julian;  // Jn: 1-365, no leap day
    int32 day;     // n: zero-based day of the year plus one
    int32 month;   // Mm.w.d: 1-12
    int32 week;    // 1-5
    int32 weekday; // 0-6 plus one
    int32 time;    // seconds after midnight of the switch
};

struct tz_record {
    int32 std_offset; // seconds, the string's sign reversed when asked
    int32 dst_offset;
    char std_name[zone_name_max + 1];
    char dst_name[zone_name_max + 1];
    tz_rule rules[2];
};

bool is_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

struct cursor {
    const char *at;
    const char *end;
    bool more() const { return at < end; }
    char peek(uint32 ahead = 0) const { return at + ahead < end ? at[ahead] : 0; }
};

// A run of digits; false when there is none or it is too long.
bool digits(cursor &c, int32 &value) {
    if (!is_digit(c.peek()))
        return false;
    value = 0;
    for (uint32 n = 0; is_digit(c.peek()); n++) {
        if (n == digits_max)
            return false;
        value = value * 10 + (*c.at++ - '0');
    }
    return true;
}

// Letters into `name`; their count, or -1 when there are too many.
int32 zone_name(cursor &c, char *name) {
    uint32 n = 0;
    while (is_letter(c.peek())) {
        if (n == zone_name_max)
            return -1;
        name[n++] = *c.at++;
    }
    name[n] = 0;
    return static_cast<int32>(n);
}

enum parse_result { parsed_none, parsed_value, parsed_bad };

// [+|-]hh[:mm[:ss]]: nothing when no (signed) digit comes next.
parse_result parse_offset(cursor &c, int32 &value) {
    int32 sign = 1;
    uint32 skip = 0;
    if (c.peek() == '+' || c.peek() == '-') {
        if (!is_digit(c.peek(1)))
            return parsed_none;
        sign = c.peek() == '-' ? -1 : 1;
        skip = 1;
    }
    if (!is_digit(c.peek(skip)))
        return parsed_none;
    c.at += skip;
    int32 h = 0, m = 0, s = 0;
    if (!digits(c, h))
        return parsed_bad;
    if (c.peek() == ':' && is_digit(c.peek(1)) && is_digit(c.peek(2))) {
        c.at++;
        if (!digits(c, m))
            return parsed_bad;
        if (c.peek() == ':' && is_digit(c.peek(1)) && is_digit(c.peek(2))) {
            c.at++;
            if (!digits(c, s))
                return parsed_bad;
        }
    }
    value = sign * (h * 3600 + m * 60 + s);
    return parsed_value;
}

bool parse_rule(cursor &c, tz_rule &rule) {
    rule = tz_rule{};
    int32 v;
    const char k = c.peek();
    if ((k == 'J' || k == 'j') && is_digit(c.peek(1))) {
        c.at++;
        if (!digits(c, v))
            return false;
        rule.julian = v;
    } else if (is_digit(k)) {
        if (!digits(c, v))
            return false;
        rule.day = v + 1;
    } else if (k == 'M' && is_digit(c.peek(1))) {
        c.at++;
        if (!digits(c, v) || v < 1 || v > 12)
            return false;
        rule.month = v;
        if (c.peek() != '.')
            return false;
        c.at++;
        if (!digits(c, v) || v < 1 || v > 5)
            return false;
        rule.week = v;
        if (c.peek() != '.')
            return false;
        c.at++;
        if (!digits(c, v) || v > 6)
            return false;
        rule.weekday = v + 1;
    } else {
        return false;
    }
    rule.time = 7200;
    if (c.peek() == '/' && is_digit(c.peek(1))) {
        c.at++;
        if (parse_offset(c, rule.time) != parsed_value)
            return false;
    }
    return true;
}

bool tz_parse(const char *text, uint32 length, bool reverse, tz_record &out) {
    cursor c{text, text + length};
    tz_record r{};
    while (c.more() && is_space(c.peek()))
        c.at++;
    if (!c.more())
        return false;
    if (zone_name(c, r.std_name) <= 0)
        return false;
    int32 off;
    if (parse_offset(c, off) != parsed_value)
        return false;
    r.std_offset = reverse ? -off : off;
    r.dst_offset = r.std_offset;
    if (c.more()) {
        const int32 n = zone_name(c, r.dst_name);
        if (n < 0)
            return false;
        if (n > 0) {
            switch (parse_offset(c, off)) {
            case parsed_value:
                r.dst_offset = reverse ? -off : off;
                break;
            case parsed_none:
                r.dst_offset = r.std_offset + 3600;
                break;
            case parsed_bad:
                return false;
            }
        }
        if (c.more()) {
            if (c.peek() != ',')
                return false;
            c.at++;
            if (!parse_rule(c, r.rules[0]))
                return false;
            if (c.peek() != ',')
                return false;
            c.at++;
            if (!parse_rule(c, r.rules[1]))
                return false;
            if (c.more())
                return false;
        }
    }
    out = r;
    return true;
}

char gmt_name[] = "GMT";

char *copy_name(runtime_context *ctx, const char *name) {
    char *copy = static_cast<char *>(__malloc_r(ctx, zone_name_max + 1));
    if (copy)
        strcpy(copy, name);
    return copy;
}

} // namespace

} // namespace kelto::process

using namespace kelto::process;

extern "C" {

int32 __tz_parse(const char *text, uint32 length, int32 reverse, void *record) {
    if (!text || !record)
        return 0;
    return tz_parse(text, length, reverse != 0, *static_cast<tz_record *>(record)) ? 1 : 0;
}

void __tz_load_env(runtime_context *ctx) {
    ctx->tz_parsed = 0;
    if (ctx->tz_names_owned == 1) {
        __free_r(ctx, ctx->tz_names[0]);
        __free_r(ctx, ctx->tz_names[1]);
    }
    ctx->tz_names_owned = 0;
    ctx->tz_offset = 0;
    ctx->tz_daylight = 0;
    ctx->tz_names[0] = ctx->tz_names[1] = gmt_name;
    const char *v = getenv("TZ");
    if (!v)
        return;
    tz_record r;
    if (!tz_parse(v, strlen(v), true, r))
        return;
    char *std_name = copy_name(ctx, r.std_name);
    char *dst_name = copy_name(ctx, r.dst_name);
    if (!std_name || !dst_name) {
        __free_r(ctx, std_name);
        __free_r(ctx, dst_name);
        return;
    }
    ctx->tz_names[0] = std_name;
    ctx->tz_names[1] = dst_name;
    ctx->tz_offset = r.std_offset;
    ctx->tz_names_owned = 1;
    ctx->tz_parsed = 1;
    ctx->tz_daylight = r.dst_offset != r.std_offset ? 1 : 0;
}

void tzset(void) {
    runtime_context *ctx = get_runtime_context();
    if (!ctx)
        return;
    SignalSemaphore *lock = static_cast<SignalSemaphore *>(ctx->timezone_lock);
    if (lock)
        IExec->ObtainSemaphore(IExec, lock);
    __tz_load_env(ctx);
    if (lock)
        IExec->ReleaseSemaphore(IExec, lock);
}

long __get_timezone(void) {
    runtime_context *ctx = get_runtime_context();
    return ctx ? ctx->tz_offset : 0;
}

int __get_daylight(void) {
    runtime_context *ctx = get_runtime_context();
    return ctx ? ctx->tz_daylight : 0;
}

char **__get_tzname(void) {
    runtime_context *ctx = get_runtime_context();
    return ctx ? ctx->tz_names : nullptr;
}

} // extern "C"
